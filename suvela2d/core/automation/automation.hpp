// Automations: objects of a puppet that move its parameters by themselves
// every frame (a sine oscillation, a small physics chain). The puppet keeps
// them in its `automation` list, runs them first in its update, and makes
// each one through the per-thread type registry below from the record's
// "type"; the built-in types "sine" (sine.hpp) and "physics" (phys.hpp) are
// in every thread's registry from its first use.
//
// An automation writes offsets into its parameters (pushIOffsetAxis, the
// parameter's own merge mode deciding how they combine). A binding whose
// parameter was not found by name (or was removed from the puppet since) is
// skipped when the automation runs and writes its stored name back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Puppet;
class Parameter;
class ReferenceIndex;

struct AutomationBinding {
    std::string paramName;       // JSON "param"
    Parameter* param = nullptr;  // resolved by name in finalize
    std::int32_t axis = 0;       // 0 x, 1 y (JSON "axis")
    svmath::vec2 range;          // the value for 0 (x) and for 1 (y) (JSON "range")

    // The parameter's value on the axis; NaN without a parameter or for an
    // axis other than 0 and 1.
    float getAxisValue() const;
    // Sets that component of the parameter's value (nothing without a
    // parameter or for another axis).
    void setAxisValue(float v);
    // Queues v on the axis with the parameter's own merge mode (nothing
    // without a parameter or for another axis).
    void addAxisOffset(float v);
    // Whether the binding can run: a parameter and an axis of 0 or 1.
    bool usable() const noexcept { return param && (axis == 0 || axis == 1); }
    // The first parameter of the puppet named paramName (kept when none is).
    void finalize(Puppet& puppet);
    // After the puppet changed: ReferenceIndex's rule by name.
    void relink(const ReferenceIndex& refs);
    void reconstruct(Puppet&) {}

    // "param" (the parameter's name, paramName while unresolved), "axis", "range".
    void serialize(JsonWriter& writer) const;
    // Each key when present; errors ignored.
    JsonResult deserializeFromJson(const JsonNode& value);
};

class Automation {
public:
    Puppet* puppet = nullptr;  // the owning puppet
    std::vector<AutomationBinding> bindings;
    std::string name;
    bool enabled = true;
    std::string typeId;  // "sine", "physics"

    Automation(Puppet& owner, std::string type) : puppet(&owner), typeId(std::move(type)) {}
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;
    virtual ~Automation() = default;

    // onUpdate when enabled.
    void update() {
        if (enabled) onUpdate();
    }
    // The type's per-frame work; nothing here.
    virtual void onUpdate() {}
    // Appends a copy of the binding.
    virtual void bind(const AutomationBinding& binding);
    virtual void reconstruct(Puppet&) {}
    // Stores the puppet and resolves every binding by parameter name.
    virtual void finalize(Puppet& owner);
    // Every binding's relink.
    void relink(const ReferenceIndex& refs);
    // (range.y − range.x) × value + range.x, in float.
    static float remapRange(float value, svmath::vec2 range);

    // "type", "name" (both as null when empty), "bindings", the type's keys.
    void serialize(JsonWriter& writer) const;
    // "name", "bindings", then the type's keys; member errors are ignored
    // ("type" was read by the puppet).
    virtual JsonResult deserializeFromJson(const JsonNode& value);

protected:
    virtual void serializeSelf(JsonWriter&) const {}
    virtual void deserializeSelf(const JsonNode&) {}
};

// Makes an automation of one type for a puppet.
using AutomationFactory = std::function<std::unique_ptr<Automation>(Puppet&)>;

// Stores the factory under the name (a name registered again gets the new one).
void svRegisterAutomationType(std::string_view typeName, AutomationFactory factory);
template <class T>
void svRegisterAutomationType(std::string_view typeName) {
    svRegisterAutomationType(typeName, [](Puppet& p) { return std::unique_ptr<Automation>(std::make_unique<T>(p)); });
}
template <class T>
void svRegisterAutomationType() {
    svRegisterAutomationType<T>(T::kTypeName);
}
bool svHasAutomationType(std::string_view typeName);
// A new automation of a registered type; bind::Exception naming the type otherwise.
std::unique_ptr<Automation> svInstantiateAutomation(std::string_view typeName, Puppet& puppet);
// This thread's registry back to its start-up types (for tests).
void svResetAutomationTypes();

}  // namespace sv
