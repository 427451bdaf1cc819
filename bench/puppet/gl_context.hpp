#pragma once
// Shared by the puppet benchmarks: one hidden window with a GL 3.3 core
// context current and the puppet renderer started, made on first use.
// Aborts when any of it fails (the benchmarks need a display: xvfb-run -a).

#include <cstdio>
#include <cstdlib>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv::bench {

inline void ensureContext() {
    static bool ready = false;
    if (ready) return;
    if (bind::loadSDL2() != bind::LoadResult::Loaded) std::abort();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) std::abort();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) std::abort();
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) std::abort();
    svInit([] { return 0.0; });
    ready = true;
}

}  // namespace sv::bench
