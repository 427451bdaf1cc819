// Shaders: typed uniform setters, the transposed matrix upload, the engine's
// programs, and the verdict on compile and link results.

#include <gtest/gtest.h>

#include <string>

#include "engine/gl_fixture.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/shader.hpp"

namespace {

using ov::Shader;
using ov::test::GLTest;

// Builds small programs in a live OpenGL context, writes uniforms through the shader's setters and
// reads them back from the driver. The two sources here serve the setter tests and are paired with
// broken or warning stages in the later ones. Setters act on the program in use, so use() comes
// before them, while the read-back names the program itself. Failing builds end the process and
// therefore run as death tests.
const char* const flatVertex = R"(#version 330
layout(location = 0) in vec2 verts;
uniform mat4 m;
void main() { gl_Position = m * vec4(verts, 0, 1); }
)";

// Each uniform feeds the output colour, because a linker may drop an unused one and its location
// would then be -1.
const char* const flatFragment = R"(#version 330
uniform int flag;
uniform float f;
uniform vec2 v2;
uniform vec3 v3;
uniform vec4 v4;
out vec4 outColor;
void main() { outColor = vec4(float(flag) + f, v2.x + v3.x, v4.x, 1); }
)";

class ShaderTest : public GLTest {};

TEST_F(ShaderTest, BoolGoesThroughTheIntegerSetter) {
    Shader s(flatVertex, flatFragment);
    s.use();
    const int flag = s.getUniformLocation("flag");
    // OpenGL silently ignores writes to location -1, so the test stops here if the uniform is
    // missing.
    ASSERT_GE(flag, 0);
    GLint value = -1;
    s.setUniform(flag, true);
    glGetUniformiv(s.program(), flag, &value);
    EXPECT_EQ(value, 1);
    s.setUniform(flag, false);
    glGetUniformiv(s.program(), flag, &value);
    EXPECT_EQ(value, 0);
    // An integer must arrive as it is, not reduced to 0 or 1 like the bools above.
    s.setUniform(flag, 7);
    glGetUniformiv(s.program(), flag, &value);
    EXPECT_EQ(value, 7);
}

TEST_F(ShaderTest, VectorSettersSetEveryComponent) {
    Shader s(flatVertex, flatFragment);
    s.use();
    float out[4] = {};
    s.setUniform(s.getUniformLocation("f"), 0.25f);
    glGetUniformfv(s.program(), s.getUniformLocation("f"), out);
    EXPECT_EQ(out[0], 0.25f);
    s.setUniform(s.getUniformLocation("v2"), svmath::vec2(1, 2));
    glGetUniformfv(s.program(), s.getUniformLocation("v2"), out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    s.setUniform(s.getUniformLocation("v3"), svmath::vec3(3, 4, 5));
    glGetUniformfv(s.program(), s.getUniformLocation("v3"), out);
    EXPECT_EQ(out[2], 5);
    s.setUniform(s.getUniformLocation("v4"), svmath::vec4(6, 7, 8, 9));
    glGetUniformfv(s.program(), s.getUniformLocation("v4"), out);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(s.getUniformLocation("absent"), -1);
}

// The row-major engine matrix arrives as GLSL's column-major matrix of the
// same meaning: its translation is the fourth column.
TEST_F(ShaderTest, MatrixArrivesTransposed) {
    Shader s(flatVertex, flatFragment);
    s.use();
    const int m = s.getUniformLocation("m");
    s.setUniform(m, svmath::mat4::translation(5, 6, 7));
    float columnMajor[16] = {};
    glGetUniformfv(s.program(), m, columnMajor);
    // Element (row, column) sits at index 4 * column + row, so 12 to 14 are the top of the fourth
    // column. Without the transposition the 5 would appear at index 3.
    EXPECT_EQ(columnMajor[12], 5);
    EXPECT_EQ(columnMajor[13], 6);
    EXPECT_EQ(columnMajor[14], 7);
    EXPECT_EQ(columnMajor[3], 0);
}

TEST_F(ShaderTest, EngineProgramsBuild) {
    ASSERT_NE(ov::spriteBatchShader, nullptr);
    EXPECT_GE(ov::spriteBatchShader->getUniformLocation("vp"), 0);
    Shader particles(ov::particleVertexSource, ov::particleFragmentSource);
    EXPECT_GE(particles.getUniformLocation("vp"), 0);
    EXPECT_GE(particles.getUniformLocation("size"), 0);
    Shader font(ov::texturedVertexSource, ov::fontFragmentSource);
    EXPECT_GE(font.getUniformLocation("vp"), 0);
}

TEST_F(ShaderTest, DestructionReleasesTheProgram) {
    // Kept outside the block so that the name can still be queried after the shader is gone.
    GLuint program = 0;
    {
        Shader s(flatVertex, flatFragment);
        program = s.program();
        EXPECT_TRUE(glIsProgram(program));
    }
    // The test never calls use(): a program that is current is only marked for deletion and would
    // still count as one.
    EXPECT_FALSE(glIsProgram(program));
}

// A log after a successful compile is only a warning.
TEST_F(ShaderTest, CompileWarningIsLoggedAndTheProgramWorks) {
    // A comment of its own per run keeps a shader cache from skipping the compiler.
    const std::string warned = "#version 330\n// " + std::to_string(SDL_GetPerformanceCounter()) + R"(
uniform int flag;
out vec4 outColor;
void main() {
    float neverSet;
    outColor = vec4(neverSet + float(flag));
}
)";
    // Captures only the construction, where the compile log is printed.
    testing::internal::CaptureStdout();
    Shader s(flatVertex, warned);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Engine::Shader] warning: "), std::string::npos) << out;
    EXPECT_GE(s.getUniformLocation("flag"), 0);
}

class ShaderDeathTest : public GLTest {
protected:
    // The threadsafe style starts the test binary afresh for the child instead of continuing in a
    // plain fork, which would inherit driver state without the driver's threads.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ShaderDeathTest, CompileErrorIsFatalWithTheLog) {
    // The text after the prefix comes from the driver, so the pattern asks only for the word error
    // in it.
    EXPECT_EXIT(Shader(flatVertex, "#version 330\nvoid main() { this is not glsl; }\n"),
                ::testing::ExitedWithCode(255), "\\[Engine::Shader\\] fatal: .*error");
}

TEST_F(ShaderDeathTest, LinkErrorIsFatal) {
    // A stage without main compiles but cannot be linked.
    const char* const noMain = "#version 330\nout vec4 outColor;\n";
    EXPECT_EXIT(Shader(flatVertex, noMain), ::testing::ExitedWithCode(255), "\\[Engine::Shader\\] fatal: ");
}

}  // namespace
