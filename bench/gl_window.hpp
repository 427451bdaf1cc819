#pragma once
// Shared by the GL benchmarks: SDL and OpenGL loaded, a game window (1280x720 unless told)
// with its own context current, vsync off and the renderer set up. Aborts
// when any of it fails (the benchmarks need a display: xvfb-run -a).

#include <cstdlib>
#include <memory>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/window.hpp"
#include "engine/render/render.hpp"

namespace ov::bench {

inline void openGameWindow(int width = 1280, int height = 720) {
    if (bind::loadSDL2() != bind::LoadResult::Loaded) std::abort();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    GameWindow = std::make_unique<Window>("bench", width, height);
    GameWindow->makeCurrent();
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) std::abort();
    SDL_GL_SetSwapInterval(0);
    initRender();
    GameWindow->update();
}

}  // namespace ov::bench
