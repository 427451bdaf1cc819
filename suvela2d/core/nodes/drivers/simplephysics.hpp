// SimplePhysics: a driver that hangs a pendulum or a spring pendulum from its
// own position in the puppet, lets it swing under gravity as the puppet
// moves, and writes the bob's position, mapped to a 2D value, into one
// parameter (forced, then the parameter is updated so its bindings apply at
// once).
//
// Per frame: beginUpdate puts the per-frame offsets back to neutral
// (factors 1, length 0), bindings may write them ("gravity", "length", ...),
// updateDriver integrates the frame's delta in fixed steps of 0.01 s (the
// delta capped at 10 s) and pushes the output.
//
// A SimplePhysics has no system until reset() runs: finalize (after loading)
// and modelType(m) run it; a node made by hand (svMakeNode, the registry)
// must be reset once it is in its tree. Without a system it does nothing.
// Without a puppet it uses the default physics settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "suvela2d/core/nodes/drivers/driver.hpp"
#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/phys/system.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class SimplePhysics : public Driver {
public:
    static constexpr std::string_view kTypeName = "SimplePhysics";
    static constexpr std::uint32_t kNoParameter = 0xFFFFFFFF;

    std::uint32_t paramUUID = kNoParameter;
    // Per-frame offsets written by parameter bindings (neutral after beginUpdate).
    float offsetGravity = 1.0f;
    float offsetLength = 0.0f;
    float offsetFrequency = 1.0f;
    float offsetAngleDamping = 1.0f;
    float offsetLengthDamping = 1.0f;
    svmath::vec2 offsetOutputScale{1.0f, 1.0f};
    ParamMapMode mapMode = ParamMapMode::AngleLength;
    bool localOnly = false;
    float gravity = 1.0f;
    float length = 100.0f;
    float frequency = 1.0f;
    float angleDamping = 0.5f;
    float lengthDamping = 0.5f;
    svmath::vec2 outputScale{1.0f, 1.0f};
    svmath::vec2 anchor{0.0f, 0.0f};  // the pivot, from updateInputs
    svmath::vec2 output;              // the bob, from the system's tick (NaN until then)
    std::unique_ptr<PhysicsSystem> system;

    SimplePhysics() = default;
    explicit SimplePhysics(std::uint32_t uuid) : Driver(uuid) {}
    ~SimplePhysics() override;

    std::string_view typeId() const override { return kTypeName; }

    Parameter* param() const noexcept { return param_; }
    // Stores p; paramUUID becomes its uuid, or kNoParameter for null.
    virtual void param(Parameter* p);
    PhysicsModel modelType() const noexcept { return modelType_; }
    // Stores m and resets.
    virtual void modelType(PhysicsModel m);

    // --- Driver ---

    std::vector<Parameter*> getAffectedParameters() const override;
    // The parameter again by paramUUID unless the puppet still holds it.
    void relink(const ReferenceIndex& refs) override;
    void updateDriver() override;
    // The anchor from the node's place, then a new system at rest with the
    // bob straight below the anchor at the length.
    void reset() override;
    void drawDebug() override;

    virtual void updateAnchors();
    // The anchor: the local translation (localOnly) or the node's origin in
    // puppet space.
    virtual void updateInputs();
    // The bob mapped to the parameter's value (nothing without a parameter).
    virtual void updateOutputs();

    // pixelsPerMeter of the puppet's physics settings.
    virtual float getScale() const;
    // ((gravity × offsetGravity) × the puppet's gravity) × getScale().
    virtual float getGravity() const;
    virtual float getLength() const { return length + offsetLength; }
    virtual float getFrequency() const { return frequency * offsetFrequency; }
    virtual float getAngleDamping() const { return angleDamping * offsetAngleDamping; }
    virtual float getLengthDamping() const { return lengthDamping * offsetLengthDamping; }
    virtual svmath::vec2 getOutputScale() const {
        return svmath::vec2(outputScale.x * offsetOutputScale.x, outputScale.y * offsetOutputScale.y);
    }

    // --- Node ---

    void beginUpdate() override;
    void update() override { Driver::update(); }
    // Resolves the parameter from paramUUID, finalises the children, resets.
    void finalize() override;

    // Node's names and "length" (added), "gravity", "frequency",
    // "angleDamping", "lengthDamping", "outputScale.x", "outputScale.y"
    // (multiplied).
    bool hasParam(std::string_view key) const override;
    float getDefaultValue(std::string_view key) const override;
    bool setValue(std::string_view key, float value) override;
    float getValue(std::string_view key) const override;

    // The node record, then (each when present) "param", "model_type",
    // "map_mode", "gravity", "length", "frequency", "angle_damping",
    // "length_damping", "output_scale", "local_only"; the first failing key
    // ends the reading with its error (the node keys' errors are ignored).
    JsonResult deserializeFromJson(const JsonNode& value) override;

protected:
    void serializeSelfImpl(JsonWriter& writer, bool recursive) const override;

private:
    Parameter* param_ = nullptr;
    PhysicsModel modelType_ = PhysicsModel::Pendulum;
};

// Registers "SimplePhysics" (every thread does so on its registry's first use).
void svInitSimplePhysics();

}  // namespace sv
