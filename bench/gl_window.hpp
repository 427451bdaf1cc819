#pragma once
// Shared by the GL benchmarks: SDL and OpenGL loaded, a 1280x720 game window
// with its own context current, vsync off and the renderer set up. Aborts
// when any of it fails (the benchmarks need a display: xvfb-run -a).

#include <cstdlib>
#include <memory>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/window.hpp"
#include "engine/render/render.hpp"

namespace ov::bench {

inline void openGameWindow() {
    if (bind::loadSDL2() != bind::LoadResult::Loaded) std::abort();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    GameWindow = std::make_unique<Window>("bench", 1280, 720);
    GameWindow->makeCurrent();
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) std::abort();
    SDL_GL_SetSwapInterval(0);
    initRender();
    GameWindow->update();
}

}  // namespace ov::bench
