// Animations: named keyframed curves over time for a puppet's parameters. An
// Animation has a time step, a length, lead-in and lead-out marks, a weight
// and one lane per animated parameter axis; an AnimationLane holds the
// keyframes of one axis and evaluates them at any frame with its
// interpolation mode. The puppet keeps its animations in its "animations"
// map, resolves each lane's parameter after loading (finalize) and writes
// them back; nothing in the player plays them.
//
// A lane whose parameter was not found (or was removed from the puppet
// since) keeps its reference without a parameter, is skipped by whoever evaluates the puppet's lanes (it has no
// parameter to move) and writes its stored uuid back.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"

namespace sv {

class Puppet;
class Parameter;
class ReferenceIndex;

struct Keyframe {
    std::int32_t frame = 0;
    float value = std::numeric_limits<float>::quiet_NaN();
    float tension = 0.5f;  // the ease of the Bezier mode

    // "frame", "value", "tension".
    void serialize(JsonWriter& writer) const;
    // Generic record read: the three keys are required.
    JsonResult deserializeFromJson(const JsonNode& value);
};

struct AnimationParameterRef {
    Parameter* param = nullptr;
    std::int32_t targetAxis = 0;  // 0 the parameter's x axis, 1 its y axis
};

struct AnimationLane {
    std::uint32_t paramUUID = 0;                     // JSON "uuid"
    std::optional<AnimationParameterRef> paramRef;  // made by the reader, resolved by finalize
    std::vector<Keyframe> frames;                     // ascending once updateFrames ran (JSON "keyframes")
    InterpolateMode interpolation = InterpolateMode::Nearest;
    ParamMergeMode mergeMode = ParamMergeMode::Forced;

    // The value at the frame (floored first when snap is set): 0 without
    // keyframes, the first or last keyframe's value before the first or past
    // the last (a NaN frame counts as before), else interpolated between the
    // two keyframes around it. COUNT interpolates linearly.
    float get(float frame, bool snap = false) const;
    // Stable sort by frame.
    void updateFrames();
    // paramRef's parameter = the puppet's parameter with paramUUID (null when
    // none), when paramRef is set.
    void finalize(Puppet& puppet);
    // After the puppet changed: ReferenceIndex's rule by paramUUID.
    void relink(const ReferenceIndex& refs);
    void reconstruct(Puppet&) {}

    // "interpolation", then with paramRef "uuid" (its parameter's, paramUUID
    // while unresolved) and "target", then "keyframes", "merge_mode".
    void serialize(JsonWriter& writer) const;
    // "interpolation" (by name: a text that names no member throws), "uuid",
    // "target" into a new reference, "keyframes", "merge_mode" (when
    // present); the errors of the number and list reads are ignored.
    JsonResult deserializeFromJson(const JsonNode& value);
};

struct Animation {
    float timestep = 0.0166f;
    bool additive = false;
    float animationWeight = std::numeric_limits<float>::quiet_NaN();
    std::vector<AnimationLane> lanes;
    std::int32_t length = 0;
    std::int32_t leadIn = -1;
    std::int32_t leadOut = -1;

    void finalize(Puppet& puppet);
    void relink(const ReferenceIndex& refs);
    void reconstruct(Puppet&) {}

    // "timestep", "additive", "length", "leadIn", "leadOut",
    // "animationWeight", "lanes" ("[]" when empty).
    void serialize(JsonWriter& writer) const;
    // Each key when present ("lanes" by the generic list read); the errors
    // of these reads are ignored.
    JsonResult deserializeFromJson(const JsonNode& value);
};

}  // namespace sv
