#pragma once
// Shared by the runtime's tests: an in-memory resource set served through the
// runtime's seams, and the error lines of a captured log.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bind/exception.hpp"
#include "runtime/state.hpp"

namespace ov::runtime::test {

using Files = std::map<std::string, std::string>;

// The bytes of `path`, or the package set's own error for a missing one.
inline std::vector<std::uint8_t> readFile(const Files& files, std::string_view path) {
    auto it = files.find(std::string(path));
    if (it == files.end()) throw bind::Exception("No resource found at path '" + std::string(path) + "'");
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

// Makes `files` (held by the caller for the test's life) the only content.
inline void serveFiles(RuntimeSeams& seams, const Files& files) {
    seams.resource = [&files](std::string_view path) { return readFile(files, path); };
    seams.canFind = [&files](std::string_view path) { return files.count(std::string(path)) != 0; };
}

// The seams of a story made of `files` alone, counting in `reads` how often
// each resource is read: one package, the clock at 0, the engine's keyboard
// and generator (both held by the caller for the test's life).
inline RuntimeSeams storySeams(const Files& files, std::map<std::string, int>& reads) {
    RuntimeSeams seams = RuntimeSeams::engine();
    serveFiles(seams, files);
    seams.resource = [&files, &reads](std::string_view path) {
        ++reads[std::string(path)];
        return readFile(files, path);
    };
    seams.packageCount = [] { return 1; };
    seams.clock = [] { return 0.0; };
    return seams;
}

// "[tag] error: message" lines of a log, in order (a message may span lines
// up to its own end).
inline std::vector<std::string> errorLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while ((at = log.find("] error: ", at)) != std::string::npos) {
        const std::size_t start = log.rfind('[', at);
        lines.push_back(log.substr(start, log.find('\n', at) - start));
        at += 9;
    }
    return lines;
}

// Runs body and returns what it logged: standard output (info and warning
// lines), then standard error (error lines).
template <class Body>
std::string logOf(Body&& body) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    body();
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

// What stands for the traceback in the story's state, which has no debug library.
constexpr const char* noTraceback = "\n[Could not produce traceback: `debug` does not exist in _G table]";

}  // namespace ov::runtime::test
