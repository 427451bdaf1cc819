// What the comparing benchmarks share: default flags for repeated,
// interleaved runs (so that both sides of a comparison meet the same load of
// the machine), and a console reporter that keeps each benchmark's CPU times
// per iteration over its repetitions for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ovbench {

// argv with the defaults added for the flags the command line does not give;
// `storage` keeps the added texts alive.
inline std::vector<char*> withRepetitionDefaults(int argc, char** argv, std::vector<std::string>& storage,
                                                 std::string_view minTime) {
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](std::string_view flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string_view(argv[i]).substr(0, flag.size()) == flag) return true;
        return false;
    };
    storage = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
               "--benchmark_min_time=" + std::string(minTime)};
    for (std::string& flag : storage)
        if (!given(flag.substr(0, flag.find('=')))) args.push_back(flag.data());
    return args;
}

// Initializes Google Benchmark from the command line with the repetition
// defaults added; false when the command line holds a flag it does not know.
// The texts Google Benchmark keeps pointers into live until the process ends.
inline bool initializeWithRepetitionDefaults(int argc, char** argv, std::string_view minTime) {
    static std::vector<std::string> flags;
    static std::vector<char*> args;
    args = withRepetitionDefaults(argc, argv, flags, minTime);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    }
    std::map<std::string, std::vector<double>> times;
};

inline double best(std::vector<double> t) { return *std::min_element(t.begin(), t.end()); }

inline double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

}  // namespace ovbench
