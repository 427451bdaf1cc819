#pragma once
// Shared by the GL benchmarks: SDL and OpenGL loaded, a game window (1280x720 unless told)
// with its own context current, vsync off and the renderer set up. Aborts
// when any of it fails (the benchmarks need a display: xvfb-run -a).

#include <cstdlib>
#include <memory>

#include "bench/support/gl_context.hpp"
#include "engine/core/window.hpp"
#include "engine/render/render.hpp"

namespace ov::bench {

inline void openGameWindow(int width = 1280, int height = 720) {
    ovbench::startVideo();
    GameWindow = std::make_unique<Window>("bench", width, height);
    GameWindow->makeCurrent();
    ovbench::loadGL();
    SDL_GL_SetSwapInterval(0);
    initRender();
    GameWindow->update();
}

}  // namespace ov::bench
