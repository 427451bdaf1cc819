// The rig round trip: a puppet file holding every node and automation type,
// parameters with unset keypoints and animations loads from an SVP
// container, writes, loads and writes the same bytes again; substrings of the
// written document show the key orders, where empty lists are null and where
// "[]", and the two spellings of infinity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "suvela2d/core/automation/phys.hpp"
#include "suvela2d/core/automation/sine.hpp"
#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "suvela2d/phys/pendulum.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv {
namespace {

// A part record of a one-triangle mesh without textures.
std::string part(int uuid, const std::string& name) {
    // The triangle is (0,0), (10,0), (0,10) and the node is shifted by (2,3). Inside the lattice
    // below, its corners therefore lie at (2,3), (12,3) and (2,13), well within that mesh's
    // triangle, so the lattice can deform it. The texture entries hold the "none" value, which
    // fits a container with no textures.
    return R"({"uuid":)" + std::to_string(uuid) + R"(,"name":")" + name +
           R"(","type":"Part","enabled":true,"zsort":0,"transform":{"trans":[2,3,0]},)"
           R"("mesh":{"verts":[0,0,10,0,0,10],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]},)"
           R"("textures":[4294967295,4294967295,4294967295],"opacity":1,"mask_threshold":0.5})";
}

// The records refer to one another, so a changed uuid or name has to be changed everywhere. The
// two physics nodes name parameters 20 and 21, bindings name nodes 2, 3 and 5, and automations
// name their parameters by name. Animation lanes use uuids, and 99 belongs to nothing on purpose
// of the unresolved case below. Numbers are spelled as integers and several keys are left out, so
// the text differs from what the writer produces.
const std::string& rigDocument() {
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const std::string doc =
        R"({"meta":{"name":"Rig","version":"1.0"},"physics":{"pixelsPerMeter":800,"gravity":9.8},)"
        R"("nodes":{"uuid":1,"name":"Root","type":"Node","enabled":true,"zsort":0,"transform":{},"children":[)" +
        part(2, "Body") + "," +
        R"({"uuid":3,"name":"Face","type":"Composite","enabled":true,"zsort":"+inf","transform":{},)"
        R"("propagate_meshgroup":true,"children":[)" + part(4, "Eye") + R"(]},)"
        R"({"uuid":5,"name":"Lattice","type":"MeshGroup","enabled":true,"zsort":0,"transform":{},)"
        R"("mesh":{"verts":[0,0,100,0,0,100],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]},)"
        R"("dynamic_deformation":false,"translate_children":true,"children":[)" + part(6, "Hair") + R"(]},)"
        R"({"uuid":7,"name":"Swing","type":"SimplePhysics","enabled":true,"zsort":0,"transform":{"trans":[40,0,0]},)"
        R"("param":20,"model_type":"Pendulum","map_mode":"XY","gravity":1,"length":"inf","frequency":1,)"
        R"("angle_damping":0.5,"length_damping":0.5,"output_scale":[1,-1],"local_only":true},)"
        R"({"uuid":8,"name":"Bounce","type":"SimplePhysics","enabled":true,"zsort":0,"transform":{},)"
        R"("param":21,"model_type":"SpringPendulum","length":60}]},)"
        R"("param":[)"
        R"({"uuid":10,"name":"Nod","is_vec2":false,"min":[-1,0],"max":[1,1],"defaults":[0,0],)"
        R"("axis_points":[[0,0.5,1],[0]],"merge_mode":"Additive","bindings":[)"
        R"({"node":2,"param_name":"transform.t.x","values":[[-5],[0],[5]],"isSet":[[true],[false],[true]],"interpolate_mode":"Linear"},)"
        R"({"node":5,"param_name":"deform","values":[[[[0,0],[0,0],[0,0]]],[[[0,0],[0,0],[0,0]]],[[[0,0],[10,0],[0,0]]]],)"
        R"("isSet":[[true],[false],[true]],"interpolate_mode":"Cubic"}]},)"
        R"({"uuid":11,"name":"Look","is_vec2":true,"min":[-1,-1],"max":[1,1],"defaults":[0,0],)"
        R"("axis_points":[[0,1],[0,1]],"merge_mode":"Weighted","bindings":[)"
        R"({"node":3,"param_name":"zSort","values":[[0,1],[2,3]],"isSet":[[true,false],[false,true]],"interpolate_mode":"Nearest"}]},)"
        R"({"uuid":20,"name":"SwingOut","is_vec2":true,"axis_points":[[0,1],[0,1]],"bindings":[]},)"
        R"({"uuid":21,"name":"BounceOut","is_vec2":true,"axis_points":[[0,1],[0,1]]}],)"
        R"("automation":[)"
        R"({"type":"sine","name":"Breath","bindings":[{"param":"Nod","axis":0,"range":[0,1]}],"speed":2,"sine_type":"Cos"},)"
        R"({"type":"physics","name":"","bindings":[{"param":"Look","axis":0,"range":[-1,1]},)"
        R"({"param":"Look","axis":1,"range":[-1,"+inf"]}],"nodes":[{"distance":"+inf","position":[0,"inf"],"old_position":[0,1]},)"
        R"({"distance":1,"position":[0,2],"old_position":[0,2]}],"damping":0.05,"bounciness":1,"gravity":20},)"
        R"({"type":"sine","name":"Idle","bindings":null,"speed":"-inf","sine_type":"Tan"}],)"
        R"("animations":{"nod":{"timestep":0.0166,"additive":false,"length":30,"leadIn":-1,"leadOut":-1,"animationWeight":1,)"
        R"("lanes":[{"interpolation":"Bezier","uuid":10,"target":0,"keyframes":[{"frame":0,"value":0,"tension":0.5},)"
        R"({"frame":30,"value":"inf","tension":0}],"merge_mode":"Forced"},)"
        R"({"interpolation":"Linear","uuid":99,"target":1,"keyframes":null,"merge_mode":"Additive"}]},)"
        R"("blink":{"timestep":0.02,"lanes":[]}}})";
    return doc;
}

// Appends the highest byte first, as the container wants it: 0x00000102 becomes 0, 0, 1, 2.
// documentOf() puts the bytes together in the same order.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// An SVP container of the document and no textures.
std::vector<std::uint8_t> container(const std::string& json) {
    // The eighth byte, the zero, is part of the mark and has to be there: the length is expected
    // at offset 8.
    std::vector<std::uint8_t> out = {'T', 'R', 'N', 'S', 'R', 'T', 'S', 0};
    putU32(out, static_cast<std::uint32_t>(json.size()));
    out.insert(out.end(), json.begin(), json.end());
    // Going through std::string leaves out the literal's terminating zero, so exactly eight bytes
    // are added and the texture count follows directly.
    for (char c : std::string("TEX_SECT")) out.push_back(static_cast<std::uint8_t>(c));
    putU32(out, 0);
    return out;
}

// The JSON document of an SVP container.
std::string documentOf(const std::vector<std::uint8_t>& svp) {
    // Widened to 32 bits before shifting. A plain byte would be promoted to int, and a high bit
    // moved up by 24 would land in the sign.
    const std::uint32_t length = (std::uint32_t(svp[8]) << 24) | (std::uint32_t(svp[9]) << 16) |
                                 (std::uint32_t(svp[10]) << 8) | std::uint32_t(svp[11]);
    // The document begins at 12, after 8 bytes of mark and 4 of length. Whatever follows it, here
    // the texture section, is left alone.
    return std::string(svp.begin() + 12, svp.begin() + 12 + length);
}

class RigRoundTrip : public test::GLTest {};

TEST_F(RigRoundTrip, LoadsWritesAndWritesTheSameBytesAgain) {
    const auto first = svLoadSVPPuppet(container(rigDocument()));
    // Everything was made and resolved.
    ASSERT_NE(first->find<MeshGroup>(5), nullptr);
    // The part inside the lattice is still an ordinary child node; the group deforms it without
    // taking it out of the tree.
    EXPECT_EQ(first->find<MeshGroup>(5)->children().size(), 1u);
    auto* swing = first->find<SimplePhysics>(7);
    auto* bounce = first->find<SimplePhysics>(8);
    ASSERT_TRUE(swing && bounce);
    // The concrete model class shows that "model_type" was read and the system already made during
    // loading, before any update.
    EXPECT_NE(dynamic_cast<Pendulum*>(swing->system.get()), nullptr);
    EXPECT_NE(dynamic_cast<SpringPendulum*>(bounce->system.get()), nullptr);
    EXPECT_EQ(first->getDrivers().size(), 2u);
    // Both drivers found their parameters, 20 and 21; an unresolved one would be missing from this
    // map.
    EXPECT_EQ(first->getParameterDrivers().size(), 2u);
    ASSERT_EQ(first->automation.size(), 3u);
    EXPECT_NE(dynamic_cast<SineAutomation*>(first->automation[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<PhysicsAutomation*>(first->automation[1].get()), nullptr);
    ASSERT_EQ(first->getAnimations().size(), 2u);
    // Lane 0 names uuid 10, which exists. Lane 1 names 99, which does not: its reference object is
    // still made, with a null parameter, and the lane is kept so that it can be written again.
    EXPECT_NE(first->getAnimations().at("nod").lanes[0].paramRef->param, nullptr);
    EXPECT_EQ(first->getAnimations().at("nod").lanes[1].paramRef->param, nullptr);

    // The first output is compared with the second, not with the input. The input writes 2 where
    // the writer gives 2.0 and omits keys that the writer fills in, so equal bytes can be expected
    // only from the first write on.
    const std::vector<std::uint8_t> written = svWriteSVPPuppetMemory(*first);
    const auto second = svLoadSVPPuppet(written);
    const std::vector<std::uint8_t> again = svWriteSVPPuppetMemory(*second);
    EXPECT_EQ(again, written);

    const std::string text = documentOf(written);
    // Each entry is searched for on its own, so it proves the order of keys inside itself but
    // nothing about its place among the others. Entries that begin with the end of one section and
    // run into the next, such as the one with "automation", also fix the order of the sections.
    const char* expected[] = {
        // The document's keys in order; animations by name.
        R"(},"param":[{"uuid":10,"name":"Nod",)",
        R"(],"automation":[{"type":"sine","name":"Breath","bindings":[{"param":"Nod","axis":0,"range":[0.0,1.0]}],)"
        R"("speed":2.0,"sine_type":"Cos"},)",
        // An empty name is null; plain floats say "+inf", vector members "inf".
        R"({"type":"physics","name":null,"bindings":[{"param":"Look","axis":0,"range":[-1.0,1.0]},)"
        R"({"param":"Look","axis":1,"range":[-1.0,"inf"]}],"nodes":[{"distance":"+inf","position":[0.0,"inf"],)"
        R"("old_position":[0.0,1.0]},{"distance":1.0,"position":[0.0,2.0],"old_position":[0.0,2.0]}],)"
        R"("damping":0.05,"bounciness":1.0,"gravity":20.0})",
        // Empty bindings are null.
        R"({"type":"sine","name":"Idle","bindings":null,"speed":"-inf","sine_type":"Tan"}],"animations":{"blink":)",
        R"("blink":{"timestep":0.02,"additive":false,"length":0,"leadIn":-1,"leadOut":-1,"animationWeight":"nan","lanes":[]})",
        // Keyframe floats are members ("inf"); an unresolved lane keeps its uuid; no keyframes is null.
        R"("nod":{"timestep":0.0166,"additive":false,"length":30,"leadIn":-1,"leadOut":-1,"animationWeight":1.0,)"
        R"("lanes":[{"interpolation":"Bezier","uuid":10,"target":0,"keyframes":[{"frame":0,"value":0.0,"tension":0.5},)"
        R"({"frame":30,"value":"inf","tension":0.0}],"merge_mode":"Forced"},)"
        R"({"interpolation":"Linear","uuid":99,"target":1,"keyframes":null,"merge_mode":"Additive"}]}}})",
        // The mesh group's keys after the drawable's.
        R"("indices":[0,1,2],"origin":[0.0,0.0]},"dynamic_deformation":false,"translate_children":true})",
        // SimplePhysics keys after the node's, floats as members.
        R"("name":"Swing","type":"SimplePhysics",)",
        R"("lockToRoot":false,"param":20,"model_type":"Pendulum","map_mode":"XY","gravity":1.0,"length":"inf",)"
        R"("frequency":1.0,"angle_damping":0.5,"length_damping":0.5,"output_scale":[1.0,-1.0],"local_only":true})",
        R"("param":21,"model_type":"SpringPendulum","map_mode":"AngleLength","gravity":1.0,"length":60.0,)",
        // A node's depth is a plain float.
        R"("name":"Face","type":"Composite","enabled":true,"zsort":"+inf",)",
        // Keypoints left unset stay unset.
        R"("isSet":[[true],[false],[true]],"interpolate_mode":"Cubic")",
        R"("isSet":[[true,false],[false,true]],"interpolate_mode":"Nearest")",
    };
    // The whole document is added to the message, because a missing fragment alone does not show
    // what was written in its place.
    for (const char* e : expected) EXPECT_NE(text.find(e), std::string::npos) << e << "\nin\n" << text;

    // The loaded puppet runs (the lattice deforms the part below it, the drivers swing).
    test::fakeClock() = 0;
    // The library clock reads the fixture's variable from here on, so the loop decides how much
    // time passes in a frame.
    svSetTimingFunc([] { return test::fakeClock(); });
    for (int i = 0; i < 5; ++i) {
        // The time has to move before svUpdate() samples it, and the sample has to be taken before
        // the puppet updates, or the drivers and automations would see no time pass.
        test::fakeClock() += 1.0 / 60.0;
        svUpdate();
        // The reloaded puppet is run, not the first one, so what is tested is that the written
        // file still works as a rig.
        second->update();
    }

    // Looked up through the base class, since the deformation is held by the drawable.
    const auto* hair = second->find<Drawable>(6);
    ASSERT_NE(hair, nullptr);
    float moved = 0.0f;
    for (const svmath::vec2& d : hair->deformation) moved = std::max(moved, std::fabs(d.x));
    // The movement comes from node 5's "deform" binding on Nod, which the Breath automation
    // drives. At Nod's last keypoint the lattice corner (100,0) moves 10 to the right. The part's
    // corner at (12,3) has a weight of 12/100 towards it, so the full effect there is about 1.2,
    // and 0.1 is a cautious threshold.
    EXPECT_GT(moved, 0.1f);
    svSetTimingFunc([] { return test::fakeClock(); });
}

}  // namespace
}  // namespace sv
