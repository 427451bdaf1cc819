#pragma once
// The comparisons the puppet benchmark program reports: each source file
// names its pairs (a benchmark, its floor, the target ratio) with a static
//     const bool registered = sv::bench::addRatio("BM_X", "BM_XFloor", 3.0);
// and main.cpp prints the median CPU time per iteration of both and their
// ratio after the runs (repeated and interleaved, so that both sides meet the
// same load of the machine).

#include <string>
#include <vector>

namespace sv::bench {

struct Ratio {
    std::string measured, floor;
    double target;
};

inline std::vector<Ratio>& ratios() {
    static std::vector<Ratio> list;
    return list;
}

inline bool addRatio(std::string measured, std::string floor, double target) {
    ratios().push_back({std::move(measured), std::move(floor), target});
    return true;
}

}  // namespace sv::bench
