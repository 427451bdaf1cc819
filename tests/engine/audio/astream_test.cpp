// Decoding through AudioStream: formats, layout, reading, seeking, rewinding
// and the errors for data it cannot play.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_fixtures.hpp"
#include "engine/audio/astream.hpp"

namespace {

using ov::AudioStream;
using ovtest::encodeTone;
using ovtest::tone;

// Matches a call that throws AudioStreamException with a message matching m.
template <class M>
auto throwsStreamError(M m) {
    // The matcher calls what it is given, so the tests pass lambdas that construct the stream
    // inside; constructed outside, the exception would escape the assertion.
    return ::testing::ThrowsMessage<ov::AudioStreamException>(m);
}

struct FormatCase {
    // Both the fileFormat() expected and the start of the test's name; rows sharing it need
    // different channel counts to keep test names unique.
    const char* name;
    int sfFormat;
    int channels;
    int rate;
    // Counted per channel: 5000 frames in stereo are 10,000 samples.
    int frames;
    bool lossy;
    bool seekable;
};

// Lossy codecs add priming and padding: their length is only checked roughly.
const FormatCase kFormats[] = {
    {"wav", ovtest::kWavFloat, 1, 22050, 3000, false, true},
    {"wav", ovtest::kWav16, 2, 44100, 5000, false, true},
    {"flac", ovtest::kFlac, 2, 44100, 5000, false, true},
    {"ogg", ovtest::kVorbis, 2, 44100, 20000, true, false},
    {"opus", ovtest::kOpus, 1, 48000, 20000, true, true},
    {"mp3", ovtest::kMp3, 2, 44100, 20000, true, true},
};

class StreamFormats : public ::testing::TestWithParam<FormatCase> {};

// Runs the same checks on a stream over bytes in memory and on one over a file, so both
// constructors must agree on layout and length.
TEST_P(StreamFormats, ReportsLayoutAndDecodesEveryFrame) {
    const FormatCase& c = GetParam();
    std::vector<std::uint8_t> bytes = encodeTone(c.sfFormat, c.channels, c.rate, c.frames);
    ovtest::TempDir dir;
    // The file name has no extension, so the format has to be recognized from the content.
    ovtest::writeFile(dir / "clip", std::string(bytes.begin(), bytes.end()));

    AudioStream fromMemory(bytes);
    AudioStream fromFile((dir / "clip").string());
    for (AudioStream* s : {&fromMemory, &fromFile}) {
        EXPECT_EQ(s->fileFormat(), c.name);
        EXPECT_EQ(s->channels(), c.channels);
        EXPECT_EQ(s->samplerate(), c.rate);
        // The expected value depends on the channel count alone, not on the codec or the rate.
        EXPECT_EQ(s->format(), c.channels == 1 ? 0x10010 : 0x10011);
        EXPECT_EQ(s->canSeek(), c.seekable);
        std::vector<float> all = s->readAllSamples();
        ASSERT_EQ(all.size() % c.channels, 0u);
        auto frames = static_cast<int>(all.size()) / c.channels;
        if (c.lossy) {
            // For the rows of 20,000 frames, lengths from 17,500 to 22,500 pass.
            EXPECT_NEAR(frames, c.frames, 2500) << c.name;
        } else {
            EXPECT_EQ(frames, c.frames);
        }
        // tell() counts samples over all channels, not frames.
        EXPECT_EQ(s->tell(), all.size());
        // The length checks above would also pass on a buffer of zeros.
        float peak = 0;
        for (float v : all) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.3f) << c.name << " decoded to silence";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) {
                             // Gives names such as wav1ch and wav2ch; GoogleTest needs them unique
                             // and without spaces or punctuation.
                             return std::string(info.param.name) + std::to_string(info.param.channels) +
                                    "ch";
                         });

// A float WAV stores the samples unchanged, so exact equality holds; swapped channels or a lost
// frame would show.
TEST(AudioStream, LosslessSamplesComeBackInterleavedInOrder) {
    std::vector<float> original = tone(1000, 2, 44100);
    AudioStream s(ovtest::encode(ovtest::kWavFloat, 2, 44100, original));
    EXPECT_EQ(s.readAllSamples(), original);
}

TEST(AudioStream, ReadSamplesReadsWholeFramesOnly) {
    AudioStream s(encodeTone(ovtest::kWavFloat, 2, 44100, 20000));
    std::vector<float> big(16384);
    EXPECT_EQ(s.readSamples(big), 16384);  // 8,192 frames
    EXPECT_EQ(s.tell(), 16384u);
    float five[5];
    EXPECT_EQ(s.readSamples(five, 5), 4);  // two frames; the odd sample is left
    // One sample is less than a stereo frame, so nothing is read and the position stays. A result
    // of 0 therefore does not by itself mean the end of the stream.
    EXPECT_EQ(s.readSamples(five, 1), 0);
    EXPECT_EQ(s.tell(), 16388u);
    // What is left: 20,000 - 8,194 frames.
    EXPECT_EQ(s.readAllSamples().size(), (20000u - 8194u) * 2u);
    EXPECT_EQ(s.readSamples(big), 0);
}

TEST(AudioStream, SeekMovesToTheFrameOfASamplePosition) {
    std::vector<float> original = tone(4000, 2, 44100);
    AudioStream s(ovtest::encode(ovtest::kWavFloat, 2, 44100, original));
    s.seek(2 * 1500 + 1);  // inside frame 1500
    // tell() gives back the position asked for, 3001, although the next read starts at the frame's
    // first sample, 2 * 1500 = 3000.
    EXPECT_EQ(s.tell(), 3001u);
    float got[4];
    ASSERT_EQ(s.readSamples(got, 4), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], original[3000 + i]);

    s.seek(2 * 10000);  // past the end: the stream stays at its end
    // 4000 stereo frames end at sample 8000, not at the 20,000 asked for.
    EXPECT_EQ(s.tell(), 8000u);
    EXPECT_EQ(s.readSamples(got, 4), 0);

    s.rewind();
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(s.readAllSamples(), original);
}

TEST(AudioStream, OggVorbisCannotSeekAndRewindsByReopening) {
    std::vector<std::uint8_t> bytes = encodeTone(ovtest::kVorbis, 2, 44100, 30000);
    // Vorbis is lossy, so the rewound stream is compared with the start of a second, untouched
    // stream instead of the original tone.
    AudioStream fresh(bytes);
    std::vector<float> head(4096);
    ASSERT_EQ(fresh.readSamples(head), 4096);

    AudioStream s(bytes);
    // 20,000 samples are 10,000 of the 30,000 frames, so the rewind starts from the middle of the
    // stream.
    std::vector<float> skip(20000);
    ASSERT_EQ(s.readSamples(skip), 20000);
    s.seek(0);  // refused: nothing moves
    EXPECT_EQ(s.tell(), 20000u);
    s.rewind();
    EXPECT_EQ(s.tell(), 0u);
    std::vector<float> again(4096);
    ASSERT_EQ(s.readSamples(again), 4096);
    EXPECT_EQ(again, head);
}

// WAV files whose codec cannot seek (GSM 6.10, G.721 ADPCM) are rewound by
// reopening, so music in them loops and plays again from its start.
TEST(AudioStream, WavCodecsThatCannotSeekRewindByReopening) {
    for (int codec : {SF_FORMAT_GSM610, SF_FORMAT_G721_32}) {
        SCOPED_TRACE(codec);
        std::vector<std::uint8_t> bytes = encodeTone(SF_FORMAT_WAV | codec, 1, 8000, 16000);
        AudioStream s(bytes);
        // The container is WAV as in the seekable rows of kFormats; whether a stream can seek
        // depends on the codec inside.
        EXPECT_EQ(s.fileFormat(), "wav");
        EXPECT_FALSE(s.canSeek());
        std::vector<float> head(4000);
        ASSERT_EQ(s.readSamples(head), 4000);
        const std::vector<float> rest = s.readAllSamples();
        ASSERT_FALSE(rest.empty());

        s.seek(0);  // refused: nothing moves
        // In mono a sample is a frame, so the position is simply the sum of both reads.
        EXPECT_EQ(s.tell(), 4000u + rest.size());
        // The second round shows that a stream already reopened once can be read to its end and
        // reopened again.
        for (int round = 0; round < 2; ++round) {
            s.rewind();
            EXPECT_EQ(s.tell(), 0u);
            std::vector<float> again(4000);
            ASSERT_EQ(s.readSamples(again), 4000);
            EXPECT_EQ(again, head);
            EXPECT_EQ(s.readAllSamples(), rest);
        }
    }
}

TEST(AudioStream, ModModuleRendersStereoAndRewinds) {
    // Four rows of 6 ticks at 125 BPM: 4 * 6 * 960 frames at 48 kHz, give or
    // take a row for how the player winds the song down.
    std::vector<std::uint8_t> mod = ovtest::makeMod(4);
    AudioStream s(mod);
    EXPECT_EQ(s.fileFormat(), "mod");
    EXPECT_EQ(s.channels(), 2);
    EXPECT_EQ(s.samplerate(), 48000);
    EXPECT_FALSE(s.canSeek());
    std::vector<float> all = s.readAllSamples();
    // 23,040 frames are expected and one row is 5760, so 17,280 to 28,800 pass.
    EXPECT_NEAR(static_cast<double>(all.size()) / 2, 4 * 6 * 960, 6 * 960);
    float peak = 0;
    for (float v : all) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);

    s.rewind();
    EXPECT_EQ(s.tell(), 0u);
    // Exact equality: rendering from the start again must repeat every sample, with no player
    // state carried over from the first pass.
    EXPECT_EQ(s.readAllSamples(), all);

    ovtest::TempDir dir;
    ovtest::writeFile(dir / "song.mod", std::string(mod.begin(), mod.end()));
    AudioStream fromFile((dir / "song.mod").string());
    EXPECT_EQ(fromFile.fileFormat(), "mod");
    EXPECT_EQ(fromFile.readAllSamples(), all);
}

TEST(AudioStream, DataNoDecoderKnowsIsRefusedWithTheDecoderText) {
    const std::string text = "This is a plain text file, not a sound.\nSecond line.\n";
    // The whole message is compared, and the same one is expected for text, empty data, a text
    // file and a cut header.
    const auto unrecognized = throwsStreamError(::testing::StrEq("Cannot decode stream: unrecognized encoding."));
    EXPECT_THAT([&] { AudioStream s(std::vector<std::uint8_t>(text.begin(), text.end())); }, unrecognized);
    // The braces matter: with empty parentheses the line would declare a function, construct
    // nothing and throw nothing.
    EXPECT_THAT([&] { AudioStream s(std::vector<std::uint8_t>{}); }, unrecognized);

    ovtest::TempDir dir;
    ovtest::writeFile(dir / "notes.txt", text);
    EXPECT_THAT([&] { AudioStream s((dir / "notes.txt").string()); }, unrecognized);

    // A truncated header is no better than text.
    std::vector<std::uint8_t> wav = encodeTone(ovtest::kWav16, 1, 44100, 100);
    // 20 bytes end inside the header, which takes 44 in a plain PCM WAV, so no sample data is
    // left.
    wav.resize(20);
    EXPECT_THAT([&] { AudioStream s(wav); }, unrecognized);
}

TEST(AudioStream, MissingFileNamesTheFile) {
    // A file that cannot be opened is reported with its path and the system's reason, not as an
    // unrecognized encoding. Only these two parts are fixed; the wording around them may change.
    EXPECT_THAT([] { AudioStream s(std::string("/nonexistent/dir/theme.ogg")); },
                throwsStreamError(::testing::AllOf(::testing::HasSubstr("/nonexistent/dir/theme.ogg"),
                                                   ::testing::HasSubstr("No such file"))));
}

TEST(AudioStream, MoreThanTwoChannelsAreRefusedNamingTheCount) {
    // The encoding itself is one that plays in stereo above; only the channel count differs, and
    // the message must name it.
    std::vector<std::uint8_t> six = encodeTone(ovtest::kWav16, 6, 48000, 1000);
    EXPECT_THAT([&] { AudioStream s(six); }, throwsStreamError(::testing::HasSubstr("6 channels")));
}

}  // namespace
