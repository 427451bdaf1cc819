#pragma once
// Start-up and clock of the puppet library, and the calls a host makes every
// frame. Include this header to drive the library:
//
//     sv::svInit(currTime);                       // once, GL context current
//     each frame:
//         sv::svUpdate();                         // samples the clock
//         sv::svSetViewport(pixelWidth, pixelHeight);
//         sv::svBeginScene();
//         ... puppet updates and draws ...
//         sv::svEndScene();
//         bind the host framebuffer
//         sv::svDrawScene(svmath::vec4(0, 0, pixelWidth, pixelHeight));
//
// Exact signatures (all in namespace sv):
//     using ClockFunction = std::function<double()>;
//     void svInit(ClockFunction clock);
//     void svSetTimingFunc(ClockFunction clock);
//     void svUpdate();
//     double currentTime(); double lastTime(); double deltaTime();
// and, from suvela2d/core/render.hpp:
//     void svSetViewport(std::int32_t width, std::int32_t height);
//     void svGetViewport(std::int32_t& width, std::int32_t& height);
//     void svBeginScene(); void svEndScene();
//     void svDrawScene(svmath::vec4 area);

#include <functional>

#include "suvela2d/core/render.hpp"

namespace sv {

// Returns the time in seconds.
using ClockFunction = std::function<double()>;

// Sets up the renderer (initRenderer) and stores the clock. Call once, on the
// thread whose GL context the library draws with; failures throw (a shader
// the driver refuses, for example).
void svInit(ClockFunction clock);

// Stores a clock. The next svUpdate gives a delta of 0 and starts counting
// from that sample, so a clock that has run for hours does not throw physics
// and automations across the screen on the first frame.
void svSetTimingFunc(ClockFunction clock);

// Samples the clock once: currentTime = t, deltaTime = t - lastTime,
// lastTime = t (delta 0 on the first sample of a clock). Without a clock the
// time stands still (delta 0).
void svUpdate();

// Seconds, as of the last svUpdate on this thread; all 0 at start. The clock,
// like the rest of the library's state, is one per thread.
double currentTime();
double lastTime();
double deltaTime();

}  // namespace sv
