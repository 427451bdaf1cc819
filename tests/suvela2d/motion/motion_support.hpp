#pragma once
// Shared by the motion tests: a clock the test moves and a puppet document
// reader.

#include <memory>
#include <string>

#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/fmt/json.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv::test {

// The library clock at a time the test sets; the first sample gives delta 0.
struct FakeClock {
    double now = 0.0;
    explicit FakeClock(double start = 0.0) : now(start) {
        svSetTimingFunc([this] { return now; });
        svUpdate();
    }
    ~FakeClock() { svSetTimingFunc(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    // Moves the clock by dt and samples it (deltaTime() is then dt).
    void advance(double dt) {
        now += dt;
        svUpdate();
    }
};

inline std::string writeJson(const auto& record) {
    std::string out;
    JsonWriter w(out);
    record.serialize(w);
    w.flush();
    return out;
}

// A puppet read from a document; throws what the reader throws or returns.
inline std::unique_ptr<Puppet> readPuppet(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    auto puppet = std::make_unique<Puppet>();
    throwIfError(puppet->deserializeFromJson(doc.root()));
    return puppet;
}

}  // namespace sv::test
