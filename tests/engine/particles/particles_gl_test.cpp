// Particle systems drawn as point sprites, read back from an off-screen
// target: the texture shows upright over each point, scaled and tinted, only
// living particles are drawn, and the draw leaves no GL error and the state
// it promises. The same program runs under a strict core and a
// compatibility context.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bind/exception.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/texture.hpp"
#include "engine/text/text_gl.hpp"

namespace {

using ov::Particle;
using ov::ParticleSystem;
using ov::Texture;
using ov::test::GLTest;
using ov::test::Rgba;
using ov::test::TextTarget;
using svmath::vec2;
using svmath::vec4;

// 2 x 2 texels: red, green on the top row, blue, white below.
std::shared_ptr<Texture> quadrants() {
    const std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto t = std::make_shared<Texture>(px, 2, 2, 4, 4);
    t->setFiltering(ov::Filtering::Nearest);
    return t;
}

Rgba at(const std::vector<std::uint8_t>& topFirst, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return Rgba{topFirst[i], topFirst[i + 1], topFirst[i + 2], topFirst[i + 3]};
}

class ParticlesGL : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        while (glGetError() != GL_NO_ERROR) {
        }
        target_ = std::make_unique<TextTarget>(64, 64);
        target_->begin();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

    std::vector<std::uint8_t> pixels() { return target_->pixels(); }

    std::unique_ptr<TextTarget> target_;
};

TEST_F(ParticlesGL, ContextDecidesThePointSpriteState) {
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    const bool compatibility = ov::test::fixtureIsCompatibilityProfile();
    EXPECT_EQ((mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0, compatibility);
    EXPECT_EQ(ov::particlesystem::pointSpriteState, compatibility);
    // Finding out raises no GL error in either profile.
    ov::initParticleSystem();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ov::particlesystem::pointSpriteState, compatibility);
}

TEST_F(ParticlesGL, TextureMustBeSquare) {
    try {
        ParticleSystem system(std::make_shared<Texture>(32, 16, 4, 4), nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const bind::Exception& e) {
        EXPECT_STREQ(e.what(), "Textures are not equally sized on both axies");
    }
    ParticleSystem square(std::make_shared<Texture>(16, 16, 4, 4), nullptr, nullptr);
    EXPECT_EQ(square.size(), 16);
}

TEST_F(ParticlesGL, PointSpritesShowTheTextureUpright) {
    // Two particles: one at (20, 20) in white, 8 texture widths (16 px)
    // across; one at (46, 44) tinted half green, 6 widths (12 px) across.
    int next = 0;
    ParticleSystem system(
        quadrants(),
        [&](Particle& p) {
            p.velocity = vec2(0, 0);
            if (next++ == 0) {
                p.color = vec4(1, 1, 1, 1);
                p.scale = 8;
            } else {
                p.position = vec2(46, 44);
                p.color = vec4(0, 0.5f, 0, 0.5f);
                p.scale = 6;
            }
        },
        nullptr);
    system.spawn(vec2(20, 20), 2);
    ASSERT_EQ(system.alive(), 2u);
    system.draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto px = pixels();
    EXPECT_EQ(at(px, 64, 14, 14), (Rgba{255, 0, 0, 255}));  // top left of the point
    EXPECT_EQ(at(px, 64, 25, 14), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(px, 64, 14, 25), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(px, 64, 25, 25), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(px, 64, 11, 20), (Rgba{0, 0, 0, 0}));  // left of its 16 px
    EXPECT_EQ(at(px, 64, 28, 20), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(px, 64, 20, 28), (Rgba{0, 0, 0, 0}));
    // The tinted one: its white quadrant (bottom right) shows the tint.
    const Rgba tinted = at(px, 64, 49, 47);
    EXPECT_EQ(tinted.r, 0);
    EXPECT_NEAR(tinted.g, 128, 1);
    EXPECT_NEAR(tinted.a, 128, 1);
    // Its red quadrant times the green tint keeps only the tint's alpha.
    const Rgba redTinted = at(px, 64, 43, 41);
    EXPECT_EQ(redTinted.r + redTinted.g + redTinted.b, 0);
    EXPECT_NEAR(redTinted.a, 128, 1);
}

TEST_F(ParticlesGL, DrawLeavesItsStateAndTheCallersBlending) {
    ParticleSystem system(quadrants(), [](Particle& p) {
        p.velocity = vec2(0, 0);
        p.color = vec4(1, 1, 1, 1);
    }, nullptr);
    system.spawn(vec2(32, 32), 1);
    glEnable(GL_DEPTH_TEST);
    system.draw();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ParticlesGL, OnlyLivingParticlesAreDrawn) {
    // Three particles side by side; the middle one dies in the first update.
    int next = 0;
    ParticleSystem system(
        quadrants(),
        [&](Particle& p) {
            p.position = vec2(12.0f + 20.0f * static_cast<float>(next), 32);
            p.velocity = vec2(0, 0);
            p.color = vec4(1, 1, 1, 1);
            p.scale = 4;
            if (next++ == 1) p.lifetime = 0.01f;
        },
        nullptr);
    system.spawn(vec2(0, 0), 3);
    system.update();
    ASSERT_EQ(system.alive(), 2u);
    system.draw();
    auto px = pixels();
    EXPECT_EQ(at(px, 64, 10, 30), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(px, 64, 30, 30), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(px, 64, 50, 30), (Rgba{255, 0, 0, 255}));

    system.killAllParticles();
    EXPECT_EQ(system.alive(), 0u);
    target_->begin();
    system.draw();
    px = pixels();
    EXPECT_EQ(at(px, 64, 10, 30), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
