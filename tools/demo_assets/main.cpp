// Generates the demo game's art, music and sounds into a content folder:
//   demo_assets <content folder>
// Everything is painted and synthesised here, reproducibly, so the demo
// carries only the project's own work.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "art.hpp"
#include "audio.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <content folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    try {
        for (const char* sub : {"bg", "cg", "ui", "music", "sfx"}) fs::create_directories(root / sub);
        // Writes one file below the folder and says so.
        const auto emit = [&](const char* name, const auto& write) {
            const std::string path = (root / name).string();
            write(path);
            std::printf("wrote %s\n", path.c_str());
        };
        const auto image = [&](const char* name, const demo::Canvas& canvas, int channels) {
            emit(name, [&](const std::string& path) { demo::writePNG(path, canvas, channels); });
        };
        const auto sound = [&](const char* name, const demo::Audio& audio, double quality) {
            emit(name, [&](const std::string& path) { demo::writeOgg(path, audio, quality); });
        };
        image("bg/meadow.png", demo::paintMeadow(), 3);
        image("bg/room.png", demo::paintRoom(), 3);
        image("bg/dusk.png", demo::paintDusk(), 3);
        image("cg/lanterns.png", demo::paintLanterns(), 3);
        image("ui/speechbox.png", demo::paintSpeechBox(), 4);
        sound("music/theme.ogg", demo::composeTheme(), 0.3);
        sound("sfx/chime.ogg", demo::composeChime(), 0.4);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
