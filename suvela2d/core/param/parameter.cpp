#include "suvela2d/core/param/parameter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/nodes/uuid.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "svmath/math.hpp"

namespace sv {

using svmath::vec2;
using svmath::vec2u;

// The 64-bit argument takes the signed and the unsigned axis types of the callers without
// wrapping, so an axis of -1 arrives as -1 and is refused instead of indexing axisPoints.
void svCheckParameterAxis(std::int64_t axis) {
    if (axis != 0 && axis != 1)
        throw bind::Exception("Axis " + std::to_string(axis) + " out of range: a parameter has the axes 0 and 1");
}

// --- Combinator ---------------------------------------------------------------------

void Parameter::Combinator::resize(std::size_t n) {
    offsets.resize(n, vec2(0.0f, 0.0f));
    weights.resize(n, 0.0f);
    // Shrinking drops the entries past n; count has to follow, or the sums would read beyond the
    // arrays.
    count = std::min<std::int32_t>(count, static_cast<std::int32_t>(n));
}

// The arrays grow by eight entries at a time and count tells how many are in use, so most pushes
// don't allocate. With 8 entries all in use, the ninth push resizes to 16 and writes index 8.
void Parameter::Combinator::add(vec2 offset, float weight) {
    if (static_cast<std::size_t>(count) >= offsets.size()) resize(static_cast<std::size_t>(count) + 8);
    offsets[static_cast<std::size_t>(count)] = offset;
    weights[static_cast<std::size_t>(count)] = weight;
    ++count;
}

// The filler goes to the axis that isn't pushed and should be neutral for the way the entries are
// merged: 0 where they are summed, 1 where they are factors.
void Parameter::Combinator::add(std::int32_t axis, float value, float weight, float filler) {
    svCheckParameterAxis(axis);
    add(axis == 0 ? vec2(value, filler) : vec2(filler, value), weight);
}

// Plain sum that ignores the weights; with no entries it is (0, 0), which leaves the value as it
// is.
vec2 Parameter::Combinator::csum() const noexcept {
    vec2 sum(0.0f, 0.0f);
    for (std::int32_t i = 0; i < count; ++i) sum = sum + offsets[static_cast<std::size_t>(i)];
    return sum;
}

vec2 Parameter::Combinator::avg() const noexcept {
    // The result is used as a factor, so without entries it has to be 1; a zero here would wipe
    // out the value in every frame without a multiplicative push.
    if (count == 0) return vec2(1.0f, 1.0f);
    vec2 sum(0.0f, 0.0f);
    for (std::int32_t i = 0; i < count; ++i)
        sum = sum + offsets[static_cast<std::size_t>(i)] * weights[static_cast<std::size_t>(i)];
    return sum / static_cast<float>(count);
}

// --- Construction ---------------------------------------------------------------------

Parameter::Parameter() = default;

Parameter::Parameter(std::string name_, bool isVec2_) : uuid(svCreateUUID()), name(std::move(name_)), isVec2(isVec2_) {
    // A one-axis parameter still has a y axis with the single point 0, so its grid has one row and
    // keypoints are addressed as (x, 0).
    if (!isVec2) axisPoints[1] = {0.0f};
    makeIndexable();
}

// Releases whatever id the member holds at the end, which is the one from the record if
// deserializeFromJson replaced it.
Parameter::~Parameter() { svUnloadUUID(uuid); }

void Parameter::makeIndexable() {
    // Lower case of ASCII letters, and of the Latin-1, Greek and Cyrillic
    // capitals that UTF-8 writes in two bytes (the scripts of parameter names
    // seen in practice); other characters are kept.
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // pass the ASCII test below.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
            continue;
        }
        if ((c & 0xE0) == 0xC0 && i + 1 < name.size()) {
            // Joins the low five bits of the lead byte and the low six of the next one. Bytes C3
            // 89 give 0xC9, which becomes 0xE9 below and is written back as C3 A9.
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3Fu);
            // 0xD7 is the multiplication sign and 0x3A2 is unassigned, so both are left out of
            // their ranges. The highest result is 0x45F, which still fits two bytes.
            if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
                (cp >= 0x410 && cp <= 0x42F))
                cp += 0x20;
            else if (cp >= 0x400 && cp <= 0x40F)
                cp += 0x50;
            // The lead byte is rebuilt too, since adding 0x20 can carry into it: 0x420 (D0 A0)
            // becomes 0x440 (D1 80).
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            ++i;
            continue;
        }
        // Longer UTF-8 sequences pass through here byte by byte: neither their lead bytes nor
        // their continuation bytes match the two-byte test.
        out.push_back(static_cast<char>(c));
    }
    indexableName = std::move(out);
}

// --- Per frame --------------------------------------------------------------------------

void Parameter::update() {
    if (!updatesEnabled) return;
    // Offsets are added before the factor applies: value 0.5, a sum of 0.25 and a factor of 2 give
    // 1.5. The value itself isn't changed, so pushed offsets don't accumulate in it.
    const vec2 s = additive.csum();
    const vec2 f = multiplicative.avg();
    mergedValue = (value + s) * f;
    vec2u k;
    vec2 t;
    // mergedValue keeps the unclamped result; only the mapped copy is limited to 0..1.
    findOffset(mapValue(mergedValue), k, t);
    for (const auto& binding : bindings) binding->apply(k, t);
    additive.clear();
    multiplicative.clear();
}

void Parameter::pushIOffset(vec2 offset, ParamMergeMode mode, float weight) {
    // Passthrough defers to the parameter's own mode. If that is Passthrough as well, the switch
    // drops the offset.
    if (mode == ParamMergeMode::Passthrough) mode = mergeMode;
    switch (mode) {
    case ParamMergeMode::Additive: additive.add(offset, 1.0f); break;
    case ParamMergeMode::Weighted: multiplicative.add(offset, weight); break;
    case ParamMergeMode::Multiplicative: multiplicative.add(offset, 1.0f); break;
    // Forced overwrites the value at once and outlasts the frame, unlike the combinator entries;
    // additive and multiplicative pushes of the same frame still apply on top of it.
    case ParamMergeMode::Forced: value = offset; break;
    default: break;  // Passthrough twice: nothing
    }
}

void Parameter::pushIOffsetAxis(std::int32_t axis, float offset, ParamMergeMode mode, float weight) {
    // Checked up front because the Forced case below doesn't go through Combinator::add and would
    // treat any axis other than 0 as y.
    svCheckParameterAxis(axis);
    if (mode == ParamMergeMode::Passthrough) mode = mergeMode;
    switch (mode) {
    case ParamMergeMode::Additive: additive.add(axis, offset, 1.0f, 0.0f); break;
    case ParamMergeMode::Weighted: multiplicative.add(axis, offset, weight, 1.0f); break;
    case ParamMergeMode::Multiplicative: multiplicative.add(axis, offset, 1.0f, 1.0f); break;
    case ParamMergeMode::Forced: (axis == 0 ? value.x : value.y) = offset; break;
    default: break;
    }
}

// --- Values and the grid ------------------------------------------------------------------

vec2 Parameter::mapValue(vec2 v) const {
    const float nx = (v.x - min.x) / (max.x - min.x);
    const float ny = (v.y - min.y) / (max.y - min.y);
    // Values outside the range land on its ends: with a range of -1..1, an input of 3 gives 2 and
    // is clamped to 1.
    return vec2(svmath::clamp(nx, 0.0f, 1.0f), svmath::clamp(ny, 0.0f, 1.0f));
}

vec2 Parameter::unmapValue(vec2 n) const { return (max - min) * n + min; }

namespace {
// `min` with one component replaced by v, passed through f; that component.
template <class F>
float throughAxis(const vec2& min, std::int32_t axis, float v, F f) {
    svCheckParameterAxis(axis);
    // The other component is only a placeholder: f works on each component separately, and only
    // the requested one is returned.
    vec2 in = min;
    (axis == 0 ? in.x : in.y) = v;
    const vec2 out = f(in);
    return axis == 0 ? out.x : out.y;
}
}  // namespace

float Parameter::mapAxis(std::int32_t axis, float v) const {
    return throughAxis(min, axis, v, [&](vec2 in) { return mapValue(in); });
}

float Parameter::unmapAxis(std::int32_t axis, float v) const {
    return throughAxis(min, axis, v, [&](vec2 in) { return unmapValue(in); });
}

// Only stores the value, without clamping n; the bindings see it at the next update.
void Parameter::normalizedValue(vec2 n) { value = (max - min) * n + min; }

namespace {
// Locates u among the points: the segment and the offset inside it.
void locate(const std::vector<float>& p, float u, std::uint32_t& index, float& offset) {
    const std::size_t n = p.size();
    // One point spans no segment, so index and offset keep what the caller put there.
    if (n < 2) return;
    // Stops at the last segment, so p[i + 1] always exists. For points {0, 0.5, 1}, u = 0.25 gives
    // segment 0 with offset 0.5, u = 0.5 gives segment 1 with offset 0, and u = 1 gives segment 1
    // with offset 1.
    std::size_t i = 0;
    while (i < n - 2 && !(u < p[i + 1])) ++i;
    index = static_cast<std::uint32_t>(i);
    offset = (u - p[i]) / (p[i + 1] - p[i]);
}
}  // namespace

void Parameter::findOffset(vec2 normalised, vec2u& index, vec2& offset) const {
    index = vec2u(0, 0);
    // NaN marks an axis without a segment: for a one-axis parameter the y index stays 0 and the y
    // offset stays NaN, so code that uses the offset must not count on a number there.
    offset = vec2(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    locate(axisPoints[0], normalised.x, index.x, offset.x);
    if (isVec2) locate(axisPoints[1], normalised.y, index.y, offset.y);
}

std::uint32_t Parameter::axisPointCount(std::uint32_t axis) const {
    svCheckParameterAxis(axis);
    return static_cast<std::uint32_t>(axisPoints[axis].size());
}

vec2 Parameter::getKeypointOffset(vec2u k) const {
    if (k.x >= axisPoints[0].size() || k.y >= axisPoints[1].size())
        throw bind::Exception("Keypoint (" + std::to_string(k.x) + ", " + std::to_string(k.y) +
                              ") outside the grid of parameter '" + name + "'");
    return vec2(axisPoints[0][k.x], axisPoints[1][k.y]);
}

vec2 Parameter::getKeypointValue(vec2u k) const { return unmapValue(getKeypointOffset(k)); }

std::uint32_t Parameter::getClosestAxisPointIndex(std::uint32_t axis, float normalised) const {
    svCheckParameterAxis(axis);
    const auto& p = axisPoints[axis];
    std::uint32_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < p.size(); ++i) {
        const float d = std::fabs(p[i] - normalised);
        // The strict comparison keeps the lower index on a tie: 0.75 among {0, 0.5, 1} gives index
        // 1. An empty list gives 0.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint32_t>(i);
        }
    }
    return best;
}

vec2u Parameter::findClosestKeypoint(vec2 v) const {
    // Distances are measured in normalised space, one axis at a time. With a range of 0..10 and
    // points {0, 0.5, 1}, 7 maps to 0.7 and picks index 1, whose value is 5.
    const vec2 m = mapValue(v);
    return vec2u(getClosestAxisPointIndex(0, m.x), getClosestAxisPointIndex(1, m.y));
}

vec2 Parameter::getClosestKeypointValue(vec2 v) const { return getKeypointValue(findClosestKeypoint(v)); }

// --- Axis editing -------------------------------------------------------------------------

namespace {
// Where a position goes into ascending points: before the first point from
// index 1 on that lies above it; the end when none does.
std::uint32_t insertionIndex(const std::vector<float>& p, float position) {
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i] > position) return static_cast<std::uint32_t>(i);
    return static_cast<std::uint32_t>(p.size());
}
}  // namespace

void Parameter::insertAxisPoint(std::uint32_t axis, float position) {
    svCheckParameterAxis(axis);
    auto& p = axisPoints[axis];
    // A position equal to an existing point goes after it. Inserting 0.5 into {0, 1} gives index
    // 1, and each binding then opens a column or row at that index.
    const std::uint32_t index = insertionIndex(p, position);
    p.insert(p.begin() + index, position);
    for (const auto& b : bindings) b->insertKeypoints(axis, index);
}

void Parameter::deleteAxisPoint(std::uint32_t axis, std::uint32_t index) {
    svCheckParameterAxis(axis);
    auto& p = axisPoints[axis];
    if (index >= p.size())
        throw bind::Exception("Axis point " + std::to_string(index) + " out of range in parameter '" + name + "'");
    // Deletion leaves at least one point, so the grid keeps a keypoint on each axis.
    if (p.size() == 1) throw bind::Exception("Cannot delete the last point of an axis of parameter '" + name + "'");
    p.erase(p.begin() + index);
    for (const auto& b : bindings) b->deleteKeypoints(axis, index);
}

void Parameter::reverseAxis(std::uint32_t axis) {
    svCheckParameterAxis(axis);
    auto& p = axisPoints[axis];
    // Reversing alone would leave the points descending; mirroring each one as 1 - v makes them
    // ascend again, as locate needs. {0, 0.25, 1} turns into {1, 0.25, 0} and then {0, 0.75, 1}.
    std::reverse(p.begin(), p.end());
    for (float& v : p) v = 1.0f - v;
    for (const auto& b : bindings) b->reverseAxis(axis);
}

void Parameter::moveAxisPoint(std::uint32_t axis, std::uint32_t oldIndex, float position) {
    svCheckParameterAxis(axis);
    auto& p = axisPoints[axis];
    if (oldIndex >= p.size())
        throw bind::Exception("Axis point " + std::to_string(oldIndex) + " out of range in parameter '" + name + "'");
    // The point is taken out before the search, so newIndex is its final place in the list. Moving
    // index 0 of {0, 0.5, 1} to 0.75 searches {0.5, 1}, finds 1 and yields {0.5, 0.75, 1}.
    p.erase(p.begin() + oldIndex);
    std::uint32_t newIndex = static_cast<std::uint32_t>(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] > position) {
            newIndex = static_cast<std::uint32_t>(i);
            break;
        }
    p.insert(p.begin() + newIndex, position);
    for (const auto& b : bindings) b->moveKeypoints(axis, oldIndex, newIndex);
}

// --- Bindings -------------------------------------------------------------------------------

ParameterBinding* Parameter::getBinding(const Node* node, std::string_view propertyName) const {
    // Nodes are compared by pointer. A binding read from a record has a null node until finalize,
    // so it can't be found by its node before that.
    for (const auto& b : bindings)
        if (b->getNode() == node && b->getName() == propertyName) return b.get();
    return nullptr;
}

bool Parameter::hasAnyBinding(const Node* node) const {
    return std::any_of(bindings.begin(), bindings.end(), [&](const auto& b) { return b->getNode() == node; });
}

// The new binding isn't in the list yet; the caller owns it until it goes through addBinding.
std::unique_ptr<ParameterBinding> Parameter::createBinding(Node* node, std::string_view propertyName, bool setZero) {
    std::unique_ptr<ParameterBinding> b;
    if (propertyName == "deform")
        b = std::make_unique<DeformationParameterBinding>(*this, node);
    else
        b = std::make_unique<ValueParameterBinding>(*this, node, propertyName);
    if (setZero) {
        const vec2u k = findClosestKeypoint(vec2(0.0f, 0.0f));
        const vec2 v = getKeypointValue(k);
        // The closest keypoint may still be far from zero, so its value is tested first. A range
        // of -1..1 with a point at 0.5 has a keypoint at 0 and is reset; a range of 0.5..1 has
        // none and stays as created.
        if (std::fabs(v.x) < 0.001f && std::fabs(v.y) < 0.001f) b->reset(k);
    }
    return b;
}

ParameterBinding* Parameter::getOrAddBinding(Node* node, std::string_view propertyName, bool setZero) {
    if (ParameterBinding* b = getBinding(node, propertyName)) return b;
    return addBinding(createBinding(node, propertyName, setZero));
}

// Takes ownership without looking for a duplicate; getOrAddBinding does that check. The returned
// pointer survives growth of the list, since the list holds pointers, and ends with the binding's
// removal.
ParameterBinding* Parameter::addBinding(std::unique_ptr<ParameterBinding> binding) {
    if (!binding) return nullptr;
    bindings.push_back(std::move(binding));
    return bindings.back().get();
}

// Destroys the binding, so the caller's pointer is dead afterwards; a pointer that isn't in the
// list is ignored.
void Parameter::removeBinding(const ParameterBinding* binding) {
    const auto it = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.get() == binding; });
    if (it != bindings.end()) bindings.erase(it);
}

std::unique_ptr<Parameter> Parameter::dup() const {
    // The constructor gives the copy an id of its own and builds its lower-case name from the
    // extended name.
    auto copy = std::make_unique<Parameter>(name + " (Copy)", isVec2);
    copy->min = min;
    copy->max = max;
    // Must come before createBinding, because a new binding shapes its grid to the axes of its
    // parameter and the keypoints are copied into that grid by index.
    copy->axisPoints = axisPoints;
    for (const auto& b : bindings) {
        auto nb = copy->createBinding(b->getNode(), b->getName(), false);
        nb->interpolateMode(b->interpolateMode());
        for (std::uint32_t x = 0; x < axisPoints[0].size(); ++x)
            for (std::uint32_t y = 0; y < axisPoints[1].size(); ++y) b->copyKeypointToBinding(vec2u(x, y), *nb, vec2u(x, y));
        copy->addBinding(std::move(nb));
    }
    return copy;
}

// --- Record ---------------------------------------------------------------------------------

void Parameter::serializeSelf(JsonWriter& writer) const {
    // Writes members only, into an object the caller has opened. The current value isn't stored;
    // finalize sets it from the defaults.
    writer.key("uuid");
    writer.putUnsigned(uuid);
    writer.key("name");
    writer.putText(name);
    writer.key("is_vec2");
    writer.putBool(isVec2);
    writer.key("min");
    writeVec(writer, min);
    writer.key("max");
    writeVec(writer, max);
    writer.key("defaults");
    writeVec(writer, defaults);
    writer.key("axis_points");
    writer.beginArray();
    for (const auto& axis : axisPoints) {
        writer.nextElement();
        writeList(writer, axis);
    }
    writer.endArray();
    writer.key("merge_mode");
    writeEnum(writer, mergeMode);
    writer.key("bindings");
    writer.beginArray();
    for (const auto& b : bindings) {
        writer.nextElement();
        b->serialize(writer);
    }
    writer.endArray();
}

void Parameter::serialize(JsonWriter& writer) const {
    writer.beginObject();
    serializeSelf(writer);
    writer.endObject();
}

JsonResult Parameter::deserializeFromJson(const JsonNode& value) {
    // A member that fails to read keeps its value.
    auto read = [](const JsonNode& n, auto& field) {
        if (n.isEmpty()) return;
        // Reading into a copy keeps a half-read value out of the member when the read fails.
        auto copy = field;
        if (!readJson(n, copy)) field = std::move(copy);
    };
    read(value.get("uuid"), uuid);
    // Read early so that the exceptions below can name the parameter.
    read(value.get("name"), name);
    read(value.get("is_vec2"), isVec2);
    if (const JsonNode n = value.get("min"); !n.isEmpty()) readVec(n, min);
    if (const JsonNode n = value.get("max"); !n.isEmpty()) readVec(n, max);
    if (const JsonNode n = value.get("axis_points"); !n.isEmpty()) {
        std::vector<std::vector<float>> axes;
        // A list that fails to read leaves the axes as they were, while one that reads but doesn't
        // hold exactly two axes is refused.
        if (!readList(n, axes)) {
            if (axes.size() != 2)
                throw JsonException("Parameter '" + name + "' has " + std::to_string(axes.size()) +
                                    " axis point lists; it needs 2");
            axisPoints[0] = std::move(axes[0]);
            axisPoints[1] = std::move(axes[1]);
        }
    }
    if (const JsonNode n = value.get("defaults"); !n.isEmpty()) readVec(n, defaults);
    if (const JsonNode n = value.get("merge_mode"); !n.isEmpty()) readEnum(n, mergeMode);

    // Every binding and every frame indexes the grid the axes span.
    if (axisPoints[0].size() < 2)
        throw JsonException("Parameter '" + name + "' has " + std::to_string(axisPoints[0].size()) +
                            " points on its x axis; it needs at least 2");
    // isVec2 was read above, so the limit fits the record: a one-axis parameter needs only its
    // single y point, a two-axis one needs a segment for locate.
    if (axisPoints[1].size() < (isVec2 ? 2u : 1u))
        throw JsonException("Parameter '" + name + "' has " + std::to_string(axisPoints[1].size()) +
                            " points on its y axis; it needs at least " + (isVec2 ? "2" : "1"));

    const JsonNode list = value.get("bindings");
    if (list.isEmpty()) return std::nullopt;
    for (const JsonNode element : list.elements()) {
        const JsonNode nameNode = element.get("param_name");
        if (nameNode.isEmpty()) continue;
        std::string property;
        (void)nameNode.readText(property);
        // The class depends on the property name, so that is read ahead of the binding's own
        // record. The axes must be final by now, since the binding checks its grids against them.
        std::unique_ptr<ParameterBinding> b;
        if (property == "deform")
            b = std::make_unique<DeformationParameterBinding>(*this);
        else
            b = std::make_unique<ValueParameterBinding>(*this);
        (void)b->deserializeFromJson(element);
        bindings.push_back(std::move(b));
    }
    return std::nullopt;
}

void Parameter::reconstruct(Puppet& puppet) {
    for (const auto& b : bindings) b->reconstruct(puppet);
}

void Parameter::finalize(Puppet& puppet) {
    // Reading a record can change the name without updating the lower-case form, so it is rebuilt
    // here.
    makeIndexable();
    value = defaults;
    std::vector<std::unique_ptr<ParameterBinding>> kept;
    kept.reserve(bindings.size());
    for (auto& b : bindings) {
        // A binding whose node isn't in the puppet is dropped, as it would have nothing to write
        // to. The others keep their order.
        if (!puppet.findNode(b->getNodeUUID())) continue;
        b->finalize(puppet);
        kept.push_back(std::move(b));
    }
    bindings = std::move(kept);
}

void Parameter::relink(const ReferenceIndex& refs) {
    for (const auto& b : bindings) b->relink(refs);
}

// --- Factory ----------------------------------------------------------------------------------

namespace {
// Every thread reads parameters from its start; the renderer's start-up
// installs the same reader again.
thread_local ParameterFactory createFunc = svReadParameter;
}

void svParameterSetFactory(ParameterFactory factory) { createFunc = std::move(factory); }

std::shared_ptr<Parameter> svParameterCreate(const JsonNode& value) {
    if (!createFunc) throw bind::Exception("No parameter factory is installed: call svInit first");
    return createFunc(value);
}

std::shared_ptr<Parameter> svReadParameter(const JsonNode& value) {
    // Allocated before reading because the bindings keep a pointer to their parameter, which
    // therefore has to stay at one address.
    auto p = std::make_shared<Parameter>();
    (void)p->deserializeFromJson(value);
    return p;
}

}  // namespace sv
