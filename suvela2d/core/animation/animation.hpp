// Animations: named keyframed curves over time for a puppet's parameters,
// kept by the puppet in its "animations" map, resolved after loading and
// written back.
//
// THIS IS WHERE THE ANIMATION TYPES GROW (Animation with its lanes and
// keyframes). So far an Animation keeps its record exactly as read (compact
// text) and writes it back unchanged, so that a puppet's animations survive
// a read and write; the puppet calls only the operations below.
#pragma once

#include <string>

#include "suvela2d/fmt/json.hpp"
#include "suvela2d/fmt/raw.hpp"

namespace sv {

class Puppet;

class Animation {
public:
    void reconstruct(Puppet&) {}
    void finalize(Puppet&) {}
    void serialize(JsonWriter& writer) const { record_.write(writer); }
    JsonResult deserializeFromJson(const JsonNode& value) {
        record_.read(value);
        return std::nullopt;
    }

    const std::string& record() const { return record_.text(); }

private:
    JsonRawValue record_;
};

}  // namespace sv
