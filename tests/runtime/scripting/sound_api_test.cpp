// The scene API's sound effects and music on OpenAL Soft's null device:
// what play_sfx sets on the sound's source, that a sound is decoded once,
// that the music loops, and that play_bgm(nil) stops the music and nothing
// else.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_fixtures.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/audio/music.hpp"
#include "engine/audio/openal_fixture.hpp"
#include "engine/audio/sound.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/runtime_test_support.hpp"
#include "runtime/scripting/scripting.hpp"
#include "runtime/state.hpp"

using namespace ov::runtime;
using namespace ov::runtime::test;
using ovtest::sourceFloat;
using ovtest::sourceInt;
using ovtest::sourceState;
using ovtest::waitUntil;

namespace {

std::string clip(int frames) {
    const auto bytes = ovtest::encodeTone(ovtest::kWav16, 2, 44100, frames);
    return std::string(bytes.begin(), bytes.end());
}

class SoundApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ovtest::loadOpenALOnce();
        device = std::make_unique<ovtest::OpenALDevice>();
        ASSERT_TRUE(device->ok()) << "no OpenAL device (is ALSOFT_DRIVERS=null set?)";
        ov::ovMixerReset();
        ovRuntimeStart(storySeams(files, reads));
        ovLuaInit();
        ovRuntime().ovText = std::make_unique<DialogueRenderer>();
        files["sfx/a"] = clip(44100);   // a second
        files["music/a"] = clip(441);   // 10 ms: far less than one chunk of streaming
        files["music/b"] = clip(441);
    }
    void TearDown() override {
        ovRuntimeRelease();
        ov::ovStopAllMusic();
        ov::ovMixerReset();
    }

    // Runs a scene of the given code; what it logged.
    std::string run(const std::string& code) {
        files["scenes/test"] = code + "\n_STORE.after = true";
        testing::internal::CaptureStderr();
        ovExecuteScene("test");
        const std::string log = testing::internal::GetCapturedStderr();
        lua_State* L = ovRuntime().luaMain;
        lua_getglobal(L, "_STORE");
        lua_getfield(L, -1, "after");
        wentOn = lua_toboolean(L, -1) != 0;
        lua_pop(L, 2);
        return log;
    }

    ov::Sound& sound(const std::string& name) { return *ovRuntime().ovLoadedSFX.at(name); }

    // Opened before the runtime and closed after it (the sounds go first).
    std::unique_ptr<ovtest::OpenALDevice> device;
    Files files;
    std::map<std::string, int> reads;
    bool wentOn = false;
};

TEST_F(SoundApiTest, PlaySfxPlaysAtGain065WithTheLoopItIsGiven) {
    // The gain is the sound's own, not scaled by the mixer.
    ov::ovMixerSetGain("main", 0.5f);
    for (const bool loop : {true, false, true}) {
        SCOPED_TRACE(loop);
        EXPECT_EQ(run(std::string("load_sfx('sfx/a') play_sfx('sfx/a', ") + (loop ? "true" : "false") + ")"), "");
        EXPECT_TRUE(wentOn);
        const ALuint source = sound("sfx/a").source();
        EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.65f);
        EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.0f);
        EXPECT_EQ(sourceInt(source, AL_LOOPING), loop ? AL_TRUE : AL_FALSE);
        EXPECT_EQ(sourceState(source), AL_PLAYING);
    }
}

TEST_F(SoundApiTest, LoadSfxTwiceDecodesTheSoundOnce) {
    run("load_sfx('sfx/a')");
    const ov::Sound* first = &sound("sfx/a");
    run("load_sfx('sfx/a') load_sfx('sfx/a')");
    EXPECT_EQ(reads["sfx/a"], 1);
    EXPECT_EQ(&sound("sfx/a"), first) << "the loaded sound was replaced";
    EXPECT_EQ(ovRuntime().ovLoadedSFX.size(), 1u);
}

TEST_F(SoundApiTest, PlayBgmLoopsTheMusicAtHalfGain) {
    EXPECT_EQ(run("play_bgm('music/a')"), "");
    ASSERT_TRUE(ovRuntime().ovPlayingMusic);
    ov::Music& music = *ovRuntime().ovPlayingMusic;
    EXPECT_FLOAT_EQ(sourceFloat(music.source(), AL_GAIN), 0.5f);
    // The clip is shorter than one chunk: music that ends there queues one
    // buffer and stops; looping music reads the clip again into the next
    // buffers and plays on.
    ASSERT_TRUE(waitUntil([&] { return !music.isPlaying() || sourceInt(music.source(), AL_BUFFERS_QUEUED) >= 2; }));
    EXPECT_TRUE(music.isPlaying()) << "the music ended: it does not loop";
    EXPECT_GE(sourceInt(music.source(), AL_BUFFERS_QUEUED), 2);
}

TEST_F(SoundApiTest, PlayBgmStopsTheOldMusicAndNilOnlyStopsIt) {
    run("play_bgm('music/a')");
    run("play_bgm('music/b')");
    ASSERT_TRUE(ovRuntime().ovPlayingMusic);
    EXPECT_EQ(ov::playingMusic, std::vector<ov::Music*>{ovRuntime().ovPlayingMusic.get()})
        << "the old music still plays";

    run("load_sfx('sfx/a') play_sfx('sfx/a', true)");
    EXPECT_EQ(run("play_bgm(nil)"), "");
    EXPECT_TRUE(wentOn);
    EXPECT_FALSE(ovRuntime().ovPlayingMusic);
    EXPECT_TRUE(ov::playingMusic.empty());
    EXPECT_EQ(reads.count(""), 0u) << "nil looked up a resource";
    EXPECT_EQ(sourceState(sound("sfx/a").source()), AL_PLAYING) << "the sound effect stopped too";
    EXPECT_EQ(ovRuntime().ovLoadedSFX.size(), 1u);

    EXPECT_EQ(run("play_bgm(nil)"), "") << "nil without music";
    EXPECT_TRUE(wentOn);
}

}  // namespace
