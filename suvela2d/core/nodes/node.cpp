#include "suvela2d/core/nodes/node.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <typeinfo>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace sv {

using svmath::mat4;
using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

// PASS ORDER. beginUpdate, transformChanged and update each visit a whole
// subtree, in pre-order, every frame. Rather than going from node to node
// through virtual calls and the child links (which, in a large tree, costs a
// trip to memory for each node before the next one is known), a tree's top
// node keeps its nodes in pre-order in one array, each entry with the end of
// the node's subtree and the passes its class leaves as Node's own. A pass
// walks that array: a node whose class does not override the pass is handled
// right there, without a virtual call, while the nodes further on are asked
// for; any other node gets its virtual call, and its override (which passes
// on to Node's version for the children) takes its whole subtree.
//
// transformChanged marks such a node stale on its entry, not on the node:
// while a node has a place in the order, its staleness is read and cleared
// there (worldStale, markWorld).
//
// Each edit of a tree's shape makes its order stale: the marks go back into
// the nodes, which lose their places, and the next pass lays the order out
// again. While a pass runs over an order it is not laid out again: if the
// tree changes under a pass (an override or a filter edits it), that pass
// goes on along the child links from where it was, as the recursion over the
// live tree would, and so do the passes started until it ends.

Node::~Node() = default;

// --- Tree and identity ---------------------------------------------------------

Node& Node::top() noexcept {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return *n;
}

// Only the topmost node's puppet_ counts, so a detached subtree answers with whatever its own top
// holds.
Puppet* Node::puppet() const noexcept {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return n->puppet_;
}

// The topmost node has depth 1, its children 2.
std::int32_t Node::depth() const noexcept {
    std::int32_t d = 1;
    for (const Node* n = parent_; n; n = n->parent_) ++d;
    return d;
}

// Joins the names from the top down, as in "/Root/Head", and keeps the result until
// clearPathCaches.
const std::string& Node::getNodePath() {
    if (!nodePath_.empty()) return nodePath_;
    std::vector<const Node*> chain;
    for (const Node* n = this; n; n = n->parent_) chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '/';
        path += (*it)->name;
    }
    nodePath_ = std::move(path);
    return nodePath_;
}

void Node::clearSubtreeCaches() noexcept {
    nodePath_.clear();
    if (ownPassOrder_) ownPassOrder_->invalidate();  // no longer the top of what it was laid out for
    worldTransformStale_ = worldStale();
    passOrder_ = nullptr;
    passEntry_ = nullptr;
    for (const auto& c : children_) c->clearSubtreeCaches();
}

void Node::treeShapeChanged() noexcept {
    Node& t = top();
    if (t.ownPassOrder_) t.ownPassOrder_->invalidate();
}

void Node::relinkChildren() noexcept {
    treeShapeChanged();
    Node* next = nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        (*it)->nextSibling_ = next;
        next = it->get();
    }
    firstChild_ = next;
}

void Node::refuseCycle(const Node* p) const {
    // The walk starts at p itself, so putting a node into itself is refused too. A null p has no
    // ancestors and passes.
    for (const Node* a = p; a; a = a->parent_)
        if (a == this)
            throw bind::Exception("Cannot put node '" + name + "' into '" + p->name +
                                  "': a node cannot become its own ancestor");
}

std::unique_ptr<Node> Node::detach() {
    std::unique_ptr<Node> owned;
    if (!parent_) return owned;
    auto& siblings = parent_->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
    if (it != siblings.end()) {
        owned = std::move(*it);
        siblings.erase(it);
    }
    parent_->relinkChildren();
    parent_ = nullptr;
    nextSibling_ = nullptr;
    return owned;
}

void Node::place(std::unique_ptr<Node> node, Node* p, std::size_t index) {
    Node* n = node.get();
    n->parent_ = p;
    auto& list = p->children_;
    if (index < list.size())
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
    else
        list.push_back(std::move(node));
    p->relinkChildren();
    if (Puppet* puppet = n->puppet()) puppet->rescanNodes();
}

void Node::adopt(std::unique_ptr<Node> child, std::size_t index) {
    if (!child) return;
    if (child->parent_) throw bind::Exception("Node '" + child->name + "' is already in a tree");
    child->refuseCycle(this);
    child->clearSubtreeCaches();
    place(std::move(child), this, index);
}

Node* Node::insertChild(std::unique_ptr<Node> child, std::size_t index) {
    // Taken before the move empties the pointer. The caller gets a plain pointer; this node owns
    // the child.
    Node* raw = child.get();
    adopt(std::move(child), index);
    return raw;
}

std::unique_ptr<Node> Node::insertInto(Node* p, std::size_t index) {
    refuseCycle(p);
    if (p && !parent_)
        throw bind::Exception("Node '" + name + "' is in no tree; attach it with addChild");
    Puppet* left = puppet();
    clearSubtreeCaches();
    std::unique_ptr<Node> owned = detach();
    if (!p) {
        if (left) left->rescanNodes();
        if (left && owned) Puppet::relinkOutside(*owned);
        return owned;
    }
    place(std::move(owned), p, index);
    if (left && left != p->puppet()) left->rescanNodes();
    if (left && !p->puppet()) Puppet::relinkOutside(*this);
    return nullptr;
}

std::vector<std::unique_ptr<Node>> Node::clearChildren() {
    std::vector<std::unique_ptr<Node>> removed = std::move(children_);
    children_.clear();
    firstChild_ = nullptr;
    treeShapeChanged();
    for (const auto& c : removed) {
        c->parent_ = nullptr;
        c->nextSibling_ = nullptr;
        c->clearSubtreeCaches();
    }
    if (!removed.empty())
        if (Puppet* p = puppet()) p->rescanNodes();
    if (puppet())
        for (const auto& c : removed) Puppet::relinkOutside(*c);
    return removed;
}

const NodeFilter& NodeFilterSlot::empty() noexcept {
    // One shared empty filter that lives as long as the program, so a reference to it stays valid
    // after the return.
    static const NodeFilter none;
    return none;
}

void Node::removeFilters() noexcept {
    preProcessHook = nullptr;
    postProcessHook = nullptr;
    matrixOverride.reset();
    if (isMeshGroup()) return;  // the group's children keep the filters it gave them
    for (const auto& c : children_) c->removeFilters();
}

std::unique_ptr<Node> Node::reparent(Node* p, std::size_t index) {
    refuseCycle(p);
    if (p && !parent_)
        throw bind::Exception("Node '" + name + "' is in no tree; attach it with addChild");
    // Filters of the old surroundings would go on moving the node in its new place.
    removeFilters();
    if (!p) return insertInto(nullptr, index);
    // Must run before the move, since it reads the world position and depth through the old
    // parent.
    setRelativeTo(*p);
    (void)insertInto(p, index);
    Node* c = p;
    Node* n = this;
    // Climbs both pointers together, so each ancestor is told about its own child on the way down
    // to the moved node. A mesh group several levels up can thus install its filters again.
    while (c && n) {
        c->setupChild(*n);
        c = c->parent_;
        n = n->parent_;
    }
    return nullptr;
}

bool Node::canReparent(const Node* to) const {
    // Compares uuids, not addresses, and starts at the target itself. A null target is accepted.
    for (const Node* a = to; a; a = a->parent_)
        if (a->uuid_ == uuid_) return false;
    return true;
}

std::int64_t Node::getIndexInParent() const noexcept { return parent_ ? getIndexInNode(*parent_) : -1; }

std::int64_t Node::getIndexInNode(const Node& n) const noexcept {
    for (std::size_t i = 0; i < n.children_.size(); ++i)
        if (n.children_[i].get() == this) return static_cast<std::int64_t>(i);
    return -1;
}

void Node::setupChild(Node&) {}

void Node::resetMask() {
    if (parent_) parent_->resetMask();
}

// --- Transforms ----------------------------------------------------------------

namespace {

// Ids of computed world transforms, unique in the process: a child records the
// id of the parent value it was computed from, and an id is never reused, so
// a match means the very same parent value (even across moves and threads).
// Each thread takes blocks of ids from the shared counter and hands them out
// without atomic operations.
std::atomic<std::uint64_t> worldIdBlocks{1};
// Since the block counter starts at 1, the first block handed out covers 1048576 to 2097151. Id 0
// is never issued and can mean that no world transform has been computed yet.
constexpr std::uint64_t kWorldIdBlock = std::uint64_t(1) << 20;
struct WorldIds {
    std::uint64_t next = 0, end = 0;  // the ids [next, end) of this thread's block
};
thread_local WorldIds worldIds;

std::uint64_t newWorldId() {
    WorldIds& ids = worldIds;
    if (ids.next == ids.end) [[unlikely]] {
        // Relaxed order is enough: the atomic increment alone makes blocks distinct, and no other
        // data is passed between threads through it.
        ids.next = worldIdBlocks.fetch_add(1, std::memory_order_relaxed) * kWorldIdBlock;
        ids.end = ids.next + kWorldIdBlock;
    }
    return ids.next++;
}

}  // namespace

void Node::multiplyLocked(const Transform& local, Node& root) {
    // A locked node hangs on the root's local transform, offsets included, in place of its
    // parent's world transform.
    Transform::multiplyInto(local, root.transformLocal(), cachedWorldTransform_);
}

const Transform& Node::recomputeWorldTransform() {
    nodeTransform.update();
    transformOffset.update();
    const Transform::PartBits own = Transform::PartBits::of(nodeTransform);
    const Transform::PartBits local = own.offsetBy(Transform::PartBits::of(transformOffset));
    const bool localChanged = !local.sameBits(worldLocal_);

    Node* root = nullptr;
    if (lockToRoot_)
        if (Puppet* p = puppet()) root = p->root();
    const Transform* parentWorld = nullptr;
    std::uint64_t source = kTopOfTree;
    if (root) {
        source = kLockedToRoot;
    } else if (parent_) {
        parentWorld = &parent_->worldTransform();
        source = parent_->worldGeneration_;
    }
    // The puppet marks the whole tree stale every frame; a node whose local
    // parts and parent value are those of its cached value keeps it (the
    // product would give the same bits).
    if (!localChanged && source == worldSource_ && source != kLockedToRoot && worldGeneration_ != 0) {
        markWorld(false);
        return cachedWorldTransform_;
    }
    // Offsets at rest (adding zeros and multiplying by ones keeps every bit,
    // which the comparison checks: -0 + 0 does not) leave nodeTransform's
    // parts, whose matrix is already built from them.
    const Transform* combined = &nodeTransform;
    if (!local.sameBits(own)) {
        local.storeInto(combinedLocal_);
        combinedLocal_.update();
        combined = &combinedLocal_;
    }
    if (root)
        multiplyLocked(*combined, *root);
    else if (parentWorld)
        Transform::multiplyInto(*combined, *parentWorld, cachedWorldTransform_);
    else
        cachedWorldTransform_ = *combined;
    worldLocal_ = local;
    worldSource_ = source;
    worldGeneration_ = newWorldId();
    markWorld(false);
    return cachedWorldTransform_;
}

Transform Node::transform() { return worldTransform(); }

Transform Node::transformLocal() {
    nodeTransform.update();
    return nodeTransform.calcOffset(transformOffset);
}

// Leaves out this node's own lock and parameter offsets, while the parent's world transform still
// includes the parent's.
Transform Node::transformNoLock() {
    nodeTransform.update();
    if (parent_) return nodeTransform * parent_->worldTransform();
    return nodeTransform;
}

void Node::transformChanged() {
    markWorld(true);
    passOverChildren<ChangedPass>();
}

void Node::setRelativeTo(Node& to) {
    setRelativeTo(to.transformNoLock().matrix());
    // Stores depth relative to the new parent: a node at total depth 5 going under one at 2 gets
    // 3.
    zsort_ = zSortNoOffset() - to.zSortNoOffset();
}

void Node::setRelativeTo(const mat4& to) {
    const mat4 rel = to.inverse() * transformNoLock().matrix();
    // Only the translation is carried over; rotation and scale keep their local values. Without
    // rotation or scale, a node at x = 30 under a target at x = 10 gets 20.
    nodeTransform.translation = vec3(rel[0][3], rel[1][3], rel[2][3]);
    nodeTransform.update();
}

void Node::lockToRoot(bool value) {
    // Keeps the node in place when the lock changes what its translation is measured from. With
    // plain shifts, a parent at 10 and a local 5 become 15 on locking and 5 again on unlocking.
    // Setting the same state twice changes nothing.
    if (value && !lockToRoot_) {
        nodeTransform.translation = transformNoLock().translation;
    } else if (!value && lockToRoot_ && parent_) {
        nodeTransform.translation = nodeTransform.translation - parent_->transformNoLock().translation;
    }
    lockToRoot_ = value;
}

mat4 Node::getDynamicMatrix() { return matrixOverride ? *matrixOverride : worldTransform().matrix(); }

void Node::setOneTimeTransform(const mat4* m) {
    // Keeps the pointer, not a copy, so the matrix must live as long as it is in use. The walk
    // goes through drawables only; one below a plain node is not reached.
    oneTimeTransform_ = m;
    for (const auto& c : children_)
        if (c->isDrawable()) c->setOneTimeTransform(m);
}

vec3 Node::getRelativePosition(const mat4& m1, const mat4& m2) {
    // Gives the position of m2 seen from m1's space. If m1 scales by 2 and m2 shifts x by 10, the
    // result is 5.
    const mat4 r = m1.inverse() * m2;
    return vec3(r[0][3], r[1][3], r[2][3]);
}

vec3 Node::getRelativePositionInv(const mat4& m1, const mat4& m2) {
    // With the factors swapped, the scale of m1 no longer acts on m2's shift, so the same two
    // matrices give 10.
    const mat4 r = m2 * m1.inverse();
    return vec3(r[0][3], r[1][3], r[2][3]);
}

// --- Depth -----------------------------------------------------------------------

float Node::zSortBase() const { return parent_ ? parent_->zSort() : 0.0f; }
float Node::zSort() const { return zSortBase() + zsort_ + zSortOffset; }
// Drops only this node's own offset; the ancestors' offsets still count through zSortBase. Under a
// parent with 1 + 0.5, a node with 2 + 0.25 has zSort 3.75 and 3.5 here.
float Node::zSortNoOffset() const { return zSortBase() + zsort_; }

// --- Per frame -------------------------------------------------------------------

namespace {

enum : std::uint8_t { kBeginPass = 1, kChangedPass = 2, kUpdatePass = 4 };

// The passes a node's class leaves as Node's own: every pass for the classes
// that override none of them, none for the others (told apart by the exact
// class, so that a class added later is never taken for a plain one).
std::uint8_t plainPassesOf(const Node& n) {
    const std::type_info& type = typeid(n);
    return type == typeid(Node) || type == typeid(TmpNode) ? kBeginPass | kChangedPass | kUpdatePass : 0;
}

// How many entries ahead a pass asks for a node's lines: enough to cover the
// time they take to come from memory when each node's own work is short.
constexpr std::uint32_t kAhead = 16;

}  // namespace

void Node::PassOrder::invalidate() noexcept {
    if (current())
        for (const Entry& e : entries) {
            e.node->worldTransformStale_ = e.stale != 0;
            e.node->passOrder_ = nullptr;
            e.node->passEntry_ = nullptr;
        }
    ++shape;
}

Node::PassOrder* Node::passOrderNow() {
    if (passOrder_) [[likely]]
        return passOrder_;
    Node& t = top();
    if (!t.ownPassOrder_) t.ownPassOrder_ = std::make_unique<PassOrder>();
    PassOrder& order = *t.ownPassOrder_;
    if (order.running) return nullptr;
    order.invalidate();  // (a no-op unless the order was current without this node)
    order.entries.clear();
    // Pre-order along the chain; `open` holds the entries whose subtree is
    // not closed yet.
    std::vector<std::uint32_t>& open = order.open;
    open.clear();
    for (Node* n = &t;;) {
        const auto index = static_cast<std::uint32_t>(order.entries.size());
        order.entries.push_back({n, index + 1, plainPassesOf(*n), n->worldTransformStale_});
        if (n->firstChild_) {
            open.push_back(index);
            n = n->firstChild_;
            continue;
        }
        while (n != &t && !n->nextSibling_) {
            n = n->parent_;
            order.entries[open.back()].end = static_cast<std::uint32_t>(order.entries.size());
            open.pop_back();
        }
        if (n == &t) break;
        n = n->nextSibling_;
    }
    // The nodes take their places only now that the entries stay where they are.
    for (PassOrder::Entry& e : order.entries) {
        e.node->passOrder_ = &order;
        e.node->passEntry_ = &e;
    }
    order.laidOutShape = order.shape;
    return &order;
}

namespace {

// What a pass that runs nothing after a node's subtree leaves out.
struct NothingAfterSubtree {
    static constexpr bool kCloses = false;
    static bool plainHere(const Node&) { return true; }
    static void closeLeaf(Node&) {}
    static void close(Node&) {}
};

}  // namespace

// What the three passes do: `call` is the virtual call; `visit` handles a
// node whose class leaves the pass as Node's (when `plainHere` agrees) and
// says whether the pass goes on into its subtree; `closeLeaf` and `close`
// run after such a node's subtree (a leaf's, and any other's).
struct Node::BeginPass : NothingAfterSubtree {
    static constexpr std::uint8_t kPlain = kBeginPass;
    static constexpr bool kPrefetch = true;      // the visit works on the node
    static constexpr bool kWithOffsets = true;   // and reads the offsets' line too
    static void call(Node& n) { n.beginUpdate(); }
    static bool visit(Node& n, PassOrder::Entry&) {
        n.resetFrameState();
        return true;
    }
};

struct Node::ChangedPass : NothingAfterSubtree {
    static constexpr std::uint8_t kPlain = kChangedPass;
    static constexpr bool kPrefetch = false;     // the visit marks the entry only
    static constexpr bool kWithOffsets = false;
    static void call(Node& n) { n.transformChanged(); }
    static bool visit(Node&, PassOrder::Entry& entry) {
        entry.stale = 1;
        return true;
    }
};

// A plain node with a filter takes its virtual call (a filter may edit the
// tree); one without gets preProcess's step here and postProcess's after its
// subtree (a leaf's right away: nothing ran in between that could have
// installed a filter).
struct Node::UpdatePass {
    static constexpr std::uint8_t kPlain = kUpdatePass;
    static constexpr bool kCloses = true;
    static constexpr bool kPrefetch = true;
    static constexpr bool kWithOffsets = false;
    static void call(Node& n) { n.update(); }
    static bool plainHere(const Node& n) { return !n.preProcessHook && !n.postProcessHook; }
    static bool visit(Node& n, PassOrder::Entry&) {
        n.preProcessed_ = true;
        return n.enabled;
    }
    static void closeLeaf(Node& n) { n.postProcessed_ = true; }
    static void close(Node& n) { n.Node::postProcess(); }
};

template <class Pass>
void Node::passOverChildren() {
    if (!firstChild_) return;
    PassOrder* const order = passOrderNow();
    if (!order) {
        forEachChild([](Node& c) { Pass::call(c); });
        return;
    }
    struct Running {
        PassOrder& order;
        explicit Running(PassOrder& o) : order(o) { ++order.running; }
        ~Running() { --order.running; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(*order);
    // The entries stay as they are while this pass runs (see passOrderNow);
    // an edit of the tree makes the order stale, which the pass checks after
    // each call that may have made one.
    PassOrder::Entry* const e = order->entries.data();
    const auto self = static_cast<std::uint32_t>(passEntry_ - e);  // this node's entry
    const std::uint32_t end = e[self].end;
    // The plain nodes whose subtree is being walked and that still have to
    // be closed, innermost last; a plain node deeper than these takes its
    // virtual call (its own pass goes on from there).
    constexpr std::uint32_t kDeepest = 32;
    struct Open {
        std::uint32_t index, end;
    } open[Pass::kCloses ? kDeepest : 1];
    std::uint32_t depth = 0;
    std::uint32_t closeAt = end;  // the end of the innermost open subtree
    for (std::uint32_t j = self + 1;;) {
        if constexpr (Pass::kCloses) {
            while (j >= closeAt && depth) {
                const std::uint32_t closing = open[--depth].index;
                closeAt = depth ? open[depth - 1].end : end;
                Pass::close(*e[closing].node);
                if (!order->current()) [[unlikely]]
                    return resumeAlongChain<Pass>(e, self, closing);
            }
        }
        if (j >= end) return;
        if (Pass::kPrefetch && j + kAhead < end) {
            const char* ahead = reinterpret_cast<const char*>(e[j + kAhead].node);
            __builtin_prefetch(ahead);
            if constexpr (Pass::kWithOffsets) __builtin_prefetch(ahead + 64);
        }
        Node& n = *e[j].node;
        const std::uint32_t subtreeEnd = e[j].end;
        if ((e[j].plain & Pass::kPlain) && Pass::plainHere(n) && depth < kDeepest) {
            // No filter and no override runs here: the tree stays as it is.
            if (!Pass::visit(n, e[j])) {
                j = subtreeEnd;
            } else if (Pass::kCloses && subtreeEnd != j + 1) {
                open[depth++] = {j, subtreeEnd};
                closeAt = subtreeEnd;
                ++j;
            } else {
                Pass::closeLeaf(n);
                ++j;
            }
            continue;
        }
        Pass::call(n);
        if (!order->current()) [[unlikely]]
            return resumeAlongChain<Pass>(e, self, j);
        j = subtreeEnd;
    }
}

// The tree changed under a pass (over the subtree of entry `self`) when the
// pass of entry `done` had just ended: the pass goes on along the child links
// after `done`, level by level up to `self`, from the sibling that followed
// each node on the way when the pass reached it (as a recursion would have
// kept it), closing the plain nodes on the way as it leaves them.
template <class Pass>
[[gnu::noinline]] void Node::resumeAlongChain(const PassOrder::Entry* e, std::uint32_t self, std::uint32_t done) {
    std::vector<std::uint32_t> path;  // the entries from `self` down to `done`'s parent
    for (std::uint32_t a = self; a != done;) {
        path.push_back(a);
        std::uint32_t c = a + 1;
        while (e[c].end <= done) c = e[c].end;
        a = c;
    }
    std::uint32_t child = done;
    while (!path.empty()) {
        const std::uint32_t parent = path.back();
        path.pop_back();
        const std::uint32_t after = e[child].end;
        for (Node* c = after < e[parent].end ? e[after].node : nullptr; c;) {
            Node* next = c->nextSibling_;
            Pass::call(*c);
            c = next;
        }
        if (parent != self) Pass::close(*e[parent].node);
        child = parent;
    }
}

void Node::resetFrameState() noexcept {
    preProcessed_ = false;
    postProcessed_ = false;
    zSortOffset = 0.0f;
    transformOffset.clear();
}

void Node::beginUpdate() {
    resetFrameState();
    passOverChildren<BeginPass>();
}

void Node::update() {
    preProcess();
    if (!enabled) return;
    passOverChildren<UpdatePass>();
    postProcess();
}

bool Node::runNodeFilter(const NodeFilter& filter) {
    // Drops last frame's override, so it survives only if postProcess sets a new one.
    matrixOverride.reset();
    // The translation is in the parent's space, so the filter receives the parent's matrix, or
    // identity at the top of the tree.
    const mat4 m = parent_ ? parent_->worldTransform().matrix() : mat4::identity();
    const vec2 local[1] = {vec2(nodeTransform.translation.x, nodeTransform.translation.y)};
    vec2 offset[1] = {vec2(transformOffset.translation.x, transformOffset.translation.y)};
    // Without positions the local copy is thrown away and the offset from the parameters stands.
    if (!filter(local, offset, m).hasPositions) return false;
    transformOffset.translation.x = offset[0].x;
    transformOffset.translation.y = offset[0].y;
    transformChanged();
    return true;
}

void Node::preProcess() {
    if (preProcessed_) return;
    // Lets an update override call this step early and then go on to Node::update without the
    // filter being applied twice.
    preProcessed_ = true;
    if (preProcessHook) runNodeFilter(preProcessHook);
}

void Node::postProcess() {
    if (postProcessed_) return;
    postProcessed_ = true;
    // The matrix is taken after the filter has moved the node, so getDynamicMatrix returns the
    // filtered placement. Filters run in preProcess set no override.
    if (postProcessHook && runNodeFilter(postProcessHook)) matrixOverride = worldTransform().matrix();
}

void Node::draw() {
    if (!renderEnabled()) return;
    for (const auto& c : children_) c->draw();
}

bool Node::renderEnabled() const {
    // One disabled ancestor is enough to hide the node.
    if (parent_ && !parent_->renderEnabled()) return false;
    return enabled;
}

void Node::reconstruct() {
    // Works on a copy of the child pointers, because a child that moves itself in the tree during
    // reconstruct would invalidate an iteration over children_.
    std::vector<Node*> list;
    list.reserve(children_.size());
    for (const auto& c : children_) list.push_back(c.get());
    for (Node* c : list) c->reconstruct();
}

void Node::finalize() {
    for (const auto& c : children_) c->finalize();
}

// --- Bindable properties ---------------------------------------------------------

namespace {

enum class Prop { none, zSort, rx, ry, rz, sx, sy, tx, ty, tz };

Prop propOf(std::string_view key) {
    if (key == "zSort") return Prop::zSort;
    // Keys such as "transform.t.x" have exactly 13 characters, with the kind at 10, a dot at 11
    // and the axis at 12. The length test must come first, as it makes those reads valid.
    if (key.size() != 13 || key.substr(0, 10) != "transform.") return Prop::none;
    const char kind = key[10], axis = key[12];
    if (key[11] != '.') return Prop::none;
    switch (kind) {
    case 'r': return axis == 'x' ? Prop::rx : axis == 'y' ? Prop::ry : axis == 'z' ? Prop::rz : Prop::none;
    case 's': return axis == 'x' ? Prop::sx : axis == 'y' ? Prop::sy : Prop::none;
    case 't': return axis == 'x' ? Prop::tx : axis == 'y' ? Prop::ty : axis == 'z' ? Prop::tz : Prop::none;
    default: return Prop::none;
    }
}

}  // namespace

bool Node::hasParam(std::string_view key) const { return propOf(key) != Prop::none; }

// Returns the value that leaves setValue without effect: 1 for scales, which are multiplied, 0 for
// the rest, which are added. Unknown keys give NaN.
float Node::getDefaultValue(std::string_view key) const {
    switch (propOf(key)) {
    case Prop::none: return std::numeric_limits<float>::quiet_NaN();
    case Prop::sx:
    case Prop::sy: return 1.0f;
    default: return 0.0f;
    }
}

bool Node::setValue(std::string_view key, float value) {
    Transform& o = transformOffset;
    switch (propOf(key)) {
    case Prop::none: return false;
    // Several parameters may drive one property: depth offsets of 2 and 3 make 5, scales of 2 and
    // 1.5 make 3. Depth is no part of the matrix, so this case returns without marking transforms
    // stale.
    case Prop::zSort: zSortOffset += value; return true;
    case Prop::rx: o.rotation.x += value; break;
    case Prop::ry: o.rotation.y += value; break;
    case Prop::rz: o.rotation.z += value; break;
    case Prop::sx: o.scale.x *= value; break;
    case Prop::sy: o.scale.y *= value; break;
    case Prop::tx: o.translation.x += value; break;
    case Prop::ty: o.translation.y += value; break;
    case Prop::tz: o.translation.z += value; break;
    }
    transformChanged();
    return true;
}

float Node::getValue(std::string_view key) const {
    // Reads the accumulated offset, not the node's own stored transform.
    const Transform& o = transformOffset;
    switch (propOf(key)) {
    case Prop::none: return 0.0f;
    case Prop::zSort: return zSortOffset;
    case Prop::rx: return o.rotation.x;
    case Prop::ry: return o.rotation.y;
    case Prop::rz: return o.rotation.z;
    case Prop::sx: return o.scale.x;
    case Prop::sy: return o.scale.y;
    case Prop::tx: return o.translation.x;
    case Prop::ty: return o.translation.y;
    case Prop::tz: return o.translation.z;
    }
    return 0.0f;
}

float Node::scaleValue(std::string_view key, float value, std::int32_t axis, float scale) const {
    // Axis -1 scales the value with its sign. For the others a negative scale is a mirror, and
    // only properties that flip across that axis change sign: with scale -1 on axis 0, an x shift
    // of 5 becomes -5, a y shift stays 5 and a z rotation of 5 becomes -5.
    if (axis == -1) return value * scale;
    float factor = std::fabs(scale);
    switch (propOf(key)) {
    case Prop::rx:
    case Prop::ty: factor = axis == 1 ? scale : std::fabs(scale); break;
    case Prop::ry:
    case Prop::tx: factor = axis == 0 ? scale : std::fabs(scale); break;
    case Prop::rz: factor = scale; break;
    default: break;
    }
    return value * factor;
}

// --- Bounds ------------------------------------------------------------------------

vec4 Node::getInitialBoundsSize() {
    const vec3& t = worldTransform().translation;
    // A plain node has no extent, so its box is a single point at its world position.
    return vec4(t.x, t.y, t.x, t.y);
}

vec4 Node::getCombinedBounds() {
    vec4 b = ownBounds();
    // Children are included whether or not they are enabled.
    for (const auto& c : children_) {
        const vec4 cb = c->getCombinedBounds();
        b.x = std::min(b.x, cb.x);
        b.y = std::min(b.y, cb.y);
        b.z = std::max(b.z, cb.z);
        b.w = std::max(b.w, cb.w);
    }
    return b;
}

// --- JSON ----------------------------------------------------------------------------

void Node::serialize(JsonWriter& writer) const {
    writer.beginObject();
    serializeSelf(writer);
    writer.endObject();
}

void Node::serializeSelfImpl(JsonWriter& w, bool recursive) const {
    w.key("uuid");
    w.putUnsigned(uuid_);
    w.key("name");
    w.putText(name);
    w.key("type");
    w.putText(typeId());
    w.key("enabled");
    w.putBool(enabled);
    w.key("zsort");
    w.putFloat(zsort_);
    w.key("transform");
    nodeTransform.serialize(w);
    w.key("lockToRoot");
    w.putBool(lockToRoot_);
    if (recursive && !children_.empty()) {
        w.key("children");
        w.beginArray();
        for (const auto& c : children_) {
            // A temporary node is left out of the record together with everything below it.
            if (dynamic_cast<const TmpNode*>(c.get())) continue;
            w.nextElement();
            c->serialize(w);
        }
        w.endArray();
    }
}

JsonResult Node::deserializeFromJson(const JsonNode& value) {
    // Reading stops at the first error and returns it; the fields read before that keep their new
    // values.
    if (auto e = value.get("uuid").readUnsigned(uuid_)) return e;
    if (const JsonNode n = value.get("name"); !n.isEmpty())
        if (auto e = n.readText(name)) return e;
    if (auto e = value.get("enabled").readBool(enabled)) return e;
    if (auto e = value.get("zsort").readFloat(zsort_)) return e;
    if (auto e = nodeTransform.deserializeFromJson(value.get("transform"))) return e;
    if (const JsonNode l = value.get("lockToRoot"); !l.isEmpty())
        if (auto e = l.readBool(lockToRoot_)) return e;
    std::string type;
    for (const JsonNode element : value.get("children").elements()) {
        // The type is read here because the object of the right class has to exist before its own
        // deserializeFromJson can run.
        if (auto e = element.get("type").readText(type)) return e;
        // An unregistered type is skipped with its whole subtree, and loading goes on with the
        // next child.
        if (!svHasNodeType(type)) continue;
        Node* child = svInstantiateNode(type, *this);
        if (auto e = child->deserializeFromJson(element)) return e;
    }
    return std::nullopt;
}

}  // namespace sv
