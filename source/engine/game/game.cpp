/*
 * Runs the game frame by frame and keeps the clock behind it. startGame calls ovInit, then repeats
 * one order until the window is asked to close: tick the clock, run the callbacks into the game
 * framebuffer, draw that onto the window, snapshot the keyboard, swap and hand out events. Frame
 * time collects in timeAccumulator, from which runFixedSteps pays for its steps. A std::exception
 * leaving a callback ends the loop and moves control to _ovRenderExceptionLoop, which uses the
 * same clock and framebuffer variables.
 */
#include "engine/game/game.hpp"

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/err.hpp"
#include "engine/core/state.hpp"
#include "engine/core/window.hpp"
#include "engine/input/controller.hpp"
#include "engine/input/input.hpp"
#include "engine/input/textinput.hpp"
#include "engine/render/fbo.hpp"

namespace ov {

std::function<void(const std::vector<std::string>&)> ovInit;
std::function<void()> ovUpdate;
std::function<void()> ovFixedUpdate;
std::function<void()> ovBorder;
std::function<void()> ovPostUpdate;
std::function<void()> ovCleanup;

std::shared_ptr<Framebuffer> framebuffer;

namespace {

// Calls a copy of a callback: a callback may replace itself (or another)
// while it runs, which destroys the stored closure; the copy keeps the
// running one alive until it returns.
template <class Callback, class... Args>
void call(const Callback& callback, const Args&... args) {
    Callback running = callback;
    // An empty callback throws std::bad_function_call here, which startGame catches like any other
    // exception when ovInit or ovUpdate is unset.
    running(args...);
}

double currentTime_ = 0;
double previousTime_ = 0;
double deltaTime_ = 0;
double timeAccumulator = 0;

constexpr double fixedStep = 0.016;

void startClock() {
    currentTime_ = ovReadClock();
    // With both times equal, the first tick measures only from here, so time spent in ovInit does
    // not reach the fixed steps.
    previousTime_ = currentTime_;
}

void tickClock() {
    currentTime_ = ovReadClock();
    deltaTime_ = currentTime_ - previousTime_;
    previousTime_ = currentTime_;
    timeAccumulator += deltaTime_;
}

void clearBound(float alpha) {
    glClearColor(0, 0, 0, alpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Hands every pending event to the controllers and the text input; only a
// window event of kind close asks the window to close.
void dispatchEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Controller::update(event);
        TextInput::update(event);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
            GameWindow->close();
    }
}

// At most one simulated second (63 steps) per frame; the rest carries over.
void runFixedSteps() {
    if (!ovFixedUpdate) return;
    float simulated = 0;
    // A step may clear the callback: the next step is then not taken.
    while (ovFixedUpdate && timeAccumulator >= fixedStep && simulated < 1.0f) {
        // The step is paid for before it runs, so one that throws is not owed again. With 0.05 s
        // waiting, three steps run and 0.002 s stays for the next frame.
        timeAccumulator -= fixedStep;
        simulated += static_cast<float>(fixedStep);
        call(ovFixedUpdate);
    }
}

void shutDown() {
    GameStateManager::popAll();
    call(ovCleanup);
}

}  // namespace

double ovReadClock() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

double currTime() { return currentTime_; }
double prevTime() { return previousTime_; }
double deltaTime() { return deltaTime_; }
double fixedDelta() { return fixedStep; }
// One frame's steps take off at most 1.008 s: with 2.5 s waiting, 1.492 s is left and this still
// reads true.
bool ovIsRunningSlowly() { return timeAccumulator > 1.0; }

void startGame(const std::vector<std::string>& args, svmath::vec2i viewport) {
    try {
        call(ovInit, args);
        startClock();
        GameWindow->resize(viewport.x, viewport.y);
        framebuffer = std::make_shared<Framebuffer>(*GameWindow, viewport);

        while (!GameWindow->isExitRequested()) {
            SDL_PumpEvents();
            tickClock();

            framebuffer->bind();
            clearBound(1);
            call(ovUpdate);
            runFixedSteps();

            framebuffer->unbind();
            clearBound(0);
            // Called before renderToFit, so the game image is drawn after the border and lands on
            // top of it.
            if (ovBorder) call(ovBorder);
            framebuffer->renderToFit();
            if (ovPostUpdate) call(ovPostUpdate);

            // Taken after the callbacks, so a frame's ovUpdate reads the keys stored at the end of
            // the frame before.
            Input::update();

            GameWindow->swapBuffers();
            GameWindow->update();
            dispatchEvents();
        }
    } catch (const std::exception& e) {
        _ovRenderExceptionLoop(viewport, e);
    }
    shutDown();
}

void _ovRenderExceptionLoop(svmath::vec2i viewport, const std::exception& exception) {
    shutDown();
    ovSetException(exception);
    startClock();
    // A new framebuffer is needed because ovInit may have thrown before startGame made one.
    framebuffer = std::make_shared<Framebuffer>(*GameWindow, viewport);

    while (!GameWindow->isExitRequested()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_PumpEvents();
        tickClock();

        framebuffer->bind();
        clearBound(1);
        ovRenderException();

        framebuffer->unbind();
        framebuffer->renderToFit();
        GameWindow->swapBuffers();
        GameWindow->update();
        dispatchEvents();
    }
}

// These three dereference framebuffer, so they must not be called before startGame has made it,
// which rules out ovInit.
void ovSetViewport(svmath::vec2i size) { framebuffer->resize(size); }
svmath::vec2i ovGetViewport() { return framebuffer->size(); }
void ovRebindFramebuffer() { framebuffer->bind(); }

void ovGameResetForTests() {
    currentTime_ = previousTime_ = deltaTime_ = timeAccumulator = 0;
    framebuffer.reset();
}

void ovSetTimeAccumulatorForTests(double seconds) { timeAccumulator = seconds; }
double ovTimeAccumulator() { return timeAccumulator; }

}  // namespace ov
