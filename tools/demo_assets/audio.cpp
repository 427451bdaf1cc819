/*
 * Synthesizes a looping music theme and a short bell chime from sine partials, and encodes
 * finished audio as Ogg Vorbis through libsndfile. Notes are summed as doubles into a wrapping
 * stereo buffer, so the order in which they are added does not matter musically. The theme then
 * goes through a reverb per channel, while the chime is folded to mono and faded out. Both end in
 * one normalizing step that scales the peak and interleaves the channels as floats. Writing to
 * disk is a separate step that takes the result.
 */
#include "audio.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <sndfile.h>

namespace demo {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Frequency of a MIDI note number.
double pitch(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A stereo buffer that wraps: a note that runs past the end continues at the
// start, so the piece loops seamlessly.
class LoopBuffer {
public:
    explicit LoopBuffer(std::size_t frames) : left_(frames, 0.0), right_(frames, 0.0) {}
    std::size_t frames() const { return left_.size(); }
    // The buffer must hold at least one frame, since the index is taken modulo its length. A pan
    // of 0 gives an angle of Pi/4, so both sides get about 0.707 of the value; -1 puts it all on
    // the left.
    void add(std::size_t frame, double value, double pan) {
        const std::size_t i = frame % left_.size();
        // Constant-power panning, pan in [-1, 1].
        const double angle = (pan + 1) * Pi / 4;
        left_[i] += value * std::cos(angle);
        right_[i] += value * std::sin(angle);
    }
    std::vector<double>& left() { return left_; }
    std::vector<double>& right() { return right_; }

private:
    std::vector<double> left_, right_;
};

struct Voice {
    // Partials: (multiple of the fundamental, amplitude).
    std::vector<std::pair<double, double>> partials;
    // A decay of 0 means no fall at all: the note holds its level until the release.
    double attack, decay;  // seconds; decay is the time constant of the fall
    double release;        // seconds of fade after the note's length
    double vibrato = 0;    // depth in semitones
};

// Start and length are in seconds, and start must not be negative because it is converted to an
// unsigned frame index. Samples are added to what the buffer already holds.
void playNote(LoopBuffer& out, const Voice& voice, int note, double start, double length, double gain,
              double pan, double detuneCents = 0) {
    const double f = pitch(note) * std::pow(2.0, detuneCents / 1200.0);
    // The release comes on top of the length, so notes overlap what follows. A theme pad of 1.75 s
    // with a 0.9 s release sounds for 2.65 s, 0.65 s into the next 2 s bar.
    const double total = length + voice.release;
    const auto first = static_cast<std::size_t>(start * SampleRate);
    const auto count = static_cast<std::size_t>(total * SampleRate);
    double phase = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / SampleRate;
        double env = std::min(1.0, t / voice.attack);
        if (voice.decay > 0) env *= std::exp(-t / voice.decay);
        if (t > length) env *= std::max(0.0, 1 - (t - length) / voice.release);
        // A 5 Hz wobble whose depth grows over the first 0.4 s, so the note starts on pitch.
        const double vib = voice.vibrato > 0 ? voice.vibrato * std::min(1.0, t / 0.4) * std::sin(2 * Pi * 5 * t) : 0;
        // Phase is accumulated step by step because vibrato changes the frequency; computing it as
        // frequency times t would make the phase jump.
        phase += 2 * Pi * f * std::pow(2.0, vib / 12.0) / SampleRate;
        double v = 0;
        for (const auto& [multiple, amplitude] : voice.partials) v += amplitude * std::sin(phase * multiple);
        out.add(first + n, v * env * gain, pan);
    }
}

// A small reverb of four feedback combs and two all-passes per channel,
// run over the loop twice so that its tail at the end flows into the start.
std::vector<double> reverb(const std::vector<double>& dry, double mix, double offset) {
    const std::size_t n = dry.size();
    const std::size_t combLengths[4] = {1557, 1617, 1491, 1422};
    const std::size_t allLengths[2] = {556, 441};
    std::vector<std::vector<double>> combs, alls;
    // The offset lengthens every delay line, so two channels given different offsets get different
    // echoes. With 23 the first comb grows from 1557 to 1580 samples and the first all-pass from
    // 556 to 567.
    for (std::size_t len : combLengths) combs.emplace_back(len + static_cast<std::size_t>(offset), 0.0);
    for (std::size_t len : allLengths) alls.emplace_back(len + static_cast<std::size_t>(offset / 2), 0.0);
    std::vector<std::size_t> ci(4, 0), ai(2, 0);
    std::vector<double> filter(4, 0.0);
    std::vector<double> wet(n, 0.0);
    // Delay lines, indices and filters keep their state between passes. The first pass only fills
    // them with the tail of the loop; the second is the one recorded.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i) {
            const double in = dry[i] * 0.2;
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                std::vector<double>& line = combs[k];
                // Read before the slot is overwritten: it holds what was stored one full line
                // length ago, which is the delay.
                const double y = line[ci[k]];
                filter[k] = y * 0.6 + filter[k] * 0.4;  // damping
                // The damping filter has a gain of at most 1, so the feedback of 0.82 keeps the
                // loop below unity and the tail dies away.
                line[ci[k]] = in + filter[k] * 0.82;
                ci[k] = (ci[k] + 1) % line.size();
                sum += y;
            }
            for (std::size_t k = 0; k < 2; ++k) {
                std::vector<double>& line = alls[k];
                const double buffered = line[ai[k]];
                // The line must be fed before sum is replaced below, since both steps need the
                // stage's input.
                line[ai[k]] = sum + buffered * 0.5;
                sum = buffered - sum;
                ai[k] = (ai[k] + 1) % line.size();
            }
            if (pass == 1) wet[i] = sum;
        }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = dry[i] * (1 - mix) + wet[i] * mix;
    return out;
}

// Needs at least one channel, and none shorter than the first, whose length sets the frame count.
Audio toAudio(std::vector<std::vector<double>> channels, double peakTarget) {
    double peak = 0;
    for (const auto& ch : channels)
        for (double v : ch) peak = std::max(peak, std::abs(v));
    // One gain from the peak of all channels keeps the stereo balance. Silence keeps a gain of 1,
    // which avoids dividing by zero.
    const double gain = peak > 0 ? peakTarget / peak : 1;
    Audio audio{static_cast<int>(channels.size()), {}};
    const std::size_t frames = channels.front().size();
    audio.frames.reserve(frames * channels.size());
    // Interleaves frame by frame: left 0, right 0, left 1, right 1.
    for (std::size_t i = 0; i < frames; ++i)
        for (const auto& ch : channels) audio.frames.push_back(static_cast<float>(ch[i] * gain));
    return audio;
}

}  // namespace

Audio composeTheme() {
    constexpr double beat = 0.5;  // 120 beats a minute
    constexpr double bar = 4 * beat;
    // C, Am, F, G, C, Em, F, G: root and the triad above it (MIDI numbers).
    const int chords[8][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                              {60, 64, 67}, {52, 55, 59}, {53, 57, 60}, {55, 59, 62}};
    // Eight bars of 2 s make a 16 s loop. The length has to agree with the eight chords and with
    // the melody, which ends on beat 32.
    LoopBuffer out(static_cast<std::size_t>(8 * bar * SampleRate));

    const Voice pad{{{1, 1.0}, {2, 0.45}, {3, 0.22}, {4, 0.12}, {5, 0.06}}, 0.35, 0, 0.9};
    const Voice pluck{{{1, 1.0}, {2, 0.35}, {3, 0.12}}, 0.004, 0.28, 0.25};
    const Voice bass{{{1, 1.0}, {2, 0.25}}, 0.01, 0.6, 0.2};
    const Voice flute{{{1, 1.0}, {2, 0.12}, {3, 0.05}}, 0.06, 0, 0.18, 0.12};

    for (int c = 0; c < 8; ++c) {
        const double start = c * bar;
        for (int k = 0; k < 3; ++k) {
            // Each chord note is played twice, 4 cents flat and 4 cents sharp, at mirrored pans;
            // the slight mismatch makes the pad shimmer.
            playNote(out, pad, chords[c][k], start, bar - 0.25, 0.055, -0.35 + 0.35 * k, -4);
            playNote(out, pad, chords[c][k], start, bar - 0.25, 0.055, 0.35 - 0.35 * k, 4);
        }
        // Two octaves below the chord's root; the last beat of the bar moves up a fifth.
        const int root = chords[c][0] - 24;
        playNote(out, bass, root, start, 2 * beat - 0.05, 0.32, 0);
        playNote(out, bass, root, start + 2 * beat, beat - 0.05, 0.26, 0);
        playNote(out, bass, root + 7, start + 3 * beat, beat - 0.05, 0.22, 0);
        // Arpeggio up and down through the chord an octave higher, in eighths.
        const int order[8] = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int e = 0; e < 8; ++e) {
            const int idx = order[e];
            // Index 3 lies outside the triad and stands for the root an octave up. The C chord
            // gives 72, 76, 79, 84, 79, 76, 72, 76.
            const int note = (idx == 3 ? chords[c][0] + 12 : chords[c][idx]) + 12;
            playNote(out, pluck, note, start + e * beat / 2, beat / 2, 0.11, e % 2 ? 0.45 : -0.45);
        }
    }
    // The melody (note, start beat, length in beats), C major pentatonic.
    struct Note {
        int note;
        double at, length;
    };
    const Note melody[] = {
        {76, 0, 1.5},  {74, 1.5, 0.5}, {72, 2, 1},    {79, 3, 1},    {76, 4, 2},    {72, 6, 1},   {74, 7, 1},
        {72, 8, 1.5},  {69, 9.5, 0.5}, {72, 10, 1},   {74, 11, 1},   {74, 12, 3},   {71, 15, 1},
        {76, 16, 1.5}, {79, 17.5, 0.5}, {81, 18, 1},  {79, 19, 1},   {76, 20, 2},   {74, 22, 1},  {76, 23, 1},
        {72, 24, 1.5}, {74, 25.5, 0.5}, {76, 26, 1},  {74, 27, 1},   {71, 28, 2},   {74, 30, 2}};
    for (const Note& n : melody) playNote(out, flute, n.note, n.at * beat, n.length * beat - 0.04, 0.16, 0.1);

    return toAudio({reverb(out.left(), 0.3, 0), reverb(out.right(), 0.3, 23)}, 0.7);
}

Audio composeChime() {
    const double length = 1.6;
    LoopBuffer out(static_cast<std::size_t>(length * SampleRate * 2));  // room so nothing wraps
    // A bell: inharmonic partials, the higher ones dying faster.
    const auto bell = [&](int note, double start, double gain) {
        const double f = pitch(note);
        const std::pair<double, double> partials[] = {{1.0, 1.0}, {2.0, 0.5}, {2.76, 0.35}, {5.4, 0.18}, {8.93, 0.08}};
        for (const auto& [ratio, amplitude] : partials) {
            // The fundamental falls with a time constant of 0.9 s, the partial at 5.4 with about
            // 0.39 s.
            const double decay = 0.9 / std::sqrt(ratio);
            const auto first = static_cast<std::size_t>(start * SampleRate);
            // A later strike gets fewer frames, so both end at 1.6 s; the second sounds for 1.32
            // s.
            const auto count = static_cast<std::size_t>((length - start) * SampleRate);
            for (std::size_t n = 0; n < count; ++n) {
                const double t = static_cast<double>(n) / SampleRate;
                const double env = std::min(1.0, t / 0.002) * std::exp(-t / decay);
                out.add(first + n, gain * amplitude * env * std::sin(2 * Pi * f * ratio * t), 0);
            }
        }
    };
    bell(88, 0.0, 0.5);   // E6
    bell(84, 0.28, 0.45);  // C6
    std::vector<double> mono(static_cast<std::size_t>(length * SampleRate));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double t = static_cast<double>(i) / SampleRate;
        const double fade = std::min(1.0, (length - t) / 0.2);  // no click at the end
        // At centre pan both sides are equal, so summing them only scales the level, which the
        // normalizing below evens out.
        mono[i] = (out.left()[i] + out.right()[i]) * fade;
    }
    return toAudio({mono}, 0.8);
}

void writeOgg(const std::string& path, const Audio& audio, double quality) {
    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = audio.channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // The quality has to be set before the first samples are written, when encoding starts.
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    const auto frames = static_cast<sf_count_t>(audio.frames.size() / static_cast<std::size_t>(audio.channels));
    const sf_count_t written = sf_writef_float(file, audio.frames.data(), frames);
    // Closed before the check so that a short write does not leak the handle when it throws.
    sf_close(file);
    if (written != frames) throw std::runtime_error("cannot write " + path + ": short write");
}

}  // namespace demo
