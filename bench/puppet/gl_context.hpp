#pragma once
// Shared by the puppet benchmarks: one hidden window with a GL 3.3 core
// context current and the puppet renderer started, made on first use.
// Aborts when any of it fails (the benchmarks need a display: xvfb-run -a).

#include "bench/support/gl_context.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv::bench {

inline void ensureContext() {
    static bool ready = false;
    if (ready) return;
    ovbench::openHiddenCoreContext(3, 3, 8);
    svInit([] { return 0.0; });
    ready = true;
}

}  // namespace sv::bench
