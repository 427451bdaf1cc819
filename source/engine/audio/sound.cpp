#include "engine/audio/sound.hpp"

#include <utility>

#include "bind/openal.hpp"
#include "engine/audio/mixer.hpp"

namespace ov {

namespace {

[[noreturn]] void refuseLongSound(const std::string& name) {
    throw AudioStreamException("Cannot load sound" + (name.empty() ? std::string() : " '" + name + "'") +
                               ": it decodes to more than " + std::to_string(kMaxSoundSamples) +
                               " samples (ten minutes of 48 kHz stereo); play it as music instead.");
}

}  // namespace

Sound::Sound(std::vector<std::uint8_t> bytes, std::string channel, const std::string& name)
    : Sound(AudioStream(std::move(bytes)), std::move(channel), name) {}

Sound::Sound(const std::string& path, std::string channel) : Sound(AudioStream(path), std::move(channel), path) {}

Sound::Sound(AudioStream& stream, std::string channel, const std::string& name) {
    // A few bytes of a module can play for hours: the length is judged
    // before anything is decoded, and the decoding itself stops at the
    // limit for a stream whose header says less than it holds.
    const std::int64_t expected = stream.lengthSamples();
    if (expected >= 0 && static_cast<std::uint64_t>(expected) > kMaxSoundSamples) refuseLongSound(name);
    // Decoded before any OpenAL object exists, so that a failure leaks none.
    samples_ = stream.readSamplesUpTo(kMaxSoundSamples);
    if (samples_.size() > kMaxSoundSamples) refuseLongSound(name);
    alGenBuffers(1, &buffer_);
    alBufferData(buffer_, stream.format(), samples_.data(),
                 static_cast<ALsizei>(samples_.size() * sizeof(float)), stream.samplerate());
    fileFormat_ = stream.fileFormat();
    channels_ = stream.channels();
    alGenSources(1, &source_);
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, ovMixerGetGainFor(channel));
    channel_ = std::move(channel);
}

Sound::~Sound() {
    alDeleteSources(1, &source_);
    alDeleteBuffers(1, &buffer_);
}

void Sound::play(float gain, float pitch, svmath::vec3 position) {
    alSource3f(source_, AL_POSITION, position[0], position[1], position[2]);
    alSourcef(source_, AL_PITCH, pitch);
    alSourcef(source_, AL_GAIN, gain);
    alSourceRewind(source_);
    alSourcePlay(source_);
}

void Sound::setChannel(std::string channel) { channel_ = std::move(channel); }

void Sound::setPitch(float pitch) { alSourcef(source_, AL_PITCH, pitch); }

void Sound::setLooping(bool on) { alSourcei(source_, AL_LOOPING, on ? AL_TRUE : AL_FALSE); }

void Sound::setGain(float gain) { alSourcef(source_, AL_GAIN, ovMixerGetGainFor(channel_) * gain); }

void Sound::stop() { alSourceStop(source_); }

std::string Sound::fileFormat() { return fileFormat_; }

}  // namespace ov
