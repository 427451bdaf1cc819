// The puppet Shader class and the part, mask and composite programs.
#include <string>
#include <utility>

#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace {

using sv::test::GLTest;
using sv::test::Rgba;

// Positions go straight to clip space from attribute 0, so this stage needs no uniforms.
const char* const kVertex = "#version 330\nlayout(location = 0) in vec2 verts;\nvoid main() { gl_Position = vec4(verts, 0, 1); }\n";
// Valid by itself, so when a test breaks the other stage the error can only come from there.
const char* const kFragment = "#version 330\nout vec4 outColor;\nvoid main() { outColor = vec4(1); }\n";

// Breaks the vertex stage, the fragment stage and the link in turn. Log wording differs between
// drivers, so the checks rely on little more than the log being there.
TEST_F(GLTest, AStageOrProgramThatFailsThrowsTheDriversLog) {
    const std::string vertexError = sv::test::messageOf([] { sv::Shader(std::string(kVertex) + "garbage(", kFragment); });
    EXPECT_NE(vertexError, "no exception");
    EXPECT_FALSE(vertexError.empty());
    // The log length GL reports counts the closing NUL, which must not end up inside the message.
    EXPECT_EQ(vertexError.find('\0'), std::string::npos);

    const std::string fragmentError =
        sv::test::messageOf([] { sv::Shader(kVertex, "#version 330\nvoid main() { undeclared = 1; }\n"); });
    EXPECT_NE(fragmentError, "no exception");
    // The offending identifier is the one piece of the log that is looked for by name.
    EXPECT_NE(fragmentError.find("undeclared"), std::string::npos) << fragmentError;

    // Linking fails: the fragment stage compiles but has no main.
    const std::string linkError = sv::test::messageOf(
        [] { sv::Shader(kVertex, "#version 330\nout vec4 c;\nvoid helper() { c = vec4(1); }\n"); });
    EXPECT_NE(linkError, "no exception");
    EXPECT_FALSE(linkError.empty());
}

// Both stages are legal GLSL 3.30, which converts int to float implicitly, so a non-empty log must
// not be taken for a failure.
TEST_F(GLTest, WarningsAloneDoNotThrow) {
    // An unused variable and an implicit conversion draw warnings from some
    // compilers; the status alone decides.
    EXPECT_NO_THROW(sv::Shader(kVertex, "#version 330\nout vec4 c;\nvoid main() { float unused; int i = 1; float f = i; c = vec4(f); }\n"));
}

TEST_F(GLTest, ShaderIsMoveOnlyAndDeletesItsProgram) {
    sv::Shader a(kVertex, kFragment);
    const GLuint program = a.program();
    EXPECT_TRUE(glIsProgram(program));
    sv::Shader b(std::move(a));
    // The moved-from shader holds 0, a name glDeleteProgram ignores, so its destructor cannot
    // delete the program b now owns.
    EXPECT_EQ(a.program(), 0u);
    EXPECT_EQ(b.program(), program);
    {
        sv::Shader c(kVertex, kFragment);
        const GLuint other = c.program();
        // Assignment has to delete the program c held before, or that program would leak.
        c = std::move(b);
        // GL only marks a program for deletion while it is in use. Neither program here was ever
        // made current, so deletion shows at once.
        EXPECT_FALSE(glIsProgram(other));
        EXPECT_EQ(c.program(), program);
    }
    // The last owner, c, went out of scope with the block. a and b still exist, but neither owns
    // the program any longer.
    EXPECT_FALSE(glIsProgram(program));
}

// Every program of parts, masks and composites links under this context
// and declares the uniforms its owner looks up.
TEST_F(GLTest, PartMaskAndCompositeProgramsLink) {
    struct Program {
        const char* name;
        const char* vertex;
        const char* fragment;
        // A uniform that the linked program does not use is dropped and looked up as -1, so each
        // listed name must be used as well as declared.
        std::vector<const char*> uniforms;
    };
    const Program programs[] = {
        {"part", sv::partVertexSource, sv::partFragmentSource,
         {"mvp", "offset", "opacity", "multColor", "screenColor", "emissionStrength", "albedo", "emissive", "bumpmap"}},
        {"stage1", sv::partVertexSource, sv::partStage1FragmentSource,
         {"mvp", "offset", "opacity", "multColor", "screenColor", "albedo"}},
        {"stage2", sv::partVertexSource, sv::partStage2FragmentSource,
         {"mvp", "offset", "multColor", "screenColor", "emissionStrength", "emissive", "bumpmap"}},
        {"partMask", sv::partVertexSource, sv::partMaskFragmentSource, {"mvp", "offset", "threshold", "tex"}},
        {"mask", sv::maskVertexSource, sv::maskFragmentSource, {"mvp", "offset"}},
        {"composite", sv::compositeVertexSource, sv::compositeFragmentSource,
         {"opacity", "multColor", "screenColor", "albedo", "emissive", "bumpmap"}},
        {"compositeMask", sv::compositeVertexSource, sv::compositeMaskFragmentSource, {"threshold", "opacity", "tex"}},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        // The constructor throws when a stage or the link fails, which ends the test with the
        // trace naming the program.
        sv::Shader shader(p.vertex, p.fragment);
        for (const char* u : p.uniforms) EXPECT_NE(shader.getUniformLocation(u), -1) << u;
    }
}

// Draws the full target with a part-vertex program over one texel.
Rgba drawPart(sv::Shader& shader, svmath::vec4 texel, float opacity, svmath::vec3 screen, GLenum readAttachment) {
    // Starts a fresh scene for each call, so the texel is blended over the clear colour and not
    // over the previous draw. The clear colour must be zero, as the tests before leave it.
    sv::svSetViewport(4, 4);
    sv::svBeginScene();
    // Binds the texel to unit 0. The samplers are never set and so keep their initial value 0,
    // which makes each of them read this texel.
    const GLuint t = sv::test::texelTexture(texel);
    shader.use();
    // A name the program lacks gives location -1, which GL's uniform calls silently ignore. That
    // lets one helper serve part and mask programs alike.
    shader.setUniform(shader.getUniformLocation("mvp"), svmath::mat4::identity());
    shader.setUniform(shader.getUniformLocation("offset"), svmath::vec2(0, 0));
    shader.setUniform(shader.getUniformLocation("opacity"), opacity);
    shader.setUniform(shader.getUniformLocation("multColor"), svmath::vec3(1, 1, 1));
    // White multColor and black screenColor leave the texel as it is; a screen channel of 1 lifts
    // 0.5 to 1, as the red case of the tint test expects.
    shader.setUniform(shader.getUniformLocation("screenColor"), screen);
    shader.setUniform(shader.getUniformLocation("threshold"), 0.5f);
    sv::test::drawClipQuad();
    // Allowed right after the draw: GL still completes commands already issued with the texture.
    glDeleteTextures(1, &t);
    // Read before svEndScene, while the target is as the draw left it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sv::svGetFramebuffer());
    const Rgba c = sv::test::readAttachment(readAttachment, 2, 2);
    sv::svEndScene();
    return c;
}

TEST_F(GLTest, PartProgramsTintAndFadeTheTexel) {
    sv::Shader part(sv::partVertexSource, sv::partFragmentSource);
    sv::Shader stage1(sv::partVertexSource, sv::partStage1FragmentSource);
    // The texel is stored as floats, so 0.5 is exact. At half opacity colour is 0.5 * 0.5 * 255 =
    // 63.75, read as 64, and alpha 127.5, read as 128.
    const svmath::vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Half opacity: premultiplied (0.25, 0.25, 0.25, 0.5) from both.
    EXPECT_TRUE(sv::test::near(drawPart(part, grey, 0.5f, svmath::vec3(0, 0, 0), GL_COLOR_ATTACHMENT0),
                               Rgba{64, 64, 64, 128}, 1));
    EXPECT_TRUE(sv::test::near(drawPart(stage1, grey, 0.5f, svmath::vec3(0, 0, 0), GL_COLOR_ATTACHMENT0),
                               Rgba{64, 64, 64, 128}, 1));
    // A red screen colour lifts red to 1 before tinting.
    EXPECT_TRUE(sv::test::near(drawPart(part, grey, 1.0f, svmath::vec3(1, 0, 0), GL_COLOR_ATTACHMENT0),
                               Rgba{255, 128, 128, 255}, 1));
    // Bump is the texel (all samplers read unit 0 here) weighted by the
    // drawn alpha, blended over the layer's opaque black.
    EXPECT_TRUE(sv::test::near(drawPart(part, grey, 0.5f, svmath::vec3(0, 0, 0), GL_COLOR_ATTACHMENT2),
                               Rgba{64, 64, 64, 255}, 1));
}

TEST_F(GLTest, PartMaskProgramDiscardsAtOrBelowTheThreshold) {
    sv::Shader mask(sv::partVertexSource, sv::partMaskFragmentSource);
    // 0.6 is above the threshold of 0.5 that drawPart sets, so the mask writes opaque white
    // whatever the texel's colour.
    EXPECT_EQ(drawPart(mask, svmath::vec4(0, 0, 0, 0.6f), 1, svmath::vec3(0, 0, 0), GL_COLOR_ATTACHMENT0),
              (Rgba{255, 255, 255, 255}));
    // 0.5 is exact in floating point, so this tests equality itself: the fragment is discarded and
    // the cleared layer shows through.
    EXPECT_EQ(drawPart(mask, svmath::vec4(0, 0, 0, 0.5f), 1, svmath::vec3(0, 0, 0), GL_COLOR_ATTACHMENT0),
              (Rgba{0, 0, 0, 0}));
}

}  // namespace
