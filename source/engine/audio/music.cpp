#include "engine/audio/music.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "bind/openal.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/core/log.hpp"

namespace ov {

// Never destroyed, so that a music released by a static destructor can still
// take itself out of the list.
std::vector<Music*>& playingMusic = *new std::vector<Music*>();

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);

void removeFromPlaying(Music* music) {
    auto it = std::find(playingMusic.begin(), playingMusic.end(), music);
    if (it != playingMusic.end()) playingMusic.erase(it);
}

}  // namespace

Music::Music(std::vector<std::uint8_t> bytes, std::string channel)
    : Music(std::make_unique<AudioStream>(std::move(bytes)), std::move(channel)) {}

Music::Music(const std::string& path, std::string channel)
    : Music(std::make_unique<AudioStream>(path), std::move(channel)) {}

Music::Music(std::unique_ptr<AudioStream> stream, std::string channel)
    : stream_(std::move(stream)), channel_(std::move(channel)), fileFormat_(stream_->fileFormat()) {
    alGenSources(1, &source_);
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, 0.5f);
}

Music::~Music() {
    try {
        stop();
    } catch (const std::exception& e) {
        // A destructor cannot pass the worker's failure on: it is logged.
        ovLog().error("AudioEngine", "%s", e.what());
    } catch (...) {
        ovLog().error("AudioEngine", "music worker failed");
    }
    alDeleteSources(1, &source_);
}

void Music::applyGainAndPitch(float gain, float pitch) {
    if (std::isfinite(pitch)) alSourcef(source_, AL_PITCH, pitch);
    if (std::isfinite(gain)) alSourcef(source_, AL_GAIN, ovMixerGetGainFor(channel_) * gain);
}

void Music::play(float gain, float pitch) {
    if (playing_) {
        if (sourceState() == AL_PAUSED) {
            applyGainAndPitch(gain, pitch);
            alSourcePlay(source_);
        }
        return;
    }
    // A worker that reached the end by itself has finished but is not joined.
    if (std::exception_ptr failure = joinWorker()) {
        removeFromPlaying(this);
        std::rethrow_exception(failure);
    }
    if (samplesRead_ == 0) stream_->seek(0);
    applyGainAndPitch(gain, pitch);
    playing_ = true;
    try {
        thread_ = std::thread(&Music::streamWorker, this);
    } catch (...) {
        playing_ = false;
        throw;
    }
    if (std::find(playingMusic.begin(), playingMusic.end(), this) == playingMusic.end()) {
        playingMusic.push_back(this);
    }
}

void Music::setChannel(std::string channel) { channel_ = std::move(channel); }

void Music::setPitch(float pitch) { alSourcef(source_, AL_PITCH, pitch); }

void Music::setGain(float gain) { alSourcef(source_, AL_GAIN, ovMixerGetGainFor(channel_) * gain); }

void Music::setLooping(bool on) { looping_ = on; }

void Music::pause() { alSourcePause(source_); }

void Music::stop() {
    // The flag first: the worker sees it within one poll and stops the source
    // itself before it exits, so a restart it was about to make cannot stick.
    playing_ = false;
    alSourceStop(source_);
    std::exception_ptr failure = joinWorker();
    removeFromPlaying(this);
    if (failure) std::rethrow_exception(failure);
}

bool Music::isPlaying() { return playing_; }

std::string Music::fileFormat() { return fileFormat_; }

std::exception_ptr Music::joinWorker() {
    if (thread_.joinable()) thread_.join();
    return std::exchange(failure_, nullptr);
}

int Music::sourceState() const {
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
}

std::int64_t Music::readChunk(std::vector<float>& chunk) {
    std::int64_t n = stream_->readSamples(chunk);
    if (n == 0 && looping_) {
        stream_->rewind();
        n = stream_->readSamples(chunk);
    }
    samplesRead_ = n;
    return n;
}

void Music::streamWorker() {
    std::vector<float> chunk(kChunkSamples);
    ALuint buffers[kBufferCount] = {};
    alGenBuffers(kBufferCount, buffers);
    try {
        feed(chunk, buffers);
    } catch (...) {
        failure_ = std::current_exception();
    }
    // Buffers still attached to a source cannot be deleted: stop it, detach
    // them, then delete. Stopping also undoes a restart that raced with stop.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteBuffers(kBufferCount, buffers);
    alGetError();
    try {
        stream_->rewind();
    } catch (...) {
        if (!failure_) failure_ = std::current_exception();
    }
    playing_ = false;
}

void Music::feed(std::vector<float>& chunk, const std::uint32_t (&buffers)[kBufferCount]) {
    const ALenum format = stream_->format();
    const ALsizei rate = stream_->samplerate();
    auto upload = [&](ALuint buffer, std::int64_t samples) {
        alBufferData(buffer, format, chunk.data(), static_cast<ALsizei>(samples * sizeof(float)), rate);
        alSourceQueueBuffers(source_, 1, &buffer);
    };

    // Takes the oldest processed buffer off the queue and queues it again
    // with the next chunk; false at the end of the stream (it stays off).
    auto refillOne = [&] {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        std::int64_t n = readChunk(chunk);
        if (n == 0) return false;
        upload(buffer, n);
        return true;
    };

    bool ended = false;
    for (ALuint buffer : buffers) {
        std::int64_t n = readChunk(chunk);
        if (n == 0) {
            ended = true;
            break;
        }
        upload(buffer, n);
    }
    alSourcePlay(source_);

    while (playing_ && !ended) {
        ALint done = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &done);
        alGetError();
        processed_ = done;
        if (done <= 0) {
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        for (ALint i = 0; i < done && playing_; ++i) {
            if (!refillOne()) {
                ended = true;
                break;
            }
            int state = sourceState();
            while (state == AL_PAUSED && playing_) {
                std::this_thread::sleep_for(kPoll);
                state = sourceState();
            }
            if (!playing_ || state == AL_PLAYING || state == AL_PAUSED) continue;
            // The source ran dry (decoding stalled longer than the queue
            // lasts): everything it held before the chunk just queued has
            // been heard. Playing a stopped source starts from the head of
            // its queue, so those buffers come off first and are refilled,
            // or the old chunks would be heard again.
            ALint queued = 0;
            alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
            ALuint spent[kBufferCount] = {};
            const ALint count = std::clamp<ALint>(queued - 1, 0, kBufferCount);
            alSourceUnqueueBuffers(source_, count, spent);
            for (ALint k = 0; k < count && !ended; ++k) {
                std::int64_t n = readChunk(chunk);
                if (n == 0)
                    ended = true;
                else
                    upload(spent[k], n);
            }
            alSourcePlay(source_);
            break;  // the processed count of this poll is spent
        }
    }

    // After the last chunk the source still plays what is queued: let it
    // finish (paused or not) unless the music is stopped.
    while (ended && playing_) {
        int state = sourceState();
        if (state != AL_PLAYING && state != AL_PAUSED) break;
        std::this_thread::sleep_for(kPoll);
    }
}

void ovStopAllMusic() {
    std::exception_ptr first;
    // stop() takes each music out of the list: walk a copy.
    std::vector<Music*> all = playingMusic;
    for (Music* music : all) {
        try {
            music->stop();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    playingMusic.clear();
    if (first) std::rethrow_exception(first);
}

}  // namespace ov
