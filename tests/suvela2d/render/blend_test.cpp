// Blend modes: the GL state of each mode, the pixels it gives, and the
// advanced equations with and without coherent blending.
#include <algorithm>
#include <cmath>
#include <functional>

#include "suvela2d/core/blend.hpp"
#include "tests/suvela2d/render/blend_fixture.hpp"

namespace {

using sv::BlendMode;
using sv::test::Rgba;

using sv::test::BlendTest;

// Premultiplied colours of the destination and of the drawn source.
const svmath::vec4 kDst(0.4f * 0.8f, 0.6f * 0.8f, 0.2f * 0.8f, 0.8f);
// Straight colour times alpha gives (0.45, 0.15, 0.3, 0.5) here and (0.32, 0.48, 0.16, 0.8) for
// kDst. Both alphas are above zero, which advancedBlend needs for its divisions.
const svmath::vec4 kSrc(0.9f * 0.5f, 0.3f * 0.5f, 0.6f * 0.5f, 0.5f);

// Rounds to the nearest of 256 levels, so that an expected value starts from what an 8-bit channel
// holds after the clear. For example 0.32 * 255 = 81.6 becomes 82 / 255, about 0.3216.
float quantised(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }

// Begins a scene on a 4x4 target that draws into the albedo layer alone,
// filled with kDst, blending on; the mode's state is set afterwards.
void beginBlendScene() {
    // The scene stays open on return. Either drawSourceAndRead closes it or the test calls
    // svEndScene itself. The draw buffers are narrowed after svBeginScene and before the clear, so
    // both the clear and the later quad touch attachment 0 only.
    sv::svSetViewport(4, 4);
    sv::svBeginScene();
    const GLenum first = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &first);
    glClearColor(kDst.x, kDst.y, kDst.z, kDst.w);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The solid-colour program, declaring support for every advanced equation
// when the compiler offers them (an advanced equation refuses to draw with a
// program that does not).
sv::Shader& advancedSolidShader() {
    // Built on the first call and then shared by the tests. It is never deleted, so no destructor
    // runs at program exit. The #ifdef in the fragment source keeps it compiling where the
    // extension is absent, which lets the legacy tests draw with the same program.
    static sv::Shader* shader = new sv::Shader(R"(#version 330
layout(location = 0) in vec2 verts;
void main() { gl_Position = vec4(verts, 0, 1); }
)",
                                               R"(#version 330
#ifdef GL_KHR_blend_equation_advanced
#extension GL_KHR_blend_equation_advanced : enable
layout(blend_support_all_equations) out;
#endif
uniform vec4 color;
layout(location = 0) out vec4 outColor;
void main() { outColor = color; }
)");
    return *shader;
}

// Draws kSrc over the open scene, reads one pixel back and ends the scene. The caller must have
// begun the scene and set the blend mode, and must query GL state beforehand if it wants the state
// of the mode. The between callback runs only from the second draw on, so two draws call it once
// and a single draw never does.
Rgba drawSourceAndRead(int draws = 1, const std::function<void()>& between = {}) {
    sv::Shader& shader = advancedSolidShader();
    shader.use();
    shader.setUniform(shader.getUniformLocation("color"), kSrc);
    for (int i = 0; i < draws; ++i) {
        if (i > 0 && between) between();
        sv::test::drawClipQuad();
    }
    // The pixel comes straight from the scene's framebuffer while the scene is still open, so
    // nothing that svEndScene does can affect it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sv::svGetFramebuffer());
    const Rgba c = sv::test::readAttachment(GL_COLOR_ATTACHMENT0, 1, 1);
    sv::svEndScene();
    return c;
}

// Clamping matters for modes that sum past one: the alpha of ColorDodge comes to 0.5 * 0.8 + 0.8 =
// 1.2 and must read as 255.
Rgba toBytes(svmath::vec4 c) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return Rgba{b(c.x), b(c.y), b(c.z), b(c.w)};
}

// The state expected for one mode. Colour and alpha have their own equation and factors, since
// some modes treat them differently.
struct LegacyState {
    BlendMode mode;
    GLenum eqRgb, eqAlpha, srcRgb, dstRgb, srcAlpha, dstAlpha;
};

constexpr GLenum ADD = GL_FUNC_ADD;
// Overlay, Darken, ColorBurn, HardLight, SoftLight and Difference carry the same state as Normal,
// so without the extension they look like it. Lighten uses GL_MAX, which ignores the factors, yet
// its factors are still compared with the GL state. LinearDodge differs from Screen only in the
// alpha factor, and there both factors come to one minus the source alpha.
const LegacyState kTable[] = {
    {BlendMode::Normal, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Multiply, ADD, ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Screen, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
    {BlendMode::Overlay, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Darken, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Lighten, GL_MAX, GL_MAX, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
    {BlendMode::ColorDodge, ADD, ADD, GL_DST_COLOR, GL_ONE, GL_DST_COLOR, GL_ONE},
    {BlendMode::LinearDodge, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::AddGlow, ADD, ADD, GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::ColorBurn, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::HardLight, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::SoftLight, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Difference, ADD, ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Exclusion, ADD, ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE},
    {BlendMode::Subtract, GL_FUNC_REVERSE_SUBTRACT, ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE_MINUS_DST_COLOR,
     GL_ONE},
    {BlendMode::Inverse, ADD, ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_COLOR,
     GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::DestinationIn, ADD, ADD, GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA},
    {BlendMode::ClipToLower, ADD, ADD, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::SliceFromLower, ADD, ADD, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
};

// One channel of GL's blend of source s over destination d.
float factor(GLenum f, int channel, svmath::vec4 s, svmath::vec4 d) {
    // Channel 3 is alpha, so for it the colour factors yield the alpha of s or d. A factor outside
    // this list fails the test instead of passing silently as zero; a new table row may need a new
    // case here.
    switch (f) {
        case GL_ZERO: return 0;
        case GL_ONE: return 1;
        case GL_SRC_ALPHA: return s.w;
        case GL_ONE_MINUS_SRC_ALPHA: return 1 - s.w;
        case GL_DST_ALPHA: return d.w;
        case GL_SRC_COLOR: return s[channel];
        case GL_ONE_MINUS_SRC_COLOR: return 1 - s[channel];
        case GL_DST_COLOR: return d[channel];
        case GL_ONE_MINUS_DST_COLOR: return 1 - d[channel];
    }
    ADD_FAILURE() << "factor " << f;
    return 0;
}

svmath::vec4 legacyBlend(const LegacyState& st, svmath::vec4 s, svmath::vec4 d) {
    svmath::vec4 out;
    for (int c = 0; c < 4; ++c) {
        const GLenum eq = c < 3 ? st.eqRgb : st.eqAlpha;
        const float sf = factor(c < 3 ? st.srcRgb : st.srcAlpha, c, s, d);
        const float df = factor(c < 3 ? st.dstRgb : st.dstAlpha, c, s, d);
        // GL_MAX takes the larger channel without factors, and the reverse subtraction takes the
        // source away from the destination. For Subtract, red is 0.3216 - 0.45 * (1 - 0.3216),
        // about 0.016, or byte 4.
        if (eq == GL_MAX)
            out[c] = std::max(s[c], d[c]);
        else if (eq == GL_FUNC_REVERSE_SUBTRACT)
            out[c] = d[c] * df - s[c] * sf;
        else
            out[c] = s[c] * sf + d[c] * df;
    }
    return out;
}

GLint blendState(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Checks each table row twice: the state that svSetBlendMode leaves in GL, then the pixel drawn
// with it. The state is queried first because drawSourceAndRead ends the scene. Pixels may differ
// by 2 byte steps, which leaves room for rounding.
TEST_F(BlendTest, EveryModeWithoutTheExtensionFollowsTheLegacyTable) {
    sv::svOverrideBlendingSupport(false, false);
    const svmath::vec4 d(quantised(kDst.x), quantised(kDst.y), quantised(kDst.z), quantised(kDst.w));
    for (const LegacyState& st : kTable) {
        SCOPED_TRACE(std::string(sv::enumName(st.mode)));
        beginBlendScene();
        sv::svSetBlendMode(st.mode, false);
        EXPECT_EQ(blendState(GL_BLEND_EQUATION_RGB), static_cast<GLint>(st.eqRgb));
        EXPECT_EQ(blendState(GL_BLEND_EQUATION_ALPHA), static_cast<GLint>(st.eqAlpha));
        EXPECT_EQ(blendState(GL_BLEND_SRC_RGB), static_cast<GLint>(st.srcRgb));
        EXPECT_EQ(blendState(GL_BLEND_DST_RGB), static_cast<GLint>(st.dstRgb));
        EXPECT_EQ(blendState(GL_BLEND_SRC_ALPHA), static_cast<GLint>(st.srcAlpha));
        EXPECT_EQ(blendState(GL_BLEND_DST_ALPHA), static_cast<GLint>(st.dstAlpha));
        EXPECT_FALSE(sv::svUseMultistageBlending(st.mode));
        EXPECT_FALSE(sv::svIsAdvancedBlendMode(st.mode));
        const Rgba got = drawSourceAndRead();
        const Rgba want = toBytes(legacyBlend(st, kSrc, d));
        EXPECT_TRUE(sv::test::near(got, want, 2)) << got << " want " << want;
    }
}

// The number 42 names no mode. Without the extension it gets the factors of Normal and no
// multistage blending; the extension test below expects multistage blending for the same value.
TEST_F(BlendTest, ValuesOutsideTheEnumerationBlendLikeNormal) {
    sv::svOverrideBlendingSupport(false, false);
    beginBlendScene();
    sv::svSetBlendMode(static_cast<BlendMode>(42), false);
    EXPECT_EQ(blendState(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(blendState(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    sv::svEndScene();
    EXPECT_FALSE(sv::svUseMultistageBlending(static_cast<BlendMode>(42)));
}

TEST_F(BlendTest, OverlayWithoutTheExtensionDrawsLikeNormal) {
    sv::svOverrideBlendingSupport(false, false);
    beginBlendScene();
    sv::svSetBlendMode(BlendMode::Normal, false);
    const Rgba normal = drawSourceAndRead();
    beginBlendScene();
    sv::svSetBlendMode(BlendMode::Overlay, false);
    // Both draws use identical state on an identical clear, so the comparison is exact and needs
    // no tolerance.
    EXPECT_EQ(drawSourceAndRead(), normal);
}

// The blend function f(Cs, Cd) of each advanced equation, on colours that
// are not premultiplied.
float advancedChannel(BlendMode mode, float cs, float cd) {
    switch (mode) {
        case BlendMode::Multiply: return cs * cd;
        case BlendMode::Screen: return cs + cd - cs * cd;
        case BlendMode::Overlay: return cd <= 0.5f ? 2 * cs * cd : 1 - 2 * (1 - cs) * (1 - cd);
        case BlendMode::Darken: return std::min(cs, cd);
        case BlendMode::Lighten: return std::max(cs, cd);
        case BlendMode::ColorDodge: return cd <= 0 ? 0 : cd >= 1 - cs ? 1 : cd / (1 - cs);
        case BlendMode::ColorBurn: return cd >= 1 ? 1 : 1 - cd >= cs ? 0 : 1 - (1 - cd) / cs;
        case BlendMode::HardLight: return cs <= 0.5f ? 2 * cs * cd : 1 - 2 * (1 - cs) * (1 - cd);
        case BlendMode::SoftLight:
            if (cs <= 0.5f) return cd - (1 - 2 * cs) * cd * (1 - cd);
            if (cd <= 0.25f) return cd + (2 * cs - 1) * cd * ((16 * cd - 12) * cd + 3);
            return cd + (2 * cs - 1) * (std::sqrt(cd) - cd);
        case BlendMode::Difference: return std::fabs(cs - cd);
        case BlendMode::Exclusion: return cs + cd - 2 * cs * cd;
        default: ADD_FAILURE() << "no advanced equation"; return 0;
    }
}

// The KHR formulas with X = Y = Z = 1 on premultiplied colours.
svmath::vec4 advancedBlend(BlendMode mode, svmath::vec4 s, svmath::vec4 d) {
    svmath::vec4 out;
    const float p0 = s.w * d.w, p1 = s.w * (1 - d.w), p2 = d.w * (1 - s.w);
    for (int c = 0; c < 3; ++c) {
        const float cs = s[c] / s.w, cd = d[c] / d.w;
        out[c] = advancedChannel(mode, cs, cd) * p0 + cs * p1 + cd * p2;
    }
    out.w = p0 + p1 + p2;
    return out;
}

TEST_F(BlendTest, AdvancedEquationsWithTheExtension) {
    if (!advanced_) GTEST_SKIP() << "no GL_KHR_blend_equation_advanced";
    const svmath::vec4 d(quantised(kDst.x), quantised(kDst.y), quantised(kDst.z), quantised(kDst.w));
    // Source (0.9, 0.3, 0.6) over (0.4, 0.6, 0.2): every channel pair takes
    // another branch of Overlay, HardLight and SoftLight.
    const std::pair<BlendMode, GLint> modes[] = {
        {BlendMode::Multiply, 0x9294},   {BlendMode::Screen, 0x9295},    {BlendMode::Overlay, 0x9296},
        {BlendMode::Darken, 0x9297},     {BlendMode::Lighten, 0x9298},   {BlendMode::ColorDodge, 0x9299},
        {BlendMode::ColorBurn, 0x929A},  {BlendMode::HardLight, 0x929B}, {BlendMode::SoftLight, 0x929C},
        {BlendMode::Difference, 0x929E}, {BlendMode::Exclusion, 0x92A0}};
    for (auto [mode, equation] : modes) {
        SCOPED_TRACE(std::string(sv::enumName(mode)));
        EXPECT_TRUE(sv::svUseMultistageBlending(mode));
        EXPECT_TRUE(sv::svIsAdvancedBlendMode(mode));
        beginBlendScene();
        glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        sv::svSetBlendMode(mode, false);
        EXPECT_EQ(blendState(GL_BLEND_EQUATION_RGB), equation);
        EXPECT_EQ(blendState(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);  // factors untouched
        EXPECT_EQ(blendState(GL_BLEND_DST_RGB), GL_ZERO);
        const Rgba got = drawSourceAndRead();
        const Rgba want = toBytes(advancedBlend(mode, kSrc, d));
        EXPECT_TRUE(sv::test::near(got, want, 2)) << got << " want " << want;

        // legacyOnly keeps to the table even with the extension.
        beginBlendScene();
        sv::svSetBlendMode(mode, true);
        EXPECT_EQ(blendState(GL_BLEND_EQUATION_RGB), static_cast<GLint>(kTable[static_cast<int>(mode)].eqRgb));
        sv::svEndScene();
    }
    // Modes without an advanced equation use the table.
    beginBlendScene();
    sv::svSetBlendMode(BlendMode::LinearDodge, false);
    EXPECT_EQ(blendState(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(blendState(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_COLOR);
    sv::svEndScene();
    EXPECT_FALSE(sv::svUseMultistageBlending(BlendMode::LinearDodge));
    EXPECT_FALSE(sv::svUseMultistageBlending(BlendMode::Normal));
    EXPECT_TRUE(sv::svUseMultistageBlending(static_cast<BlendMode>(42)));
}

// With non-coherent advanced blending, a second draw over the same pixels has defined results only
// after a barrier. The test draws twice with one barrier between and expects the blend to be
// applied twice.
TEST_F(BlendTest, BarrierBetweenDependentDrawsWithoutCoherentBlending) {
    if (!advanced_) GTEST_SKIP() << "no GL_KHR_blend_equation_advanced";
    ASSERT_NE(glBlendBarrierKHR, nullptr);
    // Forces the non-coherent path even where the driver offers coherent blending, so that
    // svBlendModeBarrier is needed.
    sv::svOverrideBlendingSupport(true, false);
    EXPECT_FALSE(sv::svAdvancedBlendingCoherent());
    const svmath::vec4 d(quantised(kDst.x), quantised(kDst.y), quantised(kDst.z), quantised(kDst.w));
    beginBlendScene();
    sv::svSetBlendMode(BlendMode::Multiply, false);
    const Rgba got = drawSourceAndRead(2, [] { sv::svBlendModeBarrier(BlendMode::Multiply); });
    const svmath::vec4 once = advancedBlend(BlendMode::Multiply, kSrc, d);
    // The target stores the first result in 8 bits before the second draw reads it, so the
    // expected value is rounded between the two steps as well.
    const svmath::vec4 onceQ(quantised(once.x), quantised(once.y), quantised(once.z), quantised(once.w));
    const Rgba want = toBytes(advancedBlend(BlendMode::Multiply, kSrc, onceQ));
    EXPECT_TRUE(sv::test::near(got, want, 2)) << got << " want " << want;
}

}  // namespace
