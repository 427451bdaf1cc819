#include "suvela2d/core/animation/animation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/puppet/refs.hpp"
#include "svmath/interpolate.hpp"
#include "svmath/math.hpp"

namespace sv {

// --- Keyframe ---------------------------------------------------------------------------

void Keyframe::serialize(JsonWriter& w) const {
    w.beginObject();
    w.key("frame");
    w.putInteger(frame);
    w.key("value");
    w.putFloatMember(value);
    w.key("tension");
    w.putFloatMember(tension);
    w.endObject();
}

JsonResult Keyframe::deserializeFromJson(const JsonNode& value) {
    static constexpr std::array<JsonField, 3> fields{{
        {"frame", "frame", true},
        {"value", "value", true},
        {"tension", "tension", true},
    }};
    // The field index is a position in the table above, so the switch cases must follow the same
    // order.
    return readRecord(value, "Keyframe", fields, [&](std::size_t field, const JsonNode& v) -> JsonResult {
        switch (field) {
            case 0: return v.readInt(frame);
            // The JSON parameter hides the member of the same name, hence this->.
            case 1: return v.readFloat(this->value);
            default: return v.readFloat(tension);
        }
    });
}

// --- AnimationLane ----------------------------------------------------------------------------

float AnimationLane::get(float frame, bool snap) const {
    const std::size_t n = frames.size();
    if (n == 0) return 0.0f;
    // Floor rounds towards negative infinity: 7.9 becomes 7 and -0.5 becomes -1.
    const float f = snap ? std::floor(frame) : frame;
    if (n == 1) return frames[0].value;

    // The first keyframe at or after f; a NaN frame stops at the first.
    std::size_t i = 0;
    while (i < n && !std::isnan(f) && f > static_cast<float>(frames[i].frame)) ++i;
    if (i == n) return frames[n - 1].value;
    if (i == 0) return frames[0].value;

    const Keyframe& a = frames[i - 1];
    const Keyframe& b = frames[i];
    const auto af = static_cast<float>(a.frame);
    const auto bf = static_cast<float>(b.frame);
    // The search leaves af < f <= bf, so the divisor is positive even with duplicate frames, and t
    // lies above 0 and up to 1. With keyframes at 10 and 20, f = 13 gives 1 - 7/10 = 0.3; f = 20
    // gives 1.
    const float t = 1.0f - (bf - f) / (bf - af);

    switch (interpolation) {
        // A tie at t = 0.5 stays with the earlier keyframe.
        case InterpolateMode::Nearest: return t > 0.5f ? b.value : a.value;
        case InterpolateMode::Stepped: return a.value;
        case InterpolateMode::Cubic: {
            // Cubic needs one neighbour beyond each side of the pair. Clamping repeats the end
            // keyframe where there is none: for i = 1, index -1 becomes 0.
            const auto at = [&](std::ptrdiff_t k) {
                return frames[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(n) - 1))]
                    .value;
            };
            const auto ii = static_cast<std::ptrdiff_t>(i);
            return svmath::cubic(at(ii - 2), at(ii - 1), at(ii), at(ii + 1), t);
        }
        case InterpolateMode::Bezier: {
            // Only the later keyframe's tension shapes the segment. The default 0.5 gives tangents
            // of 1, for which the Hermite curve from 0 to 1 is a straight line, so s equals t.
            const float tangent = 2.0f * b.tension;
            // Steep tangents can overshoot; the clamp keeps the result between the two keyframe
            // values.
            const float s = svmath::clamp(svmath::hermite(0.0f, tangent, 1.0f, tangent, t), 0.0f, 1.0f);
            return svmath::lerp(a.value, b.value, s);
        }
        default: return svmath::lerp(a.value, b.value, t);  // Linear, and COUNT, which names no mode
    }
}

void AnimationLane::updateFrames() {
    // Stability matters for keyframes that share a frame. With A then B at 10 and another at 20,
    // get(10) returns A while get(11) blends from B, so the stored order decides the direction of
    // the jump.
    std::stable_sort(frames.begin(), frames.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
}

void AnimationLane::finalize(Puppet& puppet) {
    // Replaces any earlier pointer, also with null when the puppet lacks the parameter.
    if (paramRef) paramRef->param = puppet.findParameter(paramUUID);
}

void AnimationLane::relink(const ReferenceIndex& refs) {
    if (paramRef) paramRef->param = refs.relink(paramRef->param, paramUUID);
}

void AnimationLane::serialize(JsonWriter& w) const {
    w.beginObject();
    w.key("interpolation");
    writeEnum(w, interpolation);
    if (paramRef) {
        w.key("uuid");
        // A resolved parameter's current uuid wins over the stored one, so the file follows the
        // parameter if its uuid has changed since loading.
        w.putUnsigned(paramRef->param ? paramRef->param->uuid : paramUUID);
        w.key("target");
        w.putInteger(paramRef->targetAxis);
    }
    w.key("keyframes");
    writeList(w, frames);
    w.key("merge_mode");
    writeEnum(w, mergeMode);
    w.endObject();
}

JsonResult AnimationLane::deserializeFromJson(const JsonNode& value) {
    readEnum(value.get("interpolation"), interpolation);
    if (const JsonNode n = value.get("uuid"); !n.isEmpty()) (void)n.readUnsigned(paramUUID);
    // Created even when the JSON has no uuid or target, so a lane that was read writes both keys
    // back. The pointer stays null until finalize.
    paramRef = AnimationParameterRef();
    if (const JsonNode n = value.get("target"); !n.isEmpty()) (void)n.readInt(paramRef->targetAxis);
    if (const JsonNode n = value.get("keyframes"); !n.isEmpty()) (void)readList(n, frames);
    // An absent key keeps the mode the lane already has.
    if (const JsonNode n = value.get("merge_mode"); !n.isEmpty()) readEnum(n, mergeMode);
    return std::nullopt;
}

// --- Animation -----------------------------------------------------------------------------------

void Animation::finalize(Puppet& puppet) {
    for (AnimationLane& lane : lanes) lane.finalize(puppet);
}

void Animation::relink(const ReferenceIndex& refs) {
    for (AnimationLane& lane : lanes) lane.relink(refs);
}

void Animation::serialize(JsonWriter& w) const {
    w.beginObject();
    w.key("timestep");
    w.putFloatMember(timestep);
    w.key("additive");
    w.putBool(additive);
    w.key("length");
    w.putInteger(length);
    w.key("leadIn");
    w.putInteger(leadIn);
    w.key("leadOut");
    w.putInteger(leadOut);
    w.key("animationWeight");
    w.putFloatMember(animationWeight);
    w.key("lanes");
    w.beginArray();
    for (const AnimationLane& lane : lanes) {
        w.nextElement();
        lane.serialize(w);
    }
    w.endArray();
    w.endObject();
}

JsonResult Animation::deserializeFromJson(const JsonNode& value) {
    // Absent keys leave their fields untouched, so a new Animation keeps defaults such as leadIn =
    // -1.
    if (const JsonNode n = value.get("timestep"); !n.isEmpty()) (void)n.readFloat(timestep);
    if (const JsonNode n = value.get("additive"); !n.isEmpty()) (void)n.readBool(additive);
    if (const JsonNode n = value.get("animationWeight"); !n.isEmpty()) (void)n.readFloat(animationWeight);
    if (const JsonNode n = value.get("length"); !n.isEmpty()) (void)n.readInt(length);
    if (const JsonNode n = value.get("leadIn"); !n.isEmpty()) (void)n.readInt(leadIn);
    if (const JsonNode n = value.get("leadOut"); !n.isEmpty()) (void)n.readInt(leadOut);
    if (const JsonNode n = value.get("lanes"); !n.isEmpty()) (void)readList(n, lanes);
    return std::nullopt;
}

}  // namespace sv
