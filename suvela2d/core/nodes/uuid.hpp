// Ids of nodes, parameters and textures, and the puppet library's random
// generator (one Mersenne Twister per thread, which the visual-novel runtime
// draws from too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace sv {

// The id that marks an empty texture slot in puppet files: never drawn.
inline constexpr std::uint32_t kInvalidUUID = 0xFFFFFFFF;

// This thread's generator, seeded from std::random_device on first use.
std::mt19937& svRandomGenerator();
// Restarts this thread's generator from a seed (for reproducible runs and tests).
void svSeedRandom(std::uint32_t seed);

// A uniform value from [0, 0xFFFFFFFF) drawn from raw 32-bit values by
// rejection: a raw value r gives r mod 0xFFFFFFFF unless r minus that exceeds
// 2^32 - 0xFFFFFFFF = 1 (so only r = 0xFFFFFFFF is drawn again). Written out
// rather than left to a standard distribution, whose algorithm varies.
template <class Generator>
std::uint32_t svDrawBelowInvalidUUID(Generator& generator) {
    for (;;) {
        const auto r = static_cast<std::uint32_t>(generator());
        const std::uint32_t rem = r % kInvalidUUID;
        if (r - rem <= 1u) return rem;
    }
}

// A value from svDrawBelowInvalidUUID on this thread's generator, drawn again
// while it is taken; it is then taken.
std::uint32_t svCreateUUID();
// Gives a taken id back; an id that is not taken is ignored.
void svUnloadUUID(std::uint32_t id);
// Gives every taken id back.
void svClearUUIDs();
// Whether the id is taken on this thread, and how many are.
bool svIsUUIDTaken(std::uint32_t id);
std::size_t svTakenUUIDCount();

}  // namespace sv
