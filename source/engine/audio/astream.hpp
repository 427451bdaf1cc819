#pragma once
// A decoded audio stream: WAV, FLAC, Ogg Vorbis, Opus and MP3 through
// libsndfile, MOD and XM modules through libopenmpt, opened from a file or
// from bytes in memory. Every read delivers interleaved 32-bit float frames;
// counts and positions are in samples (frames times channels).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bind/exception.hpp"

namespace ov {

// Thrown for data no decoder accepts, for a file that cannot be opened and
// for streams the engine cannot play (more than two channels).
class AudioStreamException : public bind::Exception {
public:
    using bind::Exception::Exception;
};

namespace detail {
class AudioDecoder;
}

class AudioStream {
public:
    // Opens the decoder on a file.
    explicit AudioStream(const std::string& path);
    // Opens the decoder on encoded bytes; they are kept so that a stream that
    // cannot seek can be reopened by rewind().
    explicit AudioStream(std::vector<std::uint8_t> bytes);
    virtual ~AudioStream();

    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Every remaining sample.
    virtual std::vector<float> readAllSamples();
    // Every remaining sample, but reading stops once more than `limit` have
    // been read: a result longer than `limit` means the stream goes on.
    std::vector<float> readSamplesUpTo(std::uint64_t limit);
    // The samples the whole stream decodes to as its decoder tells it before
    // decoding (a header, or the song analysed for modules); -1 when it
    // cannot tell. Only an estimate for some codecs.
    std::int64_t lengthSamples();
    virtual int channels();
    // Reads whole frames into the buffer; returns the samples read (0 at the
    // end of the stream).
    virtual std::int64_t readSamples(std::span<float> buffer);
    virtual std::int64_t readSamples(float* buffer, int count);
    // Moves to a sample position (rounded down to its frame); nothing happens
    // on a stream that cannot seek.
    virtual void seek(std::uint64_t position);
    virtual bool canSeek();
    // Samples read (or sought to) so far.
    virtual std::uint64_t tell();
    // AL_FORMAT_MONO_FLOAT32 or AL_FORMAT_STEREO_FLOAT32.
    virtual int format();
    // "wav", "mp3", "flac", "ogg", "opus", "mod", "xm" or "unknown".
    virtual std::string fileFormat();
    virtual int samplerate();
    // Back to the start: a seek where the format allows it, otherwise a new
    // decoder on the same file or bytes.
    virtual void rewind();

private:
    void open();

    std::unique_ptr<detail::AudioDecoder> decoder_;
    std::uint64_t position_ = 0;
    bool fromFile_ = false;
    std::string filePath_;
    std::vector<std::uint8_t> sourceBytes_;
};

// The OpenAL formats of the float32 extension (AL_EXT_float32).
inline constexpr int kFormatMonoFloat32 = 0x10010;
inline constexpr int kFormatStereoFloat32 = 0x10011;

}  // namespace ov
