#include "suvela2d/core/automation/automation.hpp"

#include <map>

#include "bind/exception.hpp"

namespace sv {

void Automation::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("type");
    writer.putTextOrNull(typeId);
    writer.key("name");
    writer.putTextOrNull(name);
    serializeSelf(writer);
    writer.endObject();
}

JsonResult Automation::deserializeFromJson(const JsonNode& value) {
    if (const JsonNode n = value.get("name"); !n.isEmpty()) (void)n.readText(name);
    deserializeSelf(value);
    return std::nullopt;
}

void RawAutomation::serialize(JsonWriter& writer) const { record_.write(writer); }

JsonResult RawAutomation::deserializeFromJson(const JsonNode& value) {
    record_.read(value);
    if (const JsonNode n = value.get("name"); !n.isEmpty()) (void)n.readText(name);
    return std::nullopt;
}

namespace {

using Registry = std::map<std::string, AutomationFactory, std::less<>>;

// The types every thread starts with. The built-in types replace the raw
// keepers here when they are written.
Registry startupTypes() {
    Registry r;
    for (const char* name : {"sine", "physics"}) {
        const std::string type = name;
        r.emplace(type, [type](Puppet& p) { return std::unique_ptr<Automation>(std::make_unique<RawAutomation>(p, type)); });
    }
    return r;
}

Registry& registry() {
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
