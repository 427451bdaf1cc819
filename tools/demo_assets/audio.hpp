#pragma once
// The demo game's sounds, synthesised: a loopable music piece and a chime.

#include <string>
#include <vector>

namespace demo {

inline constexpr int SampleRate = 44100;

struct Audio {
    int channels;
    std::vector<float> frames;  // interleaved
};

// Sixteen seconds of chords, bass, arpeggio and a melody that loop without a
// seam: every note's tail and the reverb wrap around to the start.
Audio composeTheme();
// A two-note bell chime of about a second and a half.
Audio composeChime();

// Writes Ogg Vorbis at the given quality (0 to 1). Throws std::runtime_error.
void writeOgg(const std::string& path, const Audio& audio, double quality);

}  // namespace demo
