/*
 * Arithmetic and JSON for lists of per-vertex offsets. The operators all build their result
 * through mapped, which returns a new list as long as its operand and leaves the operand
 * unchanged. Sums and differences check first that both lists have the same length.
 */
#include "suvela2d/core/nodes/defstack.hpp"

namespace sv {

using svmath::vec2;

namespace {

template <class F>
Deformation mapped(const Deformation& d, F f) {
    Deformation r;
    r.vertexDeltas.resize(d.vertexDeltas.size());
    for (std::size_t i = 0; i < d.vertexDeltas.size(); ++i) r.vertexDeltas[i] = f(d.vertexDeltas[i], i);
    return r;
}

// mapped takes its length from the first operand and the callers index the second with it, so a
// shorter second list would be read past its end.
void requireSameLength(const Deformation& a, const Deformation& b) {
    if (a.vertexDeltas.size() != b.vertexDeltas.size()) throw bind::Exception("Mismatched lengths");
}

}  // namespace

Deformation operator*(const Deformation& d, const vec2& v) {
    return mapped(d, [&](const vec2& e, std::size_t) { return e * v; });
}
Deformation operator*(const Deformation& d, float f) {
    return mapped(d, [&](const vec2& e, std::size_t) { return e * f; });
}
Deformation operator*(double f, const Deformation& d) {
    return mapped(d, [&](const vec2& e, std::size_t) { return e * f; });
}
Deformation operator*(int n, const Deformation& d) {
    return mapped(d, [&](const vec2& e, std::size_t) { return e * n; });
}
Deformation operator+(const Deformation& a, const Deformation& b) {
    requireSameLength(a, b);
    return mapped(a, [&](const vec2& e, std::size_t i) { return e + b.vertexDeltas[i]; });
}
Deformation operator-(const Deformation& a, const Deformation& b) {
    requireSameLength(a, b);
    return mapped(a, [&](const vec2& e, std::size_t i) { return e - b.vertexDeltas[i]; });
}

void Deformation::serialize(JsonWriter& w) const {
    w.beginArray();
    for (const vec2& v : vertexDeltas) {
        w.nextElement();
        writeVec(w, v);
    }
    w.endArray();
}

JsonResult Deformation::deserializeFromJson(const JsonNode& value) {
    const auto elements = value.elements();
    // Reading appends: a list of 2 offsets that reads 3 more ends with 5, so start from an empty
    // one to replace the contents.
    vertexDeltas.reserve(vertexDeltas.size() + elements.size());
    for (const JsonNode e : elements) {
        vec2 v;
        readVec(e, v);
        vertexDeltas.push_back(v);
    }
    return std::nullopt;
}

}  // namespace sv
