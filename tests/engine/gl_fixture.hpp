#pragma once
// One hidden game window per test process with a strict OpenGL 3.3 core
// (forward-compatible) context current, OpenGL loaded and the renderer set
// up. Tests call ov::test::ensureGL() (or derive from GLTest) before any GL
// work; the window and context live until the process ends. With
// OV_GL_PROFILE=compatibility in the environment the context is a 3.3
// compatibility profile instead, for paths that differ between the two.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/window.hpp"
#include "engine/render/render.hpp"

namespace ov::test {

inline constexpr int fixtureWindowWidth = 640;
inline constexpr int fixtureWindowHeight = 480;

// The fixture's context, shared by every window the process makes.
inline SDL_GLContext& fixtureContext() {
    static SDL_GLContext context = nullptr;
    return context;
}

// Whether the environment asks for a compatibility-profile context.
inline bool fixtureIsCompatibilityProfile() {
    const char* profile = std::getenv("OV_GL_PROFILE");
    return profile && std::string_view(profile) == "compatibility";
}

// Sets everything up on the first call; later calls only make the context
// current again.
inline void ensureGL() {
    SDL_GLContext& context = fixtureContext();
    if (context) {
        SDL_GL_MakeCurrent(GameWindow->winPtr(), context);
        return;
    }
    if (bind::loadSDL2() != bind::LoadResult::Loaded) {
        std::fprintf(stderr, "gl fixture: SDL2 not loadable\n");
        std::abort();
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "gl fixture: SDL_Init failed: %s\n", SDL_GetError());
        std::abort();
    }
    // An alpha channel in the window, so that read-backs see what was
    // written there (the letterbox bars are transparent).
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    GameWindow = std::make_unique<Window>("gl test", fixtureWindowWidth, fixtureWindowHeight);
    GameWindow->hide();
    // The renderer must work without anything of the compatibility profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    if (fixtureIsCompatibilityProfile()) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    }
    context = SDL_GL_CreateContext(GameWindow->winPtr());
    if (!context) {
        std::fprintf(stderr, "gl fixture: no 3.3 context: %s\n", SDL_GetError());
        std::abort();
    }
    SDL_GL_MakeCurrent(GameWindow->winPtr(), context);
    if (bind::loadOpenGL() != bind::LoadResult::Loaded) {
        std::fprintf(stderr, "gl fixture: OpenGL not loadable\n");
        std::abort();
    }
    initRender();
}

// Reads back RGBA8 pixels of the bound read framebuffer, bottom row first
// (OpenGL's order).
inline std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// The RGBA of one pixel of the bound read framebuffer, y counted from the top
// of a target `targetHeight` pixels high.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
inline Rgba pixelFromTop(int x, int yFromTop, int targetHeight) {
    auto p = readPixels(x, targetHeight - 1 - yFromTop, 1, 1);
    return Rgba{p[0], p[1], p[2], p[3]};
}
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Replaces GameWindow by a new hidden window of the given size with the
// fixture's context current on it (a window's close request is never
// withdrawn, so every run of the main loop needs a window of its own).
inline void replaceGameWindow(int width = fixtureWindowWidth, int height = fixtureWindowHeight) {
    ensureGL();
    auto next = std::make_unique<Window>("gl test", width, height);
    next->hide();
    SDL_GL_DeleteContext(next->context());  // the fixture's context serves instead
    SDL_GL_MakeCurrent(next->winPtr(), fixtureContext());
    GameWindow = std::move(next);  // the old window goes after the switch
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGL(); }
};

}  // namespace ov::test
