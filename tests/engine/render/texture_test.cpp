// Engine textures: channel counts, uploads with odd row lengths, region
// bounds, binding units, decoding failures and release with the last owner.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bind/exception.hpp"
#include "engine/gl_fixture.hpp"
#include "bind/image.hpp"
#include "engine/render/texture/texture.hpp"
#include "render_test_util.hpp"

namespace {

using ov::test::messageOf;

using ov::Texture;
using ov::test::GLTest;

// Sends known bytes into textures through the constructors and region updates and compares what
// OpenGL hands back. This reader binds the texture to unit 0 and fetches level 0 with a pack
// alignment of 1, so rows come back without padding and compare directly with the vectors that
// were uploaded. Refused calls are checked by their exception text, and the last test reads the
// smaller levels itself.
std::vector<std::uint8_t> readTexture(Texture& t, GLenum format, int components) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(t.width()) * t.height() * components);
    t.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

class TextureTest : public GLTest {};

TEST_F(TextureTest, ColorModeByChannelCount) {
    EXPECT_EQ(ov::getColorModeFor(1), static_cast<std::uint32_t>(GL_RED));
    EXPECT_EQ(ov::getColorModeFor(2), static_cast<std::uint32_t>(GL_RG));
    EXPECT_EQ(ov::getColorModeFor(3), static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(ov::getColorModeFor(4), static_cast<std::uint32_t>(GL_RGBA));
    // 0 and 5 are the nearest counts outside the accepted range of 1 to 4.
    for (int bad : {0, 5}) {
        EXPECT_EQ(messageOf([&] { Texture(4, 4, bad, bad); }), "Invalid color channel count");
        // One byte is more than a 0 x 0 image needs, so only the channel count can be at fault.
        EXPECT_EQ(messageOf([&] { Texture(std::vector<std::uint8_t>(1), 0, 0, bad, 4); }),
                  "Invalid color channel count");
    }
}

TEST_F(TextureTest, NewEmptyTextureIsAllZeroWithLinearFilteringAndBorderWrap) {
    Texture red(5, 3, 1, 1);
    EXPECT_EQ(readTexture(red, GL_RED, 1), std::vector<std::uint8_t>(15, 0));
    Texture rgba(7, 2, 4, 4);
    EXPECT_EQ(readTexture(rgba, GL_RGBA, 4), std::vector<std::uint8_t>(56, 0));
    EXPECT_EQ(ov::test::textureParameter(rgba, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(ov::test::textureParameter(rgba, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(ov::test::textureParameter(rgba, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(ov::test::textureParameter(rgba, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    rgba.setFiltering(ov::Filtering::Nearest);
    rgba.setWrapping(ov::Wrapping::Repeat);
    EXPECT_EQ(ov::test::textureParameter(rgba, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(ov::test::textureParameter(rgba, GL_TEXTURE_WRAP_T), GL_REPEAT);
}

// Rows of 3 x 3 = 9 bytes are not 4-byte aligned: uploads must not pad them.
TEST_F(TextureTest, OddRowLengthsUploadUnchanged) {
    std::vector<std::uint8_t> pixels(27);
    // The largest value is 26 * 9 = 234, so all bytes differ and a shifted row shows up. With
    // 4-byte alignment the second row would be read from byte 12 instead of 9.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 9);
    Texture t(pixels, 3, 3, 3, 3);
    EXPECT_EQ(readTexture(t, GL_RGB, 3), pixels);

    std::vector<std::uint8_t> region = {1, 2, 3, 4, 5, 6};  // 2 x 1 RGB
    t.setDataRegion(region, 1, 2, 2, 1);
    auto after = readTexture(t, GL_RGB, 3);
    std::vector<std::uint8_t> expected = pixels;
    // Column 1 of row 2 starts at byte (2 * 3 + 1) * 3 = 21, so the six bytes replace the last two
    // pixels.
    std::copy(region.begin(), region.end(), expected.begin() + (2 * 3 + 1) * 3);
    EXPECT_EQ(after, expected);
}

TEST_F(TextureTest, RegionBounds) {
    Texture t(16, 8, 1, 1);
    const std::vector<std::uint8_t> four(4 * 8, 9);
    EXPECT_NO_THROW(t.setDataRegion(four, 12, 0, 4, 8));  // ends at the right edge
    // The message reports the far edge, 13 + 4 = 17, not the offset passed in.
    EXPECT_EQ(messageOf([&] { t.setDataRegion(four, 13, 0, 4, 8); }),
              "x offset is out of bounds (xoffset=17, xbound=16)");
    // A negative start is refused although the reported far edge, -1 + 4 = 3, is within the bound.
    EXPECT_EQ(messageOf([&] { t.setDataRegion(four, -1, 0, 4, 1); }),
              "x offset is out of bounds (xoffset=3, xbound=16)");
    EXPECT_EQ(messageOf([&] { t.setDataRegion(four, 0, 1, 4, 8); }),
              "y offset is out of bounds (yoffset=9, ybound=8)");
}

TEST_F(TextureTest, ShortPixelBuffersAreRefused) {
    // One byte short of the 64 that 4 x 4 RGBA needs.
    EXPECT_THROW(Texture(std::vector<std::uint8_t>(4 * 4 * 4 - 1), 4, 4, 4, 4), bind::Exception);
    Texture t(4, 4, 4, 4);
    EXPECT_THROW(t.setData(std::vector<std::uint8_t>(10)), bind::Exception);
    EXPECT_THROW(t.setDataRegion(std::vector<std::uint8_t>(7), 0, 0, 2, 1), bind::Exception);
    // Still all zero, so the refused calls uploaded nothing, not even the bytes they had.
    EXPECT_EQ(readTexture(t, GL_RGBA, 4), std::vector<std::uint8_t>(64, 0));
}

TEST_F(TextureTest, BindSelectsTheUnitAndCapsItAt31) {
    Texture t(1, 1, 4, 4);
    GLint active = 0;
    t.bind(3);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE3);
    t.bind(40);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE31);
    GLint bound = 0;
    // This query answers for the active unit, so it shows that the texture itself went to unit 31.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), t.id());
    // The active unit belongs to the context and would otherwise stay at 31.
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(TextureTest, DecodedImagesAreRGBAAndPremultiplied) {
    const std::vector<std::uint8_t> greyAlpha = {200, 128, 10, 255};  // 2 x 1, two channels
    Texture t(bind::encodePNG(greyAlpha, 2, 1, 2), "grey");
    EXPECT_EQ(t.width(), 2);
    EXPECT_EQ(t.height(), 1);
    EXPECT_EQ(t.colorMode(), static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(t.channels(), 4);
    // Grey is copied to three channels and scaled by alpha: 200 * 128 / 255 is about 100.4, stored
    // as 100. With alpha 255 the 10 stays 10.
    EXPECT_EQ(readTexture(t, GL_RGBA, 4), (std::vector<std::uint8_t>{100, 100, 100, 128, 10, 10, 10, 255}));
}

TEST_F(TextureTest, UndecodableBytesNameTheImage) {
    EXPECT_EQ(messageOf([] { Texture(std::vector<std::uint8_t>(32, 1), "bg/broken"); }),
              "bg/broken: unknown format");
    EXPECT_EQ(messageOf([] { Texture("/nonexistent/ov.png"); }), "/nonexistent/ov.png: cannot open file");
}

TEST_F(TextureTest, LastOwnerReleasesTheGLTexture) {
    auto t = std::make_shared<Texture>(8, 8, 4, 4);
    // Copied out because both owners are gone by the last check.
    const GLuint id = t->id();
    auto second = t;
    t.reset();
    EXPECT_TRUE(glIsTexture(id));
    second.reset();
    EXPECT_FALSE(glIsTexture(id));
}

}  // namespace

namespace {

// Level 1 holds the rounded 2x2 means of level 0, also after a region
// update, and the chain stops at its last level.
TEST_F(TextureTest, SmallerLevelsHoldTheAveragedPixels) {
    const std::vector<std::uint8_t> pixels = {
        0, 10, 200, 255, 4, 20, 100, 255, 9, 9, 9, 9,   1, 1, 1, 1,
        2, 30, 0, 255,   6, 41, 51, 253,  9, 9, 9, 9,   3, 3, 3, 3,
    };  // 4 x 2 RGBA
    Texture t(pixels, 4, 2, 4, 4);
    t.bind(0);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    // The sizes go 4 x 2, 2 x 1, 1 x 1, so the last level is 2.
    EXPECT_EQ(ov::test::textureParameter(t, GL_TEXTURE_MAX_LEVEL), 2);
    std::vector<std::uint8_t> level1(8);
    t.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    // The left block gives 12 / 4 = 3, 101 / 4 = 25.25, 351 / 4 = 87.75 and 1018 / 4 = 254.5, with
    // halves rounded up. The right block gives 22 / 4 = 5.5, hence 6.
    EXPECT_EQ(level1, (std::vector<std::uint8_t>{3, 25, 88, 255, 6, 6, 6, 6}));

    t.setDataRegion(std::vector<std::uint8_t>(8, 201), 2, 0, 2, 1);
    t.bind(0);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    // Only the top row of the right block changed: (201 + 201 + 9 + 3) / 4 = 103.5, hence 104. The
    // left pixel keeps its values.
    EXPECT_EQ(level1, (std::vector<std::uint8_t>{3, 25, 88, 255, 104, 104, 104, 104}));
    std::vector<std::uint8_t> level2(4);
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2.data());
    // Means of the two rounded level 1 pixels, such as (3 + 104) / 2 = 53.5, hence 54. Averaging
    // level 0 directly would give 426 / 8 = 53.25 and so 53.
    EXPECT_EQ(level2, (std::vector<std::uint8_t>{54, 65, 96, 180}));
}

}  // namespace
