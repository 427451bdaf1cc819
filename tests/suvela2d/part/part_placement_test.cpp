// Where a part's pixels land: the mesh origin of parts, masks and parts that
// serve as masks, the camera's turn, and the texture border beyond a part's
// texture coordinates.
#include <functional>
#include <numbers>
#include <vector>

#include "suvela2d/core/nodes/mask.hpp"
#include "tests/suvela2d/part/part_scene.hpp"

namespace {

using namespace sv::test;
using svmath::vec2;

// A square mesh of side 8 centred on (0, 0) with the whole texture on it.
sv::MeshData square(vec2 origin) {
    sv::MeshData m;
    m.add(vec2(-4, -4), vec2(0, 0));
    m.add(vec2(4, -4), vec2(1, 0));
    m.add(vec2(-4, 4), vec2(0, 1));
    m.add(vec2(4, 4), vec2(1, 1));
    m.indices = {0, 1, 2, 2, 1, 3};
    m.origin = origin;
    return m;
}

// The points checked inside a part lie off its outermost texels: the
// anisotropic filtering the textures are set up with may take in their
// neighbours even at one pixel per texel, and beyond the outermost texels
// lies the transparent border (see the tests of the border below).
struct Placement {
    const char* what;
    std::function<void(PartScene&)> build;
    std::vector<vec2> shown;   // puppet-space points that show the part
    std::vector<vec2> hidden;  // and points that do not
};

// Restores the default camera after each test.
class PlacementTest : public GLTest {
protected:
    void TearDown() override {
        sv::svSetCamera(sv::Camera());
        GLTest::TearDown();
    }
};

TEST_F(PlacementTest, MeshOriginsAndTheCameraPlaceWhatIsDrawn) {
    // A 32 by 32 part at the centre clipped by a mask source of the square
    // mesh whose origin is (-8, 0): the cut lies at x 4 to 12.
    auto maskedBy = [](PartScene& s, sv::Drawable& source) {
        sv::Part* shown = quadPart(s.root(), kOrange, 0, 0, 32, 32);
        shown->masks.bindings.push_back(sv::MaskBinding{source.uuid(), sv::MaskingMode::Mask, nullptr});
        shown->finalize();
    };
    const std::vector<Placement> cases = {
        {"a part is drawn with its origin moved to its position",
         [](PartScene& s) { quadPart(s.root(), kOrange)->data.origin = vec2(6, 2); },
         {vec2(-6, -2), vec2(-9, -5), vec2(-4, 0)},
         {vec2(0, 0), vec2(6, 2), vec2(-1, -2), vec2(-6, 2)}},
        {"a mask cuts where its origin puts it",
         [&](PartScene& s) { maskedBy(s, *sv::svMakeChild<sv::Mask>(s.root(), square(vec2(-8, 0)))); },
         {vec2(8, 0), vec2(5, -3), vec2(11, 3)},
         {vec2(0, 0), vec2(-8, 0), vec2(8, 5), vec2(13, 0)}},
        {"a part serving as a mask cuts where its origin puts it",
         [&](PartScene& s) {
             sv::Part* source = quadPart(s.root(), Rgba{255, 255, 255, 255});
             source->data.origin = vec2(-8, 0);
             source->enabled = false;  // its shape cuts, it is not drawn itself
             maskedBy(s, *source);
         },
         {vec2(8, 0), vec2(5, -3), vec2(11, 3)},
         {vec2(0, 0), vec2(-8, 0), vec2(8, 5), vec2(13, 0)}},
        {"a camera turned a quarter turn shows what lies right of the centre below it (clockwise)",
         [](PartScene& s) {
             quadPart(s.root(), kOrange, 12, 0, 4, 4);
             sv::Camera turned;
             turned.rotation = std::numbers::pi_v<float> / 2;
             sv::svSetCamera(turned);
         },
         {vec2(0, 12), vec2(0, 11)},
         {vec2(12, 0), vec2(0, -12), vec2(-12, 0)}},
        {"the camera's position is taken before its turn",
         [](PartScene& s) {
             quadPart(s.root(), kOrange, 0, 0, 4, 4);
             sv::Camera turned;
             turned.rotation = std::numbers::pi_v<float> / 2;
             turned.position = vec2(12, 0);  // the puppet moved right by 12, then turned
             sv::svSetCamera(turned);
         },
         {vec2(0, 12)},
         {vec2(12, 0), vec2(0, 0), vec2(0, -12)}},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.what);
        PartScene s;
        c.build(s);
        s.frame();
        for (vec2 p : c.shown) EXPECT_EQ(s.at(int(p.x), int(p.y)), kOrange) << p.x << ", " << p.y;
        for (vec2 p : c.hidden) EXPECT_EQ(s.at(int(p.x), int(p.y)), kClear) << p.x << ", " << p.y;
        sv::svSetCamera(sv::Camera());
    }
}

// A quad part 16 by 16 at the centre whose texture coordinates run from
// uv0 to uv1 over it.
sv::Part* stretchedPart(sv::Node& parent, int texels, float uv0, float uv1) {
    sv::MeshData m;
    m.add(vec2(-8, -8), vec2(uv0, uv0));
    m.add(vec2(8, -8), vec2(uv1, uv0));
    m.add(vec2(-8, 8), vec2(uv0, uv1));
    m.add(vec2(8, 8), vec2(uv1, uv1));
    m.indices = {0, 1, 2, 2, 1, 3};
    const std::shared_ptr<sv::Texture> textures[1] = {sv::test::solidTexture(kOrange, texels, texels)};
    return sv::svMakeChild<sv::Part>(parent, m, textures, 0u);
}

TEST_F(GLTest, BeyondItsTextureAPartShowsTheTransparentBorder) {
    // Coordinates -0.5 to 1.5: the texture covers the middle half, the
    // border colour the ring around it.
    PartScene s;
    stretchedPart(s.root(), 8, -0.5f, 1.5f);
    s.frame();
    EXPECT_EQ(s.at(0, 0), kOrange);
    EXPECT_EQ(s.at(-3, -3), kOrange);
    EXPECT_EQ(s.at(2, 2), kOrange);
    EXPECT_EQ(s.at(6, 6), kClear);
    EXPECT_EQ(s.at(-7, 0), kClear);
    EXPECT_EQ(s.at(0, 7), kClear);
}

TEST_F(GLTest, AtTheEdgeOfAMagnifiedPartTheBorderIsFilteredIn) {
    // A 2 by 2 texture over 16 pixels: the outermost pixel centre lies a
    // sixteenth of a texel inside the texture's edge, so linear filtering
    // takes 0.5625 of the texel and 0.4375 of the transparent border.
    PartScene s;
    stretchedPart(s.root(), 2, 0.0f, 1.0f);
    s.frame();
    EXPECT_EQ(s.at(-4, 0), kOrange);
    const Rgba edge{113, 56, 28, 143};  // kOrange * 0.5625
    EXPECT_TRUE(near(s.at(-8, 0), edge, 2)) << s.at(-8, 0);
    EXPECT_TRUE(near(s.at(7, 0), edge, 2)) << s.at(7, 0);
    EXPECT_TRUE(near(s.at(0, -8), edge, 2)) << s.at(0, -8);
    EXPECT_EQ(s.at(-9, 0), kClear);
}

}  // namespace
