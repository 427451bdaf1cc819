#pragma once
// The frame: the game callbacks, the engine clock, the game framebuffer and
// the main loop, which turns an exception escaping a callback into the
// exception screen.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "svmath/linalg.hpp"

namespace ov {

class Framebuffer;

// The game callbacks. ovInit, ovUpdate and ovCleanup are called without
// testing; the others only when set. They are read afresh every frame.
extern std::function<void(const std::vector<std::string>&)> ovInit;
extern std::function<void()> ovUpdate;
extern std::function<void()> ovFixedUpdate;
extern std::function<void()> ovBorder;
extern std::function<void()> ovPostUpdate;
extern std::function<void()> ovCleanup;

// The engine clock, in seconds.
double currTime();
double prevTime();
double deltaTime();
// The step of the fixed update: 0.016 s.
double fixedDelta();
// True while more than a second of frame time waits for fixed steps.
bool ovIsRunningSlowly();

// The clock reading: SDL's performance counter over its frequency.
double ovReadClock();

// Runs the game until the window is asked to close. `viewport` is the
// logical screen size; the game framebuffer has twice its pixels.
void startGame(const std::vector<std::string>& args, svmath::vec2i viewport);

// Resizes the game framebuffer; its logical size.
void ovSetViewport(svmath::vec2i size);
svmath::vec2i ovGetViewport();
// Binds the game framebuffer again.
void ovRebindFramebuffer();

// The exception screen's loop: pops every state, calls ovCleanup, prepares
// the message, and shows it until the window is asked to close.
void _ovRenderExceptionLoop(svmath::vec2i viewport, const std::exception& exception);

// The game framebuffer, none before startGame.
extern std::shared_ptr<Framebuffer> framebuffer;

// Clock state and the framebuffer back to their start (tests only).
void ovGameResetForTests();
// Sets the time waiting for fixed steps (tests only).
void ovSetTimeAccumulatorForTests(double seconds);
double ovTimeAccumulator();

}  // namespace ov
