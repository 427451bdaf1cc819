// The node tree of a puppet. Every element of a puppet is a node: a named
// object with a 32-bit id, a place in the tree, a local transform, per-frame
// offsets written by parameter bindings, a draw-order depth and an enabled
// flag. Node carries the tree, the lazily computed world transform with its
// cache, the per-frame protocol, the properties parameters bind to and the
// node's JSON record with the reading of its children through the node-type
// registry (registry.hpp).
//
// OWNERSHIP. A parent owns its children (std::unique_ptr); every other link
// (parent, puppet, filters' targets) is a raw pointer. A node is constructed
// fully and then attached: constructors never attach and never make virtual
// calls. Nodes that are not in a tree are held by a std::unique_ptr:
//     auto n = svMakeNode<Node>();              // fresh id, no parent
//     Node* c = svMakeChild<Node>(*parent);     // fresh id, last child of parent
//     parent->addChild(std::move(n));           // adopts a detached node
//     c->insertInto(other, 0);                  // moves a node within trees
//     auto owner = c->insertInto(nullptr, 0);   // takes it out: the caller owns it
//
// CACHES. transform() is cached until transformChanged() runs on the node or
// an ancestor; whoever changes nodeTransform, transformOffset, the parent or
// lockToRoot calls it (the bindable-property setters do; setRelativeTo,
// lockToRoot(bool) and the tree edits do not). The path text is cached too and
// refreshed for a whole subtree when it moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "suvela2d/core/nodes/uuid.hpp"
#include "suvela2d/fmt/json.hpp"
#include "suvela2d/math/transform.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Puppet;
class Node;

// What a position filter (installed by a mesh group) hands back: whether it
// produced positions (written into `positions` in place) and, optionally, a
// matrix the node is to be drawn with instead of its own.
struct NodeFilterResult {
    bool hasPositions = false;
    const svmath::mat4* matrix = nullptr;
};

// A position filter: the node's points (a plain node passes the x and y of its
// local translation, a drawable its mesh vertices), their offsets (a plain
// node's offset translation, a drawable's deformation; the filter changes them
// in place) and a matrix (a plain node passes its parent's world matrix, a
// drawable its own).
using NodeFilter = std::function<NodeFilterResult(std::span<const svmath::vec2> points,
                                                  std::span<svmath::vec2> offsets, const svmath::mat4& matrix)>;

// Where a node keeps one position filter: a single pointer to a filter held
// apart (most nodes have none, and the per-frame passes only test it), used
// as the std::function itself: assigned a callable or nullptr, tested, and
// handed where a NodeFilter is taken (an empty one when unset).
class NodeFilterSlot {
public:
    NodeFilterSlot() = default;
    NodeFilterSlot(const NodeFilterSlot&) = delete;
    NodeFilterSlot& operator=(const NodeFilterSlot&) = delete;

    NodeFilterSlot& operator=(std::nullptr_t) noexcept {
        filter_.reset();
        return *this;
    }
    template <class F>
        requires std::is_constructible_v<NodeFilter, F&&>
    NodeFilterSlot& operator=(F&& f) {
        NodeFilter g(std::forward<F>(f));
        if (!g)
            filter_.reset();
        else if (filter_)
            *filter_ = std::move(g);
        else
            filter_ = std::make_unique<NodeFilter>(std::move(g));
        return *this;
    }

    explicit operator bool() const noexcept { return filter_ != nullptr; }
    friend bool operator==(const NodeFilterSlot& s, std::nullptr_t) noexcept { return !s; }
    const NodeFilter& get() const noexcept { return filter_ ? *filter_ : empty(); }
    operator const NodeFilter&() const noexcept { return get(); }
    NodeFilterResult operator()(std::span<const svmath::vec2> points, std::span<svmath::vec2> offsets,
                                const svmath::mat4& matrix) const {
        return get()(points, offsets, matrix);
    }

private:
    static const NodeFilter& empty() noexcept;
    std::unique_ptr<NodeFilter> filter_;
};

class Node {
    // The order the per-frame passes walk a tree in (see PASS ORDER in
    // node.cpp), kept by the tree's top node.
    struct PassOrder {
        struct Entry {
            Node* node;
            std::uint32_t end;    // one past the subtree's last entry
            std::uint8_t plain;   // the passes the node's class leaves as Node's
            std::uint8_t stale;   // the node's world transform is stale (see worldStale)
        };
        std::vector<Entry> entries;        // the tree in pre-order
        std::vector<std::uint32_t> open;   // scratch of the lay-out
        std::uint64_t shape = 1;           // counts the edits of the tree's shape
        std::uint64_t laidOutShape = 0;    // the shape the entries were laid out for
        std::uint32_t running = 0;         // passes walking the entries now

        bool current() const noexcept { return laidOutShape == shape; }
        // The tree's shape changes: the stale marks go back into the nodes,
        // which leave the order until it is laid out again.
        void invalidate() noexcept;
    };
    struct BeginPass;
    struct ChangedPass;
    struct UpdatePass;

    // The fields are laid out for the per-frame passes. The first line holds
    // all that beginUpdate, transformChanged and update read of a node: the
    // place in its tree's pass order (see PASS ORDER in node.cpp), the
    // per-frame flags, the depth offset, the filter slots and the chain of
    // children; the offsets' parts fill the second. Then the node transform,
    // the world value and what the world value was computed from, which only
    // the world-transform pass reads. What a frame does not touch (the child
    // list itself, names, paths, the override) comes last.
private:
    // The pass order of the tree this node is in (owned by its top node),
    // null unless the node has a place in it as it stands; and that place.
    PassOrder* passOrder_ = nullptr;
    PassOrder::Entry* passEntry_ = nullptr;

protected:
    bool preProcessed_ = false;
    bool postProcessed_ = false;

private:
    // Whether the world transform is stale, while the node has no place in
    // a pass order (see worldStale).
    bool worldTransformStale_ = true;

public:
    bool enabled = true;
    float zSortOffset = 0.0f;   // per-frame depth offset written by parameter bindings

private:
    // The children as a chain (the first child, each child's next sibling):
    // the same nodes in the same order as children_, which a pass follows
    // while its tree is being edited under it.
    Node* firstChild_ = nullptr;
    Node* nextSibling_ = nullptr;

public:
    NodeFilterSlot preProcessHook;  // position filters installed by a mesh group
    NodeFilterSlot postProcessHook;

public:
    Transform transformOffset;  // per-frame offsets written by parameter bindings
    Transform nodeTransform;    // the node's own transform (JSON "transform")

protected:
    // The world transform (read-only for subclasses).
    Transform cachedWorldTransform_;

private:
    // What the cached world value was computed from: the local parts (node
    // transform with the offsets) and the parent value's id (or kTopOfTree,
    // kLockedToRoot); and the value's own id (0: none yet), which the
    // children compare with their worldSource_. The parent and the lock
    // flag, which the world pass reads too, share their line.
    Transform::PartBits worldLocal_{};
    std::uint64_t worldSource_ = 0;
    std::uint64_t worldGeneration_ = 0;
    Node* parent_ = nullptr;
    bool lockToRoot_ = false;
    std::uint32_t uuid_ = 0;

    // Cold: not read by a frame whose offsets rest.
    std::vector<std::unique_ptr<Node>> children_;
    Puppet* puppet_ = nullptr;
    float zsort_ = 0.0f;
    // nodeTransform with the offsets, rebuilt only when they change; only
    // used when the offsets change some part (otherwise the combined parts
    // are nodeTransform's own, bit for bit, and so is their matrix).
    Transform combinedLocal_;
    std::string nodePath_;
    const svmath::mat4* oneTimeTransform_ = nullptr;
    // The pass order of the tree below this node while it is a top node
    // (kept when it stops being one, and laid out again when it is one again).
    std::unique_ptr<PassOrder> ownPassOrder_;

public:
    std::string name = "Unnamed Node";
    // Replaces the computed world matrix in getDynamicMatrix (set by a post-process filter).
    std::optional<svmath::mat4> matrixOverride;

public:
    // Sources of a cached world value that are no parent value.
    static constexpr std::uint64_t kTopOfTree = 1;
    static constexpr std::uint64_t kLockedToRoot = 2;

    // The index that appends to a child list.
    static constexpr std::size_t kAppend = std::numeric_limits<std::size_t>::max();


    // No puppet, no parent, id 0.
    Node() = default;
    // No parent, the given id.
    explicit Node(std::uint32_t uuid) : uuid_(uuid) {}
    // A puppet's top node: stores the puppet; no id is drawn.
    explicit Node(Puppet* puppet) : puppet_(puppet) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    // --- Tree and identity ---

    Node* parent() const noexcept { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const noexcept { return children_; }
    // The puppet of the top-most ancestor (this node when it has no parent); may be null.
    Puppet* puppet() const noexcept;
    void setPuppet(Puppet* puppet) noexcept { puppet_ = puppet; }
    // The top-most ancestor (this node when it has no parent).
    Node& top() noexcept;

    std::uint32_t uuid() const noexcept { return uuid_; }
    void forceSetUUID(std::uint32_t uuid) noexcept { uuid_ = uuid; }
    // The type name written as "type": "Node" here, each class its own
    // (kTypeName, which the registry files the class under).
    static constexpr std::string_view kTypeName = "Node";
    virtual std::string_view typeId() const { return kTypeName; }
    std::string cName() const { return name; }
    std::string toString() const { return name; }
    // Nodes from this one up to the top, both counted (1 for a top node).
    std::int32_t depth() const noexcept;
    // "/Top/Head/Eye" for a node named Eye under Head under Top; cached.
    const std::string& getNodePath();

    // Adopts a detached node as the last child (or at `index`, as insertInto
    // counts it); returns it.
    template <class T>
    T* addChild(std::unique_ptr<T> child) {
        T* raw = child.get();
        adopt(std::unique_ptr<Node>(std::move(child)), kAppend);
        return raw;
    }
    Node* insertChild(std::unique_ptr<Node> child, std::size_t index);
    // Moves a node that is already in a tree to the end of this node's list.
    void addChild(Node& child) { (void)child.insertInto(this, kAppend); }
    // Takes every child out (each loses its parent) and rescans the puppet
    // this node is in. Returns the children: dropping them destroys them.
    std::vector<std::unique_ptr<Node>> clearChildren();

    // Moves this node into p's list: 0 puts it first, an index below the list's
    // length (counted after taking the node out of its old list) before the
    // child there, anything larger appends. With p null the node leaves its
    // tree and the result owns it (null otherwise). The node's subtree gets
    // its paths recomputed; the puppet the node enters is rescanned, and so is
    // the puppet it leaves. Throws bind::Exception when p is this node or one
    // of its descendants, or when a node without a parent (owned elsewhere)
    // is to be moved into a tree (adopt it with addChild).
    [[nodiscard("a node taken out of its tree is destroyed with the result")]] std::unique_ptr<Node>
    insertInto(Node* p, std::size_t index);
    // As insertInto, keeping the world position and depth, after removing the
    // position filters from this node and its descendants (not entering the
    // children of a mesh group; matrixOverride is cleared with them); then
    // p and each of its ancestors are told about the new child chain
    // (setupChild).
    [[nodiscard("a node taken out of its tree is destroyed with the result")]] std::unique_ptr<Node>
    reparent(Node* p, std::size_t index);
    // False when `to` or one of its ancestors has this node's id; true otherwise (also for null).
    virtual bool canReparent(const Node* to) const;
    // Position in the parent's list; -1 without a parent.
    std::int64_t getIndexInParent() const noexcept;
    // Position in n's list; -1 when absent.
    std::int64_t getIndexInNode(const Node& n) const noexcept;
    // Told that `child` (or a node below it) was put below this node.
    virtual void setupChild(Node& child);
    // Asks the parent chain to reset its masks; nothing else here.
    virtual void resetMask();

    // --- Transforms ---

    // The world transform, cached (see CACHES above); worldTransform() is the
    // cache itself, valid until the next call that recomputes it.
    Transform transform();
    const Transform& worldTransform() {
        return worldStale() ? recomputeWorldTransform() : cachedWorldTransform_;
    }
    // The local transform combined with the offsets.
    virtual Transform transformLocal();
    // The local transform times the parent's world transform; offsets and
    // lockToRoot ignored.
    virtual Transform transformNoLock();
    // Marks the world transform of this node and every descendant stale.
    virtual void transformChanged();
    // Keeps the world position while the node is to be put below `to`.
    virtual void setRelativeTo(Node& to);
    virtual void setRelativeTo(const svmath::mat4& to);
    bool& lockToRoot() noexcept { return lockToRoot_; }
    bool lockToRoot() const noexcept { return lockToRoot_; }
    // Sets the flag, moving the local translation between parent space and
    // root space.
    virtual void lockToRoot(bool value);
    // matrixOverride when set, else the world matrix.
    svmath::mat4 getDynamicMatrix();
    // Stores the matrix reference (may be null) and hands it to the direct
    // children that are drawables.
    virtual void setOneTimeTransform(const svmath::mat4* m);
    virtual const svmath::mat4* getOneTimeTransform() const { return oneTimeTransform_; }
    // Translation of inverse(m1) * m2, and of m2 * inverse(m1).
    static svmath::vec3 getRelativePosition(const svmath::mat4& m1, const svmath::mat4& m2);
    static svmath::vec3 getRelativePositionInv(const svmath::mat4& m1, const svmath::mat4& m2);

    // --- Depth ---

    float& relZSort() noexcept { return zsort_; }
    // The parent's zSort(), 0 for a top node.
    virtual float zSortBase() const;
    // zSortBase + zsort + zSortOffset.
    virtual float zSort() const;
    // zSortBase + zsort.
    virtual float zSortNoOffset() const;
    virtual void zSort(float value) { zsort_ = value; }

    // --- Per frame ---

    // Clears the per-frame flags and offsets of the subtree.
    virtual void beginUpdate();
    // preProcess, then (when enabled) the children and postProcess.
    virtual void update();
    // The position filters, each at most once per frame.
    virtual void preProcess();
    virtual void postProcess();
    // The children when render-enabled; a node itself shows nothing.
    virtual void draw();
    virtual void drawOne() {}
    // Enabled, and so is every ancestor.
    virtual bool renderEnabled() const;

    // After loading: each child's reconstruct / finalize.
    virtual void reconstruct();
    virtual void finalize();

    // --- Bindable properties ---
    //
    // "zSort" (added to zSortOffset), "transform.r.x|y|z" and "transform.t.x|y|z"
    // (added to the offset's rotation and translation), "transform.s.x|y"
    // (multiplied into the offset's scale). Subclasses extend these and call
    // the Node versions for these names.

    virtual bool hasParam(std::string_view key) const;
    // NaN for an unknown name.
    virtual float getDefaultValue(std::string_view key) const;
    // False (nothing changed) for an unknown name; every name but "zSort"
    // calls transformChanged.
    virtual bool setValue(std::string_view key, float value);
    // value * the mirror factor of the name for the axis (-1: no mirroring).
    virtual float scaleValue(std::string_view key, float value, std::int32_t axis, float scale) const;
    // 0 for an unknown name.
    virtual float getValue(std::string_view key) const;

    // --- Bounds and debugging ---

    // (t.x, t.y, t.x, t.y), t the world translation.
    virtual svmath::vec4 getInitialBoundsSize();
    // The union of this node's bounds (a drawable's own) and its children's:
    // (left, top, right, bottom).
    svmath::vec4 getCombinedBounds();
    // Debug drawing (core/dbg.cpp): the node's axes with its world matrix,
    // and the rectangle of getCombinedBounds.
    virtual void drawOrientation();
    virtual void drawBounds();

    // --- Kinds the tree itself needs to tell apart ---

    // A drawable (gets the one-time transform, has bounds of its own).
    virtual bool isDrawable() const noexcept { return false; }
    // A mesh group: its children's position filters are its own.
    virtual bool isMeshGroup() const noexcept { return false; }

    // --- JSON ---

    // One object: beginObject, serializeSelf, endObject.
    void serialize(JsonWriter& writer) const;
    void serializeSelf(JsonWriter& writer) const { serializeSelfImpl(writer, true); }
    virtual void serializePartial(JsonWriter& writer, bool recursive) const { serializeSelfImpl(writer, recursive); }
    // "uuid", "name", "enabled", "zsort", "transform", "lockToRoot" and, when
    // present, "children" (each made by the registry from its "type" with this
    // node as parent; unknown types are skipped). "uuid", "enabled" and
    // "zsort" must be present. The first reading error is returned.
    virtual JsonResult deserializeFromJson(const JsonNode& value);

protected:
    // "uuid", "name", "type", "enabled", "zsort", "transform", "lockToRoot",
    // then, when recursive and there are children, "children" (temporary
    // nodes left out). Subclasses write these first and add their own keys.
    virtual void serializeSelfImpl(JsonWriter& writer, bool recursive) const;
    // The bounds this node adds to getCombinedBounds (a drawable's own bounds).
    virtual svmath::vec4 ownBounds() { return getInitialBoundsSize(); }

    // Recomputes the world transform into its cache.
    const Transform& recomputeWorldTransform();
    // Whether the world transform is to be recomputed: marked on the node's
    // place in the pass order while it has one (so that transformChanged
    // marks a subtree there), on the node otherwise.
    bool worldStale() const noexcept { return passEntry_ ? passEntry_->stale != 0 : worldTransformStale_; }
    void markWorld(bool stale) noexcept {
        if (passEntry_)
            passEntry_->stale = stale;
        else
            worldTransformStale_ = stale;
    }
    // Runs a filter on the node's local and offset translations.
    bool runNodeFilter(const NodeFilter& filter);


private:
    // Puts an owned node into p's list at index (p not null) and rescans.
    static void place(std::unique_ptr<Node> node, Node* p, std::size_t index);
    void adopt(std::unique_ptr<Node> child, std::size_t index);
    // Takes this node out of its parent's list; the result owns it.
    std::unique_ptr<Node> detach();
    // Throws when p is this node or below it.
    void refuseCycle(const Node* p) const;
    // The world value of a lockToRoot node: local * the root's local transform.
    void multiplyLocked(const Transform& local, Node& root);
    // Clears the path caches of this subtree and its places in a pass order
    // (the subtree is moving: the orders of the trees it leaves and enters
    // are laid out again at their next pass).
    void clearSubtreeCaches() noexcept;
    // Tells the tree this node is in that its shape changed.
    void treeShapeChanged() noexcept;
    // Calls f on each child in list order, following the chain. The next
    // child is read before f runs, so that f may take its own node out.
    template <class F>
    void forEachChild(F f) {
        for (Node* c = firstChild_; c;) {
            Node* next = c->nextSibling_;
            f(*c);
            c = next;
        }
    }
    // Rebuilds the chain of children from children_ after an edit of the list.
    void relinkChildren() noexcept;
    // The pass order this node's tree is walked in, laid out again when the
    // tree changed since; null while a pass over a changed tree is still
    // running (the passes then follow the chain).
    PassOrder* passOrderNow();
    // One of the three tree passes over this node's children and their
    // subtrees (the node itself is the caller's).
    template <class Pass>
    void passOverChildren();
    template <class Pass>
    static void resumeAlongChain(const PassOrder::Entry* entries, std::uint32_t self, std::uint32_t done);
    // beginUpdate's own part: the per-frame flags and offsets back to rest.
    void resetFrameState() noexcept;
    void removeFilters() noexcept;

};

// A node that is never written as a child (type "Tmp").
class TmpNode : public Node {
public:
    using Node::Node;
    static constexpr std::string_view kTypeName = "Tmp";
    std::string_view typeId() const override { return kTypeName; }
};

// A new node of class T with a fresh id (svCreateUUID), in no tree.
template <class T = Node, class... Args>
std::unique_ptr<T> svMakeNode(Args&&... args) {
    auto node = std::make_unique<T>(std::forward<Args>(args)...);
    node->forceSetUUID(svCreateUUID());
    return node;
}

// A new node of class T with a fresh id, appended to `parent`.
template <class T = Node, class... Args>
T* svMakeChild(Node& parent, Args&&... args) {
    return parent.addChild(svMakeNode<T>(std::forward<Args>(args)...));
}

}  // namespace sv

