/*
 * Records what the OpenGL driver reports about itself, sets the default blend, cull and depth
 * state, and keeps the viewport variables and camera target size in step with OpenGL. initRender
 * comes first, once a context is current.
 */
#include "engine/render/render.hpp"

#include "bind/gl.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/particles.hpp"

namespace ov {

std::string glVersion;
std::string glVendor;
std::string glGPU;
std::string glGLSLVersion;

std::int32_t viewportX = 0;
std::int32_t viewportY = 0;
std::int32_t viewportW = 0;
std::int32_t viewportH = 0;

namespace {
std::string glText(GLenum name) {
    const GLubyte* s = glGetString(name);
    // glGetString returns null on an error, such as a name the context does not know, and building
    // a std::string from null is undefined.
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}
}  // namespace

void initRender() {
    glVersion = glText(GL_VERSION);
    glVendor = glText(GL_VENDOR);
    glGPU = glText(GL_RENDERER);
    glGLSLVersion = glText(GL_SHADING_LANGUAGE_VERSION);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    if (!GameBatch) GameBatch = new SpriteBatch();
    initParticleSystem();
}

void ovViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    viewportX = x;
    viewportY = y;
    viewportW = width;
    viewportH = height;
    glViewport(x, y, width, height);
    cameraTargetWidth = width;
    cameraTargetHeight = height;
}

}  // namespace ov
