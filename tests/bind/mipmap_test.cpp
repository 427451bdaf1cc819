// The CPU mipmap filter: level sizes, rounding, odd sizes, sides of 1, and
// every channel filtered on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bind/mipmap.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes halve(const Bytes& source, int width, int height, int channels) {
    Bytes out(static_cast<std::size_t>(std::max(1, width / 2)) * std::max(1, height / 2) * channels, 0xEE);
    bind::halveImage(source.data(), width, height, channels, out.data());
    return out;
}

struct Case {
    const char* name;
    int width, height;
    Bytes pixels, expected;
};

// One channel, exact values: the mean rounds half up; an odd last column or
// row is left out; a side of 1 averages pairs along the other side.
const Case kCases[] = {
    {"1x1", 1, 1, {7}, {7}},
    {"2x2 half rounds up", 2, 2, {0, 1, 1, 0}, {1}},
    {"2x2 quarter rounds down", 2, 2, {0, 0, 0, 1}, {0}},
    {"2x2 three quarters round up", 2, 2, {0, 1, 1, 1}, {1}},
    {"2x2 mean", 2, 2, {10, 20, 30, 41}, {25}},
    {"2x2 bright", 2, 2, {255, 255, 255, 254}, {255}},
    {"5x3", 5, 3, {0, 4, 8, 12, 200, 1, 5, 9, 13, 200, 99, 99, 99, 99, 99}, {3, 11}},
    {"1x4", 1, 4, {0, 1, 10, 13}, {1, 12}},
    {"1x3", 1, 3, {5, 6, 100}, {6}},
    {"4x1", 4, 1, {255, 254, 3, 3}, {255, 3}},
    {"3x1", 3, 1, {0, 1, 9}, {1}},
};

TEST(Mipmap, SingleChannelTable) {
    for (const Case& c : kCases) EXPECT_EQ(halve(c.pixels, c.width, c.height, 1), c.expected) << c.name;
}

// Channel k of each pixel holds a different pattern; every channel of the
// result must equal the single-channel result of its own plane.
TEST(Mipmap, EveryChannelCountFiltersChannelsApart) {
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    // Wide enough for the vector path of four channels and its tail.
    Case wide{"37x9", 37, 9, {}, {}};
    for (int i = 0; i < 37 * 9; ++i) wide.pixels.push_back(static_cast<std::uint8_t>((i * 97 + 13) % 256));
    wide.expected = halve(wide.pixels, 37, 9, 1);
    cases.push_back(wide);
    for (int channels = 1; channels <= 4; ++channels) {
        for (const Case& c : cases) {
            const std::size_t n = c.pixels.size();
            std::vector<Bytes> planes(channels);
            Bytes interleaved(n * channels);
            for (int k = 0; k < channels; ++k) {
                planes[k].resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    planes[k][i] = static_cast<std::uint8_t>(c.pixels[i] ^ (k * 0x5B));
                    interleaved[i * channels + k] = planes[k][i];
                }
            }
            const Bytes result = halve(interleaved, c.width, c.height, channels);
            ASSERT_EQ(result.size(), c.expected.size() * channels) << c.name;
            for (int k = 0; k < channels; ++k) {
                const Bytes plane = halve(planes[k], c.width, c.height, 1);
                for (std::size_t i = 0; i < plane.size(); ++i)
                    EXPECT_EQ(result[i * channels + k], plane[i])
                        << c.name << " channels " << channels << " channel " << k << " pixel " << i;
            }
        }
    }
}

TEST(Mipmap, LevelCountsFollowHalvedSizesDownToOne) {
    EXPECT_EQ(bind::mipmapLevelCount(1, 1), 1);
    EXPECT_EQ(bind::mipmapLevelCount(2, 2), 2);
    EXPECT_EQ(bind::mipmapLevelCount(5, 3), 3);
    EXPECT_EQ(bind::mipmapLevelCount(1, 9), 4);
    EXPECT_EQ(bind::mipmapLevelCount(1024, 1024), 11);
    EXPECT_EQ(bind::mipmapLevelCount(1920, 1080), 11);
}

}  // namespace
