// The image codec: each format decodes to the channel count asked for (or
// its own), hostile files give a clean error text and never touch memory
// outside their buffers, and the error reported for a file never depends on
// what was decoded before it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bind/image.hpp"
#include "image_fixtures.hpp"

namespace {

using bind::decodeImage;
using bind::imageErrorText;
using ovtest::image::Bytes;
namespace fx = ovtest::image;

Bytes pixelsOf(const bind::DecodedImage& d) {
    return d.ok() ? Bytes(d.pixels.get(), d.pixels.get() + d.byteCount()) : Bytes{};
}

std::string errorOf(const Bytes& file, int channels = 4) {
    return imageErrorText(decodeImage(file, channels).error);
}

TEST(ImageCodec, PngOfEveryColourTypeKeepsOrConvertsItsChannels) {
    // One 2 x 1 image per colour type: its own channel count (asked for with
    // 0) and every other count. Grey from colour is (77 R + 150 G + 29 B) >> 8.
    const Bytes palette = {255, 0, 0, 0, 0, 255};  // red, blue
    Bytes plte, trns;
    fx::chunk(plte, "PLTE", palette);
    fx::chunk(trns, "tRNS", {128});  // first entry half transparent
    Bytes greyKey;
    fx::chunk(greyKey, "tRNS", {0, 10});  // grey 10 is transparent
    struct Case {
        const char* name;
        Bytes file;
        int stored;
        Bytes own;   // pixels at the stored count
        Bytes rgba;  // pixels at 4 channels
        Bytes grey;  // pixels at 1 channel
    };
    const Case cases[] = {
        {"grey", fx::png(2, 1, 0, 1, {10, 200}), 1, {10, 200}, {10, 10, 10, 255, 200, 200, 200, 255}, {10, 200}},
        {"grey with key", fx::png(2, 1, 0, 1, {10, 200}, greyKey), 2, {10, 0, 200, 255},
         {10, 10, 10, 0, 200, 200, 200, 255}, {10, 200}},
        {"grey+alpha", fx::png(2, 1, 4, 2, {10, 7, 200, 9}), 2, {10, 7, 200, 9},
         {10, 10, 10, 7, 200, 200, 200, 9}, {10, 200}},
        {"rgb", fx::png(2, 1, 2, 3, {255, 0, 0, 0, 0, 255}), 3, {255, 0, 0, 0, 0, 255},
         {255, 0, 0, 255, 0, 0, 255, 255}, {76, 28}},
        {"rgba", fx::png(2, 1, 6, 4, {255, 0, 0, 1, 0, 0, 255, 2}), 4, {255, 0, 0, 1, 0, 0, 255, 2},
         {255, 0, 0, 1, 0, 0, 255, 2}, {76, 28}},
        {"palette", fx::png(2, 1, 3, 1, {0, 1}, plte), 3, {255, 0, 0, 0, 0, 255},
         {255, 0, 0, 255, 0, 0, 255, 255}, {76, 28}},
        {"palette with alpha", fx::png(2, 1, 3, 1, {0, 1}, [&] { Bytes b = plte; b.insert(b.end(), trns.begin(), trns.end()); return b; }()), 4,
         {255, 0, 0, 128, 0, 0, 255, 255}, {255, 0, 0, 128, 0, 0, 255, 255}, {76, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto own = decodeImage(c.file, 0);
        ASSERT_TRUE(own.ok()) << imageErrorText(own.error);
        EXPECT_EQ(own.width, 2);
        EXPECT_EQ(own.height, 1);
        EXPECT_EQ(own.channels, c.stored);
        EXPECT_EQ(pixelsOf(own), c.own);
        EXPECT_EQ(pixelsOf(decodeImage(c.file, 4)), c.rgba);
        EXPECT_EQ(pixelsOf(decodeImage(c.file, 1)), c.grey);
        auto three = decodeImage(c.file, 3);
        ASSERT_EQ(three.channels, 3);
        EXPECT_EQ(pixelsOf(three), Bytes({c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[4], c.rgba[5], c.rgba[6]}));
        EXPECT_EQ(pixelsOf(decodeImage(c.file, 2)), Bytes({c.grey[0], c.rgba[3], c.grey[1], c.rgba[7]}));
    }
}

TEST(ImageCodec, PngOfSixteenBitsKeepsTheHighBytes) {
    Bytes p = fx::pngSignature;
    fx::chunk(p, "IHDR", fx::ihdr(1, 1, 16, 2));
    fx::chunk(p, "IDAT", fx::deflate({0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    fx::chunk(p, "IEND", {});
    EXPECT_EQ(pixelsOf(decodeImage(p, 3)), (Bytes{0x12, 0x56, 0x9A}));
}

TEST(ImageCodec, JpegDecodesCloseToItsSourceInColourAndGrey) {
    const int w = 48, h = 32;
    for (bool progressive : {false, true}) {
        for (int components : {1, 3}) {
            SCOPED_TRACE(std::to_string(components) + (progressive ? " progressive" : " baseline"));
            const Bytes source = fx::gradient(w, h, components);
            const Bytes file = fx::jpeg(source, w, h, components, progressive, 98);
            auto own = decodeImage(file, 0);
            ASSERT_TRUE(own.ok()) << imageErrorText(own.error);
            EXPECT_EQ(own.channels, components);
            EXPECT_EQ(own.width, w);
            EXPECT_EQ(own.height, h);
            const Bytes got = pixelsOf(own);
            int worst = 0;
            for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - source[i]));
            EXPECT_LE(worst, 12);
            // Four channels: the same colour with opaque alpha.
            const Bytes rgba = pixelsOf(decodeImage(file, 4));
            ASSERT_EQ(rgba.size(), std::size_t{w} * h * 4);
            for (std::size_t p = 0; p < std::size_t{w} * h; ++p) {
                EXPECT_EQ(rgba[p * 4 + 3], 255);
                EXPECT_EQ(rgba[p * 4], got[p * components]);
            }
        }
    }
}

TEST(ImageCodec, CmykJpegBecomesRgb) {
    // Adobe's CMYK JPEGs store every ink inverted: (255, 0, 255, 255) is
    // full magenta and no black.
    Bytes cmyk;
    for (int i = 0; i < 16 * 16; ++i) cmyk.insert(cmyk.end(), {255, 0, 255, 255});
    const Bytes file = fx::jpeg(cmyk, 16, 16, 4, false, 98, JCS_CMYK);
    for (int channels : {0, 4}) {
        auto d = decodeImage(file, channels);
        ASSERT_TRUE(d.ok()) << imageErrorText(d.error);
        EXPECT_EQ(d.channels, channels == 0 ? 3 : 4);
        const Bytes p = pixelsOf(d);
        EXPECT_NEAR(p[0], 255, 3);
        EXPECT_NEAR(p[1], 0, 3);
        EXPECT_NEAR(p[2], 255, 3);
    }
}

TEST(ImageCodec, TgaAndBmpDecodeWhenEveryPixelIsThere) {
    // Run-length TGA: a run of three red pixels, then one raw blue pixel.
    Bytes tga = fx::tgaHeader(10, 2, 2, 24);
    for (std::uint8_t b : {0x82, 0, 0, 255, 0x00, 255, 0, 0}) tga.push_back(b);
    auto t = decodeImage(tga, 0);
    ASSERT_TRUE(t.ok()) << imageErrorText(t.error);
    EXPECT_EQ(t.channels, 3);
    EXPECT_EQ(pixelsOf(t), (Bytes{255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255}));

    // BMP rows are stored bottom first and padded to 4 bytes; the padding of
    // the last row may be missing.
    Bytes rows = {0, 0, 255, 0, 255, 0, 0, 0,  // bottom: red, green, padding
                  255, 0, 0, 255, 255, 255};   // top: blue, white
    auto b = decodeImage(fx::bmp24(2, 2, rows), 4);
    ASSERT_TRUE(b.ok()) << imageErrorText(b.error);
    EXPECT_EQ(pixelsOf(b), (Bytes{0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
}

// The fault of a file, whatever channel count is asked for.
TEST(ImageCodec, HostileFilesGiveTheirErrorText) {
    for (const fx::Hostile& c : fx::hostileImages()) {
        for (int channels : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(channels) + " channels");
            auto d = decodeImage(c.bytes, channels);
            EXPECT_FALSE(d.ok());
            EXPECT_EQ(d.pixels, nullptr);
            EXPECT_STREQ(imageErrorText(d.error), c.error);
        }
    }
}

TEST(ImageCodec, TheErrorOfAFileDoesNotDependOnEarlierFailures) {
    const auto cases = fx::hostileImages();
    for (const fx::Hostile& before : cases)
        for (const fx::Hostile& c : cases) {
            (void)decodeImage(before.bytes, 4);
            EXPECT_EQ(errorOf(c.bytes), c.error) << c.name << " after " << before.name;
        }
}

TEST(ImageCodec, ArgumentsAndEmptyInput) {
    const Bytes grey = fx::png(1, 1, 0, 1, {5});
    EXPECT_EQ(errorOf(grey, 5), "bad argument");
    EXPECT_EQ(errorOf(grey, -1), "bad argument");
    EXPECT_EQ(errorOf({}), "no data");
    EXPECT_EQ(errorOf(Bytes(grey.begin(), grey.begin() + 6)), "not enough data");  // part of the signature
    EXPECT_EQ(std::string(imageErrorText(bind::decodeImageFile("/nonexistent/ov.png", 4).error)),
              "cannot open file");
}

}  // namespace
