// The program's entry: packs folders into content packages with
// "--compile DIR...", otherwise plays the game.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/game/game.hpp"
#include "engine/pak/encoder.hpp"
#include "runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;

// The last path component, trailing separators ignored: "assets/chapter1/"
// gives "chapter1", "." gives ".".
std::string baseName(const std::string& folder) {
    std::string s = folder;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

int packFolders(const std::vector<std::string>& folders) {
    const fs::path outDir = "ovpak";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status("ovpak/", ec))) fs::create_directory(outDir);

    for (const std::string& folder : folders) {
        const auto start = std::chrono::system_clock::now();
        const std::string output = "ovpak/" + baseName(folder) + ".pak";
        std::vector<ov::PakEntryBinding> entries = ov::ovPakCollectFolder(folder, outDir);
        ov::ovPakWriteToFile(entries, output);
        const auto end = std::chrono::system_clock::now();
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
        const float ms = static_cast<float>(micros) / 1000.0f;
        std::printf("Built %s in %g ms\n", output.c_str(), static_cast<double>(ms));
        std::fflush(stdout);
    }
    return 0;
}

// The game mode: the runtime's callbacks, engine start-up, the main loop
// until the window is asked to close, and the shut-down.
int playGame(const std::vector<std::string>& args) {
    // Log lines are seen as they happen, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ov::runtime::ovInstallCallbacks();
    ov::initEngine(args.empty() ? std::string() : args[0]);
    const std::vector<std::string> gameArgs(args.empty() ? args.begin() : args.begin() + 1, args.end());
    ov::startGame(gameArgs, svmath::vec2i(960, 540));
    ov::closeEngine();
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() >= 3 && args[1] == "--compile")
        return packFolders(std::vector<std::string>(args.begin() + 2, args.end()));
    return playGame(args);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
