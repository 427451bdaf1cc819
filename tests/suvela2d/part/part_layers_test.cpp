// The emissive and bump layers a part writes on each of its draw paths, the
// lighting pass that reads the emission, the blend modes on both paths, the
// threshold of a part's mask pass and a composite clipped by its own masks.
#include <functional>
#include <memory>
#include <vector>

#include "suvela2d/core/blend.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "tests/suvela2d/part/part_scene.hpp"
#include "tests/suvela2d/render/blend_fixture.hpp"

namespace {

using namespace sv::test;
using svmath::vec2;

constexpr Rgba kLayerClear{0, 0, 0, 255};  // emissive and bump after svBeginScene

// A pixel of a layer of the main target at puppet-space (x, y).
Rgba layerAt(GLenum attachment, int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sv::svGetFramebuffer());
    const Rgba c = sv::test::readAttachment(attachment, x + sv::test::kSceneSize / 2,
                                            sv::test::kSceneSize / 2 - 1 - y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return c;
}

// An 8 by 8 quad part at the centre with albedo, emissive and bump textures
// (an empty slot for a colour of alpha 0).
sv::Part* layeredPart(sv::Node& parent, Rgba albedo, Rgba emissive, Rgba bump) {
    std::vector<std::shared_ptr<sv::Texture>> textures = {solidTexture(albedo), nullptr, nullptr};
    if (emissive.a) textures[1] = solidTexture(emissive);
    if (bump.a) textures[2] = solidTexture(bump);
    sv::Part* p = quadPart(parent, albedo);
    p->textures = {textures[0], textures[1], textures[2]};
    return p;
}

struct LayerCase {
    const char* what;
    bool advancedPath;  // an advanced mode with the extension: the two stages
    Rgba albedo, emissive, bump;
    float opacity, emissionStrength;
    Rgba wantEmissive, wantBump;
};

TEST_F(BlendTest, EmissionAndBumpAreWeightedAsEachPathSays) {
    const Rgba e{200, 100, 40, 255}, b{80, 160, 240, 255}, half{64, 64, 64, 128};
    const LayerCase cases[] = {
        // One pass: emission and bump weighted by the albedo's alpha after
        // the opacity (texel alpha × opacity), emission by its strength too.
        {"one pass, opacity 0.5", false, kOrange, e, b, 0.5f, 1.0f, {100, 50, 20, 255}, {40, 80, 120, 255}},
        {"one pass, texel alpha 0.5, strength 1.5", false, half, e, b, 1.0f, 1.5f, {150, 75, 30, 255},
         {40, 80, 120, 255}},
        // Second stage: weighted by the texel's alpha alone, not the opacity.
        {"second stage, opacity 0.5, strength 1.2", true, kOrange, e, b, 0.5f, 1.2f, {240, 120, 48, 255}, b},
        {"second stage, texel alpha 0.5", true, half, e, b, 1.0f, 1.0f, {100, 50, 20, 255}, {40, 80, 120, 255}},
        // The second stage runs for either texture alone.
        {"second stage, emissive texture only", true, kOrange, e, kClear, 1.0f, 1.0f, e, kLayerClear},
        {"second stage, bump texture only", true, kOrange, kClear, b, 1.0f, 1.0f, kLayerClear, b},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.advancedPath && !advanced_) {
            ADD_FAILURE() << "the context offers no GL_KHR_blend_equation_advanced";
            continue;
        }
        PartScene s;
        sv::Part* p = layeredPart(s.root(), c.albedo, c.emissive, c.bump);
        p->opacity = c.opacity;
        p->emissionStrength = c.emissionStrength;
        // Overlay's legacy blend is the normal one, so the second stage's
        // outputs land unchanged on the cleared layers.
        p->blendMode = c.advancedPath ? sv::BlendMode::Overlay : sv::BlendMode::Normal;
        ASSERT_EQ(sv::svUseMultistageBlending(p->blendMode), c.advancedPath);
        s.frame();
        EXPECT_TRUE(near(layerAt(GL_COLOR_ATTACHMENT1, 0, 0), c.wantEmissive, 2)) << layerAt(GL_COLOR_ATTACHMENT1, 0, 0);
        EXPECT_TRUE(near(layerAt(GL_COLOR_ATTACHMENT2, 0, 0), c.wantBump, 2)) << layerAt(GL_COLOR_ATTACHMENT2, 0, 0);
        EXPECT_EQ(layerAt(GL_COLOR_ATTACHMENT1, 10, 10), kLayerClear);
    }
}

TEST_F(BlendTest, TheLightingPassLightsTheAlbedoWithTheEmission) {
    auto& stack = sv::svGetPostProcessingStack();
    ASSERT_TRUE(stack.empty());
    sv::svPostProcessingAddBasicLighting();
    const svmath::vec3 ambient = sv::svSceneAmbientLight();
    sv::svSceneAmbientLight() = svmath::vec3(0.5f, 0.5f, 0.5f);
    struct Case {
        Rgba emissive;
        int lit;  // albedo 0.4 × (ambient 0.5 + emission + its bloom)
    } cases[] = {{kClear, 51}, {Rgba{51, 51, 51, 255}, 92}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emissive.r);
        PartScene s;
        // Larger than the target: the emission, and so its bloom, is even.
        sv::Part* p = layeredPart(s.root(), Rgba{102, 102, 102, 255}, c.emissive, kClear);
        p->nodeTransform.scale = vec2(12, 12);
        p->nodeTransform.update();
        p->transformChanged();
        sv::svSetViewport(sv::test::kSceneSize, sv::test::kSceneSize);
        sv::svBeginScene();
        s.puppet.update();
        s.puppet.draw();
        sv::svPostProcessScene();
        sv::svEndScene();
        for (const vec2 at : {vec2(0, 0), vec2(-20, 10), vec2(15, -25)}) {
            const Rgba got = layerAt(GL_COLOR_ATTACHMENT0, int(at.x), int(at.y));
            EXPECT_TRUE(near(got, Rgba{c.lit, c.lit, c.lit, 255}, 2)) << got;
        }
    }
    sv::svSceneAmbientLight() = ambient;
    stack.clear();
}

TEST_F(BlendTest, OverlayAndDarkenKeepTheirOwnEquationsOnBothPaths) {
    // An opaque (255, 128, 0) over an opaque grey of 200.
    struct Case {
        sv::BlendMode mode;
        bool advanced;
        Rgba expected;
    } cases[] = {
        {sv::BlendMode::Overlay, true, {255, 200, 145, 255}},  // the grey lies above the half: screened
        {sv::BlendMode::Darken, true, {200, 128, 0, 255}},
        {sv::BlendMode::Overlay, false, {255, 128, 0, 255}},  // no approximation: normal blending
        {sv::BlendMode::Darken, false, {255, 128, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sv::enumName(c.mode)) + (c.advanced ? " advanced" : " fallback"));
        if (c.advanced && !advanced_) {
            ADD_FAILURE() << "the context offers no GL_KHR_blend_equation_advanced";
            continue;
        }
        sv::svOverrideBlendingSupport(c.advanced && advanced_, c.advanced && coherent_);
        PartScene s;
        sv::Part* below = quadPart(s.root(), Rgba{200, 200, 200, 255}, 0, 0, 16, 16);
        below->zSort(1);
        quadPart(s.root(), Rgba{255, 128, 0, 255})->blendMode = c.mode;
        s.frame();
        sv::svOverrideBlendingSupport(advanced_, coherent_);
        EXPECT_TRUE(near(s.at(0, 0), c.expected, 2)) << s.at(0, 0);
        EXPECT_EQ(s.at(6, 6), (Rgba{200, 200, 200, 255}));
    }
}

TEST_F(BlendTest, ABoundAlphaThresholdChangesWhatAPartLetsThroughAsAMask) {
    struct Case {
        const char* what;
        int sourceAlpha;  // of the mask source's texels
        float bound;      // "alphaThreshold" of the source, added to its 0.5
        bool shows;
    } cases[] = {
        {"alpha 0.6 above the threshold 0.5", 153, 0.0f, true},
        {"alpha 0.6 below the threshold raised to 0.7", 153, 0.2f, false},
        {"alpha 0.4 below the threshold 0.5", 102, 0.0f, false},
        {"alpha 0.4 above the threshold lowered to 0.3", 102, -0.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartScene s;
        sv::Part* shown = quadPart(s.root(), kOrange, 0, 0, 16, 16);
        const int a = c.sourceAlpha;
        sv::Part* source = quadPart(s.root(), Rgba{a, a, a, a});
        source->enabled = false;
        if (c.bound != 0.0f) s.bindValue(*source, "alphaThreshold", c.bound);
        shown->masks.bindings.push_back(sv::MaskBinding{source->uuid(), sv::MaskingMode::Mask, nullptr});
        shown->finalize();
        s.frame();
        EXPECT_EQ(s.at(0, 0), c.shows ? kOrange : kClear);
        EXPECT_EQ(s.at(6, 6), kClear);  // outside the source
    }
}

TEST_F(BlendTest, ACompositeIsClippedByItsOwnMasks) {
    for (const sv::MaskingMode mode : {sv::MaskingMode::Mask, sv::MaskingMode::DodgeMask}) {
        SCOPED_TRACE(std::string(sv::enumName(mode)));
        PartScene s;
        auto* comp = sv::svMakeChild<sv::Composite>(s.root());
        quadPart(*comp, kOrange, 0, 0, 16, 16);
        sv::MeshData m;  // the left half of the part
        m.vertices = {vec2(-10, -10), vec2(0, -10), vec2(-10, 10), vec2(0, 10)};
        m.indices = {0, 1, 2, 2, 1, 3};
        auto* mask = sv::svMakeChild<sv::Mask>(s.root(), m);
        comp->masks.bindings.push_back(sv::MaskBinding{mask->uuid(), mode, nullptr});
        comp->finalize();
        ASSERT_EQ(comp->masks.bindings.size(), 1u);
        s.frame();
        const bool inside = mode == sv::MaskingMode::Mask;
        EXPECT_EQ(s.at(-4, 0), inside ? kOrange : kClear);
        EXPECT_EQ(s.at(4, 0), inside ? kClear : kOrange);
        EXPECT_EQ(s.at(-4, 9), kClear);  // outside the part
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    }
}

}  // namespace
