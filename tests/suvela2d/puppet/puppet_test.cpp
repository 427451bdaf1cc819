/*
 * Tests Puppet without drawing: the order of steps in a frame, tree look-ups and text, and the
 * JSON record. For the frame tests, a node, a driver and an automation append to one shared event
 * list; FrameRig wires them to two parameters and returns the events of one update. The record
 * tests read a document into a new puppet and compare what it holds and what it writes back. Some
 * tests replace global state, namely the timing function or the automation types, and must restore
 * it before they end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "suvela2d/core/automation/automation.hpp"
#include "suvela2d/core/nodes/drivers/driver.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;

// One list for the whole program. Entries from earlier tests stay in it until FrameRig::frame
// clears it.
std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

// A node that records the frame steps it sees and the bound values it gets.
class RecNode : public Node {
public:
    void beginUpdate() override {
        events().push_back("beginUpdate");
        Node::beginUpdate();
    }
    void transformChanged() override {
        if (recordTransform) events().push_back("transformChanged");
        Node::transformChanged();
    }
    void update() override {
        events().push_back("update");
        Node::update();
    }
    // Called when a binding pushes its value to the node. The value is cut to an int for the text,
    // so the tests use whole numbers that tell the parameters apart: 3, 5 and 7.
    bool setValue(std::string_view key, float value) override {
        events().push_back("param " + std::to_string(static_cast<int>(value)));
        return Node::setValue(key, value);
    }
    bool recordTransform = true;
};

// Forces its parameter to 7 and updates it, as a physics driver does.
class TestDriver : public Driver {
public:
    Parameter* driven = nullptr;
    int resets = 0;
    // Holds a null pointer until `driven` is set, so a puppet that has already scanned this driver
    // needs a rescan afterwards.
    std::vector<Parameter*> getAffectedParameters() const override { return {driven}; }
    // The offset has to be pushed before the parameter is updated, since that update sends the
    // merged value to the bindings. The driver makes the call itself because the puppet leaves
    // driven parameters out of its common pass while drivers run.
    void updateDriver() override {
        events().push_back("driver");
        driven->pushIOffset(vec2(7, 0), ParamMergeMode::Forced);
        driven->update();
    }
    void reset() override { ++resets; }
};

// Pushes the library clock's time onto one parameter's x axis.
class ClockAutomation : public Automation {
public:
    Parameter* target = nullptr;
    float weight = 1.0f;
    explicit ClockAutomation(Puppet& p) : Automation(p, "clock") {}
    // Records its place in the frame even without a target, which is how FrameRig uses it.
    // Passthrough as the mode of the push leaves the choice of merging to the parameter's own
    // mergeMode.
    void onUpdate() override {
        events().push_back("automation");
        if (target)
            target->pushIOffsetAxis(0, static_cast<float>(currentTime()), ParamMergeMode::Passthrough, weight);
    }
};

// A parameter over [0, 10] whose "zSort" binding on the node is its value.
Parameter* addIdentityParameter(Puppet& puppet, Node& node, const std::string& name) {
    auto p = std::make_shared<Parameter>(name, false);
    // The key points lie at 0 and 1 of the normalised range and hold 0 and 10, so a value comes
    // out unchanged: 3 becomes 0.3 on the axis and 0.3 * 10 = 3 at the node.
    p->max = vec2(10, 10);
    auto* b = static_cast<ValueParameterBinding*>(p->addBinding(p->createBinding(&node, "zSort", false)));
    b->setValue(vec2u(0, 0), 0.0f);
    b->setValue(vec2u(1, 0), 10.0f);
    puppet.parameters.push_back(p);
    // The puppet's list keeps the parameter alive, so the raw pointer is valid only while the
    // parameter stays in that list.
    return p.get();
}

// The member order matters: the initialisers of the node and the parameters use the puppet and the
// node declared above them. `free` is also added before `driven`, which fixes the order in which
// their values reach the node.
struct FrameRig {
    Puppet puppet;
    RecNode* node = svMakeChild<RecNode>(*puppet.root());
    Parameter* free = addIdentityParameter(puppet, *node, "free");
    Parameter* driven = addIdentityParameter(puppet, *node, "driven");
    TestDriver* driver = nullptr;

    FrameRig() {
        free->value = vec2(3, 0);
        driven->value = vec2(5, 0);
        auto a = std::make_unique<ClockAutomation>(puppet);
        puppet.automation.push_back(std::move(a));
        driver = svMakeChild<TestDriver>(*puppet.root());
        driver->driven = driven;
        puppet.rescanNodes();  // the driver names its parameter now
    }
    std::vector<std::string> frame() {
        events().clear();
        puppet.update();
        return events();
    }
};

// The driven parameter's stored 5 never shows up. The common pass handles only `free`, and the
// driver later forces 7 in its place, after the bound values and the transform change and before
// the nodes update.
TEST(PuppetUpdate, RunsTheFrameInItsFixedOrder) {
    FrameRig rig;
    ASSERT_EQ(rig.puppet.getDrivers().size(), 1u);  // found by the rescan on insertion
    EXPECT_EQ(rig.frame(), (std::vector<std::string>{"automation", "beginUpdate", "param 3", "transformChanged",
                                                     "driver", "param 7", "update"}));
}

// Nothing claims the driven parameter now, so it follows `free` in the common pass with its stored
// value 5.
TEST(PuppetUpdate, WithoutDriversTheDrivenParameterRunsWithTheOthers) {
    FrameRig rig;
    rig.puppet.runDrivers = false;
    EXPECT_EQ(rig.frame(), (std::vector<std::string>{"automation", "beginUpdate", "param 3", "param 5",
                                                     "transformChanged", "update"}));
}

// The driver's event is missing too, although runDrivers is left as it was: switching parameters
// off also stops the drivers. Automations still run.
TEST(PuppetUpdate, WithoutParametersNothingIsBound) {
    FrameRig rig;
    rig.puppet.runParameters = false;
    EXPECT_EQ(rig.frame(), (std::vector<std::string>{"automation", "beginUpdate", "transformChanged", "update"}));
    EXPECT_EQ(rig.node->zSortOffset, 0.0f);
}

TEST(PuppetUpdate, TransformMatrixIsRecomputedByUpdateOnly) {
    Puppet puppet;
    puppet.update();
    puppet.transform.translation = svmath::vec3(4, 5, 0);
    // Assigning the translation leaves the stored matrix as it was; the next Puppet::update
    // computes it again. The translation sits in the fourth column, hence [0][3] and [1][3].
    EXPECT_NE(puppet.transform.matrix()[0][3], 4.0f);
    puppet.update();
    EXPECT_EQ(puppet.transform.matrix()[0][3], 4.0f);
    EXPECT_EQ(puppet.transform.matrix()[1][3], 5.0f);
}

TEST(PuppetUpdate, ResetDriversResetsEachAndSamplesTheClock) {
    FrameRig rig;
    double now = 2.0;
    svSetTimingFunc([&] { return now; });
    rig.puppet.resetDrivers();
    EXPECT_EQ(rig.driver->resets, 1);
    // svUpdate is not called here, so the 2.0 shows that resetDrivers itself sampled the timing
    // function.
    EXPECT_EQ(currentTime(), 2.0);
    // The function captures the local `now` by reference, so it must be removed before this scope
    // ends.
    svSetTimingFunc(nullptr);
}

// An automation driven by a fake clock, merged by the parameter's mode, seen
// through a value binding.
TEST(PuppetUpdate, AutomationOffsetsMergeByTheParametersMode) {
    // The base value is 2 and the automation pushes the clock time. Additive gives 2 + 3 = 5, then
    // 2 + 4 = 6; Multiplicative gives 2 * 3 = 6, then 2 * 4 = 8. Forced takes the time itself. A
    // lone Weighted offset also comes through whole at weight 0.5, with the base left out.
    // Passthrough on the parameter itself ignores the offset and stays at 2.
    struct Case {
        ParamMergeMode mode;
        float weight;
        float first, second;  // the bound value at clock 3, then at clock 4
    } cases[] = {
        {ParamMergeMode::Additive, 1, 5, 6},       {ParamMergeMode::Multiplicative, 1, 6, 8},
        {ParamMergeMode::Weighted, 0.5f, 3, 4},    {ParamMergeMode::Forced, 1, 3, 4},
        {ParamMergeMode::Passthrough, 1, 2, 2},
    };
    double now = 0;
    svSetTimingFunc([&] { return now; });
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.mode));
        Puppet puppet;
        auto* node = svMakeChild<Node>(*puppet.root());
        Parameter* p = addIdentityParameter(puppet, *node, "P");
        p->mergeMode = c.mode;
        auto a = std::make_unique<ClockAutomation>(puppet);
        a->target = p;
        a->weight = c.weight;
        puppet.automation.push_back(std::move(a));
        for (const auto& [t, expected] : {std::pair{3.0, c.first}, std::pair{4.0, c.second}}) {
            // Sets the base again for each clock time, so the second result does not depend on the
            // first.
            p->value = vec2(2, 0);
            now = t;
            // Samples the clock. It must come before puppet.update, where the automation reads
            // currentTime and would otherwise push the previous time.
            svUpdate();
            puppet.update();
            EXPECT_FLOAT_EQ(node->zSortOffset, expected) << "clock " << t;
        }
    }
    svSetTimingFunc(nullptr);
}

TEST(PuppetUpdate, TwoDimensionalParameterMovesTwoProperties) {
    Puppet puppet;
    auto* node = svMakeChild<Node>(*puppet.root());
    auto p = std::make_shared<Parameter>("Look", true);
    // With the range -1 to 1, the value (0.5, -0.5) lies at 0.75 on the x axis and 0.25 on the y
    // axis.
    p->min = vec2(-1, -1);
    auto* tx = static_cast<ValueParameterBinding*>(p->addBinding(p->createBinding(node, "transform.t.x", false)));
    auto* ty = static_cast<ValueParameterBinding*>(p->addBinding(p->createBinding(node, "transform.t.y", false)));
    // Values are indexed by x key point, then y. `tx` changes only with x: -10 + 0.75 * 20 = 5.
    // `ty` changes only with y: -20 + 0.25 * 40 = -10.
    tx->values = {{-10, -10}, {10, 10}};
    ty->values = {{-20, 20}, {-20, 20}};
    // The values were assigned directly and not through setValue, so the flags that mark a key
    // point as set have to be filled by hand, two per column.
    for (auto* b : {static_cast<ParameterBinding*>(tx), static_cast<ParameterBinding*>(ty)})
        for (auto& column : b->getIsSet()) column.assign(2, true);
    puppet.parameters.push_back(p);
    p->value = vec2(0.5f, -0.5f);
    puppet.update();
    EXPECT_FLOAT_EQ(node->transformOffset.translation.x, 5.0f);
    EXPECT_FLOAT_EQ(node->transformOffset.translation.y, -10.0f);
    EXPECT_FLOAT_EQ(node->transform().matrix()[0][3], 5.0f);
}

// --- Tree, look-ups and text -------------------------------------------------------

TEST(Puppet, ToStringDrawsTheTree) {
    Puppet puppet;
    Node* root = puppet.root();
    Node* c = svMakeChild<Node>(*root);
    c->name = "C";
    Node* a = svMakeChild<Node>(*root);
    a->name = "A";
    Node* b = svMakeChild<Node>(*a);
    b->name = "B";
    Node* d = svMakeChild<TmpNode>(*b);
    d->name = "D";
    auto id = [](const Node* n) { return " <" + std::to_string(n->uuid()) + ">\n"; };
    // A last child gets ╰ and an earlier one ├, a node with children opens its own branch with ╭─,
    // and each level below the root's children indents by two more spaces. The uuids are read from
    // the nodes because the test does not choose them.
    EXPECT_EQ(puppet.toString(), "╭─[Node] Root" + id(root) + "├→[Node] C" + id(c) + "╰→╭─[Node] A" + id(a) +
                                     "  ╰→╭─[Node] B" + id(b) + "    ╰→[Tmp] D" + id(d));
}

TEST(Puppet, LookUps) {
    Puppet puppet;
    Node* eye = svMakeChild<Node>(*svMakeChild<Node>(*puppet.root()));
    eye->name = "Eye";
    auto p = std::make_shared<Parameter>("Mouth", false);
    puppet.parameters.push_back(p);
    EXPECT_EQ(puppet.findParameterIndex("Mouth"), 0);
    // Names are matched by exact case, and a miss is reported as -1.
    EXPECT_EQ(puppet.findParameterIndex("mouth"), -1);
    EXPECT_EQ(puppet.findParameter(p->uuid), p.get());
    EXPECT_EQ(puppet.findParameter(p->uuid + 1), nullptr);
    EXPECT_EQ(puppet.findNode(puppet.root()->uuid()), puppet.root());
    EXPECT_EQ(Puppet::findNode(puppet.root(), "Eye"), eye);
    EXPECT_EQ(puppet.find<Node>(eye->uuid()), eye);
    // The uuid exists, but the node is not a Driver: a typed look-up returns null for the wrong
    // type as it does for an unknown uuid.
    EXPECT_EQ(puppet.find<Driver>(eye->uuid()), nullptr);
    // The anchor is the parent of the root and lies outside the tree that is searched.
    EXPECT_EQ(puppet.findNode(puppet.anchorNode().uuid()), nullptr);
    EXPECT_FALSE(puppet.getIsNodeBound(eye));
    p->addBinding(p->createBinding(eye, "zSort"));
    EXPECT_TRUE(puppet.getIsNodeBound(eye));
    // The local shared pointer still owns the parameter, so `p` remains usable after the puppet
    // lets go of it.
    puppet.removeParameter(p.get());
    EXPECT_TRUE(puppet.parameters.empty());
}

// The constructor takes over the tree, which leaves `root` null, so later checks go through the
// puppet and the driver pointer taken before the move. The root is renamed from "Body" to "Root",
// placed below the anchor, and its drivers are found without a separate rescan.
TEST(Puppet, ConstructedFromATreeTakesItAsRoot) {
    auto root = svMakeNode<Node>();
    root->name = "Body";
    auto* driver = svMakeChild<TestDriver>(*root);
    Puppet puppet(std::move(root));
    EXPECT_EQ(puppet.root()->name, "Root");
    EXPECT_EQ(puppet.root()->parent(), &puppet.anchorNode());
    EXPECT_EQ(puppet.root()->puppet(), &puppet);
    ASSERT_EQ(puppet.getDrivers().size(), 1u);
    EXPECT_EQ(puppet.getDrivers()[0], driver);
}

// --- Record ---------------------------------------------------------------------------

std::string write(const Puppet& puppet) {
    std::string out;
    JsonWriter w(out);
    puppet.serialize(w);
    // Flushed before the return, so that the text is complete when it is handed out.
    w.flush();
    return out;
}

// Node types and the parameter factory must be registered before a document is read, so SetUp does
// it ahead of each test.
class PuppetRecord : public ::testing::Test {
protected:
    void SetUp() override {
        svInitNodes();
        svParameterSetFactory(svReadParameter);
    }
    // Reads a document into a new puppet; throws what the reader throws or
    // returns.
    std::unique_ptr<Puppet> read(const std::string& text) {
        const JsonDocument doc = JsonDocument::parse(text);
        auto puppet = std::make_unique<Puppet>();
        // The reader may return its error instead of throwing it. Turning that into an exception
        // lets callers handle both kinds with one catch.
        throwIfError(puppet->deserializeFromJson(doc.root()));
        // The parsed document ends with this call, so the puppet must own whatever it keeps from
        // it.
        return puppet;
    }
};

TEST_F(PuppetRecord, EmptyListsAndMapsAreWrittenAsNull) {
    Puppet puppet;
    const std::string text = write(puppet);
    EXPECT_NE(text.find(R"(,"param":null,"automation":null,"animations":null})"), std::string::npos) << text;
    // Position 1 is directly after the opening brace, so "meta" is the first key.
    EXPECT_EQ(text.find("\"meta\":"), 1u);
    EXPECT_LT(text.find("\"physics\":"), text.find("\"nodes\":"));
}

// The input is not compared with the output, because reading normalises it: the root is renamed,
// entries that cannot be resolved are dropped and absent fields get defaults. The first written
// text is the reference, and reading and writing that once more must give the same bytes.
TEST_F(PuppetRecord, DocumentRoundTripIsByteIdentical) {
    const std::string doc =
        R"({"meta":{"name":"Ava","version":"1.0"},"physics":{"pixelsPerMeter":500,"gravity":9.8},)"
        R"("nodes":{"uuid":1,"name":"Whatever","type":"Node","enabled":true,"zsort":0,"transform":{},"children":[)"
        R"({"uuid":2,"name":"Head","type":"Node","enabled":true,"zsort":1.5,"transform":{}},)"
        R"({"uuid":3,"name":"Gone","type":"NoSuchType","enabled":true,"zsort":0,"transform":{}}]},)"
        R"("param":[{"uuid":10,"name":"Nod","is_vec2":false,"min":[-1,0],"max":[1,1],"defaults":[0.5,0],)"
        R"("axis_points":[[0,1],[0]],"merge_mode":"Forced","bindings":[)"
        R"({"node":2,"param_name":"transform.r.z","values":[[1],[2]],"isSet":[[true],[true]],"interpolate_mode":"Nearest"},)"
        R"({"node":99,"param_name":"zSort","values":[[1],[2]],"isSet":[[true],[true]]}]}],)"
        R"("automation":[{"type":"sine","name":"Breath","bindings":[{"param":"Nod","axis":0,"range":[0,1]}],"speed":2,"sine_type":"Sin"},)"
        R"({"type":"mystery","name":"x"}],)"
        R"("animations":{"walk":{"timestep":0.0166,"lanes":[]},"idle":{"length":3}}})";
    const auto first = read(doc);
    EXPECT_EQ(first->root()->name, "Root");
    EXPECT_EQ(first->root()->uuid(), 1u);
    ASSERT_EQ(first->parameters.size(), 1u);
    EXPECT_EQ(first->parameters[0]->value, vec2(0.5f, 0));               // finalize restores the defaults
    ASSERT_EQ(first->parameters[0]->bindings.size(), 1u);                // the binding to a missing node is dropped
    EXPECT_EQ(first->parameters[0]->bindings[0]->getNode()->name, "Head");  // and the other resolved
    ASSERT_EQ(first->automation.size(), 1u);                             // the unknown type is skipped
    EXPECT_EQ(first->getAnimations().size(), 2u);
    EXPECT_EQ(first->physics.pixelsPerMeter, 500.0f);

    const std::string text = write(*first);
    EXPECT_NE(text.find(R"("automation":[{"type":"sine","name":"Breath","bindings":[{"param":"Nod","axis":0,"range":[0.0,1.0]}],"speed":2.0,"sine_type":"Sin"}])"),
              std::string::npos)
        << text;
    // "idle" is written before "walk" although it was read after it. Fields absent from the input
    // come out with their defaults, for example length 0 for "walk" and timestep 0.0166 for
    // "idle", and a weight that was not given is written as the string "nan".
    EXPECT_NE(text.find(R"("animations":{"idle":{"timestep":0.0166,"additive":false,"length":3,"leadIn":-1,"leadOut":-1,"animationWeight":"nan","lanes":[]},)"
                        R"("walk":{"timestep":0.0166,"additive":false,"length":0,"leadIn":-1,"leadOut":-1,"animationWeight":"nan","lanes":[]}})"), std::string::npos);
    EXPECT_EQ(write(*read(text)), text);
}

TEST_F(PuppetRecord, Refusals) {
    // Valid pieces shared by the cases, so that each document fails for one reason only. Node 2
    // exists so that the bindings have a node to refer to.
    const std::string meta = R"("meta":{"name":"A","version":"1"})";
    const std::string nodes = R"("nodes":{"uuid":1,"name":"R","enabled":true,"zsort":0,"transform":{},"children":[)"
                              R"({"uuid":2,"name":"N","type":"Node","enabled":true,"zsort":0,"transform":{}}]})";
    // In the binding case the X axis has three points but there are only two value columns, hence
    // the mismatch. A merge mode of 7 is not a string and is reported as an empty one.
    struct Case {
        std::string doc;
        const char* message;  // the start of the error text
    } cases[] = {
        {"{" + nodes + "}", "The puppet document has no \"meta\""},
        {"{" + meta + "}", "The puppet document has no \"nodes\" object"},
        {"{" + meta + R"(,"nodes":[1,2]})", "The puppet document has no \"nodes\" object"},
        {"{" + meta + "," + nodes + R"(,"automation":[{"name":"x"}]})", "An automation of the puppet has no \"type\""},
        {"{" + meta + "," + nodes + R"(,"param":[{"uuid":5,"name":"P","axis_points":[[0,0.5,1],[0]],"bindings":[)"
                                    R"({"node":2,"param_name":"zSort","values":[[0],[1]],"isSet":[[true],[true],[true]]}]}]})",
         "Mismatched X value count in binding 'zSort' of parameter 'P'"},
        {"{" + meta + "," + nodes + R"(,"param":[{"uuid":5,"name":"P","axis_points":[[0,1],[0,1],[0,1]]}]})",
         "Parameter 'P' has 3 axis point lists; it needs 2"},
        {"{" + meta + "," + nodes + R"(,"param":[{"uuid":5,"name":"P","merge_mode":7}]})",
         "Unable to deserialize string '' to ParamMergeMode"},
        {"{" + meta + "," + nodes + R"(,"param":[{"uuid":5,"name":"P","bindings":[{"node":2,"param_name":"zSort",)"
                                    R"("values":[[0,0],[1,1]],"isSet":[[true,true],[true,true]],"interpolate_mode":"Wobbly"}]}]})",
         "Unable to deserialize string 'Wobbly' to InterpolateMode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        try {
            (void)read(c.doc);
            // Reached only when a document that should be refused was read without an exception.
            ADD_FAILURE() << "read";
        } catch (const bind::Exception& e) {
            // A search from the back limited to position 0 can match only at the front, so this is
            // a prefix test and the rest of the message is free to vary.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    // Nothing is left behind: the next document reads.
    EXPECT_EQ(read("{" + meta + "," + nodes + "}")->root()->children().size(), 1u);
}

TEST_F(PuppetRecord, UnregisteredAutomationTypesAreSkippedAndRegisteredOnesMade) {
    svRegisterAutomationType<ClockAutomation>("clock");
    // A "type" of null counts as an unknown type and is skipped, whereas an automation with no
    // "type" key at all makes the whole document fail, as Refusals shows.
    const auto p = read(R"({"meta":{"name":"A","version":"1"},"nodes":{"uuid":1,"enabled":true,"zsort":0,"transform":{}},)"
                        R"("automation":[{"type":"clock","name":"tick"},{"type":null}]})");
    ASSERT_EQ(p->automation.size(), 1u);
    EXPECT_NE(dynamic_cast<ClockAutomation*>(p->automation[0].get()), nullptr);
    EXPECT_EQ(p->automation[0]->name, "tick");
    // The registered types outlive the test, so "clock" has to be taken out again. The reset goes
    // back to the built-in types and keeps "sine".
    svResetAutomationTypes();
    EXPECT_FALSE(svHasAutomationType("clock"));
    EXPECT_TRUE(svHasAutomationType("sine"));
}

}  // namespace
}  // namespace sv
