// Puppet textures: formats per channel count, premultiplied pixels kept as
// stored, read-back, saving, anisotropy, region updates and the loading pass.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bind/image.hpp"
#include "suvela2d/core/nodes/uuid.hpp"
#include "suvela2d/core/texture.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using sv::test::GLTest;
using sv::test::messageOf;
using Bytes = std::vector<std::uint8_t>;

// pixels must hold w * h * channels bytes, row by row from the top without padding.
Bytes png(const Bytes& pixels, int w, int h, int channels) { return bind::encodePNG(pixels, w, h, channels); }

// GL answers for the texture that is bound, not for an object passed in, hence the bind first.
GLint texParameter(const sv::Texture& t, GLenum name) {
    t.bind(0);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

// The float query is needed for anisotropy, which need not be a whole number.
float texParameterF(const sv::Texture& t, GLenum name) {
    t.bind(0);
    float v = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, name, &v);
    return v;
}

TEST_F(GLTest, TwoChannelPngStaysTwoChannels) {
    const Bytes file = png({10, 20, 30, 40, 50, 60, 70, 80}, 2, 2, 2);
    // Asking for 0 channels keeps the count found in the file, here 2, for the upload too.
    const sv::ShallowTexture shallow(file, 0);
    EXPECT_EQ(shallow.channels, 2);
    EXPECT_EQ(shallow.uploadChannels, 2);
    const sv::Texture t(shallow);
    EXPECT_EQ(t.colorMode(), static_cast<std::uint32_t>(GL_RG));
    EXPECT_EQ(t.dataColorMode(), static_cast<std::uint32_t>(GL_RG));
    EXPECT_EQ(t.channels(), 2);
    EXPECT_EQ(t.getTextureData(), (Bytes{10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST_F(GLTest, ThreeChannelImageUploadedAsFour) {
    const Bytes file = png({255, 0, 0, 0, 255, 0}, 2, 1, 3);
    const sv::ShallowTexture shallow(file, 4);
    EXPECT_EQ(shallow.channels, 3);
    EXPECT_EQ(shallow.uploadChannels, 4);
    // Still 2 * 1 * 3 bytes: decoding does not widen the pixels, the upload does.
    EXPECT_EQ(shallow.data.size(), 6u);
    const sv::Texture t(shallow);
    EXPECT_EQ(t.dataColorMode(), static_cast<std::uint32_t>(GL_RGB));
    EXPECT_EQ(t.colorMode(), static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_EQ(t.channels(), 4);
    // GL fills a missing alpha with 1, which reads back as 255.
    EXPECT_EQ(t.getTextureData(), (Bytes{255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST_F(GLTest, ChannelCountsSelectFormats) {
    // Counts outside 1 to 4, here 5 and 0, fall back to RGBA.
    const std::pair<int, GLenum> cases[] = {{1, GL_RED}, {2, GL_RG}, {3, GL_RGB}, {4, GL_RGBA}, {5, GL_RGBA}, {0, GL_RGBA}};
    for (auto [channels, format] : cases) {
        SCOPED_TRACE(channels);
        EXPECT_EQ(sv::svChannelFormat(channels), static_cast<std::uint32_t>(format));
        const sv::Texture t(3, 2, channels);
        EXPECT_EQ(t.colorMode(), static_cast<std::uint32_t>(format));
        // Rows come back without padding. For 3 pixels of one byte, two rows make 6 bytes, whereas
        // GL's default row alignment of 4 would make 8.
        EXPECT_EQ(t.getTextureData().size(), static_cast<std::size_t>(3 * 2 * sv::svFormatBytesPerPixel(channels)));
    }
}

TEST_F(GLTest, TextureSetUpAndAccessors) {
    const sv::Texture t(5, 3, 4);
    // Integer division rounds down: 5 / 2 = 2 and 3 / 2 = 1.
    EXPECT_EQ(t.center(), svmath::vec2i(2, 1));
    EXPECT_EQ(t.size(), svmath::vec2i(5, 3));
    EXPECT_TRUE(glIsTexture(t.getTextureId()));
    EXPECT_TRUE(sv::svIsUUIDTaken(t.getRuntimeUUID()));
    // This filter samples the smaller levels, so a texture needs them to be complete.
    EXPECT_EQ(texParameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texParameter(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(texParameter(t, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    sv::Texture point(1, 1, 4);
    // Switches both filters, and the new minifying filter no longer uses the smaller levels.
    point.setFiltering(sv::Filtering::Point);
    EXPECT_EQ(texParameter(point, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(point, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(GLTest, AnisotropyIsClampedToTheContextsRange) {
    const float maximum = sv::svcGetMaxAnisotropy();
    if (maximum <= 1.0f) GTEST_SKIP() << "no anisotropic filtering";
    sv::Texture t(2, 2, 4);
    // A new texture starts at half the context's maximum but never below 1: a maximum of 16 gives
    // 8, and a maximum of 1.5 gives 1.
    EXPECT_FLOAT_EQ(texParameterF(t, 0x84FE), std::max(1.0f, maximum / 2));
    // Below the range, so it is raised to 1; the later request of four times the maximum is
    // lowered to the maximum.
    t.setAnisotropy(0.5f);
    EXPECT_FLOAT_EQ(texParameterF(t, 0x84FE), 1.0f);
    t.setAnisotropy(maximum * 4);
    EXPECT_FLOAT_EQ(texParameterF(t, 0x84FE), maximum);
}

TEST_F(GLTest, PixelsAreUploadedAsStoredAndReadBackUnmultiplied) {
    Bytes pixels = {200, 100, 50, 128, 10, 20, 30, 0};
    // 200 * 128 / 255 = 100.4 is stored as 100. An alpha of 0 wipes the colour, so 10, 20, 30
    // cannot be recovered afterwards.
    sv::svTexPremultiply(pixels, 4);
    EXPECT_EQ(pixels, (Bytes{100, 50, 25, 128, 0, 0, 0, 0}));
    const sv::Texture t(pixels, 2, 1, 4, 4);
    // With false the bytes come back as uploaded, which shows that the texture itself does not
    // premultiply a second time.
    EXPECT_EQ(t.getTextureData(false), pixels);
    // Division rounds down: 100 * 255 / 128 = 199.2 gives 199 and 50 * 255 / 128 = 99.6 gives 99,
    // so a round trip can lose one step.
    EXPECT_EQ(t.getTextureData(true), (Bytes{199, 99, 49, 128, 0, 0, 0, 0}));
}

TEST_F(GLTest, ShortPixelArraysAndBadSizesAreRefused) {
    // One byte short of the 24 that 3 by 2 RGBA pixels need.
    const Bytes three(3 * 2 * 4 - 1, 0);
    EXPECT_NE(messageOf([&] { sv::Texture(three, 3, 2, 4, 4); }).find("Texture data too short"), std::string::npos);
    // The length is judged by the channels of the source, not of the stored texture: one channel
    // needs 3 * 2 * 1 = 6 bytes, so 5 fail and 6 pass.
    EXPECT_NE(messageOf([&] { sv::Texture(Bytes(5, 0), 3, 2, 1, 4); }).find("too short"), std::string::npos);
    EXPECT_NO_THROW(sv::Texture(Bytes(6, 0), 3, 2, 1, 4));
    EXPECT_NE(messageOf([] { sv::Texture(-1, 2, 4); }).find("Invalid texture size"), std::string::npos);
    // The ShallowTexture accepts 7 bytes where 2 * 2 * 2 = 8 are needed; the check comes when a
    // Texture is made from it.
    sv::ShallowTexture shallow(Bytes(7, 0), 2, 2, 2);
    EXPECT_NE(messageOf([&] { sv::Texture{shallow}; }).find("too short"), std::string::npos);
    sv::Texture t(2, 2, 4);
    EXPECT_NE(messageOf([&] { t.setData(Bytes(15, 0)); }).find("too short"), std::string::npos);
}

TEST_F(GLTest, DataRegionBounds) {
    sv::Texture t(4, 3, 4);
    const Bytes block(2 * 2 * 4, 255);
    // Ends exactly on both edges, 2 + 2 = 4 and 1 + 2 = 3, which is still inside.
    EXPECT_NO_THROW(t.setDataRegion(block, 2, 1, 2, 2, 4));
    // The message gives the far edge, offset plus width, and not the offset passed in: 3 + 2 = 5.
    EXPECT_EQ(messageOf([&] { t.setDataRegion(block, 3, 1, 2, 2, 4); }),
              "x offset is out of bounds (xoffset=5, xbound=4)");
    // The far edge -1 + 2 = 1 lies within the bound, so a negative offset has to be caught by a
    // test of its own.
    EXPECT_EQ(messageOf([&] { t.setDataRegion(block, -1, 0, 2, 2, 4); }),
              "x offset is out of bounds (xoffset=1, xbound=4)");
    EXPECT_EQ(messageOf([&] { t.setDataRegion(block, 2, 2, 2, 2, 4); }),
              "y offset is out of bounds (yoffset=4, ybound=3)");
    EXPECT_NE(messageOf([&] { t.setDataRegion(Bytes(3, 0), 0, 0, 2, 2, 4); }).find("too short"), std::string::npos);
    // Reads back once after the refused calls, so a partial write by one of them would show as a
    // wrong pixel. Pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24.
    const Bytes data = t.getTextureData();
    // Row 1 (GL's second row), pixels 2 and 3 are white; the refused calls changed nothing.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(data[static_cast<std::size_t>((y * 4 + x) * 4)], (y >= 1 && x >= 2) ? 255 : 0) << x << "," << y;
}

TEST_F(GLTest, DecodeFailuresNameTheirCause) {
    // Four bytes that match no image format; no path is involved, so the message carries only the
    // cause.
    EXPECT_EQ(messageOf([] { sv::ShallowTexture(Bytes{1, 2, 3, 4}, 0); }), "unknown format");
    const std::string missing = "/nonexistent/puppet.png";
    EXPECT_EQ(messageOf([&] { sv::ShallowTexture(missing, 0); }), "cannot open file: " + missing);
    // The Texture constructor passes the decoder's message on unchanged.
    EXPECT_EQ(messageOf([&] { sv::Texture(missing, 0); }), "cannot open file: " + missing);
}

TEST_F(GLTest, SaveAndReload) {
    ovtest::TempDir dir;
    Bytes pixels = {200, 100, 50, 128, 0, 255, 0, 255, 1, 2, 3, 0, 9, 9, 9, 9};
    sv::svTexPremultiply(pixels, 4);
    const sv::Texture t(pixels, 2, 2, 4, 4);
    const std::string path = (dir.path() / "saved.png").string();
    t.save(path);
    const sv::ShallowTexture back(path, 0);
    EXPECT_EQ(back.channels, 4);
    EXPECT_EQ(back.width, 2);
    // Compared with the read-back and not with the original bytes, because premultiplying has
    // already lost precision: the first 200 is 199 by now.
    EXPECT_EQ(back.data, t.getTextureData(true));  // saved straight (unmultiplied)

    const sv::Texture fromFile(path, 0);
    EXPECT_EQ(fromFile.channels(), 4);
    // Loading from a file does not premultiply; the straight pixels are stored as read. A caller
    // that needs premultiplied pixels has to convert them first.
    EXPECT_EQ(fromFile.getTextureData(), back.data);

    const std::string shallowPath = (dir.path() / "shallow.png").string();
    const sv::ShallowTexture grey(Bytes{1, 2, 3, 4, 5, 6}, 3, 2, 1);
    grey.save(shallowPath);
    EXPECT_EQ(sv::ShallowTexture(shallowPath, 0).data, grey.data);
    // One byte cannot fill 3 by 2 pixels, so the save is refused with an error.
    EXPECT_EQ(messageOf([&] { sv::ShallowTexture(Bytes{1}, 3, 2, 1).save(shallowPath); }), "bad argument");
    // Saving does not create missing folders.
    EXPECT_EQ(messageOf([&] { t.save((dir.path() / "nofolder" / "x.png").string()); }), "cannot open file");
}

TEST_F(GLTest, DisposeReleasesTheTexture) {
    sv::Texture t(1, 1, 4);
    // Saved beforehand because dispose sets the stored name to 0.
    const GLuint id = t.getTextureId();
    t.dispose();
    EXPECT_EQ(t.getTextureId(), 0u);
    EXPECT_FALSE(glIsTexture(id));
    // A second call must do nothing, since the destructor also runs on an already disposed
    // texture.
    t.dispose();
}

// Opaque, so the value reads the same whether or not alpha is divided out.
sv::ShallowTexture onePixel(std::uint8_t value) { return sv::ShallowTexture(Bytes{value, value, value, 255}, 1, 1, 4); }

TEST_F(GLTest, LoadingPass) {
    // Outside a pass both lookup and end are refused, which also shows that no earlier test left a
    // pass open.
    EXPECT_EQ(messageOf([] { sv::svGetTextureFromId(0); }), "Texture loading pass not started!");
    EXPECT_EQ(messageOf([] { sv::svEndTextureLoading(); }), "Texture loading pass not started!");
    sv::svBeginTextureLoading();
    EXPECT_EQ(messageOf([] { sv::svBeginTextureLoading(); }), "Texture loading pass already started!");
    sv::svAddTextureBinary(onePixel(10));
    // Held past the end of the pass, so that the last check can tell whether the texture outlives
    // it.
    const auto first = sv::svGetLatestTexture();
    sv::svAddTextureBinary(onePixel(20));
    const auto second = sv::svGetLatestTexture();
    // Slots are numbered from 0 in the order of adding.
    EXPECT_EQ(sv::svGetTextureFromId(0), first);
    EXPECT_EQ(sv::svGetTextureFromId(1), second);
    // An index equal to the count is the first one out of range.
    EXPECT_EQ(messageOf([] { sv::svGetTextureFromId(2); }), "Texture slot index 2 out of range (2 textures)");
    // The largest 32-bit value must be printed unsigned, and must not wrap round into a valid
    // slot.
    EXPECT_EQ(messageOf([] { sv::svGetTextureFromId(4294967295u); }),
              "Texture slot index 4294967295 out of range (2 textures)");
    sv::svEndTextureLoading();
    EXPECT_EQ(messageOf([] { sv::svGetTextureFromId(0); }), "Texture loading pass not started!");
    // The textures live on with their holders.
    EXPECT_TRUE(glIsTexture(first->getTextureId()));
}

// A load that fails in the middle of its pass (as a puppet file with a bad
// part record would) leaves the next load a clean pass.
TEST_F(GLTest, FailedLoadIsFollowedByAGoodOne) {
    auto load = [](bool fail) {
        // When the lookup below throws, pass.end() is skipped and the scope's destructor closes
        // the pass instead.
        sv::TextureLoadingScope pass;
        sv::svAddTextureBinary(onePixel(fail ? 1 : 2));
        if (fail) (void)sv::svGetTextureFromId(5);  // throws
        // Fetched before pass.end(), since a lookup after it would throw.
        auto t = sv::svGetTextureFromId(0);
        pass.end();
        return t;
    };
    EXPECT_EQ(messageOf([&] { load(true); }), "Texture slot index 5 out of range (1 textures)");
    EXPECT_FALSE(sv::svTextureLoadingStarted());
    const auto good = load(false);
    // Slot 0 holds the second load's pixel 2; a leftover from the failed load would read 1.
    EXPECT_EQ(good->getTextureData()[0], 2);
    EXPECT_FALSE(sv::svTextureLoadingStarted());
}

}  // namespace

namespace {

// w and h must be the size of that level and not of the texture, because GL writes the entire
// level into the buffer.
Bytes level(const sv::Texture& t, int index, int w, int h) {
    Bytes out(static_cast<std::size_t>(w) * h * 4);
    t.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, index, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// An odd 3 x 3 RGB image in an RGBA texture: level 1 is 1 x 1, the mean of
// the top-left 2 x 2 pixels, and follows a region update.
TEST_F(GLTest, SmallerLevelsHoldTheAveragedPixels) {
    // Rows are 9 bytes long, so the upload must not assume GL's default of rows padded to 4 bytes.
    // The 99s lie outside the averaged block and would shift the result if they were counted.
    const Bytes rgb = {0, 10, 200, 4, 20, 100, 99, 99, 99,  //
                       2, 30, 0,   6, 41, 51,  99, 99, 99,  //
                       99, 99, 99, 99, 99, 99, 99, 99, 99};
    sv::Texture t(rgb, 3, 3, 3, 4);
    // Halving 3 and rounding down gives 1, so level 1 is the last one.
    EXPECT_EQ(texParameter(t, GL_TEXTURE_MAX_LEVEL), 1);
    // Means are rounded to the nearest: red 12 / 4 = 3, green 101 / 4 = 25.25 gives 25, blue 351 /
    // 4 = 87.75 gives 88.
    EXPECT_EQ(level(t, 1, 1, 1), (Bytes{3, 25, 88, 255}));
    t.setDataRegion(Bytes{255, 255, 255, 255}, 0, 0, 1, 1, 4);
    // With the first pixel white, red is 267 / 4 = 66.75, so 67; green 346 / 4 = 86.5 and blue 406
    // / 4 = 101.5 round up to 87 and 102.
    EXPECT_EQ(level(t, 1, 1, 1), (Bytes{67, 87, 102, 255}));
    EXPECT_EQ(level(t, 0, 3, 3)[0], 255);
}

}  // namespace
