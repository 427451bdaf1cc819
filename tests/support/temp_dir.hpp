/*
 * Gives tests scratch space on disk, whole-file reads and writes that keep bytes unchanged, and a
 * working directory switch undone at scope end. Declare a ScopedCwd after the TempDir it enters:
 * destruction runs in reverse, so the process leaves the folder before it is removed.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards, and small file helpers.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ovtest {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The process id separates test programs running at once, the counter separates folders
        // within one: process 812 gets ovtest-812-0, then ovtest-812-1.
        path_ = std::filesystem::temp_directory_path() /
                ("ovtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a killed run may have left a folder of this name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which would end the program
        // from a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string asText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Changes the working directory for the life of the value.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace ovtest
