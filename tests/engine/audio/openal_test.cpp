// Sounds and music on OpenAL Soft's null backend: the source state (gain,
// pitch, looping, playing, queued buffers) after each operation, the
// streaming worker's life, and the list of playing music.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "audio_fixtures.hpp"
#include "engine/audio/audio.hpp"
#include "openal_fixture.hpp"

namespace {

using ovtest::sourceFloat;
using ovtest::sourceInt;
using ovtest::sourceState;
using ovtest::threadCount;
using ovtest::waitUntil;

// Drives real sounds and music and reads the outcome back from their OpenAL sources. One device
// and context, opened by a global environment, serve the tests, while the fixture stops music and
// resets the mixer around each. Music is fed by a worker thread, so state that the worker changes
// is polled with waitUntil, and state that a call settles before returning is compared at once.
// ProbeStream counts the worker's reads and rewinds or makes one read fail, and thread counts show
// when workers come and go.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class OpenALEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The library has to be loaded first, because the OpenALDevice constructor calls alc
        // functions straight away.
        ovtest::loadOpenALOnce();
        device_ = std::make_unique<ovtest::OpenALDevice>();
        ASSERT_TRUE(device_->ok()) << "no OpenAL device (is ALSOFT_DRIVERS=null set?)";
    }
    void TearDown() override { device_.reset(); }

private:
    std::unique_ptr<ovtest::OpenALDevice> device_;
};

// The initialiser registers the environment before the tests run. GoogleTest takes ownership of
// the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OpenALEnvironment);

class Audio : public ::testing::Test {
protected:
    void SetUp() override { ov::ovMixerReset(); }
    void TearDown() override {
        ov::ovStopAllMusic();
        ov::ovMixerReset();
    }
};

// Counts the worker's reads and rewinds, and can fail on a chosen read.
class ProbeStream : public ov::AudioStream {
public:
    using ov::AudioStream::AudioStream;
    using ov::AudioStream::readSamples;

    std::int64_t readSamples(float* buffer, int count) override {
        // Counting comes before the check, so failOnRead is 1-based: 2 lets the first read through
        // and throws on the second.
        int n = ++reads;
        if (n == failOnRead) throw bind::Exception("decoder broke");
        return ov::AudioStream::readSamples(buffer, count);
    }
    void rewind() override {
        ++rewinds;
        ov::AudioStream::rewind();
    }

    // Atomic because the worker thread increments the counters while the test thread reads them.
    std::atomic<int> reads{0};
    std::atomic<int> rewinds{0};
    // A plain int is enough as long as it is set before play() starts the worker. The default of
    // -1 matches no read, as the count starts at 1.
    int failOnRead = -1;
};

// Encoded WAV bytes, not raw samples. The length depends on frames alone: 4410 frames last 0.1 s
// in mono and in stereo.
std::vector<std::uint8_t> clip(int frames, int channels = 2) {
    return ovtest::encodeTone(ovtest::kWav16, channels, 44100, frames);
}

TEST_F(Audio, SoundGainStartsAtTheMixerAndPlayUsesItsOwn) {
    ov::ovMixerSetGain(0.5f);
    ov::Sound sound(clip(4410, 1), "main");
    ALuint src = sound.source();
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.0f);
    EXPECT_EQ(sourceInt(src, AL_LOOPING), AL_FALSE);
    EXPECT_EQ(sound.fileFormat(), "wav");

    // The whole clip went up in one float32 mono buffer.
    auto buffer = static_cast<ALuint>(sourceInt(src, AL_BUFFER));
    ALint size = 0, channels = 0, rate = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &rate);
    // 4410 mono frames of 4-byte floats make 17,640 bytes; the 16-bit samples of the clip would
    // have taken 8,820.
    EXPECT_EQ(size, 4410 * 4);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 44100);

    // The main gain is still 0.5, yet the source must get 0.65 and not 0.325: Sound::play writes
    // its gain without the mixer's.
    sound.play(0.65f, 1.25f, svmath::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.65f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.25f);
    float x = 0, y = 0, z = 0;
    alGetSource3f(src, AL_POSITION, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(sourceState(src), AL_PLAYING);

    sound.setChannel("sfx");
    // Changing the channel does not touch the source; the new channel counts from the next
    // setGain.
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.65f);
    ov::ovMixerSetGain("sfx", 0.5f);
    sound.setGain(0.8f);
    // Main gain, channel gain and the sound's own gain multiply to 0.2.
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f * 0.5f * 0.8f);
    sound.setPitch(0.75f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 0.75f);

    sound.stop();
    EXPECT_EQ(sourceState(src), AL_STOPPED);
    // OpenAL keeps an error until it is read, so one check at the end covers the calls before it.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Audio, LoopingSoundRepeatsUntilStopped) {
    ov::Sound sound(clip(441), "main");  // 10 ms
    sound.setLooping(true);
    EXPECT_EQ(sourceInt(sound.source(), AL_LOOPING), AL_TRUE);
    sound.play(1.0f, 1.0f, svmath::vec3(0.0f));
    // Count the wraps of the play position rather than time.
    int wraps = 0;
    ALint last = 0;
    EXPECT_TRUE(waitUntil([&] {
        ALint offset = sourceInt(sound.source(), AL_SAMPLE_OFFSET);
        // A smaller offset than at the last poll means the clip has wrapped. Wraps missed between
        // two polls only delay the count.
        if (offset < last) ++wraps;
        last = offset;
        return wraps >= 3;
    }));
    EXPECT_EQ(sourceState(sound.source()), AL_PLAYING);
    sound.stop();
    EXPECT_EQ(sourceState(sound.source()), AL_STOPPED);

    // With looping off, the same clip must reach AL_STOPPED without a call to stop().
    sound.setLooping(false);
    sound.play(1.0f, 1.0f, svmath::vec3(0.0f));
    EXPECT_TRUE(waitUntil([&] { return sourceState(sound.source()) == AL_STOPPED; }));
}

TEST_F(Audio, UndecodableSoundThrowsTheDecoderText) {
    std::string text = "not a sound";
    EXPECT_THAT([&] { ov::Sound s(std::vector<std::uint8_t>(text.begin(), text.end()), "main"); },
                ::testing::ThrowsMessage<ov::AudioStreamException>(
                    ::testing::StrEq("Cannot decode stream: unrecognized encoding.")));
}

// Five plays of a 64-row pattern at 31 ticks a row and 32 BPM: 2.2 KB that
// play for 12.9 minutes. As a sound it is refused before anything is
// decoded, naming the sound; as music it streams.
TEST_F(Audio, ASoundLongerThanTheLimitIsRefusedBeforeDecoding) {
    // A tick lasts 2.5 / 32 s, so a row of 31 ticks takes 2.42 s, 64 rows take 155 s and five
    // plays 775 s. The size is 1084 bytes of header, 1024 of pattern and 128 of sample.
    const std::vector<std::uint8_t> mod = ovtest::makeMod(64, 5, 31, 32);
    ASSERT_LT(mod.size(), 2400u);
    // Guards the premise: the refusals below mean something only if this module really exceeds the
    // limit.
    ASSERT_GT(ov::AudioStream(mod).lengthSamples(), static_cast<std::int64_t>(ov::kMaxSoundSamples));
    const auto refused = [](const std::string& name) {
        return ::testing::ThrowsMessage<ov::AudioStreamException>(::testing::AllOf(
            ::testing::HasSubstr("Cannot load sound '" + name + "'"), ::testing::HasSubstr("ten minutes")));
    };

    ProbeStream probe(mod);
    EXPECT_THAT([&] { ov::Sound s(probe, "main", "sfx/endless.mod"); }, refused("sfx/endless.mod"));
    // No read at all shows that the length was checked before decoding began.
    EXPECT_EQ(probe.reads.load(), 0);
    EXPECT_THAT([&] { ov::Sound s(mod, "main", "sfx/bytes.mod"); }, refused("sfx/bytes.mod"));
    ovtest::TempDir dir;
    ovtest::writeFile(dir / "endless.mod", std::string(mod.begin(), mod.end()));
    // Loaded by path with no separate name, the sound is named by its path in the message.
    EXPECT_THAT([&] { ov::Sound s((dir / "endless.mod").string(), "main"); }, refused((dir / "endless.mod").string()));

    ov::Music music(mod, "main");
    music.play(1.0f, 1.0f);
    EXPECT_TRUE(waitUntil([&] { return sourceState(music.source()) == AL_PLAYING; }));
    music.stop();

    // Within the limit a module is a sound like any other.
    ov::Sound shortSound(ovtest::makeMod(4), "main");
    EXPECT_EQ(shortSound.fileFormat(), "mod");
}

TEST_F(Audio, MusicPlayAppliesFiniteGainAndPitchOnce) {
    ov::Music music(clip(44100), "main");
    ALuint src = music.source();
    // This 0.5 is the music's own starting gain, not the mixer's: after a reset the main gain is
    // 1, as play(0.4f, bad) in the next test shows by reaching the source as 0.4.
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.0f);
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(music.fileFormat(), "wav");
    // The count includes threads that OpenAL runs for itself, so it is taken with the device open
    // and only differences from it are compared.
    const int base = ovtest::settledThreadCount();

    music.setPitch(1.2f);
    music.play(kNaN, kNaN);  // both left as they are
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.2f);
    EXPECT_THAT(ov::playingMusic, ::testing::ElementsAre(&music));
    EXPECT_EQ(threadCount(), base + 1);
    // isPlaying() holds as soon as play() returns, but the source may start a little later, so its
    // state is polled.
    EXPECT_TRUE(waitUntil([&] { return sourceState(src) == AL_PLAYING; }));

    music.play(0.1f, 2.0f);  // already playing: nothing changes
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.2f);
    EXPECT_EQ(threadCount(), base + 1);
    EXPECT_EQ(ov::playingMusic.size(), 1u);

    ov::ovMixerSetGain(0.5f);
    music.setGain(0.8f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.4f);

    music.stop();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(sourceState(src), AL_STOPPED);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 0);  // detached and deleted
    EXPECT_TRUE(ov::playingMusic.empty());
    EXPECT_TRUE(ovtest::threadsSettleAt(base));

    music.play(0.5f, 0.9f);
    // Unlike Sound::play, Music::play scales by the mixer: 0.5 * 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.25f);
    EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 0.9f);
    music.stop();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// OpenAL would store an infinite gain: play leaves the gain and the pitch as
// they are for every value that is not finite, on a stopped music and on a
// paused one alike.
TEST_F(Audio, MusicPlayKeepsGainAndPitchForNaNAndInfinities) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Five seconds of sound, so that the music does not run out in the middle of a round.
    ov::Music music(clip(44100 * 5), "main");
    const ALuint src = music.source();
    music.setPitch(1.2f);
    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        music.play(bad, bad);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 1.2f);
        // pause() has to find a playing source, since OpenAL ignores a pause on one that has not
        // started.
        ASSERT_TRUE(waitUntil([&] { return sourceState(src) == AL_PLAYING; }));
        music.pause();
        music.play(bad, 0.8f);  // resumes: only the finite pitch applies
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.5f);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 0.8f);
        music.pause();
        music.play(0.4f, bad);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_GAIN), 0.4f);
        EXPECT_FLOAT_EQ(sourceFloat(src, AL_PITCH), 0.8f);
        music.stop();
        // The round ends with gain 0.4 and pitch 0.8, and the next one expects 0.5 and 1.2 again.
        music.setGain(1.0f / 2);
        music.setPitch(1.2f);
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Audio, PausedMusicHoldsItsWorkerAndPlayResumesIt) {
    auto stream = std::make_unique<ProbeStream>(clip(44100 * 5));
    // The music takes over the stream, so the raw pointer is fetched before the move and is good
    // only while the music lives.
    ProbeStream* probe = stream.get();
    ov::Music music(std::move(stream), "main");
    music.play(1.0f, 1.0f);
    ASSERT_TRUE(waitUntil([&] { return sourceState(music.source()) == AL_PLAYING; }));
    music.pause();
    EXPECT_EQ(sourceState(music.source()), AL_PAUSED);
    // A paused music still counts as playing; only its source state tells the two apart.
    EXPECT_TRUE(music.isPlaying());
    int reads = probe->reads;
    // Longer than one chunk of this clip lasts, so a worker that was not held would have read
    // again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(probe->reads, reads);  // nothing is consumed while paused

    music.play(kNaN, kNaN);
    EXPECT_EQ(sourceState(music.source()), AL_PLAYING);
    EXPECT_TRUE(waitUntil([&] { return probe->reads > reads; }));
    EXPECT_EQ(ov::playingMusic.size(), 1u);
}

TEST_F(Audio, MusicEndingByItselfStaysListedAndPlaysAgainFromTheStart) {
    ov::Music music(clip(4410), "main");  // 0.1 s: less than one chunk
    // The second round shows that a natural end leaves the music ready to restart and that
    // replaying does not list it twice.
    for (int round = 0; round < 2; ++round) {
        music.play(1.0f, 1.0f);
        EXPECT_THAT(ov::playingMusic, ::testing::ElementsAre(&music)) << "listed once, round " << round;
        ASSERT_TRUE(waitUntil([&] { return !music.isPlaying(); }));
        // Zero means the stream is already back at its start when isPlaying() turns false.
        EXPECT_EQ(music.samplesRead(), 0);
        EXPECT_EQ(sourceState(music.source()), AL_STOPPED);
        EXPECT_EQ(sourceInt(music.source(), AL_BUFFERS_QUEUED), 0);
        EXPECT_THAT(ov::playingMusic, ::testing::ElementsAre(&music));
    }
    // A natural end keeps the list entry; stop() is what removes it, even with nothing left to
    // halt.
    music.stop();
    EXPECT_TRUE(ov::playingMusic.empty());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Audio, LoopingMusicWrapsToTheStartAndKeepsPlaying) {
    auto stream = std::make_unique<ProbeStream>(clip(2205));  // 50 ms
    ProbeStream* probe = stream.get();
    ov::Music music(std::move(stream), "main");
    music.setLooping(true);
    music.play(1.0f, 1.0f);
    // The clip is shorter than a chunk, so the worker has to wrap while it is still filling one.
    EXPECT_TRUE(waitUntil([&] { return probe->rewinds >= 5; }));
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(sourceState(music.source()), AL_PLAYING);
    music.stop();
    EXPECT_EQ(sourceState(music.source()), AL_STOPPED);
}

TEST_F(Audio, WorkerFailureIsThrownByStopAndByTheNextPlay) {
    auto broken = [] {
        auto s = std::make_unique<ProbeStream>(clip(44100));
        s->failOnRead = 2;
        return s;
    };
    const int base = ovtest::settledThreadCount();
    ov::Music first(broken(), "main");
    first.play(1.0f, 1.0f);
    // The exception ends the worker, so isPlaying() turns false without a stop().
    ASSERT_TRUE(waitUntil([&] { return !first.isPlaying(); }));
    // The worker's exception is kept and rethrown on the calling thread, and the music must leave
    // the list even though stop() throws.
    EXPECT_THAT([&] { first.stop(); }, ::testing::ThrowsMessage<bind::Exception>("decoder broke"));
    EXPECT_TRUE(ov::playingMusic.empty());
    EXPECT_NO_THROW(first.stop());  // the failure is reported once

    ov::Music second(broken(), "main");
    second.play(1.0f, 1.0f);
    ASSERT_TRUE(waitUntil([&] { return !second.isPlaying(); }));
    // play() reports the stored failure instead of starting a new worker, so the music stays
    // stopped and unlisted.
    EXPECT_THAT([&] { second.play(1.0f, 1.0f); }, ::testing::ThrowsMessage<bind::Exception>("decoder broke"));
    EXPECT_TRUE(ov::playingMusic.empty());
    EXPECT_FALSE(second.isPlaying());
    EXPECT_TRUE(ovtest::threadsSettleAt(base));
    EXPECT_EQ(sourceInt(second.source(), AL_BUFFERS_QUEUED), 0);
}

TEST_F(Audio, DestroyingAPlayingMusicJoinsItsWorker) {
    const int base = ovtest::settledThreadCount();
    {
        ov::Music music(clip(44100), "main");
        // Looping keeps the music from ending by itself, so the worker can only go away through
        // the destructor.
        music.setLooping(true);
        music.play(1.0f, 1.0f);
        EXPECT_EQ(threadCount(), base + 1);
    }
    EXPECT_TRUE(ovtest::threadsSettleAt(base));
    EXPECT_TRUE(ov::playingMusic.empty());
}

TEST_F(Audio, StopAllMusicStopsEveryListedMusic) {
    const int base = ovtest::settledThreadCount();
    ov::Music a(clip(44100), "main"), b(clip(44100), "main"), ended(clip(441), "main");
    ended.play(1.0f, 1.0f);
    ASSERT_TRUE(waitUntil([&] { return !ended.isPlaying(); }));
    a.setLooping(true);
    a.play(1.0f, 1.0f);
    b.play(1.0f, 1.0f);
    // The list keeps the order of the play() calls, and the music that has already ended still
    // holds its place.
    EXPECT_THAT(ov::playingMusic, ::testing::ElementsAre(&ended, &a, &b));
    // The ended music's worker has returned; only the other two run.
    EXPECT_TRUE(ovtest::threadsSettleAt(base + 2));

    ov::ovStopAllMusic();
    EXPECT_TRUE(ov::playingMusic.empty());
    // Each worker has finished its clean-up by the time the call returns.
    for (ov::Music* m : {&a, &b, &ended}) {
        EXPECT_FALSE(m->isPlaying());
        EXPECT_EQ(sourceState(m->source()), AL_STOPPED);
        EXPECT_EQ(sourceInt(m->source(), AL_BUFFERS_QUEUED), 0);
    }
    EXPECT_TRUE(ovtest::threadsSettleAt(base));
}

TEST_F(Audio, ListenerPositionRoundTrips) {
    ov::setListenerPosition(svmath::vec3(0.5f, -2.0f, 4.0f));
    svmath::vec3 p = ov::getListenerPosition();
    EXPECT_EQ(p[0], 0.5f);
    EXPECT_EQ(p[1], -2.0f);
    EXPECT_EQ(p[2], 4.0f);
    // The listener belongs to the context the tests share, so it is put back at the origin.
    ov::setListenerPosition(svmath::vec3(0.0f));
}

}  // namespace
