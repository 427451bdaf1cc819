#pragma once
// Streamed music: a worker thread per playing music decodes chunks into four
// OpenAL buffers that it keeps queued on the music's source, and wraps around
// to the start when the music loops. The module keeps the list of playing
// music, which the program stops at shut-down.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/astream.hpp"

namespace ov {

class Music {
public:
    static constexpr std::size_t kChunkSamples = 16384;
    static constexpr int kBufferCount = 4;

    // Each creates one OpenAL source with pitch 1.0 and gain 0.5.
    Music(std::vector<std::uint8_t> bytes, std::string channel);
    Music(const std::string& path, std::string channel);
    Music(std::unique_ptr<AudioStream> stream, std::string channel);
    // Stops the music (joining its worker), then deletes the source.
    virtual ~Music();

    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Starts streaming from the beginning. A non-finite gain or pitch leaves
    // that property as it is. A playing music is left alone, a paused one
    // resumes. A music that ended by itself has its finished worker joined
    // first, and that worker's exception is thrown here.
    virtual void play(float gain, float pitch);
    virtual void setChannel(std::string channel);
    virtual void setPitch(float pitch);
    // The source's gain = the channel's mixer gain times gain.
    virtual void setGain(float gain);
    // Read by the worker at the end of the stream.
    virtual void setLooping(bool on);
    virtual void pause();
    // Ends playback: the worker is joined (its exception is thrown here) and
    // the music leaves playingMusic.
    virtual void stop();
    virtual bool isPlaying();
    virtual std::string fileFormat();

    std::uint32_t source() const { return source_; }
    const std::string& channel() const { return channel_; }
    // The size of the last chunk read, 0 before the first and after the end.
    std::int64_t samplesRead() const { return samplesRead_; }
    // Buffers OpenAL reported finished at the worker's last poll.
    std::int32_t processed() const { return processed_; }

private:
    void streamWorker();
    void feed(std::vector<float>& chunk, const std::uint32_t (&buffers)[kBufferCount]);
    std::int64_t readChunk(std::vector<float>& chunk);
    std::exception_ptr joinWorker();
    int sourceState() const;
    void applyGainAndPitch(float gain, float pitch);

    // Shared with the worker: written and read as atomics.
    std::atomic<std::int64_t> samplesRead_{0};
    std::unique_ptr<AudioStream> stream_;  // used by the worker while it runs
    std::uint32_t source_ = 0;
    std::atomic<std::int32_t> processed_{0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> looping_{false};
    std::string channel_;
    std::thread thread_;
    std::exception_ptr failure_;  // set by the worker, read after the join
    // Kept apart from the stream, which the worker may reopen at any time.
    std::string fileFormat_;
};

// The music started by play and not yet stopped, in the order of their
// start. A music that ended by itself stays listed until it is stopped.
extern std::vector<Music*>& playingMusic;

// Stops every listed music, joining every worker, then empties the list. An
// exception of a worker is thrown once all of them are stopped.
void ovStopAllMusic();

}  // namespace ov
