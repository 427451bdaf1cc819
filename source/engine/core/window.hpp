#pragma once
// The program's one SDL window with its OpenGL context.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bind/sdl2.hpp"

namespace ov {

// The value goes unchanged to SDL as the swap interval.
enum class SwapInterval : std::int32_t {
    Immediate = 0,
    VSync = 1,
    Adaptive = -1,
};

class Window {
public:
    // Creates a resizable OpenGL window (3.1 core-profile context requested)
    // at an undefined position. makeCurrent() is not called here, though SDL
    // itself leaves a new context current. A window or context that SDL
    // cannot create is a fatal log entry. On X11, a lost connection to the
    // display from then on is a fatal log entry too.
    Window(const std::string& title, int width, int height);
    // Destroys the SDL window; the OpenGL context is kept.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void hide();
    virtual void show();
    virtual const std::string& title() const;
    // Stores the text (cut by ovBoundWindowTitle) followed by one zero
    // character and hands it to SDL.
    virtual void title(const std::string& text);
    // The drawable size: the requested size until the first update().
    virtual std::int32_t width() const;
    virtual std::int32_t height() const;
    // Asks SDL for a new size; the drawable size follows at the next update().
    virtual void resize(int width, int height);
    virtual bool fullscreen() const;
    // Desktop fullscreen or windowed; nothing happens when it is unchanged.
    virtual void fullscreen(bool on);
    // Reads SDL's OpenGL drawable size.
    virtual void update();
    // Requests the end of the main loop; the request is never withdrawn.
    virtual void close();
    virtual bool isExitRequested() const;
    virtual void makeCurrent();
    virtual void swapBuffers();
    virtual void setSwapInterval(SwapInterval interval);
    // Viewport (0, 0, width, height) and camera target (width, height).
    virtual void resetViewport();
    virtual SDL_Window* winPtr() const;
    // The context current on the calling thread (not the stored one).
    virtual SDL_GLContext glPtr() const;

    // The context created for this window.
    SDL_GLContext context() const { return context_; }
    std::int32_t requestedWidth() const { return requestedWidth_; }
    std::int32_t requestedHeight() const { return requestedHeight_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string title_;
    std::int32_t requestedWidth_;
    std::int32_t requestedHeight_;
    std::int32_t drawableWidth_;
    std::int32_t drawableHeight_;
    bool fullscreen_ = false;
    bool exitRequested_ = false;
};

// The longest title handed to the window system, in bytes: a longer one is
// cut at the last whole UTF-8 character before it. X refuses a request that
// large (BadLength), and Xlib ends the process on that error.
inline constexpr std::size_t maxWindowTitleBytes = 4096;

// `text` cut to at most maxWindowTitleBytes bytes, never inside a character.
std::string ovBoundWindowTitle(const std::string& text);

// The window of the game, created by start-up and destroyed explicitly at
// shut-down; never by a static destructor (exit() while the display is gone
// would wait forever for the window system).
extern std::unique_ptr<Window>& GameWindow;

}  // namespace ov
