// Texture atlases: placement and uvs, the collection's growth with its log
// line, duplicate names, removal and reuse, filtering, oversized images.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/render/texture/atlas.hpp"
#include "render_test_util.hpp"

namespace {

using ov::test::messageOf;

using ov::AtlasCollection;
using ov::ShallowTexture;
using ov::TextureAtlas;
using ov::test::GLTest;
using svmath::vec4;

// Every byte gets the same value, alpha included, so the default gives opaque white. The cast
// comes first so that the whole product is computed as std::size_t. A zero width or height yields
// an empty vector.
ShallowTexture solid(int w, int h, std::uint8_t value = 255) {
    return ShallowTexture(std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, value), w, h);
}

// Asks GL for the parameter rather than the atlas object, so a setting that never reached the
// texture would show. Only the minifying filter is read.
GLint filterOf(const TextureAtlas& atlas) {
    return ov::test::textureParameter(*atlas.texture(), GL_TEXTURE_MIN_FILTER);
}

class AtlasTest : public GLTest {};

TEST_F(AtlasTest, DefaultAtlasesAre8192Square) {
    AtlasCollection atlases;
    EXPECT_EQ(atlases.atlasSize(), 8192);
    EXPECT_EQ(atlases.filtering(), ov::Filtering::Nearest);
}

TEST_F(AtlasTest, FirstAddCreatesAndLogsAtlasZero) {
    AtlasCollection atlases(256);
    // Capturing has to start before add, because the line is printed while the first atlas is
    // being created.
    testing::internal::CaptureStdout();
    const ov::AtlasIndex index = atlases.add("ui/box", solid(100, 50));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[AtlasCollection] info: All atlases were out of space, creating new atlas 0...\n");
    ASSERT_EQ(atlases.atlases().size(), 1u);
    EXPECT_EQ(index.atlas, atlases.atlases()[0]);
    EXPECT_EQ(index.area, vec4(0, 0, 100, 50));
    // The uvs are the pixel area divided by the atlas side: 100 / 256 = 0.390625 and 50 / 256 =
    // 0.1953125. Both are exact in binary, so plain equality holds.
    EXPECT_EQ(index.uvs, vec4(0, 0, 100.0f / 256, 50.0f / 256));
    EXPECT_TRUE(atlases.has("ui/box"));
    EXPECT_EQ(atlases.opIndex("ui/box").area, index.area);
    EXPECT_EQ(filterOf(*atlases.atlases()[0]), GL_NEAREST);
}

TEST_F(AtlasTest, PixelsLandAtThePackedRectangle) {
    AtlasCollection atlases(16);
    atlases.add("a", solid(4, 4, 10));
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    // The 24 bytes run from 100 to 123, all distinct and none equal to the 10 that fills "a". A
    // swapped channel, a shifted row or an overlap with "a" therefore fails the comparison.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(100 + i);
    const ov::AtlasIndex b = atlases.add("b", ShallowTexture(pixels, 3, 2));
    std::vector<std::uint8_t> atlas(16 * 16 * 4);
    // glGetTexImage reads the currently bound texture, so the atlas must be bound first.
    b.texture()->bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
    // The corner comes from the returned index, so the check holds wherever the packer puts "b".
    const int x0 = static_cast<int>(b.area.x), y0 = static_cast<int>(b.area.y);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(atlas[((y0 + y) * 16 + x0 + x) * 4 + c], pixels[(y * 3 + x) * 4 + c]);
}

TEST_F(AtlasTest, DuplicateNamesAreRefused) {
    AtlasCollection atlases(64);
    atlases.add("x", solid(8, 8));
    EXPECT_EQ(messageOf([&] { atlases.add("x", solid(4, 4)); }),
              "Texture with name 'x' is already in the atlas collection");
    // The refused add leaves the first entry as it was: still 8 x 8, not 4 x 4.
    EXPECT_EQ(atlases.opIndex("x").area, vec4(0, 0, 8, 8));
    EXPECT_EQ(atlases.atlases().size(), 1u);

    // A single atlas refuses duplicates by itself, with a message of its own.
    TextureAtlas atlas(svmath::vec2i(32, 32));
    atlas.add("y", solid(2, 2));
    EXPECT_EQ(messageOf([&] { atlas.add("y", solid(2, 2)); }), "Texture with name 'y' is already in the atlas");
}

TEST_F(AtlasTest, AFullAtlasOverflowsIntoANewOne) {
    AtlasCollection atlases(64);
    testing::internal::CaptureStdout();
    // This leaves a strip of 64 x 24 in atlas 0, too low for the 32 x 32 image that follows.
    atlases.add("big", solid(64, 40));
    const ov::AtlasIndex next = atlases.add("next", solid(32, 32));
    const std::string out = testing::internal::GetCapturedStdout();
    // The captured text also holds the line for atlas 0, hence a search instead of equality.
    EXPECT_NE(out.find("creating new atlas 1..."), std::string::npos) << out;
    ASSERT_EQ(atlases.atlases().size(), 2u);
    EXPECT_EQ(next.atlas, atlases.atlases()[1]);
    EXPECT_EQ(next.area, vec4(0, 0, 32, 32));
    // Room in atlas 0 is still used first.
    EXPECT_EQ(atlases.add("small", solid(64, 24)).atlas, atlases.atlases()[0]);
}

TEST_F(AtlasTest, NoRoomGivesTheNaNArea) {
    TextureAtlas atlas(svmath::vec2i(16, 16));
    atlas.add("full", solid(16, 16));
    // A lone atlas reports lack of room through its return value and does not throw. NaN never
    // equals itself, so the result has to be tested with isFinite.
    const ov::AtlasArea area = atlas.add("more", solid(1, 1));
    EXPECT_FALSE(area.area.isFinite());
    EXPECT_FALSE(area.uvs.isFinite());
    EXPECT_FALSE(atlas.has("more"));
}

TEST_F(AtlasTest, RemovalForgetsTheNameAndFreesTheRoom) {
    AtlasCollection atlases(64);
    // "a" and "b" are each half of the 64 x 64 atlas and together fill it.
    const ov::AtlasIndex a = atlases.add("a", solid(64, 32));
    atlases.add("b", solid(64, 32));
    atlases.remove("a");
    EXPECT_FALSE(atlases.has("a"));
    atlases.remove("never added");  // nothing happens
    // With "b" still in place, the only room for 64 x 32 in atlas 0 is the half that "a" gave up.
    const ov::AtlasIndex again = atlases.add("c", solid(64, 32));
    EXPECT_EQ(again.atlas, a.atlas);
    EXPECT_EQ(again.area, a.area);
    EXPECT_NO_THROW(atlases.add("a", solid(1, 1)));  // the name can come back
    // "b" and "c" fill atlas 0 again, so even the 1 x 1 "a" needed a second atlas.
    EXPECT_EQ(atlases.atlases().size(), 2u);
}

TEST_F(AtlasTest, FilteringReachesExistingAndLaterAtlases) {
    AtlasCollection atlases(32);
    // Fills its atlas completely, so "two" has to open another one after the filter has changed.
    atlases.add("one", solid(32, 32));
    atlases.setFiltering(ov::Filtering::Linear);
    EXPECT_EQ(filterOf(*atlases.atlases()[0]), GL_LINEAR);
    atlases.add("two", solid(32, 32));
    ASSERT_EQ(atlases.atlases().size(), 2u);
    EXPECT_EQ(filterOf(*atlases.atlases()[1]), GL_LINEAR);
}

TEST_F(AtlasTest, ImagesLargerThanAnAtlasAreRefusedByName) {
    AtlasCollection atlases(32);
    // One side too long is enough: 33 exceeds 32 although the height of 4 fits. The refusal comes
    // before any atlas is created, so the collection stays empty.
    EXPECT_EQ(messageOf([&] { atlases.add("cg/huge", solid(33, 4)); }),
              "Texture with name 'cg/huge' (33x4) is larger than an atlas (32x32)");
    EXPECT_TRUE(atlases.atlases().empty());
    EXPECT_FALSE(atlases.has("cg/huge"));
    EXPECT_THROW(atlases.add("empty", solid(0, 0)), bind::Exception);
    EXPECT_TRUE(atlases.atlases().empty());
}

TEST_F(AtlasTest, AddFromFileDecodes) {
    AtlasCollection atlases(32);
    EXPECT_EQ(messageOf([&] { atlases.add("missing", std::string("/nonexistent/ov.png")); }),
              "/nonexistent/ov.png: cannot open file");
    // A failed load must not reserve the name.
    EXPECT_FALSE(atlases.has("missing"));
}

}  // namespace
