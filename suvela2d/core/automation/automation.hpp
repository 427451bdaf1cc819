// Automations: objects of a puppet that move its parameters by themselves
// every frame (a sine oscillation, a small physics chain). The puppet keeps
// them in its `automation` list, runs them first in its update, and reads
// each one through the type registry below from the record's "type".
//
// THIS IS WHERE THE AUTOMATION TYPES GROW. So far this file holds what the
// puppet needs: the base class with the per-frame, finalising and record
// operations, and the per-thread registry of types. Until the "sine" and
// "physics" types exist, both names are registered with RawAutomation,
// which keeps its record exactly as read and writes it back, so that a
// puppet's automations survive a read and write; registering the real types
// (svRegisterAutomationType in their modules' start-up) replaces it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "suvela2d/fmt/json.hpp"
#include "suvela2d/fmt/raw.hpp"

namespace sv {

class Puppet;

class Automation {
public:
    Puppet* puppet = nullptr;  // the owning puppet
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
    virtual void onUpdate() {}
    virtual void reconstruct(Puppet&) {}
    // Stores the puppet (the types resolve their bindings here).
    virtual void finalize(Puppet& owner) { puppet = &owner; }
    // The record: "type", "name", then the type's keys.
    virtual void serialize(JsonWriter& writer) const;
    // Reads the record (its "type" was read by the puppet); member errors are
    // ignored by the types.
    virtual JsonResult deserializeFromJson(const JsonNode& value);

protected:
    // The type's own keys (after "type" and "name"); nothing here.
    virtual void serializeSelf(JsonWriter&) const {}
    virtual void deserializeSelf(const JsonNode&) {}
};

// An automation of a type whose behaviour is not built yet: keeps its whole
// record (compact text) and writes it back unchanged; does nothing per frame.
class RawAutomation : public Automation {
public:
    using Automation::Automation;
    void serialize(JsonWriter& writer) const override;
    JsonResult deserializeFromJson(const JsonNode& value) override;
    const std::string& record() const { return record_.text(); }

private:
    JsonRawValue record_;
};

// Makes an automation of one type for a puppet.
using AutomationFactory = std::function<std::unique_ptr<Automation>(Puppet&)>;

// Stores the factory under the name (a name registered again gets the new one).
void svRegisterAutomationType(std::string_view typeName, AutomationFactory factory);
template <class T>
void svRegisterAutomationType(std::string_view typeName) {
    svRegisterAutomationType(typeName, [](Puppet& p) { return std::unique_ptr<Automation>(std::make_unique<T>(p)); });
}
bool svHasAutomationType(std::string_view typeName);
// A new automation of a registered type; bind::Exception naming the type otherwise.
std::unique_ptr<Automation> svInstantiateAutomation(std::string_view typeName, Puppet& puppet);
// This thread's registry back to its start-up types (for tests).
void svResetAutomationTypes();

}  // namespace sv
