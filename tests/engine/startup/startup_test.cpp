// The whole start-up in one process: every step runs, in order, and reports
// itself under "Engine".

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/window.hpp"
#include "engine/engine.hpp"
#include "engine/pak/encoder.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/atlas.hpp"
#include "support/temp_dir.hpp"

namespace {

// Runs the real start-up in a temporary working directory, captures its standard output and
// compares the engine's and package loader's lines with a fixed list. This helper cuts the
// captured text at newlines. Afterwards the test looks at the global objects that start-up leaves
// behind: log, window, batch and atlas.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Startup, InitEngineRunsEveryStepInOrder) {
    // One package in the working directory's "ovpak". Started by a bare
    // program name, the program's folder is "." too: the package is loaded
    // and counted twice.
    ovtest::TempDir dir;
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("ovpak");
    ov::ovPakWriteToFile({}, "ovpak/game.pak");

    testing::internal::CaptureStdout();
    ov::initEngine("orvandel");
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<std::string> engineLines;
    for (const auto& line : lines(out))
        if (line.rfind("[Engine] ", 0) == 0 || line.rfind("[PAK] ", 0) == 0) engineLines.push_back(line);
    const std::vector<std::string> expected = {
        "[Engine] info: SDL2 initialized...",
        "[Engine] info: Audio Engine initialized...",
        "[Engine] info: Window initialized...",
        "[Engine] info: Renderer initialized...",
        "[Engine] info: Font system initialized...",
        "[Engine] info: Texture atlassing initialized...",
        "[Engine] info: Intialized internal state for renderer...",
        "[PAK] info: Scanning ....",
        "[PAK] info: Loaded content package ./ovpak/game.pak...",
        "[PAK] info: Scanning ....",
        "[PAK] info: Loaded content package ./ovpak/game.pak...",
        "[Engine] info: Loaded 2 content packages...",
        "[Engine] info: Content managment initialized...",
    };
    EXPECT_EQ(engineLines, expected) << out;

    ASSERT_TRUE(ov::AppLog);
    EXPECT_FALSE(ov::AppLog->writesToFile());
    EXPECT_EQ(ov::AppLog->logPath(), "applog.log");
    ASSERT_TRUE(ov::GameWindow);
    EXPECT_EQ(ov::GameWindow->title(), "My Game");
    EXPECT_EQ(ov::GameWindow->glPtr(), ov::GameWindow->context());
    EXPECT_NE(ov::GameBatch, nullptr);
    ASSERT_NE(ov::GameAtlas, nullptr);
    EXPECT_TRUE(ov::GameAtlas->atlases().empty());
    EXPECT_EQ(ov::GameAtlas->filtering(), ov::Filtering::Nearest);
    EXPECT_FALSE(ov::glVersion.empty());
    EXPECT_FALSE(ov::glGLSLVersion.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "applog.log"));
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

}  // namespace
