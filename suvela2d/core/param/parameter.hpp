// Parameters: the animatable controls of a puppet. A parameter holds a 1D or
// 2D value inside the rectangle [min, max], a grid of keypoints given by the
// points of its two axes (normalised to [0, 1], ascending) and the bindings
// (binding.hpp) that turn the value into node properties and deformations.
//
// Each frame the puppet calls update(): the value, corrected by the offsets
// automations and drivers queued since the last update, is mapped into
// [0, 1]^2, located in the keypoint grid (findOffset: a cell and the offset
// inside it) and every binding applies its interpolated keypoint value.
// Queues are reused between frames, so update does not allocate once they
// have grown to the frame's number of offsets.
//
// OWNERSHIP. A puppet holds its parameters through std::shared_ptr; a
// parameter owns its bindings (std::unique_ptr). Bindings, drivers and
// automations refer to their parameter by raw pointer.
//
// AXES. Every operation that takes an axis takes 0 (x) or 1 (y) and throws
// bind::Exception for any other; keypoints outside the grid are refused the
// same way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Node;
class Puppet;
class ParameterBinding;
class ReferenceIndex;

class Parameter {
public:
    // A queue of vector offsets with weights. Only the first `count` entries
    // are live; the lists grow by 8 entries when full and never shrink.
    struct Combinator {
        std::vector<svmath::vec2> offsets;
        std::vector<float> weights;
        std::int32_t count = 0;

        void clear() noexcept { count = 0; }
        void resize(std::size_t n);
        void add(svmath::vec2 offset, float weight);
        // The value on `axis` (0 x, 1 y), `filler` on the other axis.
        void add(std::int32_t axis, float value, float weight, float filler);
        // Sum of the live offsets (weights unused); (0, 0) when none.
        svmath::vec2 csum() const noexcept;
        // (1, 1) when none; else the sum of offset * weight over the live
        // entries divided by their number (not by the weights' sum).
        svmath::vec2 avg() const noexcept;
    };

    Combinator additive;
    Combinator multiplicative;
    std::uint32_t uuid = 0;
    std::string name;
    std::string indexableName;  // name lower-cased (makeIndexable)
    bool updatesEnabled = true;
    svmath::vec2 value{0.0f, 0.0f};
    svmath::vec2 mergedValue{0.0f, 0.0f};  // value after the offsets, as of the last update
    ParamMergeMode mergeMode = ParamMergeMode::Additive;
    svmath::vec2 defaults{0.0f, 0.0f};
    bool isVec2 = false;
    svmath::vec2 min{0.0f, 0.0f};
    svmath::vec2 max{1.0f, 1.0f};
    std::array<std::vector<float>, 2> axisPoints{std::vector<float>{0.0f, 1.0f}, std::vector<float>{0.0f, 1.0f}};
    std::vector<std::unique_ptr<ParameterBinding>> bindings;

    // Every field at its initial value (used before reading a record).
    Parameter();
    // A fresh id (svCreateUUID); a 1D parameter gets the single y point [0].
    Parameter(std::string name, bool isVec2);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    // Gives the id back (svUnloadUUID).
    virtual ~Parameter();

    // --- Per frame ---

    // Merges the queued offsets into the value, locates it in the grid,
    // applies every binding and empties the queues. Nothing (the queues
    // kept) while updatesEnabled is false.
    virtual void update();
    // Queues or forces an offset: Passthrough takes the parameter's own
    // mergeMode (nothing when that is Passthrough too); Additive queues it
    // into `additive` (weight ignored), Weighted into `multiplicative` with
    // the weight, Multiplicative with weight 1; Forced sets `value`.
    void pushIOffset(svmath::vec2 offset, ParamMergeMode mode, float weight = 1.0f);
    // The same for one axis: the other component is 0 for the additive
    // queue, 1 for the multiplicative one; Forced sets only that component.
    void pushIOffsetAxis(std::int32_t axis, float offset, ParamMergeMode mode, float weight = 1.0f);

    // --- Values and the grid ---

    // (v - min) / (max - min) per component, clamped to [0, 1].
    svmath::vec2 mapValue(svmath::vec2 v) const;
    svmath::vec2 unmapValue(svmath::vec2 n) const;
    float mapAxis(std::int32_t axis, float v) const;
    float unmapAxis(std::int32_t axis, float v) const;
    svmath::vec2 normalizedValue() const { return mapValue(value); }
    void normalizedValue(svmath::vec2 n);
    // The cell containing the normalised value and the offset inside it. The
    // y axis is located only for a 2D parameter (index 0, offset NaN
    // otherwise); an axis with fewer than two points gives index 0, offset
    // NaN.
    void findOffset(svmath::vec2 normalised, svmath::vec2u& index, svmath::vec2& offset) const;
    std::uint32_t axisPointCount(std::uint32_t axis = 0) const;
    svmath::vec2 getKeypointOffset(svmath::vec2u keypoint) const;
    svmath::vec2 getKeypointValue(svmath::vec2u keypoint) const;
    // The nearest point of the axis (the first of equal distances); 0 for an
    // axis without points.
    std::uint32_t getClosestAxisPointIndex(std::uint32_t axis, float normalised) const;
    svmath::vec2u findClosestKeypoint() const { return findClosestKeypoint(value); }
    svmath::vec2u findClosestKeypoint(svmath::vec2 v) const;
    svmath::vec2 getClosestKeypointValue() const { return getClosestKeypointValue(value); }
    svmath::vec2 getClosestKeypointValue(svmath::vec2 v) const;

    // --- Axis editing (every binding's grid follows) ---

    // Inserted before the first point from index 1 on that lies above the
    // position (never at index 0); appended when none does.
    void insertAxisPoint(std::uint32_t axis, float position);
    // Refused when it would leave the axis without points.
    void deleteAxisPoint(std::uint32_t axis, std::uint32_t index);
    // Reverses the points and replaces each p by 1 - p.
    void reverseAxis(std::uint32_t axis);
    // Moves a point to a new position, keeping the axis ascending: it goes
    // before the first remaining point above the position (appended when
    // none is), and the bindings move their keypoints alike.
    void moveAxisPoint(std::uint32_t axis, std::uint32_t oldIndex, float position);

    // --- Bindings ---

    ParameterBinding* getBinding(const Node* node, std::string_view propertyName) const;
    bool hasBinding(const Node* node, std::string_view propertyName) const {
        return getBinding(node, propertyName) != nullptr;
    }
    bool hasAnyBinding(const Node* node) const;
    // A new binding (not added): a deformation binding for "deform", a value
    // binding otherwise, targeting the node and taking its id. With setZero,
    // the keypoint nearest to the value (0, 0) is reset when both components
    // of its value are below 0.001 in magnitude.
    std::unique_ptr<ParameterBinding> createBinding(Node* node, std::string_view propertyName, bool setZero = true);
    ParameterBinding* getOrAddBinding(Node* node, std::string_view propertyName, bool setZero = true);
    ParameterBinding* addBinding(std::unique_ptr<ParameterBinding> binding);
    // Removes (destroys) that binding; nothing when it is not one of ours.
    void removeBinding(const ParameterBinding* binding);

    void makeIndexable();
    // A copy with a fresh id, the name plus " (Copy)", the same range, axes
    // and bindings (their keypoints copied); merge mode, defaults and value
    // at their initial values.
    std::unique_ptr<Parameter> dup() const;

    // --- Record ---

    // "uuid", "name", "is_vec2", "min", "max", "defaults", "axis_points",
    // "merge_mode", "bindings".
    virtual void serializeSelf(JsonWriter& writer) const;
    void serialize(JsonWriter& writer) const;
    // Reads the record; a member that fails to read keeps its value. Throws
    // JsonException naming the parameter for axes a grid cannot be built on
    // (not exactly two lists; fewer than two points on x, or on y for a 2D
    // parameter; no y point for a 1D one), for bindings whose grids do not
    // match the axes, and for enumeration names that are no member.
    virtual JsonResult deserializeFromJson(const JsonNode& value);
    virtual void reconstruct(Puppet& puppet);
    // makeIndexable; value = defaults; keeps only the bindings whose node the
    // puppet has, resolving them. Throws JsonException naming the parameter
    // and node for a deformation whose length is not the drawable's vertex
    // count.
    virtual void finalize(Puppet& puppet);
    // Each binding's relink after the puppet changed.
    void relink(const ReferenceIndex& refs);
};

// The callback that makes a parameter from its record (set by the renderer's
// start-up; one per thread).
using ParameterFactory = std::function<std::shared_ptr<Parameter>(const JsonNode&)>;
void svParameterSetFactory(ParameterFactory factory);
// createFunc(value); bind::Exception when no factory is installed.
std::shared_ptr<Parameter> svParameterCreate(const JsonNode& value);
// The factory the renderer installs: a Parameter that reads the record.
std::shared_ptr<Parameter> svReadParameter(const JsonNode& value);

// Throws bind::Exception unless axis is 0 or 1.
void svCheckParameterAxis(std::int64_t axis);

}  // namespace sv
