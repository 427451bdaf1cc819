#pragma once
// GL tests that change what the blending probe found: the probe's result and
// the normal blend state are put back after each test.

#include "suvela2d/core/blend.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv::test {

class BlendTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        advanced_ = svAdvancedBlending();
        coherent_ = svAdvancedBlendingCoherent();
    }
    void TearDown() override {
        svOverrideBlendingSupport(advanced_, coherent_);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        GLTest::TearDown();
    }
    bool advanced_ = false, coherent_ = false;
};

}  // namespace sv::test
