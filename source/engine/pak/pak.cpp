#include "engine/pak/pak.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

namespace ov {

namespace fs = std::filesystem;

namespace {

thread_local std::vector<std::shared_ptr<PakFile>> loadedFiles;
thread_local std::int32_t failedLoads = 0;

bool isPakName(const std::string& name) {
    // Guards the index below against names shorter than the extension.
    if (name.size() < 4) return false;
    static constexpr char ext[] = ".pak";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = name[name.size() - 4 + i];
        // Folds ASCII capitals, so "DATA.PAK" counts as well.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

}  // namespace

void scanDir(const std::string& folder) {
    ovLog().info("PAK", "Scanning %s...", folder);
    const std::string pakFolder = folder + "/ovpak";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(pakFolder, ec))) return;

    // The walk's order is the file system's, which differs between machines;
    // the order of loading decides which package wins a tie, so it is fixed:
    // by path, byte by byte.
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(pakFolder), end; it != end; ++it) {
        const fs::directory_entry& entry = *it;
        const fs::file_status st = entry.symlink_status();
        // Only regular files: a FIFO or device named *.pak could block start-up.
        if (!fs::is_regular_file(st)) continue;
        if (!isPakName(entry.path().filename().string())) continue;
        found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());

    for (const std::string& path : found) {
        try {
            loadedFiles.push_back(std::make_shared<PakFile>(path));
            ovLog().info("PAK", "Loaded content package %s...", path);
        } catch (const std::exception& e) {
            ovLog().warn("Engine", "Failed to load content package '" + path + "', reason: " + e.what());
            ++failedLoads;
        }
    }
}

std::string ovPakProgramFolder(const std::string& programPath) {
    std::string parent = fs::path(programPath).parent_path().string();
    // A bare program name such as "game" has no parent path, so the current folder stands in.
    return parent.empty() ? std::string(".") : parent;
}

void ovPakInit(const std::string& programPath) {
    // Scanned first, so its packages win ties in priority.
    scanDir(".");
    scanDir(ovPakProgramFolder(programPath));
    ovLog().info("Engine", "Loaded %s content packages...", static_cast<std::uint64_t>(loadedFiles.size()));
}

std::vector<std::uint8_t> ovPakGetResource(std::string_view path) {
    // Below the lowest priority, so an entry of priority 0 can still be chosen.
    int bestPriority = -1;
    const PakFile* best = nullptr;
    for (const auto& pak : loadedFiles) {
        const PakEntry* e = pak->find(path);
        // Strictly greater: with priorities 0, 5 and 5 the second package wins, as the earlier of
        // equals.
        if (e && static_cast<int>(e->priority) > bestPriority) {
            bestPriority = e->priority;
            best = pak.get();
        }
    }
    if (!best) throw PakError("No resource found at path '" + std::string(path) + "'");
    return best->getResource(path);
}

bool ovPakCanFind(std::string_view path) {
    for (const auto& pak : loadedFiles)
        if (pak->hasResource(path)) return true;
    return false;
}

std::int32_t ovPakGetCount() { return static_cast<std::int32_t>(loadedFiles.size()); }

std::int32_t ovPakGetFailed() { return failedLoads; }

void ovPakResetForTests() {
    // Dropping the last reference to a package closes its file. Only the calling thread's state is
    // reset.
    loadedFiles.clear();
    failedLoads = 0;
}

}  // namespace ov
