/*
 * Turns the library clock into one wave value per update and queues it, scaled to each binding's
 * range, on all bindings.
 */
#include "suvela2d/core/automation/sine.hpp"

#include <cmath>

#include "suvela2d/suvela2d.hpp"

namespace sv {

void SineAutomation::onUpdate() {
    const double x = currentTime() * static_cast<double>(speed) + static_cast<double>(phase);
    double s = 0.0;
    switch (sineType) {
        case SineType::Cos: s = std::cos(x); break;
        case SineType::Tan: s = std::tan(x); break;
        default: s = std::sin(x); break;
    }
    // Brings -1..1 to 0..1: s = 0 gives 0.5, which on range (-2, 4) becomes 1. Tangent is
    // unbounded, so it can leave the range.
    const auto v = static_cast<float>((s + 1.0) * 0.5);
    for (AutomationBinding& b : bindings) b.addAxisOffset(remapRange(v, b.range));
}

void SineAutomation::serializeSelf(JsonWriter& w) const {
    w.key("speed");
    w.putFloat(speed);
    w.key("sine_type");
    writeEnum(w, sineType);
}

void SineAutomation::deserializeSelf(const JsonNode& value) {
    if (const JsonNode n = value.get("speed"); !n.isEmpty()) (void)n.readFloat(speed);
    readEnum(value.get("sine_type"), sineType);
}

}  // namespace sv
