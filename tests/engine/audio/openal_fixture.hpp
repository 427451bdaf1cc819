#pragma once
// OpenAL for the audio tests: the library through the project's loader and a
// device with a current context, which the engine's start-up would open. The
// backend is whatever ALSOFT_DRIVERS names (the test runner sets "null").

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "bind/openal.hpp"

namespace ovtest {

inline void loadOpenALOnce() {
    if (bind::isOpenALLoaded()) return;
    ASSERT_EQ(bind::loadOpenAL(), bind::LoadResult::Loaded) << "OpenAL Soft is not installed";
}

// The default device with a current context, for the life of the value.
class OpenALDevice {
public:
    OpenALDevice() {
        device_ = alcOpenDevice(nullptr);
        if (!device_) return;
        context_ = alcCreateContext(device_, nullptr);
        alcMakeContextCurrent(context_);
    }
    ~OpenALDevice() {
        alcMakeContextCurrent(nullptr);
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
    }
    OpenALDevice(const OpenALDevice&) = delete;
    OpenALDevice& operator=(const OpenALDevice&) = delete;

    bool ok() const { return device_ && context_; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

inline ALint sourceInt(ALuint source, ALenum param) {
    ALint v = -1;
    alGetSourcei(source, param, &v);
    return v;
}

inline float sourceFloat(ALuint source, ALenum param) {
    float v = -1.0f;
    alGetSourcef(source, param, &v);
    return v;
}

inline ALint sourceState(ALuint source) { return sourceInt(source, AL_SOURCE_STATE); }

// The threads of this process right now.
inline int threadCount() {
    auto it = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(it, std::filesystem::directory_iterator()));
}

// Polls until the condition holds; false when the (generous) limit passes.
template <class F>
bool waitUntil(F condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The kernel lists a thread for a moment after a join has returned, so a
// count that falls is awaited (briefly), and a base count is taken once it
// holds still.
inline bool threadsSettleAt(int count) {
    return waitUntil([&] { return threadCount() == count; }, std::chrono::seconds(2));
}

inline int settledThreadCount() {
    int count = threadCount();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int again = threadCount();
        if (again == count) return count;
        count = again;
    }
}

}  // namespace ovtest
