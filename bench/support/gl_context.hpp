// What the GL benchmarks share before any drawing: SDL2 loaded with its video
// part started, and a hidden window with a core-profile context current and
// OpenGL loaded. Aborts when any of it fails (the benchmarks need a display:
// xvfb-run -a).
#pragma once

#include <cstdlib>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"

namespace ovbench {

inline void startVideo() {
    if (bind::loadSDL2() != bind::LoadResult::Loaded) std::abort();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
}

// With a context current.
inline void loadGL() {
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) std::abort();
}

// A hidden 640 x 480 window with a core context of GL `major`.`minor`
// (`stencilBits` in its default framebuffer) current, OpenGL loaded.
inline SDL_Window* openHiddenCoreContext(int major, int minor, int stencilBits = 0) {
    startVideo();
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) std::abort();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || SDL_GL_MakeCurrent(window, context) != 0) std::abort();
    loadGL();
    return window;
}

}  // namespace ovbench
