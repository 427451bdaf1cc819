// The world transform of a node and its cache.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace {

using sv::Node;
using svmath::mat4;
using svmath::vec3;

// The matrix is indexed by row, then column, so the x translation is the last entry of the first
// row.
float tx(Node& n) { return n.transform().matrix()[0][3]; }

// top (100, 0) > parent (10, 0) > node (1, 0) > below, every cache filled.
struct Chain {
    // The translations are written straight into the nodes without an announcement, so the world
    // value is requested only after the last one. That request fills the caches that the tests
    // then try to invalidate. The world x of node and below starts at 100 + 10 + 1 = 111.
    Chain() {
        parent = sv::svMakeChild<Node>(top);
        node = sv::svMakeChild<Node>(*parent);
        below = sv::svMakeChild<Node>(*node);
        below->nodeTransform.translation = vec3(0, 1, 0);
        top.nodeTransform.translation = vec3(100, 0, 0);
        parent->nodeTransform.translation = vec3(10, 0, 0);
        node->nodeTransform.translation = vec3(1, 0, 0);
        (void)below->transform();
    }
    // The top node owns the others through the tree, so the pointers below stay valid only as long
    // as it lives.
    Node top;
    Node* parent = nullptr;
    Node* node = nullptr;
    Node* below = nullptr;
};

class WorldTransform : public ::testing::Test, public Chain {};

TEST_F(WorldTransform, CombinesLocalOffsetAndParentChain) {
    node->setValue("transform.t.x", 5);
    node->setValue("transform.s.x", 2);
    const mat4 world = node->transform().matrix();
    // A node without a parent serves as a holder for the combined local transform, so its matrix
    // can be compared directly.
    Node expectLocal;
    expectLocal.nodeTransform = node->nodeTransform.calcOffset(node->transformOffset);
    EXPECT_EQ(world, parent->transform().matrix() * expectLocal.nodeTransform.matrix());
    // 100 + 10 + 1 + 5 = 116: a bound translation is added to the own one, while a bound scale
    // multiplies it (1 * 2 = 2).
    EXPECT_FLOAT_EQ(world[0][3], 116);
    EXPECT_FLOAT_EQ(tx(*below), 116);
    EXPECT_FLOAT_EQ(world[0][0], 2);
    EXPECT_EQ(node->transformLocal().matrix(), expectLocal.nodeTransform.matrix());
}

// Bound translation and rotation announce themselves; direct edits of nodeTransform do not, and
// the old world value is served until transformChanged runs. Code that writes the fields directly
// has to make that call.
TEST_F(WorldTransform, CacheHoldsUntilTransformChanged) {
    struct Case {
        const char* what;
        void (*change)(Node& top, Node& parent, Node& node);
        bool invalidates;
    };
    const Case cases[] = {
        {"a bound translation", [](Node&, Node&, Node& n) { n.setValue("transform.t.x", 5); }, true},
        {"a bound rotation", [](Node&, Node&, Node& n) { n.setValue("transform.r.z", 0.5f); }, true},
        {"transformChanged of an ancestor", [](Node& t, Node&, Node&) {
             // The call must come from the edited node: it reaches every cache below it, here
             // three levels down.
             t.nodeTransform.translation.x = 200;
             t.transformChanged();
         }, true},
        {"a bound depth", [](Node&, Node&, Node& n) { n.setValue("zSort", 5); }, false},
        {"the own transform edited directly", [](Node&, Node&, Node& n) { n.nodeTransform.translation.x = 50; },
         false},
        {"the parent's transform edited directly", [](Node&, Node& p, Node&) { p.nodeTransform.translation.x = 50; },
         false},
        {"setRelativeTo", [](Node& t, Node&, Node& n) { n.setRelativeTo(t); }, false},
        {"lockToRoot(bool)", [](Node&, Node&, Node& n) { n.lockToRoot(true); }, false},
        {"beginUpdate", [](Node& t, Node&, Node&) { t.beginUpdate(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new chain for each case keeps the edits apart and starts with filled caches.
        Chain chain;
        const mat4 before = chain.below->transform().matrix();
        c.change(chain.top, *chain.parent, *chain.node);
        const mat4 cached = chain.below->transform().matrix();
        // Forces a recomputation, so fresh is the true value after the change. An invalidating
        // change must already have produced it in cached; otherwise cached must still equal
        // before, whatever fresh says.
        chain.top.transformChanged();
        const mat4 fresh = chain.below->transform().matrix();
        if (c.invalidates) {
            EXPECT_EQ(cached, fresh);
            EXPECT_NE(cached, before);
        } else {
            EXPECT_EQ(cached, before);
        }
    }
}

// A second tree, top (0, 0, 7) > d, walked by transformChanged and every
// cache filled; returns d.
Node* walkedTree(std::unique_ptr<Node>& owner) {
    owner = sv::svMakeNode<Node>();
    Node* d = sv::svMakeChild<Node>(*owner);
    owner->nodeTransform.translation = vec3(0, 0, 7);
    owner->transformChanged();
    (void)d->transform();
    return d;
}

TEST(WorldTransformCache, AMovedNodeKeepsTheChangesThatHadReachedIt) {
    // top (100, 0) > a (10, 0) > n (1, 0) > g (0, 1), and top > b (0, 50);
    // every cache filled. A tree edit marks nothing stale by itself: a node
    // is stale after transformChanged on it or on a node it was below at
    // the time, wherever it moved since.
    struct Case {
        const char* what;
        void (*steps)(Node& top, Node& a, Node& b, Node*& n, std::unique_ptr<Node>& owner);
        bool recomputed;
    };
    const Case cases[] = {
        {"moved while fresh below a parent changed before the move",
         [](Node&, Node&, Node& b, Node*& n, std::unique_ptr<Node>&) {
             b.transformChanged();
             EXPECT_EQ(n->insertInto(&b, 0), nullptr);
         },
         false},
        {"moved while stale", [](Node& top, Node&, Node& b, Node*& n, std::unique_ptr<Node>&) {
             top.transformChanged();
             EXPECT_EQ(n->insertInto(&b, 0), nullptr);
         },
         true},
        {"moved twice while stale", [](Node& top, Node& a, Node& b, Node*& n, std::unique_ptr<Node>&) {
             a.transformChanged();
             EXPECT_EQ(n->insertInto(&top, 0), nullptr);
             EXPECT_EQ(n->insertInto(&b, 0), nullptr);
         },
         true},
        {"the new parent changed after the move", [](Node&, Node&, Node& b, Node*& n, std::unique_ptr<Node>&) {
             EXPECT_EQ(n->insertInto(&b, 0), nullptr);
             b.transformChanged();
         },
         true},
        {"taken out of the tree while fresh", [](Node&, Node&, Node&, Node*& n, std::unique_ptr<Node>& owner) {
             owner = n->insertInto(nullptr, 0);
         },
         false},
        {"taken out of the tree while stale", [](Node& top, Node&, Node&, Node*& n, std::unique_ptr<Node>& owner) {
             top.transformChanged();
             owner = n->insertInto(nullptr, 0);
         },
         true},
        {"another node added to the tree after a change",
         [](Node& top, Node&, Node& b, Node*&, std::unique_ptr<Node>&) {
             top.nodeTransform.translation = vec3(200, 0, 0);
             top.transformChanged();
             (void)sv::svMakeChild<Node>(b);
         },
         true},
        {"moved while fresh into another tree walked before",
         [](Node&, Node&, Node&, Node*& n, std::unique_ptr<Node>& owner) {
             Node* d = walkedTree(owner);
             EXPECT_EQ(n->insertInto(d, 0), nullptr);
         },
         false},
        {"moved while stale into another tree walked before",
         [](Node& top, Node&, Node&, Node*& n, std::unique_ptr<Node>& owner) {
             Node* d = walkedTree(owner);
             top.transformChanged();
             EXPECT_EQ(n->insertInto(d, 0), nullptr);
         },
         true},
        {"moved into another tree, which then changed",
         [](Node&, Node&, Node&, Node*& n, std::unique_ptr<Node>& owner) {
             Node* d = walkedTree(owner);
             EXPECT_EQ(n->insertInto(d, 0), nullptr);
             owner->transformChanged();
         },
         true},
        {"taken out, changed there, adopted elsewhere and walked",
         [](Node& top, Node&, Node& b, Node*& n, std::unique_ptr<Node>& owner) {
             owner = n->insertInto(nullptr, 0);
             owner->transformChanged();
             b.addChild(std::move(owner));
             top.beginUpdate();
         },
         true},
        {"its parent's children cleared while fresh", [](Node&, Node& a, Node&, Node*&, std::unique_ptr<Node>& owner) {
             auto cleared = a.clearChildren();
             owner = std::move(cleared.front());
         },
         false},
        {"its parent's children cleared while stale",
         [](Node& top, Node& a, Node&, Node*&, std::unique_ptr<Node>& owner) {
             top.transformChanged();
             auto cleared = a.clearChildren();
             owner = std::move(cleared.front());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node top;
        top.nodeTransform.translation = vec3(100, 0, 0);
        Node* a = sv::svMakeChild<Node>(top);
        a->nodeTransform.translation = vec3(10, 0, 0);
        Node* b = sv::svMakeChild<Node>(top);
        b->nodeTransform.translation = vec3(0, 50, 0);
        Node* n = sv::svMakeChild<Node>(*a);
        n->nodeTransform.translation = vec3(1, 0, 0);
        Node* g = sv::svMakeChild<Node>(*n);
        g->nodeTransform.translation = vec3(0, 1, 0);
        for (Node* x : {&top, a, b, n, g}) (void)x->transform();
        const mat4 before = g->transform().matrix();

        std::unique_ptr<Node> owner;
        c.steps(top, *a, *b, n, owner);
        const mat4 now = g->transform().matrix();
        // What a fresh computation gives where the nodes are now.
        const mat4 above = n->parent() ? n->parent()->transform().matrix() : mat4::identity();
        const mat4 fresh = above * n->transformLocal().matrix() * g->transformLocal().matrix();
        if (c.recomputed) {
            EXPECT_EQ(now, fresh);
            EXPECT_NE(now, before);
            EXPECT_EQ(n->transform().matrix(), above * n->transformLocal().matrix()) << "the moved node itself";
        } else {
            EXPECT_EQ(now, before) << "the cache is kept";
        }
    }
}

TEST(WorldTransformCache, AValueIsKeptOnlyWhileItsInputsAreTheSame) {
    // The tree is marked stale every frame; unchanged nodes keep their value,
    // but a node whose parent, parent value, lock or local parts changed
    // gets a fresh one.
    sv::Puppet puppet;
    Node& root = *puppet.root();
    Node* left = sv::svMakeChild<Node>(root);
    left->nodeTransform.translation = vec3(10, 0, 0);
    Node* right = sv::svMakeChild<Node>(root);
    right->nodeTransform.translation = vec3(0, 20, 0);
    right->nodeTransform.scale = svmath::vec2(2, 2);
    Node* leaf = sv::svMakeChild<Node>(*left);
    leaf->nodeTransform.translation = vec3(1, 1, 0);
    // Plays the part of a new frame: the whole tree is marked stale, then one leaf is read. A
    // value that survives this does so because its inputs were compared, not because nobody
    // announced a change.
    const auto world = [&] {
        root.transformChanged();
        return leaf->transform().matrix();
    };
    // Computes the world matrix independently, as parent matrix times the leaf's own transform
    // combined with its bound offset. The leaf under left, for example, lands at (10 + 1, 0 + 1) =
    // (11, 1).
    const auto expected = [&](const mat4& parent) {
        Node probe;
        probe.nodeTransform = leaf->nodeTransform.calcOffset(leaf->transformOffset);
        return parent * probe.nodeTransform.matrix();
    };
    {
        const mat4 w = world();
        // The parent is read after world(), so its matrix is also from the marked tree.
        EXPECT_EQ(w, expected(left->transform().matrix()));
    }
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(left->transform().matrix())) << "unchanged";
    }

    // Moving below another parent returns null, since the tree keeps ownership; only a move to no
    // parent hands the node back, as further down.
    EXPECT_EQ(leaf->insertInto(right, 0), nullptr);
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(right->transform().matrix())) << "a new parent";
    }

    // The leaf itself is untouched here, so checking only its own parts would wrongly keep the old
    // value.
    right->nodeTransform.translation.x = 5;
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(right->transform().matrix())) << "a parent that moved";
    }

    leaf->setValue("transform.t.y", 3);
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(right->transform().matrix())) << "a bound offset";
    }
    // beginUpdate drops the bound offset without marking the world value stale, so the comparison
    // has to notice the change.
    leaf->beginUpdate();
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(right->transform().matrix())) << "the offset reset";
    }

    // Assigning through the reference flips only the flag. The call lockToRoot(true) would rewrite
    // the local translation as well.
    leaf->lockToRoot() = true;
    root.nodeTransform.translation.x = 100;
    {
        const mat4 w = world();
        // While locked, the parent matrix is the root's local one, and right no longer plays a
        // part.
        EXPECT_EQ(w, root.transformLocal().matrix() * expected(mat4::identity())) << "locked to the root";
    }
    leaf->lockToRoot() = false;
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(right->transform().matrix())) << "unlocked again";
    }

    // The raw pointer leaf stays usable because alone now owns the same node.
    std::unique_ptr<Node> alone = leaf->insertInto(nullptr, 0);
    // Detached from the tree, the leaf is no longer reached by a change announced at the root, so
    // it has to be marked by itself.
    alone->transformChanged();
    EXPECT_EQ(alone->transform().matrix(), expected(mat4::identity())) << "a top node of its own";
    right->addChild(std::move(alone));
    {
        const mat4 w = world();
        EXPECT_EQ(w, expected(right->transform().matrix())) << "back below a parent";
    }
}

TEST(WorldTransformCache, AFreshValueIsTheProductOfTheCombinedPartsBitForBit) {
    // Offsets at rest leave the node's own parts, and the world value may be
    // built from the node transform's matrix; negative zeros (which adding a
    // zero offset turns positive) and edits the node transform's own state
    // does not show must still give the product, bit for bit.
    struct Case {
        const char* what;
        void (*edit)(Node& leaf);
    };
    const Case cases[] = {
        {"nothing", [](Node&) {}},
        {"negative zeros in the own parts", [](Node& n) {
             // -0.0 + 0.0 gives +0.0, so combining with a resting offset changes the sign bit. A
             // shortcut that copies the own parts would keep it and differ from the product.
             n.nodeTransform.translation.z = -0.0f;
             n.nodeTransform.rotation.x = -0.0f;
         }},
        {"own parts rebuilt before the change is announced", [](Node& n) {
             // Rebuilding the local transform first leaves it looking up to date, although the
             // world value is still old.
             n.nodeTransform.translation.x = 7;
             (void)n.transformLocal();
         }},
        {"a matrix set on the own transform", [](Node& n) { n.nodeTransform.setMatrix(mat4::scaling(3, 3, 3)); }},
        {"a negative-zero offset", [](Node& n) { n.transformOffset.translation.x = -0.0f; }},
        {"an offset", [](Node& n) { n.setValue("transform.r.z", 0.25f); }},
        {"an offset back at rest", [](Node& n) {
             // Caches a world value that includes the offset and then resets it, so neither that
             // value nor anything derived from it may be reused.
             n.setValue("transform.s.y", 2);
             n.top().transformChanged();
             (void)n.transform();
             n.beginUpdate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node top;
        // Rotation together with uneven scale makes the order of the factors and the rounding
        // matter.
        top.nodeTransform = sv::Transform(vec3(3, -2, 0), vec3(0, 0, 0.5f), svmath::vec2(1.5f, 0.75f));
        Node* leaf = sv::svMakeChild<Node>(top);
        leaf->nodeTransform = sv::Transform(vec3(-0.0f, 4, 1), vec3(0, -0.0f, -1), svmath::vec2(2, -1));
        (void)leaf->transform();
        c.edit(*leaf);
        top.transformChanged();
        const sv::Transform world = leaf->transform();
        // Transforms multiply child first, then parent, the reverse of the matrix order used in
        // the tests above.
        const sv::Transform expected = leaf->transformLocal() * top.transform();
        // Comparing bytes is needed because == treats -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(world.matrix().ptr(), expected.matrix().ptr(), sizeof(mat4)), 0);
        EXPECT_EQ(std::memcmp(&world.translation, &expected.translation, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&world.rotation, &expected.rotation, sizeof(vec3)), 0);
        EXPECT_EQ(std::memcmp(&world.scale, &expected.scale, sizeof(svmath::vec2)), 0);
    }
}

TEST_F(WorldTransform, TransformNoLockIgnoresOffsetsAndLock) {
    node->setValue("transform.t.x", 5);
    node->lockToRoot() = true;
    // 100 + 10 + 1 = 111: the bound 5 is left out, and the lock does not cut off the parents.
    EXPECT_FLOAT_EQ(node->transformNoLock().matrix()[0][3], 111);
    Node alone;
    alone.nodeTransform.translation = vec3(3, 4, 0);
    EXPECT_EQ(alone.transformNoLock().translation, vec3(3, 4, 0));
}

TEST(LockToRoot, FollowsThePuppetRootInsteadOfTheParent) {
    sv::Puppet puppet;
    Node& root = *puppet.root();
    root.nodeTransform.translation = vec3(1000, 0, 0);
    Node* arm = sv::svMakeChild<Node>(root);
    arm->nodeTransform.translation = vec3(50, 0, 0);
    Node* hand = sv::svMakeChild<Node>(*arm);
    hand->nodeTransform.translation = vec3(5, 0, 0);
    hand->lockToRoot() = true;
    // The translations were edited directly after the nodes joined the tree, so the caches are
    // marked before the first read.
    root.transformChanged();
    // 1000 + 5: the arm's 50 is skipped because of the lock.
    EXPECT_FLOAT_EQ(hand->transform().matrix()[0][3], 1005);

    // Turning the lock on keeps the world translation in the local one.
    Node* finger = sv::svMakeChild<Node>(*arm);
    finger->nodeTransform.translation = vec3(2, 0, 0);
    finger->lockToRoot(true);
    EXPECT_TRUE(finger->lockToRoot());
    // The arm stands at 1000 + 50 = 1050, so the local x becomes 1052. Unlocking subtracts the
    // same amount and restores 2.
    EXPECT_FLOAT_EQ(finger->nodeTransform.translation.x, arm->transformNoLock().translation.x + 2);
    finger->lockToRoot(false);
    EXPECT_FLOAT_EQ(finger->nodeTransform.translation.x, 2);
}

TEST(LockToRoot, WithoutAPuppetTheNodeFollowsItsParent) {
    Node top;
    top.nodeTransform.translation = vec3(7, 0, 0);
    Node* n = sv::svMakeChild<Node>(top);
    n->nodeTransform.translation = vec3(1, 0, 0);
    n->lockToRoot() = true;
    // With no puppet there is no root to follow, so the lock has no effect: 7 + 1 = 8.
    EXPECT_FLOAT_EQ(n->transform().matrix()[0][3], 8);
    // Unlocking a top node has no parent to move out of.
    Node alone;
    alone.lockToRoot() = true;
    alone.nodeTransform.translation = vec3(3, 0, 0);
    alone.lockToRoot(false);
    EXPECT_FLOAT_EQ(alone.nodeTransform.translation.x, 3);
    EXPECT_FLOAT_EQ(alone.transform().matrix()[0][3], 3);
}

TEST(WorldTransformTop, ATopNodeCombinesOnlyItsOwnParts) {
    Node n;
    n.nodeTransform.translation = vec3(1, 2, 3);
    n.setValue("transform.t.y", 1);
    const sv::Transform t = n.transform();
    // Without a parent the world value is the own translation plus the bound one: y is 2 + 1 = 3.
    EXPECT_EQ(t.translation, vec3(1, 3, 3));
    EXPECT_FLOAT_EQ(t.matrix()[1][3], 3);
    EXPECT_EQ(n.renderEnabled(), true);
    // The depth counts the node itself, so a lone node has 1.
    EXPECT_EQ(n.depth(), 1);
    EXPECT_FLOAT_EQ(n.zSort(), 0);
}

TEST(RelativePosition, BothOrdersOfTheInverse) {
    const mat4 a = mat4::translation(10, 0, 0) * mat4::scaling(2, 2, 1);
    const mat4 b = mat4::translation(30, 4, 0);
    // a maps p to 2p + 10 in x. Undoing a after b gives ((30 - 10) / 2, 4 / 2) = (10, 2). The
    // other order applies b to the inverse of a, whose x translation is -10 / 2 = -5, giving (30 -
    // 5, 4) = (25, 4).
    EXPECT_EQ(Node::getRelativePosition(a, b), vec3(10, 2, 0));
    EXPECT_EQ(Node::getRelativePositionInv(a, b), vec3(25, 4, 0));
}

TEST(OneTimeTransform, IsStoredAndHandedOnlyToDrawableChildren) {
    // Overrides nothing but the drawable flag, so the handover can be tested without a real
    // drawable.
    class FakeDrawable : public Node {
    public:
        bool isDrawable() const noexcept override { return true; }
    };
    Node top;
    Node* plain = sv::svMakeChild<Node>(top);
    Node* drawable = sv::svMakeChild<FakeDrawable>(top);
    Node* underPlain = sv::svMakeChild<FakeDrawable>(*plain);
    const mat4 m = mat4::identity();
    // The nodes keep the address, not a copy, so the matrix has to outlive its use.
    top.setOneTimeTransform(&m);
    EXPECT_EQ(top.getOneTimeTransform(), &m);
    EXPECT_EQ(drawable->getOneTimeTransform(), &m);
    EXPECT_EQ(plain->getOneTimeTransform(), nullptr);
    // Drawable itself, yet it gets nothing: the handover stops at the plain node above it.
    EXPECT_EQ(underPlain->getOneTimeTransform(), nullptr);
}

}  // namespace
