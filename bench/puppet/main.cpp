// The puppet benchmark program's entry: repeated, interleaved runs of every
// benchmark of the folder, then the ratios the source files registered.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/puppet/ratios.hpp"
#include "bench/support/repeated_runs.hpp"

int main(int argc, char** argv) {
    if (!ovbench::initializeWithRepetitionDefaults(argc, argv, "0.2")) return 1;

    ovbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const sv::bench::Ratio& r : sv::bench::ratios()) {
        const auto m = reporter.times.find(r.measured), f = reporter.times.find(r.floor);
        if (m == reporter.times.end() || f == reporter.times.end()) continue;
        const double mt = ovbench::median(m->second), ft = ovbench::median(f->second);
        std::printf("median CPU time per iteration: %s %.2f us, %s %.2f us; ratio %.2f (target <= %.2f)\n",
                    r.measured.c_str(), mt, r.floor.c_str(), ft, mt / ft, r.target);
    }
    return 0;
}
