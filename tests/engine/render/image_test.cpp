// The image reader behind textures: decoded images become premultiplied
// RGBA, and every failure names the image and the reader's error text.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "bind/image.hpp"
#include "engine/render/texture/texture.hpp"
#include "render_test_util.hpp"

namespace {

using ov::test::messageOf;

using ov::ShallowTexture;

// The EXPECT is not fatal: a failed encode is recorded, and the empty result still goes on to the
// caller.
std::vector<std::uint8_t> png(int w, int h, int channels, std::vector<std::uint8_t> pixels) {
    auto out = bind::encodePNG(pixels, w, h, channels);
    EXPECT_FALSE(out.empty());
    return out;
}

// Casting 0 to 13 to the enum ties each text to its numeric value, so reordering the enumerators
// breaks this test.
TEST(ImageErrors, FourteenTexts) {
    const char* texts[] = {"no error",       "cannot open file",   "out of memory",   "stream error",
                           "bad data",       "unknown format",     "unsupported",     "invalid dimensions",
                           "bad argument",   "image too large",    "no data",         "not enough data",
                           "zlib init failed", "zlib stream error"};
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(bind::imageErrorText(static_cast<bind::ImageError>(i)), texts[i]);
}

TEST(ImageDecode, AnyChannelCountBecomesPremultipliedRGBA) {
    // Grey, grey+alpha, RGB and RGBA sources all decode to four channels.
    struct Case {
        int channels;
        std::vector<std::uint8_t> pixel;
        std::vector<std::uint8_t> rgba;
    };
    // Colour is scaled by alpha / 255: 200 * 128 / 255 = 100.4 gives 100, and 100 * 51 / 255 = 20.
    // Sources without alpha get 255 and keep their colour, while alpha 0 turns the colour to zero.
    const Case cases[] = {
        {1, {200}, {200, 200, 200, 255}},
        {2, {200, 128}, {100, 100, 100, 128}},
        {3, {10, 20, 30}, {10, 20, 30, 255}},
        {4, {255, 100, 0, 51}, {51, 20, 0, 51}},
        {4, {255, 255, 255, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ShallowTexture image(png(1, 1, c.channels, c.pixel), "pixel");
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.data, c.rgba) << c.channels << " channels";
    }
}

TEST(ImageDecode, RowsComeTopFirst) {
    // 1 x 2: red above blue.
    ShallowTexture image(png(1, 2, 3, {255, 0, 0, 0, 0, 255}), "column");
    EXPECT_EQ(image.data, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST(ImageDecode, FailuresNameTheImageAndTheReason) {
    auto good = png(4, 4, 4, std::vector<std::uint8_t>(64, 7));
    // Half the file still has the PNG signature, so the format is recognised and the failure comes
    // later.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    // A PNG header that claims 100000 x 1 pixels.
    std::vector<std::uint8_t> huge = good;
    // The width is a big-endian number at offset 16, after the 8-byte signature and the chunk's
    // length and type: 0x000186A0 = 100000.
    huge[16] = 0x00;
    huge[17] = 0x01;
    huge[18] = 0x86;
    huge[19] = 0xA0;
    std::vector<std::uint8_t> garbage(64, 0x5A);

    EXPECT_EQ(messageOf([&] { ShallowTexture(std::vector<std::uint8_t>{}, "empty"); }), "empty: no data");
    EXPECT_EQ(messageOf([&] { ShallowTexture(garbage, "bg/noise"); }), "bg/noise: unknown format");
    EXPECT_EQ(messageOf([&] { ShallowTexture(huge, "huge"); }), "huge: image too large");
    // Where decoding stops depends on the encoded bytes, so only the name prefix is fixed and the
    // reason may be anything but "no error".
    const std::string cut = messageOf([&] { ShallowTexture(truncated, "cut"); });
    EXPECT_EQ(cut.rfind("cut: ", 0), 0u) << cut;
    EXPECT_NE(cut, "cut: no error");
    // Given only a path, the texture uses that path as its name in the message.
    EXPECT_EQ(messageOf([&] { ShallowTexture("/nonexistent/ov/image.png"); }),
              "/nonexistent/ov/image.png: cannot open file");
}

TEST(ImageDecode, FromFile) {
    const auto path = std::filesystem::temp_directory_path() / "ov-image-test.png";
    // Fatal on failure, since the read below needs the file. The later EXPECT is not, so a
    // mismatch still reaches the removal.
    ASSERT_TRUE(bind::writeImageFile(path.string(), std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}, 2, 1, 3));
    ShallowTexture image(path.string());
    EXPECT_EQ(image.data, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    std::filesystem::remove(path);
}

TEST(ImageEncode, TGARoundTripsAndBadArgumentsGiveNothing) {
    // Both pixels are opaque, so premultiplying changes nothing and the decoded bytes can equal
    // the input.
    const std::vector<std::uint8_t> pixels = {9, 8, 7, 255, 1, 2, 3, 255};
    auto tga = bind::encodeTGA(pixels, 2, 1, 4);
    ShallowTexture image(tga, "tga");
    EXPECT_EQ(image.data, pixels);
    // 3 x 1 x 4 needs 12 bytes and only 8 are given. The encoder answers with an empty vector, not
    // an exception.
    EXPECT_TRUE(bind::encodePNG(pixels, 3, 1, 4).empty());  // buffer too short
    EXPECT_TRUE(bind::encodePNG(pixels, 2, 1, 5).empty());
    // The pixels and size are valid here, which leaves the unknown extension as the reason for
    // false.
    EXPECT_FALSE(bind::writeImageFile("/tmp/ov-image.xyz", pixels, 2, 1, 4));
}

TEST(ShallowTexture, RawPixelsMustMatchTheSize) {
    EXPECT_NO_THROW(ShallowTexture(std::vector<std::uint8_t>(2 * 3 * 4), 2, 3));
    // One byte short of the 24 that 2 x 3 RGBA pixels need.
    EXPECT_THROW(ShallowTexture(std::vector<std::uint8_t>(2 * 3 * 4 - 1), 2, 3), bind::Exception);
}

}  // namespace
