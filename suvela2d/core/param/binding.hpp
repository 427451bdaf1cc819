// Parameter bindings: one parameter tied to one property of one node. A
// binding holds a value for every keypoint of its parameter's grid
// (values[x][y]), a flag per keypoint telling whether the author set it or
// reInterpolate filled it in, and an interpolation mode. Every frame the
// parameter hands each binding the keypoint cell and the offset inside it;
// the binding interpolates from the grid and applies the result:
//   ValueParameterBinding        writes one float property (Node::setValue);
//   DeformationParameterBinding  pushes per-vertex offsets onto a drawable's
//                                deformation stack (property "deform").
//
// Interpolation: Nearest, Linear and Cubic as their names say; Stepped takes
// the cell's keypoint value; Bezier and COUNT interpolate linearly. A cell
// index past the grid reads the last column/row, so a grid that lost its
// shape never reads out of bounds. apply() does not allocate once the
// deformation binding's scratch buffer has its size.
//
// The target node is a raw pointer, resolved from nodeId by finalize (or
// given to the constructor) and again by relink whenever the puppet's tree
// changes; while it is null nothing dereferences it, apply skips the binding
// and writing falls back to nodeId.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/core/nodes/defstack.hpp"
#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Node;
class Puppet;
class Parameter;
class ReferenceIndex;

struct BindTarget {
    Node* node = nullptr;
    std::string paramName;
};

// The interface of every binding.
class ParameterBinding {
public:
    virtual ~ParameterBinding() = default;

    virtual void reconstruct(Puppet& puppet) = 0;
    // Resolves the target node from nodeId (null when the puppet has none).
    virtual void finalize(Puppet& puppet) = 0;
    // Re-resolves the target node after the puppet changed (ReferenceIndex's
    // rule); the binding stays when none is found.
    virtual void relink(const ReferenceIndex& refs) = 0;
    // Interpolates at cell k, offset t, and applies the value to the node.
    virtual void apply(svmath::vec2u k, svmath::vec2 t) = 0;
    // Every keypoint back to the node's default value, unset (grid reshaped
    // to the parameter's axes).
    virtual void clear() = 0;
    virtual void setCurrent(svmath::vec2u k) = 0;
    virtual void unset(svmath::vec2u k) = 0;
    virtual void reset(svmath::vec2u k) = 0;
    virtual bool isSet(svmath::vec2u k) const = 0;
    // axis -1 (both), 0 or 1.
    virtual void scaleValueAt(svmath::vec2u k, std::int32_t axis, float scale) = 0;
    virtual void extrapolateValueAt(svmath::vec2u k, std::int32_t axis) = 0;
    // The other binding must hold the same kind of value (bind::Exception
    // otherwise).
    virtual void copyKeypointToBinding(svmath::vec2u src, ParameterBinding& other, svmath::vec2u dest) = 0;
    virtual void swapKeypointWithBinding(svmath::vec2u src, ParameterBinding& other, svmath::vec2u dest) = 0;
    virtual void reverseAxis(std::uint32_t axis) = 0;
    virtual void reInterpolate() = 0;
    virtual std::vector<std::vector<bool>>& getIsSet() = 0;
    virtual std::uint32_t getSetCount() const = 0;
    virtual void moveKeypoints(std::uint32_t axis, std::uint32_t oldIndex, std::uint32_t newIndex) = 0;
    virtual void insertKeypoints(std::uint32_t axis, std::uint32_t index) = 0;
    virtual void deleteKeypoints(std::uint32_t axis, std::uint32_t index) = 0;
    virtual const BindTarget& getTarget() const = 0;
    virtual const std::string& getName() const = 0;
    virtual Node* getNode() const = 0;
    virtual std::uint32_t getNodeUUID() const = 0;
    virtual bool isCompatibleWithNode(const Node* node) const = 0;
    virtual InterpolateMode interpolateMode() const = 0;
    virtual void interpolateMode(InterpolateMode mode) = 0;
    // "node", "param_name", "values", "isSet", "interpolate_mode".
    virtual void serializeSelf(JsonWriter& writer) const = 0;
    void serialize(JsonWriter& writer) const;
    // Member reads that fail are ignored; then the grids are checked against
    // the parameter's axes: JsonException "Mismatched X value count",
    // "Mismatched Y value count", "Mismatched X isSet_ count" or "Mismatched
    // Y isSet_ count", each followed by the binding and parameter it is in.
    virtual JsonResult deserializeFromJson(const JsonNode& value) = 0;
};

template <class T>
class ParameterBindingImpl : public ParameterBinding {
public:
    std::uint32_t nodeId = 0;
    InterpolateMode mode = InterpolateMode::Linear;
    Parameter* parameter = nullptr;
    BindTarget target;
    std::vector<std::vector<T>> values;
    std::vector<std::vector<bool>> isSet_;

    explicit ParameterBindingImpl(Parameter& param) : parameter(&param) {}
    // Stores the target and its id (null node: id 0) and clears the grid.
    // The constructor cannot call the subclass's clearValue: the subclasses'
    // constructors call clear() themselves.
    ParameterBindingImpl(Parameter& param, Node* node, std::string_view propertyName);

    void reconstruct(Puppet&) override {}
    void finalize(Puppet& puppet) override;
    void relink(const ReferenceIndex& refs) override;
    void apply(svmath::vec2u k, svmath::vec2 t) override;
    void clear() override;
    void setCurrent(svmath::vec2u k) override;
    void unset(svmath::vec2u k) override;
    void reset(svmath::vec2u k) override;
    bool isSet(svmath::vec2u k) const override;
    void scaleValueAt(svmath::vec2u k, std::int32_t axis, float scale) override;
    void extrapolateValueAt(svmath::vec2u k, std::int32_t axis) override;
    void copyKeypointToBinding(svmath::vec2u src, ParameterBinding& other, svmath::vec2u dest) override;
    void swapKeypointWithBinding(svmath::vec2u src, ParameterBinding& other, svmath::vec2u dest) override;
    void reverseAxis(std::uint32_t axis) override;
    void reInterpolate() override;
    std::vector<std::vector<bool>>& getIsSet() override { return isSet_; }
    std::uint32_t getSetCount() const override;
    void moveKeypoints(std::uint32_t axis, std::uint32_t oldIndex, std::uint32_t newIndex) override;
    void insertKeypoints(std::uint32_t axis, std::uint32_t index) override;
    void deleteKeypoints(std::uint32_t axis, std::uint32_t index) override;
    const BindTarget& getTarget() const override { return target; }
    const std::string& getName() const override { return target.paramName; }
    Node* getNode() const override { return target.node; }
    std::uint32_t getNodeUUID() const override { return nodeId; }
    InterpolateMode interpolateMode() const override { return mode; }
    void interpolateMode(InterpolateMode m) override { mode = m; }
    void serializeSelf(JsonWriter& writer) const override;
    JsonResult deserializeFromJson(const JsonNode& value) override;

    // --- Values ---

    // The node's neutral value for the property.
    virtual void clearValue(T& value) const = 0;
    const T& getValue(svmath::vec2u k) const;
    // values[k] = v; set.
    void setValue(svmath::vec2u k, const T& v);
    T interpolate(svmath::vec2u k, svmath::vec2 t) const;
    T interpolateNearest(svmath::vec2u k, svmath::vec2 t) const;
    T interpolateLinear(svmath::vec2u k, svmath::vec2 t) const;
    T interpolateCubic(svmath::vec2u k, svmath::vec2 t) const;
    virtual void applyToTarget(const T& value) = 0;

protected:
    // The interpolated value into `out` (reusing its storage).
    void interpolateInto(svmath::vec2u k, svmath::vec2 t, T& out, InterpolateMode mode) const;
    // values[k] scaled; the subclasses' own rule.
    virtual T scaled(const T& value, std::int32_t axis, float scale) const = 0;
    // Throws bind::Exception for a keypoint outside the grid.
    void checkKeypoint(svmath::vec2u k) const;
    // X and Y of the parameter's grid.
    std::uint32_t columns() const;
    std::uint32_t rows() const;
    // The value a new keypoint gets from insertKeypoints.
    virtual T insertedValue() const = 0;
    // Context for error texts: "binding '<name>' of parameter '<name>'".
    std::string where() const;
};

class ValueParameterBinding final : public ParameterBindingImpl<float> {
public:
    explicit ValueParameterBinding(Parameter& param) : ParameterBindingImpl(param) {}
    ValueParameterBinding(Parameter& param, Node* node, std::string_view propertyName);

    void clearValue(float& value) const override;
    void applyToTarget(const float& value) override;
    bool isCompatibleWithNode(const Node* node) const override;

protected:
    float scaled(const float& value, std::int32_t axis, float scale) const override;
    float insertedValue() const override;
};

class DeformationParameterBinding final : public ParameterBindingImpl<Deformation> {
public:
    explicit DeformationParameterBinding(Parameter& param) : ParameterBindingImpl(param) {}
    DeformationParameterBinding(Parameter& param, Node* node);
    // The property name must be "deform".
    DeformationParameterBinding(Parameter& param, Node* node, std::string_view propertyName);

    void apply(svmath::vec2u k, svmath::vec2 t) override;
    // Resolves the node; JsonException naming the binding and the node when
    // a deformation's length is not a drawable target's vertex count.
    void finalize(Puppet& puppet) override;
    // As the base; a node found again by its id whose vertex count does not
    // match the deformations is left unresolved.
    void relink(const ReferenceIndex& refs) override;
    // One (0, 0) per vertex of a drawable target; unchanged otherwise.
    void clearValue(Deformation& value) const override;
    // bind::Exception "Enforcement failed" unless the property is "deform";
    // pushes onto a drawable target's deformation stack.
    void applyToTarget(const Deformation& value) override;
    bool isCompatibleWithNode(const Node* node) const override;
    // Sets keypoint k to a copy of the offsets.
    void update(svmath::vec2u k, const std::vector<svmath::vec2>& offsets);

protected:
    Deformation scaled(const Deformation& value, std::int32_t axis, float scale) const override;
    Deformation insertedValue() const override { return Deformation(); }

private:
    // The first keypoint value whose length is not the vertex count; null when all fit.
    const Deformation* firstMisfit(std::size_t vertexCount) const;
    Deformation scratch_;  // the frame's interpolated offsets, reused
};

extern template class ParameterBindingImpl<float>;
extern template class ParameterBindingImpl<Deformation>;

}  // namespace sv
