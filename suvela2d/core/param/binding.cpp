#include "suvela2d/core/param/binding.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/puppet/refs.hpp"
#include "svmath/interpolate.hpp"

namespace sv {

using svmath::vec2;
using svmath::vec2u;

// serializeSelf writes bare keys, so it needs the object that is opened around it here.
void ParameterBinding::serialize(JsonWriter& writer) const {
    writer.beginObject();
    serializeSelf(writer);
    writer.endObject();
}

namespace {

// Where one interpolation reads the grid: the cell's column and row, the
// next ones (the same when the cell is the last, with its offset taken as 0)
// and the cubic neighbours, repeated at the borders.
struct Cell {
    // xm and x2 serve only the cubic read. The rows beyond y and y1 are worked out in evalCubic
    // instead, which is why the cell also carries the row count.
    std::uint32_t x = 0, x1 = 0, xm = 0, x2 = 0;
    std::uint32_t y = 0, y1 = 0;
    std::uint32_t rows = 1;
    float tx = 0, ty = 0;
    bool is2D = false;
};

// Needs at least one column, and one row when is2D, because columns - 1 would wrap at 0;
// interpolateInto makes sure of it with uniform. With 3 columns, k.x = 1 gives xm 0, x 1, x1 2 and
// x2 2, while k.x = 2 or more gives xm 1 and 2 for the other three.
Cell locate(std::uint32_t columns, std::uint32_t rows, vec2u k, vec2 t, bool is2D) {
    Cell c;
    c.is2D = is2D;
    c.rows = rows;
    c.x = std::min(k.x, columns - 1);
    const bool nextX = c.x + 1 < columns;
    c.x1 = nextX ? c.x + 1 : c.x;
    c.tx = nextX ? t.x : 0.0f;
    c.xm = c.x > 0 ? c.x - 1 : 0;
    c.x2 = std::min(c.x + 2, columns - 1);
    if (is2D) {
        c.y = std::min(k.y, rows - 1);
        const bool nextY = c.y + 1 < rows;
        c.y1 = nextY ? c.y + 1 : c.y;
        c.ty = nextY ? t.y : 0.0f;
    }
    return c;
}

// Works on the raw offset, not on c.tx; on the last column this makes no difference, as x1 equals
// x there. An offset of exactly 0.5 goes to the next keypoint.
template <class E, class Get>
E evalNearest(const Cell& c, vec2 t, Get get) {
    const std::uint32_t i = t.x >= 0.5f ? c.x1 : c.x;  // a NaN offset does not round up
    const std::uint32_t j = c.is2D ? (t.y >= 0.5f ? c.y1 : c.y) : 0;
    return get(i, j);
}

// Blends along y within both columns first, then along x between the two results. The deformation
// branch of interpolateInto writes the same steps out over arrays, so the two must change
// together.
template <class E, class Get>
E evalLinear(const Cell& c, Get get) {
    if (!c.is2D) return svmath::lerp<E>(get(c.x, 0), get(c.x1, 0), c.tx);
    const E a = svmath::lerp<E>(get(c.x, c.y), get(c.x, c.y1), c.ty);
    const E b = svmath::lerp<E>(get(c.x1, c.y), get(c.x1, c.y1), c.ty);
    return svmath::lerp<E>(a, b, c.tx);
}

template <class E, class Get>
E evalCubic(const Cell& c, Get get) {
    if (!c.is2D) return svmath::cubic<E>(get(c.xm, 0), get(c.x, 0), get(c.x1, 0), get(c.x2, 0), c.tx);
    E r[4];
    for (int n = 0; n < 4; ++n) {
        // Signed arithmetic lets row 0 step back to -1 before the clamp. With 3 rows, y = 0 reads
        // rows 0, 0, 1, 2 and y = 2 reads rows 1, 2, 2, 2.
        const std::int64_t j = std::clamp<std::int64_t>(std::int64_t(c.y) - 1 + n, 0, std::int64_t(c.rows) - 1);
        const auto jr = static_cast<std::uint32_t>(j);
        r[n] = svmath::cubic<E>(get(c.xm, jr), get(c.x, jr), get(c.x1, jr), get(c.x2, jr), c.tx);
    }
    return svmath::cubic<E>(r[0], r[1], r[2], r[3], c.ty);
}

// Only float grids come through here; deformations choose by mode inside interpolateInto.
template <class E, class Get>
E evaluate(InterpolateMode mode, const Cell& c, vec2 t, Get get) {
    switch (mode) {
    case InterpolateMode::Nearest: return evalNearest<E>(c, t, get);
    case InterpolateMode::Cubic: return evalCubic<E>(c, get);
    case InterpolateMode::Stepped: return get(c.x, c.is2D ? c.y : 0);  // the cell's keypoint value
    default: return evalLinear<E>(c, get);                             // Linear; Bezier and COUNT fall back to it
    }
}

// Whether every column of the grid has the same, non-zero length.
template <class Grid>
bool uniform(const Grid& grid) {
    // Refusing a grid without keypoints keeps the columns - 1 and rows - 1 in locate from
    // wrapping.
    if (grid.empty() || grid[0].empty()) return false;
    for (const auto& column : grid)
        if (column.size() != grid[0].size()) return false;
    return true;
}

void checkScaleAxis(std::int32_t axis) {
    if (axis < -1 || axis > 1)
        throw bind::Exception("Axis " + std::to_string(axis) + " out of range: -1 (both), 0 or 1");
}

// The weights are not normalised here; callers pass pairs that add up to 1, such as 1 - s and s.
template <class T>
T sumScaled(const T& a, float wa, const T& b, float wb) {
    return a * wa + b * wb;
}

}  // namespace

// --- Construction ------------------------------------------------------------------

template <class T>
ParameterBindingImpl<T>::ParameterBindingImpl(Parameter& param, Node* node, std::string_view propertyName)
    : nodeId(node ? node->uuid() : 0), parameter(&param), target{node, std::string(propertyName)} {}

// The shape comes from the parameter and not from values, so after a change to an axis the two
// differ until the grid is edited to match.
template <class T>
std::uint32_t ParameterBindingImpl<T>::columns() const {
    return parameter->axisPointCount(0);
}

template <class T>
std::uint32_t ParameterBindingImpl<T>::rows() const {
    return parameter->axisPointCount(1);
}

template <class T>
std::string ParameterBindingImpl<T>::where() const {
    return "binding '" + target.paramName + "' of parameter '" + parameter->name + "'";
}

// Tests both grids, since callers go on to index either one, and tests k.x before using it to
// reach a column.
template <class T>
void ParameterBindingImpl<T>::checkKeypoint(vec2u k) const {
    if (k.x >= values.size() || k.y >= values[k.x].size() || k.x >= isSet_.size() || k.y >= isSet_[k.x].size())
        throw bind::Exception("Keypoint (" + std::to_string(k.x) + ", " + std::to_string(k.y) +
                              ") outside the grid of " + where());
}

// Until this lookup a binding read from a record knows only nodeId, and apply does nothing while
// the node is null.
template <class T>
void ParameterBindingImpl<T>::finalize(Puppet& puppet) {
    target.node = puppet.findNode(nodeId);
}

template <class T>
void ParameterBindingImpl<T>::relink(const ReferenceIndex& refs) {
    target.node = refs.relink(target.node, nodeId);
}

// --- Keypoints ---------------------------------------------------------------------

template <class T>
void ParameterBindingImpl<T>::clear() {
    // Takes the shape the parameter has now, whatever the grids held before, and leaves no
    // keypoint set. clearValue supplies the neutral value, for a float the node's default.
    const std::uint32_t X = columns(), Y = rows();
    values.assign(X, std::vector<T>(Y));
    isSet_.assign(X, std::vector<bool>(Y, false));
    for (auto& column : values)
        for (T& v : column) clearValue(v);
}

template <class T>
const T& ParameterBindingImpl<T>::getValue(vec2u k) const {
    checkKeypoint(k);
    return values[k.x][k.y];
}

// The new value becomes an anchor for the refill, so unset keypoints elsewhere in the grid can
// change along with this one.
template <class T>
void ParameterBindingImpl<T>::setValue(vec2u k, const T& v) {
    checkKeypoint(k);
    values[k.x][k.y] = v;
    isSet_[k.x][k.y] = true;
    reInterpolate();
}

// Keeps the value that stands there, for example one filled in by reInterpolate, and turns it into
// a set one that later refills leave alone.
template <class T>
void ParameterBindingImpl<T>::setCurrent(vec2u k) {
    checkKeypoint(k);
    isSet_[k.x][k.y] = true;
    reInterpolate();
}

// The cleared value is soon replaced: reInterpolate fills it from the keypoints still set or, when
// none is left, clears the whole grid.
template <class T>
void ParameterBindingImpl<T>::unset(vec2u k) {
    checkKeypoint(k);
    clearValue(values[k.x][k.y]);
    isSet_[k.x][k.y] = false;
    reInterpolate();
}

// Unlike unset, this leaves the flag on, so the neutral value is kept and the unset keypoints are
// filled from it.
template <class T>
void ParameterBindingImpl<T>::reset(vec2u k) {
    checkKeypoint(k);
    clearValue(values[k.x][k.y]);
    isSet_[k.x][k.y] = true;
    reInterpolate();
}

template <class T>
bool ParameterBindingImpl<T>::isSet(vec2u k) const {
    checkKeypoint(k);
    return isSet_[k.x][k.y];
}

// Counts the keypoints marked as set; those that only reInterpolate filled are left out.
template <class T>
std::uint32_t ParameterBindingImpl<T>::getSetCount() const {
    std::uint32_t n = 0;
    for (const auto& column : isSet_)
        for (const bool set : column) n += set ? 1u : 0u;
    return n;
}

// Goes through setValue, so scaling a filled keypoint also makes it a set one. The keypoint is
// checked here already because its old value is read before setValue runs.
template <class T>
void ParameterBindingImpl<T>::scaleValueAt(vec2u k, std::int32_t axis, float scale) {
    checkScaleAxis(axis);
    checkKeypoint(k);
    setValue(k, scaled(values[k.x][k.y], axis, scale));
}

// Gives the keypoint the value found at its mirror position, scaled by -1 along the axis. The
// offset is flipped on the chosen axis, or on both for -1: on axis 0, the offset (0.25, 0.5) is
// read at (0.75, 0.5).
template <class T>
void ParameterBindingImpl<T>::extrapolateValueAt(vec2u k, std::int32_t axis) {
    checkScaleAxis(axis);
    checkKeypoint(k);
    vec2 o = parameter->getKeypointOffset(k);
    if (axis == -1) o = vec2(1.0f - o.x, 1.0f - o.y);
    if (axis == 0) o.x = 1.0f - o.x;
    if (axis == 1) o.y = 1.0f - o.y;
    vec2u mk;
    vec2 mt;
    parameter->findOffset(o, mk, mt);
    // The mirror position is read, in the binding's own mode, before anything is written, so the
    // value comes from the grid as it was before the call.
    setValue(k, interpolate(mk, mt));
    scaleValueAt(k, axis, -1.0f);
}

// An unset source makes the destination unset as well instead of passing on its filled value; the
// other grid then refills that keypoint from its own set ones.
template <class T>
void ParameterBindingImpl<T>::copyKeypointToBinding(vec2u src, ParameterBinding& other, vec2u dest) {
    auto* o = dynamic_cast<ParameterBindingImpl<T>*>(&other);
    if (!o) throw bind::Exception("Cannot copy a keypoint of " + where() + " to a binding of another kind");
    if (isSet(src))
        o->setValue(dest, T(values[src.x][src.y]));
    else
        o->unset(dest);
}

template <class T>
void ParameterBindingImpl<T>::swapKeypointWithBinding(vec2u src, ParameterBinding& other, vec2u dest) {
    auto* o = dynamic_cast<ParameterBindingImpl<T>*>(&other);
    if (!o) throw bind::Exception("Cannot swap a keypoint of " + where() + " with a binding of another kind");
    // Both keypoints are checked before anything moves, so a bad index leaves both grids as they
    // were.
    checkKeypoint(src);
    o->checkKeypoint(dest);
    std::swap(values[src.x][src.y], o->values[dest.x][dest.y]);
    // The flags are exchanged by hand because vector<bool> hands out proxy objects instead of
    // references to bool.
    const bool mine = isSet_[src.x][src.y];
    isSet_[src.x][src.y] = o->isSet_[dest.x][dest.y];
    o->isSet_[dest.x][dest.y] = mine;
    reInterpolate();
    o->reInterpolate();
}

// Values and flags are turned together so that each flag stays with its value. The shape does not
// change and no refill runs, so filled keypoints keep their values in the reversed order.
template <class T>
void ParameterBindingImpl<T>::reverseAxis(std::uint32_t axis) {
    svCheckParameterAxis(axis);
    if (axis == 0) {
        std::reverse(values.begin(), values.end());
        std::reverse(isSet_.begin(), isSet_.end());
        return;
    }
    for (auto& column : values) std::reverse(column.begin(), column.end());
    for (auto& column : isSet_) std::reverse(column.begin(), column.end());
}

namespace {

// Moves element `from` of a list to position `to` (appended when past the end).
template <class List>
void moveElement(List& list, std::uint32_t from, std::uint32_t to, const std::string& where) {
    if (from >= list.size()) throw bind::Exception("Keypoint index " + std::to_string(from) + " outside the grid of " + where);
    auto element = std::move(list[from]);
    list.erase(list.begin() + from);
    // The target index counts after the removal: moving 0 to 2 in a, b, c, d gives b, c, a, d.
    list.insert(list.begin() + std::min<std::size_t>(to, list.size()), std::move(element));
}

// An index equal to the length is allowed and appends, whereas eraseElement refuses it because
// there is no such element.
template <class List, class V>
void insertElement(List& list, std::uint32_t at, V value, const std::string& where) {
    if (at > list.size()) throw bind::Exception("Keypoint index " + std::to_string(at) + " outside the grid of " + where);
    list.insert(list.begin() + at, std::move(value));
}

template <class List>
void eraseElement(List& list, std::uint32_t at, const std::string& where) {
    if (at >= list.size()) throw bind::Exception("Keypoint index " + std::to_string(at) + " outside the grid of " + where);
    list.erase(list.begin() + at);
}

}  // namespace

// The refill at the end measures with the parameter's axis points as they stand at that moment, so
// a caller that also reorders those must do it first.
template <class T>
void ParameterBindingImpl<T>::moveKeypoints(std::uint32_t axis, std::uint32_t oldIndex, std::uint32_t newIndex) {
    svCheckParameterAxis(axis);
    if (axis == 0) {
        moveElement(values, oldIndex, newIndex, where());
        moveElement(isSet_, oldIndex, newIndex, where());
    } else {
        for (auto& column : values) moveElement(column, oldIndex, newIndex, where());
        for (auto& column : isSet_) {
            std::vector<bool>& flags = column;
            if (oldIndex >= flags.size()) throw bind::Exception("Keypoint index outside the grid of " + where());
            // Copied into a plain bool, because the auto in moveElement would hold a proxy into
            // the vector, and the erase would shift another bit into its place.
            const bool flag = flags[oldIndex];
            flags.erase(flags.begin() + oldIndex);
            flags.insert(flags.begin() + std::min<std::size_t>(newIndex, flags.size()), flag);
        }
    }
    reInterpolate();
}

// The parameter's axis must already contain the new point: the closing reInterpolate compares the
// grid with the axes and throws when they differ. Adding a third column therefore needs a first
// axis that has three points by now.
template <class T>
void ParameterBindingImpl<T>::insertKeypoints(std::uint32_t axis, std::uint32_t index) {
    svCheckParameterAxis(axis);
    if (axis == 0) {
        const std::uint32_t Y = rows();
        // A new column is as long as the second axis, which an insertion on the first leaves
        // alone. Its flags are false, so the refill gives it its values.
        insertElement(values, index, std::vector<T>(Y, insertedValue()), where());
        insertElement(isSet_, index, std::vector<bool>(Y, false), where());
    } else {
        for (auto& column : values) insertElement(column, index, insertedValue(), where());
        for (auto& column : isSet_) {
            if (index > column.size()) throw bind::Exception("Keypoint index outside the grid of " + where());
            column.insert(column.begin() + index, false);
        }
    }
    reInterpolate();
}

// As with insertion, the axis must have lost its point before the call. When the removed line held
// the last set keypoints, the refill clears the whole grid.
template <class T>
void ParameterBindingImpl<T>::deleteKeypoints(std::uint32_t axis, std::uint32_t index) {
    svCheckParameterAxis(axis);
    if (axis == 0) {
        eraseElement(values, index, where());
        eraseElement(isSet_, index, where());
    } else {
        for (auto& column : values) eraseElement(column, index, where());
        for (auto& column : isSet_) {
            if (index >= column.size()) throw bind::Exception("Keypoint index outside the grid of " + where());
            column.erase(column.begin() + index);
        }
    }
    reInterpolate();
}

// --- Interpolation -------------------------------------------------------------------

template <class T>
void ParameterBindingImpl<T>::interpolateInto(vec2u k, vec2 t, T& out, InterpolateMode how) const {
    // An empty or ragged grid gives the cleared value: for a float the node's default, or NaN
    // without a node. A deformation bound to no drawable leaves out as it was.
    if (!uniform(values)) {
        clearValue(out);
        return;
    }
    const Cell c = locate(static_cast<std::uint32_t>(values.size()), static_cast<std::uint32_t>(values[0].size()), k,
                          t, parameter->isVec2);
    if constexpr (std::is_same_v<T, float>) {
        out = evaluate<float>(how, c, t, [&](std::uint32_t i, std::uint32_t j) { return values[i][j]; });
    } else {
        const std::size_t n = values[0][0].vertexDeltas.size();
        // Looks at the whole grid and not just the cell, so a wrong length at any keypoint throws
        // before raw pointers are read for n elements.
        for (const auto& column : values)
            for (const Deformation& d : column)
                if (d.vertexDeltas.size() != n) throw bind::Exception("Mismatched lengths");
        out.vertexDeltas.resize(n);
        vec2* dst = out.vertexDeltas.data();
        auto column = [&](std::uint32_t i, std::uint32_t j) { return values[i][j].vertexDeltas.data(); };
        // lerp(a, b, t) = a * (1 - t) + b * t, element by element, over whole arrays.
        auto lerpInto = [n](vec2* o, const vec2* a, const vec2* b, float t) {
            const float u = 1.0f - t;
            for (std::size_t v = 0; v < n; ++v) {
                o[v].x = a[v].x * u + b[v].x * t;
                o[v].y = a[v].y * u + b[v].y * t;
            }
        };
        switch (how) {
        case InterpolateMode::Nearest: {
            // The rounding rule of evalNearest, repeated because a whole array is copied here
            // instead of one value.
            const std::uint32_t i = t.x >= 0.5f ? c.x1 : c.x;
            const std::uint32_t j = c.is2D ? (t.y >= 0.5f ? c.y1 : c.y) : 0;
            std::copy_n(column(i, j), n, dst);
            break;
        }
        case InterpolateMode::Stepped: std::copy_n(column(c.x, c.is2D ? c.y : 0), n, dst); break;
        case InterpolateMode::Cubic:
            // evalCubic runs once per vertex, with a getter that takes offset v from each keypoint
            // it asks for.
            for (std::size_t v = 0; v < n; ++v)
                dst[v] = evalCubic<vec2>(c, [&](std::uint32_t i, std::uint32_t j) -> const vec2& {
                    return values[i][j].vertexDeltas[v];
                });
            break;
        default:  // Linear; Bezier and COUNT fall back to it
            if (!c.is2D) {
                lerpInto(dst, column(c.x, 0), column(c.x1, 0), c.tx);
            } else {
                // a = lerp(v[x][y], v[x][y1], ty), b = lerp(v[x1][y], v[x1][y1], ty), lerp(a, b, tx).
                const vec2 *p00 = column(c.x, c.y), *p01 = column(c.x, c.y1);
                const vec2 *p10 = column(c.x1, c.y), *p11 = column(c.x1, c.y1);
                const float uy = 1.0f - c.ty, ux = 1.0f - c.tx;
                // With p00 = 0, p01 = 2, p10 = 4, p11 = 6, ty = 0.5 and tx = 0.25, a is 1, b is 5
                // and the result is 1 * 0.75 + 5 * 0.25 = 2.
                for (std::size_t v = 0; v < n; ++v) {
                    const float ax = p00[v].x * uy + p01[v].x * c.ty, ay = p00[v].y * uy + p01[v].y * c.ty;
                    const float bx = p10[v].x * uy + p11[v].x * c.ty, by = p10[v].y * uy + p11[v].y * c.ty;
                    dst[v].x = ax * ux + bx * c.tx;
                    dst[v].y = ay * ux + by * c.tx;
                }
            }
            break;
        }
    }
}

// Reads in the binding's own mode; the three variants after it pass a fixed mode and leave the
// member alone.
template <class T>
T ParameterBindingImpl<T>::interpolate(vec2u k, vec2 t) const {
    T out{};
    interpolateInto(k, t, out, mode);
    return out;
}

template <class T>
T ParameterBindingImpl<T>::interpolateNearest(vec2u k, vec2 t) const {
    T out{};
    interpolateInto(k, t, out, InterpolateMode::Nearest);
    return out;
}

template <class T>
T ParameterBindingImpl<T>::interpolateLinear(vec2u k, vec2 t) const {
    T out{};
    interpolateInto(k, t, out, InterpolateMode::Linear);
    return out;
}

template <class T>
T ParameterBindingImpl<T>::interpolateCubic(vec2u k, vec2 t) const {
    T out{};
    interpolateInto(k, t, out, InterpolateMode::Cubic);
    return out;
}

template <class T>
void ParameterBindingImpl<T>::apply(vec2u k, vec2 t) {
    if (!target.node) return;
    T v{};
    interpolateInto(k, t, v, mode);
    applyToTarget(v);
}

// --- Filling unset keypoints -----------------------------------------------------------

namespace {

// The working state of one reInterpolate run over a grid of T.
template <class T>
struct Filler {
    // Refers to the binding's own grid, so fills land there at once; valid tells which entries may
    // be used as sources.
    std::vector<std::vector<T>>& values;
    const std::array<std::vector<float>, 2>& axes;
    std::uint32_t X, Y;
    // Starts as a copy of isSet_ and grows with each commit. isSet_ itself is not touched, so
    // filled keypoints still count as unset afterwards.
    std::vector<std::vector<bool>> valid;
    // The points written by set in the current round; the second pass of a step uses it to see
    // where it crosses the first.
    std::vector<std::vector<bool>> newlySet;
    // How far a point lies from the valid point its value was carried from; setOrAverage weighs by
    // it.
    std::vector<std::vector<float>> distances;
    // Points written but not yet valid. Holding them back lets both passes of a step start from
    // the same valid points.
    std::vector<vec2u> pending;
    std::size_t validCount = 0;
    bool yIsMajor = false;

    vec2u at(std::uint32_t major, std::uint32_t minor) const {
        return yIsMajor ? vec2u(minor, major) : vec2u(major, minor);
    }
    std::uint32_t majorCount() const { return yIsMajor ? Y : X; }
    std::uint32_t minorCount() const { return yIsMajor ? X : Y; }
    // A position along the line, so it comes from the minor axis: the second axis while lines are
    // columns, the first while they are rows.
    float axisPoint(std::uint32_t i) const { return yIsMajor ? axes[0][i] : axes[1][i]; }
    bool isValid(std::uint32_t i, std::uint32_t j) const {
        const vec2u p = at(i, j);
        return valid[p.x][p.y];
    }
    bool isNewlySet(std::uint32_t i, std::uint32_t j) const {
        const vec2u p = at(i, j);
        return newlySet[p.x][p.y];
    }
    T& get(std::uint32_t i, std::uint32_t j) {
        const vec2u p = at(i, j);
        return values[p.x][p.y];
    }
    float getDistance(std::uint32_t i, std::uint32_t j) const {
        const vec2u p = at(i, j);
        return distances[p.x][p.y];
    }
    void set(std::uint32_t i, std::uint32_t j, T value, float distance) {
        const vec2u p = at(i, j);
        values[p.x][p.y] = std::move(value);
        distances[p.x][p.y] = distance;
        newlySet[p.x][p.y] = true;
        pending.push_back(p);
    }

    // validCount has to count distinct points, as reInterpolate compares it with the size of the
    // grid to know when it is done.
    void commit() {
        for (const vec2u p : pending) {
            if (valid[p.x][p.y]) continue;  // a point queued twice counts once
            valid[p.x][p.y] = true;
            ++validCount;
        }
        pending.clear();
    }

    // Weighs by position on the axis and not by index: with axis points 0, 0.25 and 1, the middle
    // one gets 0.75 of the left value and 0.25 of the right. The two ends must lie at different
    // positions.
    T interp(std::uint32_t i, std::uint32_t left, std::uint32_t m, std::uint32_t right) {
        const float s = (axisPoint(m) - axisPoint(left)) / (axisPoint(right) - axisPoint(left));
        return sumScaled(get(i, left), 1.0f - s, get(i, right), s);
    }

    // Fills the gaps between valid points, along columns in the first pass and along rows in the
    // second. A point reached by both gets the mean of the two values. The first such crossing
    // discards all that was queued, and from then on only crossings are queued; the dropped points
    // stay invalid and are written again in a later round.
    void interpolate1D2D(bool second) {
        yIsMajor = second;
        bool intersectionFound = false;
        const std::uint32_t lines = majorCount(), l = minorCount();
        for (std::uint32_t i = 0; i < lines; ++i) {
            std::uint32_t j = 0;
            while (j < l && !isValid(i, j)) ++j;
            // Each turn skips a run of valid points and finds the next valid one after the gap.
            // With 0 and 3 valid out of five, left is 0 and right is 3, so 1 and 2 are filled; 4
            // has no right neighbour and is left to the later steps.
            while (j < l) {
                std::uint32_t k = j;
                while (k < l && isValid(i, k)) ++k;
                if (k == l) break;
                const std::uint32_t left = k - 1;
                std::uint32_t right = k;
                while (right < l && !isValid(i, right)) ++right;
                if (right == l) break;
                for (std::uint32_t m = k; m < right; ++m) {
                    T v = interp(i, left, m, right);
                    if (!second) {
                        set(i, m, std::move(v), 0);
                    } else if (isNewlySet(i, m)) {
                        if (!intersectionFound) pending.clear();
                        set(i, m, (v + get(i, m)) * 0.5f, 0);
                        intersectionFound = true;
                    } else if (!intersectionFound) {
                        set(i, m, std::move(v), 0);
                    }
                }
                j = right;
            }
        }
    }

    // In each 2 by 2 block with exactly three valid corners, the fourth becomes a + c - b, where b
    // is the corner diagonal to it: a = 3, b = 1 and c = 4 give 6.
    void extrapolateCorners() {
        if (X < 2 || Y < 2) return;
        auto ok = [&](std::uint32_t x, std::uint32_t y) { return bool(valid[x][y]); };
        for (std::uint32_t x = 0; x + 1 < X; ++x) {
            for (std::uint32_t y = 1; y < Y; ++y) {
                const int count = int(ok(x, y - 1)) + int(ok(x + 1, y - 1)) + int(ok(x, y)) + int(ok(x + 1, y));
                if (count != 3) continue;
                vec2u m, a, b, c;
                if (!ok(x + 1, y)) {
                    m = {x + 1, y}, b = {x, y - 1}, a = {x + 1, y - 1}, c = {x, y};
                } else if (!ok(x, y)) {
                    m = {x, y}, b = {x + 1, y - 1}, a = {x, y - 1}, c = {x + 1, y};
                } else if (!ok(x + 1, y - 1)) {
                    m = {x + 1, y - 1}, b = {x, y}, a = {x + 1, y}, c = {x, y - 1};
                } else {
                    m = {x, y - 1}, b = {x + 1, y}, a = {x, y}, c = {x + 1, y - 1};
                }
                const T& B = values[b.x][b.y];
                values[m.x][m.y] = (B + (values[a.x][a.y] - B)) + (values[c.x][c.y] - B);
                // Two blocks can share a missing corner; the later value then stays, and commit
                // counts the point once. Since it is not valid before commit, it does not serve as
                // a source in this pass.
                pending.push_back(m);
            }
        }
    }

    void setOrAverage(std::uint32_t i, std::uint32_t k, const T& value, float origin, bool second,
                      bool& intersectionFound) {
        const float d = std::fabs(axisPoint(k) - origin);
        if (second && isNewlySet(i, k)) {
            // As in interpolate1D2D, the first crossing drops the plain extensions queued so far
            // by both passes.
            if (!intersectionFound) pending.clear();
            const float e = getDistance(i, k);
            // With e the distance from the first pass, this equals d² / (d² + e²), so the nearer
            // source counts for more: d = 1 and e = 2 give w = 0.2, that is 0.8 of the new value
            // and 0.2 of the stored one.
            const float w = d / (e * e / d + d);
            set(i, k, sumScaled(value, 1.0f - w, get(i, k), w), 0);
            intersectionFound = true;
        }
        if (!intersectionFound) set(i, k, value, d);
    }

    // Carries the outermost valid values of each line unchanged to its ends. reInterpolate gets
    // here only when interpolate1D2D found no gap, so everything between first and last is already
    // valid.
    void extendAndIntersect(bool second) {
        yIsMajor = second;
        bool intersectionFound = false;
        const std::uint32_t lines = majorCount(), l = minorCount();
        for (std::uint32_t i = 0; i < lines; ++i) {
            if (l == 0) continue;
            std::uint32_t first = 0;
            while (first < l && !isValid(i, first)) ++first;
            if (first == l) continue;
            // The walk back needs no lower bound, because it stops at first at the latest.
            std::uint32_t last = l - 1;
            while (!isValid(i, last)) --last;
            const T firstValue = get(i, first), lastValue = get(i, last);
            for (std::uint32_t k = 0; k < first; ++k)
                setOrAverage(i, k, firstValue, axisPoint(first), second, intersectionFound);
            for (std::uint32_t k = last + 1; k < l; ++k)
                setOrAverage(i, k, lastValue, axisPoint(last), second, intersectionFound);
        }
    }
};

}  // namespace

// Works in rounds, each using the first step that yields something: interpolation between valid
// points, then missing block corners, then extension to the borders. The results serve as sources
// in the next round. With the four corners of a 3 by 3 grid set, round one fills the middles of
// the edges and round two the centre, as the mean of both directions.
template <class T>
void ParameterBindingImpl<T>::reInterpolate() {
    const std::uint32_t X = columns(), Y = rows();
    // Has to come before the filling, since Filler indexes the grids by X and Y without checks.
    const bool shaped = values.size() == X && isSet_.size() == X &&
                        std::all_of(values.begin(), values.end(), [&](const auto& c) { return c.size() == Y; }) &&
                        std::all_of(isSet_.begin(), isSet_.end(), [&](const auto& c) { return c.size() == Y; });
    if (!shaped) throw bind::Exception("The keypoint grid of " + where() + " does not match its parameter's axes");
    // The braces fill the members in the order of their declaration, so a new member of Filler
    // must be added here in the same place.
    Filler<T> f{values, parameter->axisPoints, X, Y, isSet_, {}, {}, {}, 0, false};
    for (const auto& column : isSet_)
        for (const bool set : column) f.validCount += set ? 1u : 0u;
    // Without a set keypoint there is nothing to fill from, so the grid goes back to neutral
    // values.
    if (X == 0 || f.validCount == 0) {
        clear();
        return;
    }
    const std::size_t total = std::size_t(X) * Y;
    f.newlySet.assign(X, std::vector<bool>(Y, false));
    f.distances.assign(X, std::vector<float>(Y, 0.0f));
    // A round that goes on has queued at least one point that was not valid, so the loop needs no
    // more rounds than there are keypoints.
    for (;;) {
        f.commit();
        if (f.validCount == total) break;
        // A point dropped at a crossing keeps its mark from the last round; left in place, the
        // mark would make the second pass average with an outdated value.
        for (auto& column : f.newlySet) std::fill(column.begin(), column.end(), false);
        f.interpolate1D2D(false);
        f.interpolate1D2D(true);
        if (!f.pending.empty()) continue;
        f.extrapolateCorners();
        if (!f.pending.empty()) continue;
        f.extendAndIntersect(false);
        f.extendAndIntersect(true);
        if (f.pending.empty()) break;
    }
    if (f.validCount != total) throw bind::Exception("Interpolation failed to complete");
}

// --- Record --------------------------------------------------------------------------

template <class T>
void ParameterBindingImpl<T>::serializeSelf(JsonWriter& writer) const {
    writer.key("node");
    // While no node is resolved, the id read earlier is written back, so the binding does not lose
    // its reference.
    writer.putUnsigned(target.node ? target.node->uuid() : nodeId);
    writer.key("param_name");
    writer.putText(target.paramName);
    writer.key("values");
    // Filled values are stored next to the set ones, which is why loading can do without a refill.
    writeList(writer, values);
    writer.key("isSet");
    writeList(writer, isSet_);
    writer.key("interpolate_mode");
    writeEnum(writer, mode);
}

// The parameter's axes must be loaded first, as both grids are checked against them. An absent key
// leaves its member as it was, except the mode, which falls back to Linear. The node is not looked
// up here; finalize does that.
template <class T>
JsonResult ParameterBindingImpl<T>::deserializeFromJson(const JsonNode& value) {
    if (const JsonNode n = value.get("node"); !n.isEmpty()) (void)n.readUnsigned(nodeId);
    if (const JsonNode n = value.get("param_name"); !n.isEmpty()) (void)n.readText(target.paramName);
    if (const JsonNode n = value.get("values"); !n.isEmpty()) (void)readList(n, values);
    if (const JsonNode n = value.get("isSet"); !n.isEmpty()) (void)readList(n, isSet_);
    mode = InterpolateMode::Linear;
    if (const JsonNode n = value.get("interpolate_mode"); !n.isEmpty()) readEnum(n, mode);

    const std::uint32_t X = columns(), Y = rows();
    // These checks follow the reading, so when one throws, the members already hold what was read.
    auto refuse = [&](const char* what) { throw JsonException(std::string(what) + " in " + where()); };
    if (values.size() != X) refuse("Mismatched X value count");
    for (const auto& column : values)
        if (column.size() != Y) refuse("Mismatched Y value count");
    if (isSet_.size() != X) refuse("Mismatched X isSet_ count");
    for (const auto& column : isSet_)
        if (column.size() != Y) refuse("Mismatched Y isSet_ count");
    return std::nullopt;
}

// The member templates are defined in this source file, so other sources can link only against the
// kinds instantiated here.
template class ParameterBindingImpl<float>;
template class ParameterBindingImpl<Deformation>;

// --- Value bindings --------------------------------------------------------------------

ValueParameterBinding::ValueParameterBinding(Parameter& param, Node* node, std::string_view propertyName)
    : ParameterBindingImpl(param, node, propertyName) {
    // Called here and not in the base constructor, where a virtual call would not reach this
    // class's clearValue.
    clear();
}

void ValueParameterBinding::clearValue(float& value) const {
    value = target.node ? target.node->getDefaultValue(target.paramName) : std::numeric_limits<float>::quiet_NaN();
}

void ValueParameterBinding::applyToTarget(const float& value) {
    if (target.node) (void)target.node->setValue(target.paramName, value);
}

// Asks only the candidate node; the present target plays no part, unlike in the deformation
// version, which compares the two.
bool ValueParameterBinding::isCompatibleWithNode(const Node* node) const {
    return node && node->hasParam(target.paramName);
}

// The node decides what the axis means for its property; without a node the axis is ignored and
// the value is simply multiplied.
float ValueParameterBinding::scaled(const float& value, std::int32_t axis, float scale) const {
    return target.node ? target.node->scaleValue(target.paramName, value, axis, scale) : scale * value;
}

// The flag next to an inserted value is false, so the reInterpolate that ends insertKeypoints
// writes over this NaN.
float ValueParameterBinding::insertedValue() const { return std::numeric_limits<float>::quiet_NaN(); }

// --- Deformation bindings ----------------------------------------------------------------

namespace {
// static_cast checks nothing at run time, so isDrawable is asked first; null and other kinds of
// node give null.
Drawable* asDrawable(Node* node) { return node && node->isDrawable() ? static_cast<Drawable*>(node) : nullptr; }
const Drawable* asDrawable(const Node* node) {
    return node && node->isDrawable() ? static_cast<const Drawable*>(node) : nullptr;
}
}  // namespace

// "deform" is the one property name that applyToTarget accepts; a binding built with another name
// throws when it is applied to a drawable.
DeformationParameterBinding::DeformationParameterBinding(Parameter& param, Node* node)
    : DeformationParameterBinding(param, node, "deform") {}

DeformationParameterBinding::DeformationParameterBinding(Parameter& param, Node* node, std::string_view propertyName)
    : ParameterBindingImpl(param, node, propertyName) {
    clear();
}

// Reads into the member scratch_ instead of a local, so its array keeps its capacity between calls
// and grows only for more vertices.
void DeformationParameterBinding::apply(vec2u k, vec2 t) {
    if (!asDrawable(target.node)) return;
    interpolateInto(k, t, scratch_, mode);
    applyToTarget(scratch_);
}

void DeformationParameterBinding::finalize(Puppet& puppet) {
    ParameterBindingImpl::finalize(puppet);
    const Drawable* d = asDrawable(target.node);
    if (!d) return;
    const std::size_t n = d->data.vertices.size();
    if (const Deformation* v = firstMisfit(n))
        throw JsonException("Deformation of " + where() + " has " + std::to_string(v->vertexDeltas.size()) +
                            " offsets for node '" + d->name + "' (" + std::to_string(d->uuid()) + ") of " +
                            std::to_string(n) + " vertices");
}

const Deformation* DeformationParameterBinding::firstMisfit(std::size_t vertexCount) const {
    for (const auto& column : values)
        for (const Deformation& v : column)
            if (v.vertexDeltas.size() != vertexCount) return &v;
    return nullptr;
}

void DeformationParameterBinding::relink(const ReferenceIndex& refs) {
    const bool kept = refs.holds(target.node);
    ParameterBindingImpl::relink(refs);
    if (kept) return;
    if (const Drawable* d = asDrawable(target.node); d && firstMisfit(d->data.vertices.size())) target.node = nullptr;
}

// Without a drawable there is no vertex count to size by, so the value stays as it is.
void DeformationParameterBinding::clearValue(Deformation& value) const {
    if (const Drawable* d = asDrawable(target.node))
        value.vertexDeltas.assign(d->data.vertices.size(), vec2(0.0f, 0.0f));
}

void DeformationParameterBinding::applyToTarget(const Deformation& value) {
    if (target.paramName != "deform") throw bind::Exception("Enforcement failed");
    if (Drawable* d = asDrawable(target.node)) d->deformationStack.push(value);
}

// Offsets belong to vertices by index, so the grid can serve another drawable only if it has the
// same number of vertices.
bool DeformationParameterBinding::isCompatibleWithNode(const Node* node) const {
    const Drawable* mine = asDrawable(target.node);
    const Drawable* other = asDrawable(node);
    return mine && other && mine->data.vertices.size() == other->data.vertices.size();
}

// Sets the keypoint as setValue does, but from a bare list of offsets. Its length should match the
// other keypoints, since interpolateInto throws on a mixture.
void DeformationParameterBinding::update(vec2u k, const std::vector<vec2>& offsets) {
    checkKeypoint(k);
    isSet_[k.x][k.y] = true;
    values[k.x][k.y].update(offsets);
    reInterpolate();
}

// Axis 0 with a scale of -1 gives the factor (-1, 1), which flips the offsets in x and keeps y;
// axis -1 scales both.
Deformation DeformationParameterBinding::scaled(const Deformation& value, std::int32_t axis, float scale) const {
    const vec2 factor = axis == -1 ? vec2(scale, scale) : axis == 0 ? vec2(scale, 1.0f) : vec2(1.0f, scale);
    return value * factor;
}

}  // namespace sv
