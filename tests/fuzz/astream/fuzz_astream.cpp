// Fuzz target of the audio stream: the input is opened as encoded bytes,
// read to its end (up to a bound: a tracker module may play for hours), then
// sought to its middle, read again, rewound and read again.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/audio/astream.hpp"

namespace {

// About 45 s of 48 kHz stereo.
constexpr std::int64_t kMaxSamples = std::int64_t{1} << 22;

std::int64_t readUpTo(ov::AudioStream& stream, std::int64_t limit) {
    float buffer[4096];
    std::int64_t total = 0;
    while (total < limit) {
        const std::int64_t n = stream.readSamples(buffer, 4096);
        if (n < 0 || n > 4096) std::abort();
        if (n == 0) break;
        total += n;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        ov::AudioStream stream(std::vector<std::uint8_t>(data, data + size));
        const int channels = stream.channels();
        if (channels < 1 || channels > 2) std::abort();
        (void)stream.format();
        (void)stream.fileFormat();
        (void)stream.samplerate();
        const std::int64_t total = readUpTo(stream, kMaxSamples);
        stream.seek(static_cast<std::uint64_t>(total / 2));
        (void)stream.tell();
        readUpTo(stream, 8192);
        stream.seek(~std::uint64_t{0});
        readUpTo(stream, 8192);
        stream.rewind();
        if (stream.tell() != 0) std::abort();
        readUpTo(stream, 8192);
    } catch (const bind::Exception&) {
    }
    return 0;
}
