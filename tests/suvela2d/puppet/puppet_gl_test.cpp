/*
 * Runs Puppet under the GL fixture: draw order by depth, the scan for parts, deformation bindings,
 * and texture slots with the thumbnail index. The draw tests give DrawnPart nodes a name and a
 * depth, run a frame and compare the log those parts share through drawLog. The deformation tests
 * go from a parameter's key points through Puppet::update to a mask's vertex offsets. Several
 * tests carry state from one check to the next, so the order of their steps is part of what they
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "puppet/test_parts.hpp"
#include "render/sv_gl_fixture.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;
using test::drawLog;
using test::DrawnPart;
using test::GLTest;

// Clears the shared log first, so the result holds the names of this frame only. It is returned by
// value, and a later frame cannot change it.
std::vector<std::string> drawFrame(Puppet& puppet) {
    drawLog().clear();
    puppet.update();
    puppet.draw();
    return drawLog();
}

// Each frame starts from the order the previous one left, so every expectation depends on the
// steps before it. Equal depths keep that order and not the order of insertion: after C drops to 0
// it stays ahead of B and D, though it was added after B.
TEST_F(GLTest, DrawOrderIsAStableSortByDescendingDepth) {
    Puppet puppet;
    auto part = [&](const char* name, float z) {
        auto* p = svMakeChild<DrawnPart>(*puppet.root());
        p->name = name;
        p->relZSort() = z;
        return p;
    };
    DrawnPart* a = part("A", 0);
    DrawnPart* b = part("B", 0);
    DrawnPart* c = part("C", 1);
    DrawnPart* d = part("D", 0);
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"C", "A", "B", "D"}));
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"C", "A", "B", "D"}));  // frame after frame
    a->relZSort() = 1;  // ties with C, which stays first
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"C", "A", "B", "D"}));
    c->relZSort() = 0;  // ties with B and D: the previous order decides
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"A", "C", "B", "D"}));
    // The sign of a NaN decides its place: the positive one draws before all numbers and the
    // negative one after them. A and C, both at 0, keep their order in between.
    d->relZSort() = std::numeric_limits<float>::quiet_NaN();
    b->relZSort() = -std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"D", "A", "C", "B"}));
    c->enabled = false;
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"D", "A", "B"}));
    EXPECT_EQ(puppet.getRootParts().size(), 4u);  // skipped, not dropped
}

// The parts are added as +0, -0, -inf, +inf. Only +inf has to move, from last to first; the other
// three are already in descending order.
TEST_F(GLTest, DepthOrderComparesSignedZeroAndInfinities) {
    Puppet puppet;
    const float zs[] = {0.0f, -0.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    const char* names[] = {"+0", "-0", "-inf", "+inf"};
    for (int i = 0; i < 4; ++i) {
        auto* p = svMakeChild<DrawnPart>(*puppet.root());
        p->name = names[i];
        p->relZSort() = zs[i];
    }
    EXPECT_EQ(drawFrame(puppet), (std::vector<std::string>{"+inf", "+0", "-0", "-inf"}));
}

// No update runs before the check, so the list must be current as soon as the children exist. A
// part below another part gets its own entry after its parent, while the mask is not listed among
// the parts.
TEST_F(GLTest, MasksAndPartsBelowPartsAreScanned) {
    Puppet puppet;
    auto* outer = svMakeChild<DrawnPart>(*puppet.root());
    auto* inner = svMakeChild<DrawnPart>(*outer);
    svMakeChild<Mask>(*puppet.root(), test::triangle());
    EXPECT_EQ(puppet.getRootParts(), (std::vector<Node*>{outer, inner}));
}

TEST_F(GLTest, DeformationBindingMovesAVertex) {
    Puppet puppet;
    auto* mask = svMakeChild<Mask>(*puppet.root(), test::triangle());
    auto p = std::make_shared<Parameter>("Squash", false);
    auto* b = static_cast<DeformationParameterBinding*>(p->addBinding(p->createBinding(mask, "deform")));
    EXPECT_EQ(b->getValue(vec2u(0, 0)).vertexDeltas.size(), 3u);  // rest: one zero offset per vertex
    b->update(vec2u(1, 0), {vec2(10, 0), vec2(0, 0), vec2(0, -4)});
    puppet.parameters.push_back(p);
    // Halfway between the rest pose at 0 and the key point at 1, so the offsets are halved: (10,
    // 0) gives (5, 0) and (0, -4) gives (0, -2).
    p->value = vec2(0.5f, 0);
    puppet.update();
    ASSERT_EQ(mask->deformation.size(), 3u);
    EXPECT_EQ(mask->deformation[0], vec2(5, 0));
    EXPECT_EQ(mask->deformation[2], vec2(0, -2));
    // Cleared at the next frame's start, then pushed again.
    p->value = vec2(1, 0);
    // If the first frame's (5, 0) were still there, the second push would add up to (15, 0) and
    // not (10, 0).
    puppet.update();
    EXPECT_EQ(mask->deformation[0], vec2(10, 0));

    EXPECT_TRUE(b->isCompatibleWithNode(mask));
    EXPECT_FALSE(b->isCompatibleWithNode(puppet.root()));
}

// The binding is built by hand with only a node uuid, as a reader would leave it, so its lengths
// can first be compared with the mask's vertices when finalize looks the node up.
TEST_F(GLTest, DeformationOfTheWrongLengthIsRefusedWhenResolved) {
    Puppet puppet;
    auto* mask = svMakeChild<Mask>(*puppet.root(), test::triangle());
    mask->name = "Cheek";
    Parameter p("Smile", false);
    auto b = std::make_unique<DeformationParameterBinding>(p);
    b->nodeId = mask->uuid();
    b->target.paramName = "deform";
    // One inner list per X key point. The first has three offsets and fits the triangle; the
    // second has one, which is the count the message reports.
    b->values = {{Deformation({vec2(1, 1), vec2(1, 1), vec2(1, 1)})}, {Deformation({vec2(1, 1)})}};
    b->isSet_ = {{true}, {true}};
    p.addBinding(std::move(b));
    EXPECT_EQ(test::messageOf([&] { p.finalize(puppet); }),
              "Deformation of binding 'deform' of parameter 'Smile' has 1 offsets for node 'Cheek' (" +
                  std::to_string(mask->uuid()) + ") of 3 vertices");
}

TEST_F(GLTest, TextureSlotsAndThumbnail) {
    Puppet puppet;
    auto a = std::make_shared<Texture>(2, 2, 4);
    auto t = std::make_shared<Texture>(2, 2, 4);
    auto b = std::make_shared<Texture>(2, 2, 4);
    EXPECT_EQ(puppet.addTextureToSlot(a), 0u);
    EXPECT_EQ(puppet.addTextureToSlot(a), 0u);  // the slot that holds it
    puppet.clearThumbnail(true);                // none set: nothing
    EXPECT_EQ(puppet.textureSlots.size(), 1u);
    puppet.setThumbnail(t);  // not in the slots: appended
    EXPECT_EQ(puppet.meta.thumbnailId, 1u);
    EXPECT_EQ(puppet.addTextureToSlot(b), 2u);
    puppet.setThumbnail(b);  // already a slot: that one
    EXPECT_EQ(puppet.meta.thumbnailId, 2u);
    // Back to slot 1, the middle one, so that removing the thumbnail below has to close a gap.
    puppet.setThumbnail(t);
    EXPECT_EQ(puppet.getTextureSlotIndexFor(b.get()), 2);
    EXPECT_EQ(puppet.findTextureByRuntimeUUID(t->getRuntimeUUID()), t.get());
    EXPECT_EQ(puppet.findTextureByRuntimeUUID(0), nullptr);
    puppet.meta.preservePixels = true;
    puppet.updateTextureState();
    // With true the texture leaves the slots as well. The later slot moves down, b from 2 to 1, so
    // a slot index taken before this call may no longer be valid.
    puppet.clearThumbnail(true);
    EXPECT_EQ(puppet.textureSlots, (std::vector<std::shared_ptr<Texture>>{a, b}));
    EXPECT_EQ(puppet.meta.thumbnailId, PuppetMeta::kNoThumbnail);
    EXPECT_EQ(puppet.getTextureSlotIndexFor(t.get()), -1);
}

}  // namespace
}  // namespace sv
