#pragma once
// One hidden window per process with an OpenGL context current, OpenGL
// loaded and the puppet renderer started (svInit with a clock the caller
// drives). The context is what the engine asks for (3.1 core, which Mesa
// serves as its newest core version) or, with OV_GL_STRICT33=1 in the
// environment, a strict 3.3 core forward-compatible one. Only the platform
// layer is used: the puppet library never sees the engine. Free of the test
// framework, so that fuzz targets use it too.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv::test {

// The time the fixture's clock returns.
inline double& fakeClock() {
    static double now = 0;
    return now;
}

// The first GL error that starting the renderer left pending (GL_NO_ERROR
// when none): a host that checks for errors after its own start-up must not
// find one of the renderer's.
inline GLenum& rendererStartError() {
    static GLenum error = GL_NO_ERROR;
    return error;
}

inline bool strict33() {
    const char* v = std::getenv("OV_GL_STRICT33");
    return v && std::strcmp(v, "1") == 0;
}

inline void ensureGL() {
    static SDL_Window* window = nullptr;
    static SDL_GLContext context = nullptr;
    if (context) {
        SDL_GL_MakeCurrent(window, context);
        return;
    }
    if (bind::loadSDL2() != bind::LoadResult::Loaded) {
        std::fprintf(stderr, "sv gl fixture: SDL2 not loadable\n");
        std::abort();
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "sv gl fixture: SDL_Init failed: %s\n", SDL_GetError());
        std::abort();
    }
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, strict33() ? 3 : 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (strict33()) SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    window = SDL_CreateWindow("sv gl test", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "sv gl fixture: no window: %s\n", SDL_GetError());
        std::abort();
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "sv gl fixture: no context: %s\n", SDL_GetError());
        std::abort();
    }
    SDL_GL_MakeCurrent(window, context);
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) {
        std::fprintf(stderr, "sv gl fixture: OpenGL not loadable\n");
        std::abort();
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    svInit([] { return fakeClock(); });
    rendererStartError() = glGetError();
}

}  // namespace sv::test
