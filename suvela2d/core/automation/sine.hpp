// The sine automation: each binding's parameter axis swings over the
// binding's range with the library clock, (sin(time × speed + phase) + 1) / 2
// mapped onto the range (cosine and tangent alike).
#pragma once

#include <string_view>

#include "suvela2d/core/automation/automation.hpp"
#include "suvela2d/fmt/enums.hpp"

namespace sv {

class SineAutomation : public Automation {
public:
    static constexpr std::string_view kTypeName = "sine";

    float speed = 1.0f;  // JSON "speed"
    float phase = 0.0f;  // not stored
    SineType sineType = SineType::Sin;  // JSON "sine_type"

    explicit SineAutomation(Puppet& owner) : Automation(owner, std::string(kTypeName)) {}

    void onUpdate() override;

protected:
    // "speed", "sine_type".
    void serializeSelf(JsonWriter& writer) const override;
    // "speed" (errors ignored, absent keeps the value); "sine_type" by name:
    // a text that names no member throws and ends the puppet's reading.
    void deserializeSelf(const JsonNode& value) override;
};

}  // namespace sv
