#include "suvela2d/suvela2d.hpp"

#include <utility>

namespace sv {

namespace {
// One clock per thread, as the rest of the library's state.
thread_local ClockFunction tfunc_;
thread_local bool freshClock_ = true;  // the next sample is the first of this clock
thread_local double currentTime_ = 0;
thread_local double lastTime_ = 0;
thread_local double deltaTime_ = 0;
}  // namespace

void svInit(ClockFunction clock) {
    initRenderer();
    svSetTimingFunc(std::move(clock));
}

void svSetTimingFunc(ClockFunction clock) {
    tfunc_ = std::move(clock);
    freshClock_ = true;
}

void svUpdate() {
    if (!tfunc_) {
        deltaTime_ = 0;
        return;
    }
    const double t = tfunc_();
    currentTime_ = t;
    // After a clock change lastTime_ still comes from the old clock, so subtracting it would mix
    // two time bases.
    deltaTime_ = freshClock_ ? 0.0 : t - lastTime_;
    lastTime_ = t;
    freshClock_ = false;
}

double currentTime() { return currentTime_; }
double lastTime() { return lastTime_; }
double deltaTime() { return deltaTime_; }

}  // namespace sv
