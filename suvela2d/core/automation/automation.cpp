#include "suvela2d/core/automation/automation.hpp"

#include <limits>
#include <map>

#include "bind/exception.hpp"
#include "suvela2d/core/automation/phys.hpp"
#include "suvela2d/core/automation/sine.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/puppet/refs.hpp"

namespace sv {

// --- AutomationBinding ------------------------------------------------------------------

float AutomationBinding::getAxisValue() const {
    if (!param) return std::numeric_limits<float>::quiet_NaN();
    if (axis == 0) return param->value.x;
    if (axis == 1) return param->value.y;
    return std::numeric_limits<float>::quiet_NaN();
}

void AutomationBinding::setAxisValue(float v) {
    // The axis is read from JSON as a plain integer, so this check also keeps the index into data
    // within 0 and 1.
    if (!usable()) return;
    param->value.data[axis] = v;
}

void AutomationBinding::addAxisOffset(float v) {
    if (usable()) param->pushIOffsetAxis(axis, v, ParamMergeMode::Passthrough, 1.0f);
}

void AutomationBinding::finalize(Puppet& puppet) {
    for (const auto& p : puppet.parameters)
        if (p && p->name == paramName) {
            // This is a borrowed pointer, so the parameter must outlive the binding or finalize
            // must run again. A search without a match leaves the earlier pointer as it was.
            param = p.get();
            return;
        }
}

void AutomationBinding::relink(const ReferenceIndex& refs) { param = refs.relink(param, paramName); }

void AutomationBinding::serialize(JsonWriter& w) const {
    w.beginObject();
    w.key("param");
    // The live name comes first, so a parameter renamed after finalize is saved under its new
    // name.
    w.putText(param ? param->name : paramName);
    w.key("axis");
    w.putInteger(axis);
    w.key("range");
    writeVec(w, range);
    w.endObject();
}

JsonResult AutomationBinding::deserializeFromJson(const JsonNode& value) {
    if (const JsonNode n = value.get("param"); !n.isEmpty()) (void)n.readText(paramName);
    if (const JsonNode n = value.get("axis"); !n.isEmpty()) (void)n.readInt(axis);
    readVec(value.get("range"), range);
    return std::nullopt;
}

// --- Automation -----------------------------------------------------------------------------

void Automation::bind(const AutomationBinding& binding) { bindings.push_back(binding); }

void Automation::finalize(Puppet& owner) {
    puppet = &owner;
    for (AutomationBinding& b : bindings) b.finalize(owner);
}

void Automation::relink(const ReferenceIndex& refs) {
    for (AutomationBinding& b : bindings) b.relink(refs);
}

// The value is not clamped: with range (-1, 3), 0.25 gives 4 × 0.25 - 1 = 0, while 1.5 gives 5,
// beyond the range.
float Automation::remapRange(float value, svmath::vec2 range) { return (range.y - range.x) * value + range.x; }

void Automation::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("type");
    writer.putTextOrNull(typeId);
    writer.key("name");
    writer.putTextOrNull(name);
    writer.key("bindings");
    writeList(writer, bindings);
    serializeSelf(writer);
    writer.endObject();
}

JsonResult Automation::deserializeFromJson(const JsonNode& value) {
    if (const JsonNode n = value.get("name"); !n.isEmpty()) (void)n.readText(name);
    if (const JsonNode n = value.get("bindings"); !n.isEmpty()) (void)readList(n, bindings);
    // Must follow the bindings, because PhysicsAutomation sizes its node list from them here.
    deserializeSelf(value);
    return std::nullopt;
}

// --- Registry ---------------------------------------------------------------------------------

namespace {

using Registry = std::map<std::string, AutomationFactory, std::less<>>;

// The types every thread starts with.
Registry startupTypes() {
    Registry r;
    r.emplace(std::string(PhysicsAutomation::kTypeName),
              [](Puppet& p) { return std::unique_ptr<Automation>(std::make_unique<PhysicsAutomation>(p)); });
    r.emplace(std::string(SineAutomation::kTypeName),
              [](Puppet& p) { return std::unique_ptr<Automation>(std::make_unique<SineAutomation>(p)); });
    return r;
}

Registry& registry() {
    // Each thread builds its own copy on first use, so no lock is needed, but a type registered on
    // one thread is unknown on the others.
    thread_local Registry types = startupTypes();
    return types;
}

}  // namespace

void svRegisterAutomationType(std::string_view typeName, AutomationFactory factory) {
    registry().insert_or_assign(std::string(typeName), std::move(factory));
}

bool svHasAutomationType(std::string_view typeName) { return registry().find(typeName) != registry().end(); }

std::unique_ptr<Automation> svInstantiateAutomation(std::string_view typeName, Puppet& puppet) {
    const auto it = registry().find(typeName);
    if (it == registry().end()) throw bind::Exception("Unknown automation type '" + std::string(typeName) + "'");
    return it->second(puppet);
}

void svResetAutomationTypes() { registry() = startupTypes(); }

}  // namespace sv
