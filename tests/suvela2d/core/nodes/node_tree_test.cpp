// Tree editing, paths, depth, the per-frame protocol and the bindable
// properties of the node tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace {

using sv::Node;
using svmath::vec2;

// Creates a node as the last child of parent and names it. The tree owns the node, so the returned
// pointer is just a view: it stays usable while the node sits in a tree or while a test holds the
// owner it got by taking the node out.
Node* child(Node& parent, const std::string& name) {
    Node* n = sv::svMakeChild<Node>(parent);
    n->name = name;
    return n;
}

// Joins the names of the direct children in list order, for example "a,b,c", so that one string
// comparison checks both membership and order. Grandchildren are not included, and a node without
// children gives "".
std::string names(const Node& n) {
    std::string s;
    for (const auto& c : n.children()) s += (s.empty() ? "" : ",") + c->name;
    return s;
}

// A node that records which of its per-frame steps ran and what it was told.
class Probe : public Node {
public:
    using Node::Node;
    // Not owned. Several probes can point to one log, which makes the order of steps across nodes
    // visible. With null the probe records nothing.
    std::vector<std::string>* log = nullptr;
    // Children passed to setupChild(), in call order. The pointers are kept for comparison and own
    // nothing.
    std::vector<Node*> setupCalls;

    // Logs before calling the base, and the base call keeps the node's normal behaviour, so
    // recording does not change the frame under test.
    void preProcess() override {
        if (log) log->push_back(name + ".pre");
        Node::preProcess();
    }
    void postProcess() override {
        if (log) log->push_back(name + ".post");
        Node::postProcess();
    }
    // Draws nothing; the tests watch draw() instead.
    void drawOne() override {}
    // The renderEnabled() check keeps a disabled node out of the log even when draw() reaches it,
    // so an entry means the node would really be shown.
    void draw() override {
        if (log && renderEnabled()) log->push_back(name + ".draw");
        Node::draw();
    }
    void setupChild(Node& c) override { setupCalls.push_back(&c); }
};

// The index refers to the child list as it is once the moved node has been removed. Moving "a" to
// 2 in a,b,c first leaves b,c, where 2 is the end, so the result is b,c,a. Counting before the
// removal would give b,a,c.
TEST(NodeTree, InsertIntoCountsTheIndexAfterTakingTheNodeOut) {
    struct Case {
        const char* what;
        const char* moved;
        std::size_t index;
        const char* order;
    };
    const Case cases[] = {
        {"index 0 puts the node first", "c", 0, "c,a,b"},
        {"an index inside the list inserts before that child", "a", 1, "b,a,c"},
        {"an index past the end appends", "a", 99, "b,c,a"},
        {"the append value appends", "b", Node::kAppend, "a,c,b"},
        {"moving within the parent counts after removal", "a", 2, "b,c,a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own tree, so one move does not change the starting order of the
        // next.
        Node top;
        Node* a = child(top, "a");
        Node* b = child(top, "b");
        Node* cc = child(top, "c");
        // Names other than "a" and "b" select the third child.
        Node* moved = std::string(c.moved) == "a" ? a : std::string(c.moved) == "b" ? b : cc;
        // A null return means the tree has kept ownership; insertInto() hands back an owner when
        // the node ends up without a parent.
        EXPECT_EQ(moved->insertInto(&top, c.index), nullptr);
        EXPECT_EQ(names(top), c.order);
        EXPECT_EQ(moved->parent(), &top);
    }
}

// Follows one leaf from a to b, out of the tree and back in, checking both the child lists and the
// parent link at each stop.
TEST(NodeTree, MovesBetweenParentsAndOutOfTheTree) {
    Node top;
    Node* a = child(top, "a");
    Node* b = child(top, "b");
    Node* leaf = child(*a, "leaf");
    EXPECT_EQ(leaf->insertInto(b, 0), nullptr);
    EXPECT_EQ(names(*a), "");
    EXPECT_EQ(names(*b), "leaf");
    EXPECT_EQ(leaf->getIndexInParent(), 0);
    // -1 means "not a child of that node", which is how the old parent answers after the move.
    EXPECT_EQ(leaf->getIndexInNode(*a), -1);

    // With a null target the node leaves the tree and the caller becomes its owner. The same
    // object is returned, so the raw pointer leaf stays valid as long as owner does.
    std::unique_ptr<Node> owner = leaf->insertInto(nullptr, 0);
    ASSERT_EQ(owner.get(), leaf);
    EXPECT_EQ(leaf->parent(), nullptr);
    EXPECT_EQ(names(*b), "");
    EXPECT_EQ(leaf->getIndexInParent(), -1);

    // A detached node is adopted again, at an index.
    EXPECT_EQ(top.insertChild(std::move(owner), 1), leaf);
    // The children were a,b, so index 1 puts the leaf between them.
    EXPECT_EQ(names(top), "a,leaf,b");
    // A node in no tree cannot be moved into one: its owner is elsewhere.
    Node loose;
    // loose lives on the stack, so there is no parent that could hand over ownership of it, and
    // the call throws.
    EXPECT_THROW((void)loose.insertInto(&top, 0), bind::Exception);
}

// A move into the node itself, its child or its grandchild would close a loop in the parent chain.
// Both moving calls must throw and leave the tree as it was.
TEST(NodeTree, RefusesToMakeANodeItsOwnAncestor) {
    Node top;
    Node* a = child(top, "Arm");
    Node* hand = child(*a, "Hand");
    Node* finger = child(*hand, "Finger");
    for (Node* target : {a, hand, finger}) {
        try {
            (void)a->insertInto(target, 0);
            // Reached when insertInto() did not throw. It ends the test, since the tree would no
            // longer have the shape the later checks expect.
            FAIL() << "moved into " << target->name;
        } catch (const bind::Exception& e) {
            // The message has to quote both the moved node and the target. In the first round they
            // are the same node, so both searches look for 'Arm'.
            EXPECT_NE(std::string(e.what()).find("'Arm'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("'" + target->name + "'"), std::string::npos) << e.what();
        }
        EXPECT_THROW((void)a->reparent(target, 0), bind::Exception);
    }
    // After six refused calls Arm still hangs under top and still has its one child.
    EXPECT_EQ(a->parent(), &top);
    EXPECT_EQ(names(*a), "Hand");
    // Adopting a detached node under one of its own descendants is refused too.
    std::unique_ptr<Node> arm = a->insertInto(nullptr, 0);
    // finger lies inside the subtree that arm owns, so adopting it there would make the subtree
    // own itself. The raw pointers are not used after this call, as the moved owner may have taken
    // the nodes with it.
    EXPECT_THROW(finger->insertChild(std::move(arm), 0), bind::Exception);
}

TEST(NodeTree, PathsAreCachedAndRefreshedForAMovedSubtree) {
    Node top;
    top.name = "Top";
    Node* head = child(top, "Head");
    Node* eye = child(*head, "Eye");
    Node* pupil = child(*eye, "Pupil");
    // These first reads also fill the cached paths. Without them the rename further down would
    // have no older value to be compared with.
    EXPECT_EQ(top.getNodePath(), "/Top");
    EXPECT_EQ(eye->getNodePath(), "/Top/Head/Eye");
    EXPECT_EQ(pupil->getNodePath(), "/Top/Head/Eye/Pupil");
    // Renaming does not refresh a cached path; moving does, for the subtree.
    head->name = "Skull";
    EXPECT_EQ(eye->getNodePath(), "/Top/Head/Eye");
    Node* body = child(top, "Body");
    EXPECT_EQ(eye->insertInto(body, 0), nullptr);
    EXPECT_EQ(eye->getNodePath(), "/Top/Body/Eye");
    // pupil was not moved itself, yet its cached path has to follow because an ancestor moved.
    EXPECT_EQ(pupil->getNodePath(), "/Top/Body/Eye/Pupil");
}

// The count includes the node itself, so the topmost node has depth 1 and not 0.
TEST(NodeTree, DepthCountsUpToTheTop) {
    Node top;
    Node* a = child(top, "a");
    Node* b = child(*a, "b");
    EXPECT_EQ(top.depth(), 1);
    EXPECT_EQ(a->depth(), 2);
    EXPECT_EQ(b->depth(), 3);
    EXPECT_EQ(&b->top(), &top);
}

// The check walks from the target up to the top and refuses if it meets the node itself. For a and
// target b the chain is b, a, top, so it is refused; for target other it is other, top, which is
// allowed. A null target has an empty chain and is allowed.
TEST(NodeTree, CanReparentComparesIdsUpTheTargetChain) {
    Node top;
    Node* a = child(top, "a");
    Node* b = child(*a, "b");
    Node* other = child(top, "other");
    EXPECT_FALSE(a->canReparent(a));
    EXPECT_FALSE(a->canReparent(b));
    EXPECT_TRUE(a->canReparent(other));
    EXPECT_TRUE(a->canReparent(nullptr));
    // Moving up to a more distant ancestor is fine, because b does not appear in the chain of top.
    EXPECT_TRUE(b->canReparent(&top));
}

// Each change of the tree is checked by the difference in scanCount(), so the scans made while the
// puppet was being built do not matter.
TEST(NodeTree, InsertionAndRemovalRescanThePuppet) {
    sv::Puppet puppet;
    Node& root = *puppet.root();
    EXPECT_EQ(root.name, "Root");
    EXPECT_EQ(root.puppet(), &puppet);
    // The root is itself a child, of an anchor node that belongs to the puppet. That is why it can
    // be taken out like other nodes.
    EXPECT_EQ(root.parent(), &puppet.anchorNode());

    const auto scans = [&] { return puppet.scanCount(); };
    std::uint64_t before = scans();
    Node* a = child(root, "a");
    Node* b = child(*a, "b");
    EXPECT_EQ(scans(), before + 2) << "every insertion rescans";
    EXPECT_EQ(b->puppet(), &puppet);

    before = scans();
    std::unique_ptr<Node> owner = b->insertInto(nullptr, 0);
    EXPECT_EQ(scans(), before + 1) << "taking a node out rescans the puppet it left";
    EXPECT_EQ(b->puppet(), nullptr);
    a->addChild(std::move(owner));

    // Adding b again has rescanned too, so the starting count must be read afresh before the next
    // step.
    before = scans();
    owner = b->reparent(nullptr, 0);
    EXPECT_EQ(scans(), before + 1) << "reparent to nothing rescans too";
    a->addChild(std::move(owner));

    before = scans();
    // The removed children come back as owners. Keeping them in removed is what allows their
    // parent link to be read below.
    const auto removed = a->clearChildren();
    EXPECT_EQ(scans(), before + 1) << "clearChildren rescans";
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]->parent(), nullptr);
    EXPECT_TRUE(a->children().empty());

    // Moving a node from one puppet to another rescans both.
    sv::Puppet other;
    const std::uint64_t mine = scans(), theirs = other.scanCount();
    // The move is one call with two effects: the puppet that loses the node scans once and the
    // puppet that gains it scans once.
    EXPECT_EQ(a->insertInto(other.root(), 0), nullptr);
    EXPECT_EQ(scans(), mine + 1);
    EXPECT_EQ(other.scanCount(), theirs + 1);
    EXPECT_EQ(a->puppet(), &other);

    // Nodes outside any puppet rescan nothing and do not fail.
    Node loose;
    child(loose, "x");
    EXPECT_EQ(loose.clearChildren().size(), 1u);
}

// The lock to the root must not stop the transform from being computed when the puppet has no root
// to lock to.
TEST(NodeTree, TakingTheRootOutLeavesThePuppetWithoutOne) {
    sv::Puppet puppet;
    Node* locked = child(*puppet.root(), "locked");
    // Holding the returned owner keeps the subtree alive, and with it the locked pointer used
    // below.
    std::unique_ptr<Node> root = puppet.root()->insertInto(nullptr, 0);
    EXPECT_EQ(puppet.root(), nullptr);
    locked->lockToRoot() = true;
    locked->nodeTransform.translation.x = 3;
    // The translation was written straight into a field, so the node has to be told before its
    // transform is read. Element [0][3] of the matrix is the x translation.
    locked->transformChanged();
    EXPECT_FLOAT_EQ(locked->transform().matrix()[0][3], 3);
}

// The chain is top, p, q. Moving mover under q calls setupChild() on each of the three, and each
// is given its own child on the way down: q gets mover, p gets q and top gets p.
TEST(NodeTree, ReparentTellsTheNewParentChainAndDropsFilters) {
    auto top = std::make_unique<Probe>();
    Probe* p = sv::svMakeChild<Probe>(*top);
    Probe* q = sv::svMakeChild<Probe>(*p);
    Node* mover = child(*top, "mover");
    Node* below = child(*mover, "below");
    // The filter never has to run here. It just fills the hooks so that the test can see them
    // emptied.
    const auto filter = [](std::span<const vec2>, std::span<vec2>, const svmath::mat4&) {
        return sv::NodeFilterResult{};
    };
    mover->preProcessHook = filter;
    below->postProcessHook = filter;
    mover->matrixOverride = svmath::mat4::identity();

    EXPECT_EQ(mover->reparent(q, 0), nullptr);
    EXPECT_EQ(mover->parent(), q);
    ASSERT_EQ(q->setupCalls.size(), 1u);
    EXPECT_EQ(q->setupCalls[0], mover);
    ASSERT_EQ(p->setupCalls.size(), 1u);
    EXPECT_EQ(p->setupCalls[0], q);
    // top was given both p and mover through svMakeChild, so a single entry also shows that
    // creating a child this way makes no setupChild() call.
    ASSERT_EQ(top->setupCalls.size(), 1u);
    EXPECT_EQ(top->setupCalls[0], p);
    EXPECT_FALSE(mover->preProcessHook);
    // The hooks are dropped in the whole moved subtree, not just on the moved node.
    EXPECT_FALSE(below->postProcessHook);
    EXPECT_FALSE(mover->matrixOverride);
}

// The local values are recomputed against the new parent. World x,y is (10+1, 0+1) = (11, 1), and
// under a parent at (0, 5) that becomes (11, -4). Depth is 2+1 = 3, and under a parent at 5 the
// relative value becomes 3-5 = -2.
TEST(NodeTree, ReparentKeepsTheWorldPositionAndDepth) {
    Node top;
    Node* from = child(top, "from");
    Node* to = child(top, "to");
    from->nodeTransform.translation = svmath::vec3(10, 0, 0);
    from->relZSort() = 2;
    to->nodeTransform.translation = svmath::vec3(0, 5, 0);
    to->relZSort() = 5;
    Node* mover = child(*from, "mover");
    mover->nodeTransform.translation = svmath::vec3(1, 1, 0);
    mover->relZSort() = 1;
    // Brings the transforms up to date after the direct writes above; the matrix read next is the
    // reference for the comparison.
    top.transformChanged();
    const svmath::mat4 before = mover->transform().matrix();
    EXPECT_EQ(mover->reparent(to, 0), nullptr);
    mover->transformChanged();
    EXPECT_EQ(mover->nodeTransform.translation, svmath::vec3(11, -4, 0));
    EXPECT_EQ(mover->transform().matrix(), before);
    EXPECT_FLOAT_EQ(mover->zSort(), 3);
    EXPECT_FLOAT_EQ(mover->relZSort(), -2);
}

// A node's depth is its parent's full depth plus its own value and offset: top 1+10 = 11, a
// 11+2+20 = 33, b 33+4+40 = 77. The base is the parent's part alone, and 0 for a node without a
// parent.
TEST(NodeTree, DepthIncludesTheAncestorsOffsets) {
    Node top;
    top.relZSort() = 1;
    Node* a = child(top, "a");
    a->relZSort() = 2;
    Node* b = child(*a, "b");
    b->relZSort() = 4;
    top.zSortOffset = 10;
    a->zSortOffset = 20;
    b->zSortOffset = 40;
    EXPECT_FLOAT_EQ(top.zSort(), 11);
    EXPECT_FLOAT_EQ(top.zSortBase(), 0);
    EXPECT_FLOAT_EQ(a->zSortBase(), 11);
    EXPECT_FLOAT_EQ(b->zSortBase(), 33);
    EXPECT_FLOAT_EQ(b->zSort(), 77);
    // Just the node's own offset is left out: 33+4 = 37. The offsets of the ancestors are still in
    // the base.
    EXPECT_FLOAT_EQ(b->zSortNoOffset(), 37);
    // The setter stores a value relative to the parent, so it is not the counterpart of the
    // getter, which returns the full depth.
    b->zSort(0.5f);
    EXPECT_FLOAT_EQ(b->relZSort(), 0.5f);
}

// setValue() writes to per-frame offsets, while nodeTransform holds the node's lasting state.
// beginUpdate() on the top clears the offsets in the child too. Scale goes back to 1 and not 0,
// because it is a factor.
TEST(NodeFrame, BeginUpdateResetsTheWholeSubtree) {
    Node top;
    Node* a = child(top, "a");
    for (Node* n : {&top, a}) {
        n->setValue("zSort", 3);
        n->setValue("transform.t.x", 5);
        n->setValue("transform.r.z", 1);
        n->setValue("transform.s.y", 2);
        n->nodeTransform.translation.x = 7;
    }
    top.beginUpdate();
    for (Node* n : {&top, a}) {
        EXPECT_EQ(n->zSortOffset, 0);
        EXPECT_EQ(n->transformOffset.translation, svmath::vec3(0, 0, 0));
        EXPECT_EQ(n->transformOffset.rotation, svmath::vec3(0, 0, 0));
        EXPECT_EQ(n->transformOffset.scale, vec2(1, 1));
        EXPECT_EQ(n->nodeTransform.translation.x, 7) << "the node's own transform stays";
    }
}

// preProcess runs on the way down and postProcess after the children, hence on.post before
// top.post. Below the disabled node nothing runs, so hidden does not appear at all.
TEST(NodeFrame, UpdateAndDrawVisitEnabledSubtreesOnce) {
    std::vector<std::string> log;
    auto top = std::make_unique<Probe>();
    top->name = "top";
    top->log = &log;
    Probe* off = sv::svMakeChild<Probe>(*top);
    off->name = "off";
    off->log = &log;
    off->enabled = false;
    Probe* hidden = sv::svMakeChild<Probe>(*off);
    hidden->name = "hidden";
    hidden->log = &log;
    Probe* on = sv::svMakeChild<Probe>(*top);
    on->name = "on";
    on->log = &log;

    top->beginUpdate();
    top->update();
    EXPECT_EQ(log, (std::vector<std::string>{"top.pre", "off.pre", "on.pre", "on.post", "top.post"}))
        << "a disabled node runs its preProcess only";
    // Emptied so that the next comparison sees the draw pass alone.
    log.clear();
    top->draw();
    EXPECT_EQ(log, (std::vector<std::string>{"top.draw", "on.draw"}));
    // hidden was not disabled itself; it is its parent's state that switches off rendering.
    EXPECT_FALSE(hidden->renderEnabled());
    EXPECT_TRUE(on->renderEnabled());
}

// A probe that also records the two passes that only walk the tree.
class PassProbe : public Probe {
public:
    using Probe::Probe;
    void beginUpdate() override {
        if (log) log->push_back(name + ".begin");
        Probe::beginUpdate();
    }
    void transformChanged() override {
        if (log) log->push_back(name + ".changed");
        Probe::transformChanged();
    }
};

// Calls f on every node of the subtree in pre-order as children() lists it.
void forEachNode(Node& n, const std::function<void(Node&)>& f) {
    f(n);
    for (const auto& c : n.children()) forEachNode(*c, f);
}

// The names of the probes of the subtree in pre-order, each with the suffix
// of a pass.
std::vector<std::string> probesInPreOrder(Node& top, const std::string& suffix) {
    std::vector<std::string> out;
    forEachNode(top, [&](Node& n) {
        if (dynamic_cast<PassProbe*>(&n)) out.push_back(n.name + suffix);
    });
    return out;
}

// The log entries of one pass.
std::vector<std::string> entriesOf(const std::vector<std::string>& log, const std::string& suffix) {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        if (entry.size() > suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(entry);
    return out;
}

// Probes (whose overrides log) and plain nodes (which the passes handle
// without a virtual call) mixed in one tree, edited in every way between
// frames: each pass still runs every override in tree order and does its
// work on every plain node.
TEST(NodeFrame, PassesVisitTheChildrenInListOrderAfterEveryEdit) {
    std::vector<std::string> log;
    auto top = std::make_unique<PassProbe>();
    top->name = "top";
    std::vector<PassProbe*> made;
    const auto probe = [&](Node& parent, const char* name) {
        PassProbe* p = sv::svMakeChild<PassProbe>(parent);
        p->name = name;
        made.push_back(p);
        return p;
    };
    PassProbe* a = probe(*top, "a");
    PassProbe* b = probe(*top, "b");
    PassProbe* c = probe(*top, "c");
    PassProbe* a1 = probe(*a, "a1");
    probe(*a, "a2");
    Node* p = child(*top, "p");
    probe(*p, "p1");
    Node* q = child(*p, "q");
    probe(*q, "q1");
    std::unique_ptr<Node> loose;
    std::vector<std::unique_ptr<Node>> cleared;  // kept: `made` still points at them

    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"as built", [] {}},
        {"the last child moved first", [&] { EXPECT_EQ(c->insertInto(top.get(), 0), nullptr); }},
        {"the first child moved into the middle", [&] { EXPECT_EQ(c->insertInto(top.get(), 1), nullptr); }},
        {"a leaf moved to another parent", [&] { EXPECT_EQ(a1->insertInto(b, Node::kAppend), nullptr); }},
        {"a plain node moved below a probe", [&] { EXPECT_EQ(p->insertInto(a, 1), nullptr); }},
        {"a probe moved below a plain node", [&] { EXPECT_EQ(b->insertInto(q, 0), nullptr); }},
        {"a child taken out of the tree", [&] { loose = a->insertInto(nullptr, 0); }},
        {"adopted again at an index", [&] { top->insertChild(std::move(loose), 1); }},
        {"reparented below a sibling", [&] { EXPECT_EQ(b->reparent(c, 0), nullptr); }},
        {"a plain node reparented to the top", [&] { EXPECT_EQ(q->reparent(top.get(), 0), nullptr); }},
        {"the children of a node cleared", [&] { cleared = c->clearChildren(); }},
        {"a new last child", [&] { probe(*top, "d"); }},
        {"a new plain child with a probe below", [&] { probe(*child(*q, "r"), "r1"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        const auto beginUpdate = [&] {
            forEachNode(*top, [](Node& n) {
                n.setValue("transform.t.x", 1);
                n.setValue("zSort", 1);
            });
            top->beginUpdate();
            forEachNode(*top, [](Node& n) {
                EXPECT_EQ(n.transformOffset.translation.x, 0) << n.name;
                EXPECT_EQ(n.zSortOffset, 0) << n.name;
            });
        };
        // Every node's own transform is the identity: its world matrix
        // translates by the top's translation.
        const auto transformChanged = [&] {
            forEachNode(*top, [](Node& n) { (void)n.transform(); });
            top->nodeTransform.translation.x += 1;
            top->transformChanged();
            forEachNode(*top, [&](Node& n) {
                EXPECT_EQ(n.transform().matrix()[0][3], top->nodeTransform.translation.x) << n.name;
            });
        };
        for (const auto& [suffix, pass] : std::vector<std::pair<std::string, std::function<void()>>>{
                 {".begin", beginUpdate}, {".changed", transformChanged}, {".pre", [&] { top->update(); }}}) {
            for (PassProbe* pp : made) pp->log = &log;
            top->log = &log;
            log.clear();
            pass();
            EXPECT_EQ(entriesOf(log, suffix), probesInPreOrder(*top, suffix)) << suffix;
        }
    }
}

// A probe whose pass makes an edit of the tree before its own work.
class EditingProbe : public PassProbe {
public:
    using PassProbe::PassProbe;
    std::function<void()> edit;  // run once
    void beginUpdate() override {
        runEdit();
        PassProbe::beginUpdate();
    }
    void transformChanged() override {
        runEdit();
        PassProbe::transformChanged();
    }
    void update() override {
        runEdit();
        PassProbe::update();
    }

private:
    void runEdit() {
        if (!edit) return;
        const auto e = std::move(edit);
        edit = nullptr;
        e();
    }
};

// An override that edits the tree while a pass walks it: the pass goes on
// over the tree as it now is, from the node that followed each one on the
// way when the pass reached it, as a recursion over the child lists does.
TEST(NodeFrame, APassGoesOnOverTheTreeAsAnOverrideEditedIt) {
    // top > (p > (b, d), c); top and p are plain, b edits in its pass.
    struct Case {
        const char* what;
        void (*edit)(Node& top, Node& p, Node& c, Node& b, std::unique_ptr<Node>& taken,
                     const std::function<Node*(Node&, std::size_t)>& newProbe);
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"a node appended to the top", [](Node& top, Node&, Node&, Node&, std::unique_ptr<Node>&,
                                          const auto& newProbe) { newProbe(top, Node::kAppend); },
         {"b", "d", "c", "x"}},
        {"a node appended to the editing node's parent",
         [](Node&, Node& p, Node&, Node&, std::unique_ptr<Node>&, const auto& newProbe) {
             newProbe(p, Node::kAppend);
         },
         {"b", "d", "x", "c"}},
        {"a node put before the editing node's parent",
         [](Node& top, Node&, Node&, Node&, std::unique_ptr<Node>&, const auto& newProbe) { newProbe(top, 0); },
         {"b", "d", "c"}},
        {"a node put below the editing node",
         [](Node&, Node&, Node&, Node& b, std::unique_ptr<Node>&, const auto& newProbe) { newProbe(b, 0); },
         {"b", "x", "d", "c"}},
        {"a later node moved below the editing node",
         [](Node&, Node&, Node& c, Node& b, std::unique_ptr<Node>&, const auto&) {
             EXPECT_EQ(c.insertInto(&b, Node::kAppend), nullptr);
         },
         {"b", "c", "d", "c"}},
        {"the editing node's parent moved below a later node",
         [](Node&, Node& p, Node& c, Node&, std::unique_ptr<Node>&, const auto&) {
             EXPECT_EQ(p.insertInto(&c, 0), nullptr);
         },
         {"b", "d", "c", "b", "d"}},
        {"the editing node taken out of the tree",
         [](Node&, Node&, Node&, Node& b, std::unique_ptr<Node>& taken, const auto&) {
             taken = b.insertInto(nullptr, 0);
         },
         {"b", "d", "c"}},
    };
    const std::pair<std::string, void (Node::*)()> passes[] = {
        {".begin", &Node::beginUpdate}, {".changed", &Node::transformChanged}, {".pre", &Node::update}};
    for (const Case& c : cases)
        for (const auto& [suffix, pass] : passes) {
            SCOPED_TRACE(std::string(c.what) + ", " + suffix);
            std::vector<std::string> log;
            Node top;
            Node* p = child(top, "p");
            auto* b = sv::svMakeChild<EditingProbe>(*p);
            b->name = "b";
            auto* d = sv::svMakeChild<PassProbe>(*p);
            d->name = "d";
            auto* cc = sv::svMakeChild<PassProbe>(top);
            cc->name = "c";
            for (PassProbe* probe : {static_cast<PassProbe*>(b), d, cc}) probe->log = &log;
            top.beginUpdate();  // lays the tree out
            std::unique_ptr<Node> taken;
            const auto newProbe = [&](Node& parent, std::size_t index) -> Node* {
                auto x = sv::svMakeNode<PassProbe>();
                x->name = "x";
                x->log = &log;
                return parent.insertChild(std::move(x), index);
            };
            b->edit = [&] { c.edit(top, *p, *cc, *b, taken, newProbe); };
            log.clear();
            (top.*pass)();
            std::vector<std::string> expected;
            for (const std::string& name : c.order) expected.push_back(name + suffix);
            EXPECT_EQ(entriesOf(log, suffix), expected);
            // The next frame walks the tree as it now is.
            log.clear();
            (top.*pass)();
            EXPECT_EQ(entriesOf(log, suffix), probesInPreOrder(top, suffix));
        }
}

// A node that was walked as a top node, then adopted, then lost nodes of its
// subtree and became a top node again is walked as its subtree now is.
TEST(NodeFrame, ATopNodeIsWalkedAsItsSubtreeNowIs) {
    std::vector<std::string> log;
    auto sub = sv::svMakeNode<Node>();
    sub->name = "sub";
    Node* gone = child(*sub, "gone");
    child(*gone, "below gone");
    auto* kept = sv::svMakeChild<PassProbe>(*sub);
    kept->name = "kept";
    kept->log = &log;
    sub->beginUpdate();
    Node top;
    Node* adopted = top.addChild(std::move(sub));
    top.transformChanged();
    (void)gone->insertInto(nullptr, 0);  // destroyed here
    std::unique_ptr<Node> again = adopted->insertInto(nullptr, 0);
    log.clear();
    again->beginUpdate();
    again->transformChanged();
    again->update();
    EXPECT_EQ(log, (std::vector<std::string>{"kept.begin", "kept.changed", "kept.pre", "kept.post"}));
}

// After update, preProcess and postProcess have run this frame on exactly
// the nodes they run on (a filter installed now is not run again until the
// next beginUpdate), in a tree deeper than any fixed bound and with a
// disabled branch, plain nodes and probes mixed.
TEST(NodeFrame, UpdateMarksTheNodesItProcessedAtAnyDepth) {
    Node top;
    std::vector<Node*> nodes{&top};
    Node* deepest = &top;
    for (int depth = 1; depth <= 80; ++depth) {
        deepest = depth % 25 == 0 ? sv::svMakeChild<Probe>(*deepest) : child(*deepest, "chain");
        nodes.push_back(deepest);
        nodes.push_back(child(*deepest, "leaf"));
        if (depth == 60) deepest->enabled = false;  // its subtree is not updated
    }
    Node* side = child(top, "side");
    nodes.push_back(side);
    nodes.push_back(child(*side, "side leaf"));
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        top.beginUpdate();
        top.update();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            Node& n = *nodes[i];
            bool parentsEnabled = true;
            for (Node* a = n.parent(); a; a = a->parent()) parentsEnabled = parentsEnabled && a->enabled;
            int pre = 0, post = 0;
            n.preProcessHook = [&](std::span<const vec2>, std::span<vec2>, const svmath::mat4&) {
                ++pre;
                return sv::NodeFilterResult{};
            };
            n.postProcessHook = [&](std::span<const vec2>, std::span<vec2>, const svmath::mat4&) {
                ++post;
                return sv::NodeFilterResult{};
            };
            n.preProcess();
            n.postProcess();
            n.preProcessHook = nullptr;
            n.postProcessHook = nullptr;
            EXPECT_EQ(pre, parentsEnabled ? 0 : 1) << "node " << i;
            EXPECT_EQ(post, parentsEnabled && n.enabled ? 0 : 1) << "node " << i;
        }
    }
}

// The pre filter sets the offset to (4, 5) and the post filter adds (1, 1) to what it receives,
// giving (5, 6). The resulting matrix has x = 100 from the parent + 1 from the node + 5 from the
// offset = 106.
TEST(NodeFrame, FiltersRunOncePerFrameAndMoveTheOffset) {
    Node top;
    top.nodeTransform.translation = svmath::vec3(100, 0, 0);
    Node* n = child(top, "n");
    n->nodeTransform.translation = svmath::vec3(1, 2, 3);
    int preCalls = 0, postCalls = 0;
    svmath::mat4 seen;
    n->preProcessHook = [&](std::span<const vec2> points, std::span<vec2> offsets, const svmath::mat4& m) {
        ++preCalls;
        EXPECT_EQ(points.size(), 1u);
        // The filter is given one point, the node's own x and y in its parent's space.
        EXPECT_EQ(points[0], vec2(1, 2));
        seen = m;
        offsets[0] = vec2(4, 5);
        return sv::NodeFilterResult{true, nullptr};
    };
    n->postProcessHook = [&](std::span<const vec2>, std::span<vec2> offsets, const svmath::mat4&) {
        ++postCalls;
        offsets[0] = offsets[0] + vec2(1, 1);
        return sv::NodeFilterResult{true, nullptr};
    };
    top.beginUpdate();
    top.update();
    // Further calls within the same frame must not run the filters again; otherwise the counts
    // would be 2 and the offset would be applied twice.
    n->preProcess();
    n->postProcess();
    EXPECT_EQ(preCalls, 1);
    EXPECT_EQ(postCalls, 1);
    EXPECT_FLOAT_EQ(seen[0][3], 100) << "the parent's world matrix";
    EXPECT_EQ(n->transformOffset.translation, svmath::vec3(5, 6, 0));
    ASSERT_TRUE(n->matrixOverride);
    EXPECT_FLOAT_EQ((*n->matrixOverride)[0][3], 106);
    EXPECT_EQ(n->getDynamicMatrix(), *n->matrixOverride);

    // A filter that produces nothing leaves the offsets alone.
    n->preProcessHook = [](std::span<const vec2>, std::span<vec2> offsets, const svmath::mat4&) {
        // This write is discarded because the returned result is the default one, so the offset
        // stays at zero.
        offsets[0] = vec2(99, 99);
        return sv::NodeFilterResult{};
    };
    n->postProcessHook = nullptr;
    top.beginUpdate();
    top.update();
    EXPECT_EQ(n->transformOffset.translation, svmath::vec3(0, 0, 0));
    EXPECT_FALSE(n->matrixOverride) << "preProcess with a filter clears the override";
}

// Offsets add up and scales multiply: zSort goes 0+1+2 = 3, while transform.s.y goes 1*3*2 = 6.
// beginUpdate() then brings back the default.
TEST(NodeProperties, SetAndGetActOnTheOffsets) {
    struct Case {
        const char* name;
        float defaultValue;
        float set1, set2, expected;
    };
    const Case cases[] = {
        {"zSort", 0, 1, 2, 3},           {"transform.r.x", 0, 1, 2, 3}, {"transform.r.y", 0, 1, 2, 3},
        {"transform.r.z", 0, 1, 2, 3},   {"transform.s.x", 1, 2, 2, 4}, {"transform.s.y", 1, 3, 2, 6},
        {"transform.t.x", 0, 1, 2, 3},   {"transform.t.y", 0, 1, 2, 3}, {"transform.t.z", 0, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node n;
        EXPECT_TRUE(n.hasParam(c.name));
        EXPECT_EQ(n.getDefaultValue(c.name), c.defaultValue);
        EXPECT_EQ(n.getValue(c.name), c.defaultValue);
        EXPECT_TRUE(n.setValue(c.name, c.set1));
        EXPECT_TRUE(n.setValue(c.name, c.set2));
        EXPECT_EQ(n.getValue(c.name), c.expected);
        n.beginUpdate();
        EXPECT_EQ(n.getValue(c.name), c.defaultValue);
    }
    Node n;
    // Names must match exactly, including case and a trailing space. An unknown name changes
    // nothing and reads as 0, so a caller tells it apart from a real zero through hasParam() or
    // the NaN default.
    for (const char* unknown : {"", "zsort", "transform.s.z", "transform.t.w", "transform.t.x ", "tint.r"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(n.hasParam(unknown));
        EXPECT_FALSE(n.setValue(unknown, 5));
        EXPECT_EQ(n.getValue(unknown), 0);
        EXPECT_TRUE(std::isnan(n.getDefaultValue(unknown)));
    }
}

// A translation flips on its own axis, rotations about x and y flip on the other axis, and
// rotation about z flips on both. Depth and scale keep their sign on axis 0, but axis -1 applies
// the factor without looking at the name.
TEST(NodeProperties, ScaleValueMirrorsByNameAndAxis) {
    struct Case {
        const char* name;
        std::int32_t axis;
        float expected;  // value 5, scale -1
    };
    const Case cases[] = {
        {"transform.t.x", 0, -5}, {"transform.t.x", 1, 5},  {"transform.t.y", 1, -5}, {"transform.t.y", 0, 5},
        {"transform.r.x", 1, -5}, {"transform.r.x", 0, 5},  {"transform.r.y", 0, -5}, {"transform.r.y", 1, 5},
        {"transform.r.z", 1, -5}, {"transform.r.z", 0, -5}, {"zSort", 0, 5},          {"transform.s.x", 0, 5},
        {"transform.t.z", 1, 5},  {"unknown", 0, 5},        {"zSort", -1, -5},        {"transform.t.y", -1, -5},
    };
    const Node n;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " axis " + std::to_string(c.axis));
        EXPECT_EQ(n.scaleValue(c.name, 5, c.axis, -1), c.expected);
    }
    // A positive factor is applied even on an axis where -1 leaves the value alone: transform.t.x
    // on axis 1 gives 5*2 = 10, whereas the table has 5 for -1.
    EXPECT_EQ(n.scaleValue("transform.t.x", 5, 1, 2), 10);
}

// a has the smallest x and the largest y, b the largest x and the smallest y. No single node
// covers the result, so leaving out either child would be noticed.
TEST(NodeBounds, CombinedBoundsSpanTheSubtree) {
    Node top;
    top.nodeTransform.translation = svmath::vec3(10, 10, 0);
    Node* a = child(top, "a");
    a->nodeTransform.translation = svmath::vec3(-5, 20, 0);
    Node* b = child(top, "b");
    b->nodeTransform.translation = svmath::vec3(30, -2, 0);
    top.transformChanged();
    // World translations come from the product's (1, 1, 1, 1) column.
    const svmath::vec3 ta = a->transform().translation, tb = b->transform().translation;
    // A plain node has no size: its bounds are its world position written twice, as minimum x,y
    // and then maximum x,y.
    EXPECT_EQ(a->getInitialBoundsSize(), svmath::vec4(ta.x, ta.y, ta.x, ta.y));
    const svmath::vec4 t = top.getInitialBoundsSize();
    const svmath::vec4 all = top.getCombinedBounds();
    EXPECT_EQ(all, svmath::vec4(std::min({t.x, ta.x, tb.x}), std::min({t.y, ta.y, tb.y}), std::max({t.z, ta.x, tb.x}),
                                std::max({t.w, ta.y, tb.y})));
}

}  // namespace
