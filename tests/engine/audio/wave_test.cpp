// What music really sounds like: OpenAL Soft's wave backend renders the mix
// in real time into a WAV file (set up by a config file of this test's own),
// which is read back and measured in frames. Times taken on this side only
// place events roughly within the recording; the bounds are generous.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "audio_fixtures.hpp"
#include "engine/audio/audio.hpp"
#include "openal_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using ovtest::threadCount;
using ovtest::waitUntil;

constexpr int kRate = 44100;
constexpr float kSilence = 0.02f;  // below this a frame counts as silent

ovtest::TempDir* recordingDir = nullptr;

std::filesystem::path recordingPath() { return *recordingDir / "mix.wav"; }

class WaveEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        recordingDir = new ovtest::TempDir();
        std::filesystem::path conf = *recordingDir / "alsoft.conf";
        ovtest::writeFile(conf, "[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\n"
                                "[wave]\nfile=" + recordingPath().string() + "\n");
        // Read by OpenAL Soft on its first device call; the driver list from
        // the environment would win over the file, so it names wave too.
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        ovtest::loadOpenALOnce();
    }
    void TearDown() override {
        delete recordingDir;
        recordingDir = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WaveEnvironment);

// A run of audible frames, [first, end).
struct Audible {
    long first, end;
    long length() const { return end - first; }
};

struct Recording {
    std::vector<float> level;  // loudest channel of each frame
    int rate = 0;

    double seconds(long frames) const { return static_cast<double>(frames) / rate; }

    // Audible runs; silences shorter than `bridge` frames are part of a run.
    std::vector<Audible> runs(long bridge) const {
        std::vector<Audible> out;
        for (long i = 0; i < static_cast<long>(level.size()); ++i) {
            if (level[i] < kSilence) continue;
            if (!out.empty() && i - out.back().end < bridge)
                out.back().end = i + 1;
            else
                out.push_back({i, i + 1});
        }
        return out;
    }
};

class Heard : public ::testing::Test {
protected:
    void SetUp() override {
        ov::ovMixerReset();
        device_ = std::make_unique<ovtest::OpenALDevice>();
        opened_ = Clock::now();
        ASSERT_TRUE(device_->ok()) << "the wave backend did not open";
    }
    void TearDown() override { ov::ovStopAllMusic(); }

    double now() const { return std::chrono::duration<double>(Clock::now() - opened_).count(); }
    static void hold(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

    // Closes the device, which completes the file, and reads it back.
    Recording finish() {
        device_.reset();
        Recording r;
        SF_INFO info{};
        SNDFILE* f = sf_open(recordingPath().c_str(), SFM_READ, &info);
        EXPECT_NE(f, nullptr) << "no recording: " << sf_strerror(nullptr);
        if (!f) return r;
        r.rate = info.samplerate;
        std::vector<float> frame(static_cast<std::size_t>(info.channels));
        while (sf_readf_float(f, frame.data(), 1) == 1) {
            float peak = 0;
            for (float v : frame) peak = std::max(peak, std::abs(v));
            r.level.push_back(peak);
        }
        sf_close(f);
        return r;
    }

    static std::vector<std::uint8_t> clip(double seconds, double freq = 440.0) {
        auto frames = static_cast<int>(seconds * kRate);
        return ovtest::encode(ovtest::kWav16, 2, kRate, ovtest::tone(frames, 2, kRate, freq));
    }

private:
    std::unique_ptr<ovtest::OpenALDevice> device_;
    Clock::time_point opened_;
};

TEST_F(Heard, LoopingMusicSoundsWithoutGapsWhileItPlaysAndIsSilentAfterStop) {
    // 0.25 s of stereo is 22,050 samples: chunks end inside the clip and the
    // wrap-around falls inside a buffer's worth of reads.
    ov::Music music(clip(0.25), "main");
    music.setLooping(true);
    double played = now();
    music.play(1.0f, 1.0f);
    hold(1.5);
    double stopped = now();
    music.stop();
    hold(0.5);
    double closed = now();
    Recording r = finish();
    ASSERT_GT(r.rate, 0);

    std::vector<Audible> runs = r.runs(r.rate / 500);  // gaps of 2 ms and more split a run
    ASSERT_EQ(runs.size(), 1u) << "the loop was heard with gaps";
    EXPECT_NEAR(r.seconds(runs[0].length()), stopped - played, 0.3);
    EXPECT_NEAR(r.seconds(runs[0].first), played, 0.3);
    EXPECT_GT(r.seconds(static_cast<long>(r.level.size()) - runs[0].end), (closed - stopped) - 0.3)
        << "sound after stop";
}

TEST_F(Heard, MusicEndingByItselfIsHeardWholeEachTimeItIsPlayed) {
    constexpr double kLength = 0.3;  // less than two chunks
    ov::Music music(clip(kLength), "main");
    for (int round = 0; round < 2; ++round) {
        music.play(1.0f, 1.0f);
        ASSERT_TRUE(waitUntil([&] { return !music.isPlaying(); }));
        EXPECT_THAT(ov::playingMusic, ::testing::ElementsAre(&music));
        hold(0.2);
    }
    music.stop();
    EXPECT_TRUE(ov::playingMusic.empty());
    Recording r = finish();
    ASSERT_GT(r.rate, 0);

    // Each play is heard once, whole: no tail cut off, no stale buffer first.
    std::vector<Audible> runs = r.runs(r.rate / 20);
    ASSERT_EQ(runs.size(), 2u);
    for (const Audible& run : runs) EXPECT_NEAR(r.seconds(run.length()), kLength, 0.01);
}

// A stream whose decoding stalls once, on a chosen read, for a while.
class StallingStream : public ov::AudioStream {
public:
    StallingStream(std::vector<std::uint8_t> bytes, int stallOnRead, double seconds)
        : ov::AudioStream(std::move(bytes)), stallOnRead_(stallOnRead), seconds_(seconds) {}
    using ov::AudioStream::readSamples;
    std::int64_t readSamples(float* buffer, int count) override {
        if (++reads_ == stallOnRead_) std::this_thread::sleep_for(std::chrono::duration<double>(seconds_));
        return ov::AudioStream::readSamples(buffer, count);
    }

private:
    int reads_ = 0;
    int stallOnRead_;
    double seconds_;
};

// Decoding that stalls for longer than the four queued chunks last lets the
// source run dry; once decoding goes on, the rest is heard, and nothing
// that was heard before the stall is heard again.
TEST_F(Heard, MusicThatRanDryResumesWithoutReplayingOldChunks) {
    constexpr double kLength = 1.5;  // eight chunks of 44.1 kHz stereo
    // The first refill (read 5) stalls for 1 s; the queue holds 0.56 s then.
    ov::Music music(std::make_unique<StallingStream>(clip(kLength), 5, 1.0), "main");
    music.play(1.0f, 1.0f);
    ASSERT_TRUE(waitUntil([&] { return !music.isPlaying(); }));
    music.stop();
    Recording r = finish();
    ASSERT_GT(r.rate, 0);

    std::vector<Audible> runs = r.runs(r.rate / 20);
    // At least the planned stall; a loaded machine may add stalls of its own.
    ASSERT_GE(runs.size(), 2u) << "the source did not run dry and resume";
    double heard = 0;
    std::string parts;
    for (const Audible& run : runs) {
        heard += r.seconds(run.length());
        parts += " " + std::to_string(r.seconds(run.length()));
    }
    EXPECT_NEAR(heard, kLength, 0.02) << "heard runs of" << parts << " s";
}

TEST_F(Heard, ThreeMusicsStopAtShutDownWithTheirWorkersJoined) {
    const int base = ovtest::settledThreadCount();
    ov::Music a(clip(0.2, 330.0), "main"), b(clip(0.3, 440.0), "main"), c(clip(0.5, 550.0), "main");
    for (ov::Music* m : {&a, &b, &c}) {
        m->setLooping(true);
        m->play(0.3f, 1.0f);
    }
    EXPECT_EQ(threadCount(), base + 3);
    hold(0.5);
    double stopped = now();
    ov::ovStopAllMusic();
    EXPECT_TRUE(ov::playingMusic.empty());
    for (ov::Music* m : {&a, &b, &c}) {
        EXPECT_FALSE(m->isPlaying());
        EXPECT_EQ(ovtest::sourceInt(m->source(), AL_BUFFERS_QUEUED), 0);  // the worker's clean-up is done
    }
    EXPECT_TRUE(ovtest::threadsSettleAt(base));
    hold(0.5);
    double closed = now();
    Recording r = finish();
    ASSERT_GT(r.rate, 0);

    std::vector<Audible> runs = r.runs(r.rate / 20);
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(r.seconds(runs.back().length()), 0.3);
    EXPECT_GT(r.seconds(static_cast<long>(r.level.size()) - runs.back().end), (closed - stopped) - 0.3)
        << "sound after the shut-down";
}

}  // namespace
