#pragma once
// The OpenGL state every 2D drawing path starts from, the four OpenGL
// information strings and the current pixel viewport. Every change of render
// target goes through ovViewport (or writes the same variables the same way),
// so that the viewport and the camera target describe the bound target.

#include <cstdint>
#include <string>

namespace ov {

// The GL_VERSION, GL_VENDOR, GL_RENDERER and GL_SHADING_LANGUAGE_VERSION
// texts, filled once by initRender (empty when the driver gives none).
extern std::string glVersion;
extern std::string glVendor;
extern std::string glGPU;
extern std::string glGLSLVersion;

// The current GL viewport in pixels of the bound render target.
extern std::int32_t viewportX;
extern std::int32_t viewportY;
extern std::int32_t viewportW;
extern std::int32_t viewportH;

// Queries the GL strings, sets the start-up GL state, creates the
// engine-wide sprite batch and sets up the particle systems. Needs a current
// context with OpenGL loaded.
void initRender();

// Stores the viewport, sets it in OpenGL, and makes the camera target the
// same width and height.
void ovViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

inline std::int32_t ovViewportX() { return viewportX; }
inline std::int32_t ovViewportY() { return viewportY; }
inline std::int32_t ovViewportWidth() { return viewportW; }
inline std::int32_t ovViewportHeight() { return viewportH; }

inline const std::string& ovGLVersion() { return glVersion; }
inline const std::string& ovGLVendor() { return glVendor; }
inline const std::string& ovGLGPU() { return glGPU; }
inline const std::string& ovGLSLVersion() { return glGLSLVersion; }

}  // namespace ov
