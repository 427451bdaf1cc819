#include "engine/core/window.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/core/undestroyed.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/render.hpp"

namespace ov {

namespace {
constinit Undestroyed<std::unique_ptr<Window>> gameWindowHolder;
}  // namespace

std::unique_ptr<Window>& GameWindow = gameWindowHolder.value;

namespace {
constexpr int windowPositionUndefined = 0x1FFF0000;
constexpr Uint32 windowFlags = 34;  // OpenGL and resizable
constexpr Uint32 desktopFullscreen = 0x1001;

// Xlib's own answer to a lost display (the X server ended, the connection
// broke) is exit(1): atexit handlers and static destructors then run against
// a window system that is gone, and some wait for it forever.
int onLostDisplay(void*) {
    const char* display = std::getenv("DISPLAY");
    ovLog().fatal("Engine", "Lost the connection to the X display '%s'", std::string(display ? display : ""));
}

// SDL loads Xlib itself; its handler is set through the copy SDL loaded.
void endOnLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11") return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using IOErrorHandler = int (*)(void*);
    using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(&onLostDisplay);
    dlclose(xlib);  // the reference NOLOAD took; SDL keeps Xlib loaded
}

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string ovBoundWindowTitle(const std::string& text) {
    if (text.size() <= maxWindowTitleBytes) return text;
    std::size_t end = maxWindowTitleBytes;
    // At most three bytes back to the first byte of the cut character.
    for (int i = 0; i < 3 && end > 0 && continuationByte(text[end]); ++i) --end;
    return text.substr(0, end);
}

Window::Window(const std::string& title, int width, int height)
    : title_(ovBoundWindowTitle(title)),
      requestedWidth_(width),
      requestedHeight_(height),
      drawableWidth_(width),
      drawableHeight_(height) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow(title_.c_str(), windowPositionUndefined, windowPositionUndefined,
                               width, height, windowFlags);
    if (!window_) ovLog().fatal("Engine", "Could not create the window: %s", SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
    if (!context_)
        ovLog().fatal("Engine", "Could not create the OpenGL context: %s", SDL_GetError());
    endOnLostDisplay();
}

Window::~Window() {
    if (window_) SDL_DestroyWindow(window_);
}

void Window::hide() { SDL_HideWindow(window_); }
void Window::show() { SDL_ShowWindow(window_); }

const std::string& Window::title() const { return title_; }

void Window::title(const std::string& text) {
    title_ = ovBoundWindowTitle(text);
    title_.push_back('\0');
    SDL_SetWindowTitle(window_, title_.c_str());
}

std::int32_t Window::width() const { return drawableWidth_; }
std::int32_t Window::height() const { return drawableHeight_; }

void Window::resize(int width, int height) {
    requestedWidth_ = width;
    requestedHeight_ = height;
    SDL_SetWindowSize(window_, width, height);
}

bool Window::fullscreen() const { return fullscreen_; }

void Window::fullscreen(bool on) {
    if (on == fullscreen_) return;
    SDL_SetWindowFullscreen(window_, on ? desktopFullscreen : 0);
    fullscreen_ = on;
}

void Window::update() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    drawableWidth_ = w;
    drawableHeight_ = h;
}

void Window::close() { exitRequested_ = true; }
bool Window::isExitRequested() const { return exitRequested_; }

void Window::makeCurrent() { SDL_GL_MakeCurrent(window_, context_); }
void Window::swapBuffers() { SDL_GL_SwapWindow(window_); }

void Window::setSwapInterval(SwapInterval interval) {
    // SDL applies the interval to the current context, so one must be current on the calling
    // thread.
    SDL_GL_SetSwapInterval(static_cast<int>(interval));
}

void Window::resetViewport() {
    ovViewport(0, 0, width(), height());
    ovSetCameraTargetSize(width(), height());
}

SDL_Window* Window::winPtr() const { return window_; }
SDL_GLContext Window::glPtr() const { return SDL_GL_GetCurrentContext(); }

}  // namespace ov
