// Premultiplying puppet pixels and undoing it.
#include <gtest/gtest.h>

#include <vector>

#include "suvela2d/core/texture.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Premultiply, ColoursScaleByAlphaOnlyForFourOrMoreChannels) {
    struct Case {
        Bytes in;
        int channels;
        Bytes out;
    };
    const Case cases[] = {
        {{200, 100, 50, 128}, 4, {100, 50, 25, 128}},
        {{1, 191, 255, 128}, 4, {0, 95, 128, 128}},  // floored, not rounded: 0.50, 95.87, 128
        {{200, 100, 50}, 3, {200, 100, 50}},                  // no alpha: unchanged
        {{200, 100, 50, 128, 77}, 5, {100, 50, 25, 128, 77}},  // the fifth byte is left alone
        {{255, 255, 255, 255, 9, 9}, 4, {255, 255, 255, 255, 9, 9}},  // trailing partial pixel
        {{200, 100}, 4, {200, 100}},                           // shorter than one pixel
    };
    for (const Case& c : cases) {
        Bytes data = c.in;
        sv::svTexPremultiply(data, c.channels);
        EXPECT_EQ(data, c.out);
    }
}

TEST(Premultiply, UndoingDividesByAlphaAndSaturates) {
    Bytes data = {100, 50, 25, 128, 10, 20, 30, 0, 200, 150, 90, 100, 1, 2};
    sv::svTexUnPremuliply(data);
    EXPECT_EQ(data, (Bytes{199, 99, 49, 128, 10, 20, 30, 0, 255, 255, 229, 100, 1, 2}));
}

}  // namespace
