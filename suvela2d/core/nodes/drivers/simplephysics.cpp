#include "suvela2d/core/nodes/drivers/simplephysics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/puppet/refs.hpp"
#include "suvela2d/phys/pendulum.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv {

using svmath::vec2;
using svmath::vec4;

namespace {

// The integrator's fixed step and the longest frame a driver integrates.
constexpr double kStep = 0.01;
// Bounds the work of one frame: after a long pause at most about 1000 steps are run, and the time
// beyond the cap is dropped.
constexpr double kMaxDelta = 10.0;

// The bindable names beyond Node's, with their neutral values.
enum class Prop { None, Length, Gravity, Frequency, AngleDamping, LengthDamping, OutputScaleX, OutputScaleY };

Prop propOf(std::string_view key) {
    if (key == "length") return Prop::Length;
    if (key == "gravity") return Prop::Gravity;
    if (key == "frequency") return Prop::Frequency;
    if (key == "angleDamping") return Prop::AngleDamping;
    if (key == "lengthDamping") return Prop::LengthDamping;
    if (key == "outputScale.x") return Prop::OutputScaleX;
    if (key == "outputScale.y") return Prop::OutputScaleY;
    return Prop::None;
}

const PuppetPhysics& physicsOf(const Node& node) {
    // Static, so the returned reference stays valid for a node that has no puppet.
    static const PuppetPhysics defaults;
    const Puppet* p = node.puppet();
    return p ? p->physics : defaults;
}

}  // namespace

SimplePhysics::~SimplePhysics() = default;

// The pointer is not owned. The uuid is kept beside it because that is what the record stores and
// finalize looks up.
void SimplePhysics::param(Parameter* p) {
    param_ = p;
    paramUUID = p ? p->uuid : kNoParameter;
}

void SimplePhysics::relink(const ReferenceIndex& refs) { param_ = refs.relink(param_, paramUUID); }

void SimplePhysics::modelType(PhysicsModel m) {
    modelType_ = m;
    reset();
}

std::vector<Parameter*> SimplePhysics::getAffectedParameters() const {
    if (param_) return {param_};
    return {};
}

// --- Per frame ---------------------------------------------------------------------------

void SimplePhysics::beginUpdate() {
    Driver::beginUpdate();
    // Factors go back to 1 and the added length to 0. Since setValue accumulates, values would
    // otherwise compound from frame to frame.
    offsetGravity = 1.0f;
    offsetLength = 0.0f;
    offsetFrequency = 1.0f;
    offsetAngleDamping = 1.0f;
    offsetLengthDamping = 1.0f;
    offsetOutputScale = vec2(1.0f, 1.0f);
}

void SimplePhysics::updateDriver() {
    if (!system) return;
    const double h = std::min(deltaTime(), kMaxDelta);
    updateInputs();
    auto r = static_cast<float>(h);
    // Whole steps run while more than one step is left, and the tick after the loop takes the
    // rest: a delta of 0.025 gives ticks of 0.01, 0.01 and about 0.005. That last tick runs even
    // for a delta of 0.
    while (static_cast<double>(r) > kStep) {
        system->tick(static_cast<float>(kStep));
        r = static_cast<float>(static_cast<double>(r) - kStep);
    }
    system->tick(r);
    updateOutputs();
}

void SimplePhysics::updateAnchors() {
    if (system) system->updateAnchor();
}

void SimplePhysics::updateInputs() {
    if (localOnly) {
        const Transform local = transformLocal();
        anchor = vec2(local.translation.x, local.translation.y);
    } else {
        const vec4 p = worldTransform().matrix() * vec4(0.0f, 0.0f, 0.0f, 1.0f);
        anchor = vec2(p.x, p.y);
    }
}

void SimplePhysics::updateOutputs() {
    if (!param_) return;
    const vec2 s = getOutputScale();
    vec4 p(output.x, output.y, 0.0f, 1.0f);
    // Brings the bob into the node's own space, where the anchor is the origin, so the normalised
    // vector below is the swing direction relative to the node's rotation.
    if (!localOnly) p = worldTransform().matrix().inverse() * p;
    vec2 d(p.x, p.y);
    d.normalize();
    const float relLength = svmath::distance(output, anchor) / getLength();
    vec2 v;
    if (mapMode == ParamMapMode::XY) {
        v = d * relLength;
        // Moves the rest position to zero and turns y upwards. At rest d is (0, 1) and relLength
        // 1, giving (0, 0); a bob level with the anchor at d = (1, 0) gives (1, 1).
        v = v - vec2(0.0f, 1.0f);
        v.y = -v.y;
    } else {
        // The angle is measured from straight down and divided by pi, so it lies within -1 to 1: d
        // = (0, 1) gives 0, (-1, 0) gives 0.5 and (1, 0) gives -0.5. The second component is 1
        // when the bob is exactly at the set length.
        const float a = std::atan2(-d.x, d.y);
        v = vec2(static_cast<float>(static_cast<long double>(a) / std::numbers::pi_v<long double>), relLength);
    }
    param_->pushIOffset(vec2(v.x * s.x, v.y * s.y), ParamMergeMode::Forced, 1.0f);
    param_->update();
}

void SimplePhysics::reset() {
    // The anchor must be current first, because the rest position is computed from it. Positive y
    // points down here, so adding the length puts the bob below.
    updateInputs();
    std::unique_ptr<PhysicsSystem> made;
    const vec2 rest = anchor + vec2(0.0f, getLength());
    if (modelType_ == PhysicsModel::SpringPendulum) {
        auto spring = std::make_unique<SpringPendulum>(*this);
        spring->bob = rest;
        made = std::move(spring);
    } else {
        auto pendulum = std::make_unique<Pendulum>(*this);
        pendulum->bob = rest;
        made = std::move(pendulum);
    }
    system = std::move(made);
}

void SimplePhysics::drawDebug() {
    if (system) system->drawDebug(svmath::mat4::identity());
}

float SimplePhysics::getScale() const { return physicsOf(*this).pixelsPerMeter; }

float SimplePhysics::getGravity() const { return ((gravity * offsetGravity) * physicsOf(*this).gravity) * getScale(); }

void SimplePhysics::finalize() {
    const Puppet* p = puppet();
    // Sets the pointer directly instead of calling param(p), which would replace paramUUID with
    // kNoParameter when the lookup finds nothing. This way an unresolved uuid survives and is
    // written out again.
    param_ = p ? p->findParameter(paramUUID) : nullptr;
    Driver::finalize();
    reset();
}

// --- Bindable properties -------------------------------------------------------------------

bool SimplePhysics::hasParam(std::string_view key) const {
    return Driver::hasParam(key) || propOf(key) != Prop::None;
}

float SimplePhysics::getDefaultValue(std::string_view key) const {
    const float base = Driver::getDefaultValue(key);
    // A number from the base class means the name is one of its own; NaN leads on to the names
    // added here. The defaults match the neutral values of beginUpdate: 0 for the added length, 1
    // for factors.
    if (!std::isnan(base)) return base;
    switch (propOf(key)) {
        case Prop::Length: return 0.0f;
        case Prop::None: return base;
        default: return 1.0f;
    }
}

bool SimplePhysics::setValue(std::string_view key, float value) {
    if (Driver::setValue(key, value)) return true;
    // Several bindings may write the same name in a frame and their effects combine: lengths 10
    // and 5 add up to 15, gravity factors 2 and 0.5 multiply to 1.
    switch (propOf(key)) {
        case Prop::Length: offsetLength += value; return true;
        case Prop::Gravity: offsetGravity *= value; return true;
        case Prop::Frequency: offsetFrequency *= value; return true;
        case Prop::AngleDamping: offsetAngleDamping *= value; return true;
        case Prop::LengthDamping: offsetLengthDamping *= value; return true;
        case Prop::OutputScaleX: offsetOutputScale.x *= value; return true;
        case Prop::OutputScaleY: offsetOutputScale.y *= value; return true;
        case Prop::None: return false;
    }
    return false;
}

float SimplePhysics::getValue(std::string_view key) const {
    switch (propOf(key)) {
        // Returns the frame's offset, not the effective value that getLength and the other getters
        // compute.
        case Prop::Length: return offsetLength;
        case Prop::Gravity: return offsetGravity;
        case Prop::Frequency: return offsetFrequency;
        case Prop::AngleDamping: return offsetAngleDamping;
        case Prop::LengthDamping: return offsetLengthDamping;
        case Prop::OutputScaleX: return offsetOutputScale.x;
        case Prop::OutputScaleY: return offsetOutputScale.y;
        case Prop::None: break;
    }
    return Driver::getValue(key);
}

// --- Record ----------------------------------------------------------------------------------

void SimplePhysics::serializeSelfImpl(JsonWriter& w, bool recursive) const {
    Driver::serializeSelfImpl(w, recursive);
    w.key("param");
    w.putUnsigned(paramUUID);
    w.key("model_type");
    writeEnum(w, modelType_);
    w.key("map_mode");
    writeEnum(w, mapMode);
    w.key("gravity");
    w.putFloatMember(gravity);
    w.key("length");
    w.putFloatMember(length);
    w.key("frequency");
    w.putFloatMember(frequency);
    w.key("angle_damping");
    w.putFloatMember(angleDamping);
    w.key("length_damping");
    w.putFloatMember(lengthDamping);
    w.key("output_scale");
    writeVec(w, outputScale);
    w.key("local_only");
    w.putBool(localOnly);
}

JsonResult SimplePhysics::deserializeFromJson(const JsonNode& value) {
    (void)Driver::deserializeFromJson(value);
    // An absent key leaves the field at its current value. When a key fails, the fields read
    // before it keep their new values.
    const auto read = [&](std::string_view key, auto& field) -> JsonResult {
        const JsonNode n = value.get(key);
        return n.isEmpty() ? JsonResult() : readJson(n, field);
    };
    if (auto e = read("param", paramUUID)) return e;
    // Written straight to the field, so no system is built here; finalize does that once the
    // parameter can be looked up as well.
    if (auto e = read("model_type", modelType_)) return e;
    if (auto e = read("map_mode", mapMode)) return e;
    if (auto e = read("gravity", gravity)) return e;
    if (auto e = read("length", length)) return e;
    if (auto e = read("frequency", frequency)) return e;
    if (auto e = read("angle_damping", angleDamping)) return e;
    if (auto e = read("length_damping", lengthDamping)) return e;
    if (auto e = read("output_scale", outputScale)) return e;
    if (auto e = read("local_only", localOnly)) return e;
    return std::nullopt;
}

void svInitSimplePhysics() { svRegisterNodeType<SimplePhysics>(); }

}  // namespace sv
