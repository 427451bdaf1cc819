#include "suvela2d/core/nodes/uuid.hpp"

#include <unordered_set>

namespace sv {

namespace {

std::mt19937 seededGenerator() {
    std::random_device device;
    return std::mt19937(device());
}

thread_local std::mt19937 generator = seededGenerator();
// The ids handed out and not given back. svCreateUUID never takes an id twice,
// so a set holds exactly what a list of them would.
thread_local std::unordered_set<std::uint32_t> takenUUIDs;

}  // namespace

std::mt19937& svRandomGenerator() { return generator; }

void svSeedRandom(std::uint32_t seed) { generator.seed(seed); }

std::uint32_t svCreateUUID() {
    std::uint32_t id = svDrawBelowInvalidUUID(generator);
    while (takenUUIDs.contains(id)) id = svDrawBelowInvalidUUID(generator);
    takenUUIDs.insert(id);
    return id;
}

void svUnloadUUID(std::uint32_t id) { takenUUIDs.erase(id); }

void svClearUUIDs() { takenUUIDs.clear(); }

bool svIsUUIDTaken(std::uint32_t id) { return takenUUIDs.contains(id); }

std::size_t svTakenUUIDCount() { return takenUUIDs.size(); }

}  // namespace sv
