// The library clock: one sample per svUpdate, the first sample of a clock
// gives a delta of 0.
#include <gtest/gtest.h>

#include <vector>

#include "suvela2d/suvela2d.hpp"

namespace {

TEST(LibraryClock, FirstDeltaOfAClockIsZeroThenTheDifferences) {
    std::vector<double> samples = {10.0, 10.5, 11.25};
    std::size_t next = 0;
    sv::svSetTimingFunc([&] { return samples[next++]; });

    sv::svUpdate();
    EXPECT_EQ(sv::currentTime(), 10.0);
    EXPECT_EQ(sv::lastTime(), 10.0);
    EXPECT_EQ(sv::deltaTime(), 0.0);
    sv::svUpdate();
    EXPECT_EQ(sv::deltaTime(), 0.5);
    sv::svUpdate();
    EXPECT_EQ(sv::currentTime(), 11.25);
    EXPECT_EQ(sv::deltaTime(), 0.75);

    // A new clock starts afresh, whatever time the old one had reached.
    sv::svSetTimingFunc([] { return 500.0; });
    sv::svUpdate();
    EXPECT_EQ(sv::deltaTime(), 0.0);
    EXPECT_EQ(sv::currentTime(), 500.0);
    sv::svUpdate();
    EXPECT_EQ(sv::deltaTime(), 0.0);  // a second call in the same instant
}

TEST(LibraryClock, WithoutAClockTimeStandsStill) {
    sv::svSetTimingFunc(nullptr);
    sv::svUpdate();
    EXPECT_EQ(sv::deltaTime(), 0.0);
}

}  // namespace
