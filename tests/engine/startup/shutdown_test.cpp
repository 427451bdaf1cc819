// The shut-down after the main loop: every playing music is stopped (its
// streaming thread joined) before the window goes, and the log goes last.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/audio_fixtures.hpp"
#include "engine/audio/music.hpp"
#include "engine/core/log.hpp"
#include "engine/core/window.hpp"
#include "engine/engine.hpp"
#include "support/temp_dir.hpp"

namespace {

// What the world looked like when the SDL window was destroyed.
struct AtWindowDestruction {
    int calls = 0;
    std::size_t listedMusic = 0;
    int playingMusic = 0;
    bool logAlive = false;
};
AtWindowDestruction seen;
std::vector<std::unique_ptr<ov::Music>>* musics = nullptr;
decltype(bind_SDL_DestroyWindow) realDestroyWindow = nullptr;

void recordingDestroyWindow(SDL_Window* window) {
    ++seen.calls;
    seen.listedMusic = ov::playingMusic.size();
    for (const auto& m : *musics) seen.playingMusic += m->isPlaying() ? 1 : 0;
    seen.logAlive = static_cast<bool>(ov::AppLog);
    realDestroyWindow(window);
}

TEST(Shutdown, StopsEveryMusicBeforeTheWindowThenDropsTheLog) {
    ovtest::TempDir dir;
    std::filesystem::current_path(dir.path());
    testing::internal::CaptureStdout();
    ov::initEngine("orvandel");
    testing::internal::GetCapturedStdout();

    // Three pieces of a second each, looping: all still playing at shut-down.
    std::vector<std::unique_ptr<ov::Music>> playing;
    for (int i = 0; i < 3; ++i) {
        playing.push_back(std::make_unique<ov::Music>(ovtest::encodeTone(ovtest::kWav16, 2, 44100, 44100), "music"));
        playing.back()->setLooping(true);
        playing.back()->play(1.0f, 1.0f);
    }
    ASSERT_EQ(ov::playingMusic.size(), 3u);
    for (const auto& m : playing) ASSERT_TRUE(m->isPlaying());

    musics = &playing;
    realDestroyWindow = bind_SDL_DestroyWindow;
    bind_SDL_DestroyWindow = recordingDestroyWindow;
    ov::closeEngine();
    bind_SDL_DestroyWindow = realDestroyWindow;

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.listedMusic, 0u);
    EXPECT_EQ(seen.playingMusic, 0);
    EXPECT_TRUE(seen.logAlive);
    EXPECT_EQ(ov::GameWindow, nullptr);
    EXPECT_EQ(ov::AppLog, nullptr);
    EXPECT_TRUE(ov::playingMusic.empty());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

// OpenAL reports a device still open when the process ends ("AL lib: (EE)
// alc_cleanup: 1 device not closed"): the shut-down closes it.
TEST(Shutdown, LeavesNoAudioDeviceOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ovtest::TempDir dir;
            std::filesystem::current_path(dir.path());
            ov::initEngine("orvandel");
            if (alcGetCurrentContext() == nullptr) std::_Exit(4);  // no device to close
            ov::closeEngine();
            std::filesystem::current_path(std::filesystem::temp_directory_path());
            std::exit(alcGetCurrentContext() == nullptr ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("not closed")));
}

}  // namespace
