#pragma once
// Small sound files the audio tests make for themselves: tones encoded by
// libsndfile in any format it writes, and a minimal four-channel MOD module
// written byte by byte.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace ovtest {

// Interleaved frames of a sine per channel: channel c has frequency
// freq * (c + 1), so the channels differ and their order shows.
inline std::vector<float> tone(int frames, int channels, int rate, double freq = 440.0, float amp = 0.5f) {
    std::vector<float> s(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[static_cast<std::size_t>(f) * channels + c] = static_cast<float>(
                amp * std::sin(2.0 * std::numbers::pi * freq * (c + 1) * f / rate));
    return s;
}

// Encodes the samples with libsndfile (format: SF_FORMAT_* major | subtype).
inline std::vector<std::uint8_t> encode(int format, int channels, int rate, const std::vector<float>& samples) {
    TempDir dir;
    std::filesystem::path path = dir / "fixture";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(std::string("cannot write fixture: ") + sf_strerror(nullptr));
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
    std::string bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> encodeTone(int format, int channels, int rate, int frames) {
    return encode(format, channels, rate, tone(frames, channels, rate));
}

constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kVorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int kOpus = SF_FORMAT_OGG | SF_FORMAT_OPUS;
constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// A ProTracker module ("M.K.", 31 samples, 4 channels): one looping square
// wave sample struck on row 0 and a pattern break on row `rows - 1`, so the
// song lasts `rows` rows of 6 ticks at 125 BPM (0.12 s each). With `orders`
// the one pattern is played that many times; a non-zero `speed` (ticks per
// row, below 32) and `tempo` (32 and above) are set on row 0, so that a
// couple of kilobytes can play for many minutes.
inline std::vector<std::uint8_t> makeMod(int rows = 4, int orders = 1, int speed = 0, int tempo = 0) {
    std::vector<std::uint8_t> m(1084, 0);
    const char title[] = "ov test";
    std::copy(title, title + sizeof title - 1, m.begin());
    constexpr int kSampleWords = 64;  // 128 bytes
    std::uint8_t* s1 = m.data() + 20;  // sample 1 header
    s1[22] = kSampleWords >> 8;
    s1[23] = kSampleWords & 0xFF;
    s1[25] = 64;  // volume
    s1[28] = kSampleWords >> 8;  // loop length: the whole sample
    s1[29] = kSampleWords & 0xFF;
    for (int i = 1; i < 31; ++i) m[20 + i * 30 + 29] = 1;  // empty samples: loop length 1 word
    m[950] = static_cast<std::uint8_t>(orders);  // song length, every order playing pattern 0
    m[951] = 127;  // restart byte
    m[952] = 0;    // order 0 plays pattern 0
    m[1080] = 'M';
    m[1081] = '.';
    m[1082] = 'K';
    m[1083] = '.';
    std::vector<std::uint8_t> pattern(64 * 4 * 4, 0);
    auto note = [&](int row, int channel) { return pattern.data() + (row * 4 + channel) * 4; };
    std::uint8_t* n0 = note(0, 0);
    n0[0] = 0x01;  // sample 1 (high nibble 0), period 428 (0x1AC, C-2)
    n0[1] = 0xAC;
    n0[2] = 0x10;  // sample low nibble 1, no effect
    std::uint8_t* brk = note(rows - 1, 1);
    brk[2] = 0x0D;  // pattern break: the song ends after this row
    if (speed > 0) {
        note(0, 2)[2] = 0x0F;
        note(0, 2)[3] = static_cast<std::uint8_t>(speed);
    }
    if (tempo > 0) {
        note(0, 3)[2] = 0x0F;
        note(0, 3)[3] = static_cast<std::uint8_t>(tempo);
    }
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < kSampleWords * 2; ++i) m.push_back(i < kSampleWords ? 0x40 : 0xC0);
    return m;
}

}  // namespace ovtest
