#pragma once
// A short sound effect: decoded whole into one OpenAL buffer and played on an
// OpenAL source of its own. Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/astream.hpp"
#include "svmath/linalg.hpp"

namespace ov {

// The most samples a sound may decode to: ten minutes of 48 kHz stereo
// (230 MB of floats). Anything longer is music, which is streamed.
inline constexpr std::uint64_t kMaxSoundSamples = 10ull * 60 * 48000 * 2;

class Sound {
public:
    // `name` (a file or resource path) names the sound in errors. A sound
    // longer than kMaxSoundSamples is refused with AudioStreamException,
    // before decoding when the stream tells its length.
    Sound(std::vector<std::uint8_t> bytes, std::string channel, const std::string& name = {});
    Sound(const std::string& path, std::string channel);
    // Decodes every remaining sample of the stream and uploads them.
    Sound(AudioStream& stream, std::string channel, const std::string& name = {});
    Sound(AudioStream&& stream, std::string channel, const std::string& name = {})
        : Sound(stream, std::move(channel), name) {}
    virtual ~Sound();

    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Plays from the beginning at this position, pitch and gain; the gain is
    // used as given, without the mixer.
    virtual void play(float gain, float pitch, svmath::vec3 position);
    // Stores the mixer channel; the source's gain stays as it is.
    virtual void setChannel(std::string channel);
    virtual void setPitch(float pitch);
    virtual void setLooping(bool on);
    // The source's gain = the channel's mixer gain times gain.
    virtual void setGain(float gain);
    virtual void stop();
    virtual std::string fileFormat();

    std::uint32_t source() const { return source_; }
    const std::string& channel() const { return channel_; }

private:
    std::vector<float> samples_;
    std::string fileFormat_;
    std::int32_t channels_ = 0;
    std::uint32_t buffer_ = 0;
    std::uint32_t source_ = 0;
    std::string channel_;
};

}  // namespace ov
