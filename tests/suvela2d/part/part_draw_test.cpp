// Parts and composites drawn through the scene path: position, colour,
// opacity, tints, the puppet transform, masks, blend modes and depth order.
#include <functional>
#include <vector>

#include "suvela2d/core/nodes/mask.hpp"
#include "tests/suvela2d/part/part_scene.hpp"

namespace {

using sv::test::GLTest;
using sv::test::near;
using sv::test::PartScene;
using sv::test::quadPart;
using sv::test::Rgba;
using svmath::vec2;

// What a pixel holds when nothing was drawn on it: alpha is 0 too, so it differs from opaque
// black.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kOrange{200, 100, 50, 255};

// Samples close to the edges on purpose, so that a wrong size, a flipped y axis or a shifted
// origin fails and not just a missing part. The y axis points down: the top-left corner has the
// smaller y.
TEST_F(GLTest, PartLandsAtItsPlaceWithItsColour) {
    PartScene s;
    quadPart(s.root(), kOrange, 10, -6);
    s.frame();
    EXPECT_EQ(s.at(10, -6), kOrange);
    EXPECT_EQ(s.at(7, -9), kOrange);    // inside its top-left corner
    EXPECT_EQ(s.at(12, -4), kOrange);   // inside its bottom-right corner
    EXPECT_EQ(s.at(14, -6), kClear);
    EXPECT_EQ(s.at(10, -11), kClear);
    EXPECT_EQ(s.at(0, 0), kClear);
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    // A frame has to hand back the default blend equation, since GL state outlives the frame and
    // would change later drawing.
    EXPECT_EQ(equation, GL_FUNC_ADD);
}

struct ColourCase {
    const char* what;
    // Changes the part's own base fields; null when the case works through a parameter.
    std::function<void(sv::Part&)> setUp;  // before the frame
    const char* property;                  // bound by a parameter, or null
    // Ignored when property is null.
    float bound;
    // Premultiplied colour: opacity 0.5 turns (200, 100, 50, 255) into (100, 50, 25, 128), scaling
    // the colour channels together with alpha.
    Rgba expected;
};

// Covers both ways to a colour, the base field and the offset written by a binding, which must
// agree. Tint multiplies, so green at 0 removes the 100. Screen tint brightens towards white, so
// red at 1 gives 255 whatever the texture holds.
TEST_F(GLTest, OpacityAndTintsChangeTheColourDrawn) {
    const std::vector<ColourCase> cases = {
        {"opacity bound at 0.5 halves every channel", nullptr, "opacity", 0.5f, Rgba{100, 50, 25, 128}},
        {"base opacity 0.5", [](sv::Part& p) { p.opacity = 0.5f; }, nullptr, 0, Rgba{100, 50, 25, 128}},
        {"screen tint red", [](sv::Part& p) { p.screenTint = svmath::vec3(1, 0, 0); }, nullptr, 0,
         Rgba{255, 100, 50, 255}},
        {"screen tint bound on red", nullptr, "screenTint.r", 1.0f, Rgba{255, 100, 50, 255}},
        {"tint bound on green at 0", nullptr, "tint.g", 0.0f, Rgba{200, 0, 50, 255}},
        {"tint above 1 is clamped", [](sv::Part& p) { p.tint = svmath::vec3(2, 1, 1); }, nullptr, 0, kOrange},
    };
    for (const ColourCase& c : cases) {
        PartScene s;
        sv::Part* part = quadPart(s.root(), kOrange);
        if (c.setUp) c.setUp(*part);
        if (c.property) s.bindValue(*part, c.property, c.bound);
        s.frame();
        EXPECT_TRUE(near(s.at(0, 0), c.expected, 1)) << c.what << ": " << s.at(0, 0);
        // Offsets of one frame do not carry into the next.
        if (c.property) {
            // Without parameters nothing writes the offset any more, so a value left over from the
            // last frame would show as a colour other than the base one.
            s.puppet.parameters.clear();
            s.frame();
            EXPECT_EQ(s.at(0, 0), kOrange) << c.what;
        }
    }
}

TEST_F(GLTest, PuppetTransformMovesItsParts) {
    PartScene s;
    quadPart(s.root(), kOrange);
    s.puppet.transform.translation = svmath::vec3(12, 7, 0);
    s.frame();
    EXPECT_EQ(s.at(12, 7), kOrange);
    EXPECT_EQ(s.at(-3, -3), kClear);
    // Put back first, so that the next frame tests the scale alone.
    s.puppet.transform.translation = svmath::vec3(0, 0, 0);
    s.puppet.transform.scale = svmath::vec2(2, 2);
    s.frame();
    // At scale 2, (6, 6) maps back to (3, 3) inside the quad, and (9, 0) maps back to (4.5, 0),
    // just outside it.
    EXPECT_EQ(s.at(6, 6), kOrange);  // outside the unscaled quad
    EXPECT_EQ(s.at(9, 0), kClear);
}

// A part 16 by 16 at the centre with a mask over its left half.
struct MaskedScene : PartScene {
    sv::Part* part;
    sv::Mask* mask;
    explicit MaskedScene(sv::MaskingMode mode) {
        part = quadPart(root(), kOrange, 0, 0, 16, 16);
        sv::MeshData m;
        // Reaches from x = -10 to 0 and beyond the part's edges at -8 on three sides, so that only
        // the mask's right edge at x = 0 cuts through the part.
        m.vertices = {vec2(-10, -10), vec2(0, -10), vec2(-10, 10), vec2(0, 10)};
        m.indices = {0, 1, 2, 2, 1, 3};
        mask = sv::svMakeChild<sv::Mask>(root(), m);
        part->masks.bindings.push_back(sv::MaskBinding{mask->uuid(), mode, nullptr});
        part->masks.bindings.push_back(sv::MaskBinding{123456, sv::MaskingMode::Mask, nullptr});  // no such node
        // Resolves the mask ids to nodes and drops those it can't find, so the bindings have to be
        // added before this call.
        part->finalize();
    }
};

TEST_F(GLTest, MaskShowsThePartOnlyInsideAndDodgeMaskOnlyOutside) {
    MaskedScene masked(sv::MaskingMode::Mask);
    ASSERT_EQ(masked.part->masks.bindings.size(), 1u);  // the unresolved binding is dropped
    // An id without a binding gives -1, so callers must check before using the result as an index.
    EXPECT_EQ(masked.part->getMaskIdx(123456u), -1);
    EXPECT_EQ(masked.part->getMaskIdx(masked.mask), 0);
    masked.frame();
    EXPECT_EQ(masked.at(-4, 0), kOrange);
    EXPECT_EQ(masked.at(4, 0), kClear);

    MaskedScene dodged(sv::MaskingMode::DodgeMask);
    EXPECT_EQ(dodged.part->dodgeCount(), 1u);
    dodged.frame();
    EXPECT_EQ(dodged.at(-4, 0), kClear);
    EXPECT_EQ(dodged.at(4, 0), kOrange);
    // A stencil test left on would go on cutting whatever is drawn after the masked part.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(GLTest, PartAsMaskSourceCutsWithItsVisibleTexels) {
    PartScene s;
    sv::Part* shown = quadPart(s.root(), kOrange, 0, 0, 16, 16);
    // The source's shape cuts even while the source itself is not drawn.
    sv::Part* source = quadPart(s.root(), Rgba{255, 255, 255, 255}, 0, 0, 4, 4);
    source->enabled = false;
    shown->masks.bindings.push_back(sv::MaskBinding{source->uuid(), sv::MaskingMode::Mask, nullptr});
    shown->finalize();
    s.frame();
    EXPECT_EQ(s.at(0, 0), kOrange);
    // (5, 5) lies within the 16 by 16 part but outside the 4 by 4 source, which ends at 2.
    EXPECT_EQ(s.at(5, 5), kClear);
}

// Draws the same scene with the blending support the context reports and then with that support
// switched off, so both ways of blending must give the same picture within 2 steps.
TEST_F(GLTest, MultiplyBlendsWithWhatLiesBelowOnEitherPath) {
    for (const bool advanced : {true, false}) {
        // The override outlives the scene, so the flags are saved here and put back before the
        // checks. Otherwise later tests would run on the wrong path.
        const bool hadAdvanced = sv::svAdvancedBlending(), hadCoherent = sv::svAdvancedBlendingCoherent();
        if (!advanced) sv::svOverrideBlendingSupport(false, false);
        PartScene s;
        sv::Part* below = quadPart(s.root(), Rgba{200, 200, 200, 255}, 0, 0, 16, 16);
        below->zSort(1);
        sv::Part* over = quadPart(s.root(), Rgba{255, 128, 0, 255});
        over->blendMode = sv::BlendMode::Multiply;
        s.frame();
        sv::svOverrideBlendingSupport(hadAdvanced, hadCoherent);
        // Multiply works per channel: 200 * 255 / 255 = 200, 200 * 128 / 255 is about 100, and 200
        // * 0 = 0.
        EXPECT_TRUE(near(s.at(0, 0), (Rgba{200, 100, 0, 255}), 2)) << advanced << " " << s.at(0, 0);
        EXPECT_EQ(s.at(6, 6), (Rgba{200, 200, 200, 255}));
    }
}

TEST_F(GLTest, CompositeInMultiplyOverAPart) {
    PartScene s;
    sv::Part* below = quadPart(s.root(), Rgba{200, 200, 200, 255}, 0, 0, 16, 16);
    below->zSort(1);
    auto* comp = sv::svMakeChild<sv::Composite>(s.root());
    comp->blendMode = sv::BlendMode::Multiply;
    quadPart(*comp, Rgba{255, 128, 0, 255});
    // Inside the composite the parts blend normally with each other.
    quadPart(*comp, Rgba{0, 0, 255, 255}, 3, 3, 6, 6)->zSort(-1);
    s.frame();
    EXPECT_TRUE(near(s.at(-2, -2), (Rgba{200, 100, 0, 255}), 2)) << s.at(-2, -2);
    // Blue lies on top inside the composite and replaces the colour below it; only the finished
    // composite is multiplied with the grey, giving 0, 0, 200. If the inner parts were multiplied
    // with each other too, blue times (255, 128, 0) would give black.
    EXPECT_TRUE(near(s.at(3, 3), (Rgba{0, 0, 200, 255}), 2)) << s.at(3, 3);
    EXPECT_EQ(s.at(-6, -6), (Rgba{200, 200, 200, 255}));
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_FUNC_ADD);
}

TEST_F(GLTest, CompositeOpacityAndDisabledParts) {
    PartScene s;
    auto* comp = sv::svMakeChild<sv::Composite>(s.root());
    quadPart(*comp, kOrange);
    auto* hidden = sv::svMakeChild<sv::Node>(*comp);
    hidden->enabled = false;
    quadPart(*hidden, Rgba{0, 0, 255, 255}, 10, 0);
    s.bindValue(*comp, "opacity", 0.5f);
    s.frame();
    // The part below the disabled node is still listed; being hidden is decided when drawing, not
    // when scanning.
    EXPECT_EQ(comp->compositeParts.size(), 2u);
    EXPECT_TRUE(near(s.at(0, 0), (Rgba{100, 50, 25, 128}), 1)) << s.at(0, 0);
    EXPECT_EQ(s.at(10, 0), kClear);  // below a disabled node
}

TEST_F(GLTest, DepthDecidesWhichPartLiesOnTop) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // The root and a composite must both sort by depth, so the same scene is checked under each.
    for (const bool inComposite : {false, true}) {
        PartScene s;
        sv::Node& parent = inComposite ? *sv::svMakeChild<sv::Composite>(s.root()) : s.root();
        sv::Part* a = quadPart(parent, red, 0, 0);
        quadPart(parent, blue, 2, 0);
        a->zSort(1);  // deeper: drawn first, below
        s.frame();
        // x = 1 lies where both quads overlap, so its colour tells which was drawn last.
        EXPECT_EQ(s.at(1, 0), blue) << inComposite;
        a->zSort(-1);
        s.frame();
        EXPECT_EQ(s.at(1, 0), red) << inComposite;
    }
}

}  // namespace
