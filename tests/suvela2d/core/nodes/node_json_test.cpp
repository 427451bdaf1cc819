// The node record: writing, reading, children through the registry, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/nodes/shapes.hpp"
#include "suvela2d/fmt/json_test_support.hpp"

#ifndef OV_NODE_TREE_JSON
#error "the build passes the path of the expected node tree text"
#endif

namespace {

using sv::Node;

// Binary mode keeps line endings untouched, which a byte-for-byte comparison depends on. A path
// that cannot be opened yields an empty string, so the caller has to check for that.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string write(const Node& n) {
    return svtest::written([&](sv::JsonWriter& w) { n.serialize(w); });
}

// The expected text with two more children of the root that do not survive a
// load and save: one of a type nobody registered (with a subtree) and a Tmp.
std::string inputWithDroppedChildren(const std::string& expected) {
    // Matches the end of a childless, locked record that has a sibling after it. The comma in the
    // marker and the one closing each inserted record keep the children array valid JSON.
    const std::string marker = R"("lockToRoot":true},)";
    std::string input = expected;
    const std::size_t at = input.find(marker);
    EXPECT_NE(at, std::string::npos);
    input.insert(at + marker.size(),
                 R"({"uuid":77,"name":"Ghost","type":"Hologram","enabled":true,"zsort":0,)"
                 R"("children":[{"uuid":78,"type":"Node","enabled":true,"zsort":0}]},)"
                 R"({"uuid":79,"name":"Scratch","type":"Tmp","enabled":true,"zsort":0},)");
    return input;
}

// Resetting before svInitNodes gives each test the same set of factories, and resetting afterwards
// keeps a factory replaced in one test from reaching the next.
class NodeJson : public ::testing::Test {
protected:
    void SetUp() override {
        sv::svResetNodeTypes();
        sv::svInitNodes();
    }
    void TearDown() override { sv::svResetNodeTypes(); }
};

TEST_F(NodeJson, ATreeReadsAndWritesBackByteForByte) {
    const std::string expected = readFile(OV_NODE_TREE_JSON);
    ASSERT_FALSE(expected.empty());
    const svtest::Parsed doc(inputWithDroppedChildren(expected));
    Node root;
    // The result converts to true when it carries an error, so false means the whole tree was
    // read.
    ASSERT_FALSE(root.deserializeFromJson(doc.root()));
    // The extra records vanish at different stages: Hologram is dropped while reading, Tmp becomes
    // a real child and is left out while writing. The output therefore equals the text without
    // either of them.
    EXPECT_EQ(write(root), expected);

    ASSERT_EQ(root.children().size(), 3u) << "the unknown type is skipped with its subtree";
    const Node& head = *root.children()[0];
    // This id is 2^32 - 2, above the signed 32-bit range, so reading it through a signed int would
    // break it.
    EXPECT_EQ(head.uuid(), 4294967294u);
    EXPECT_EQ(head.name, "Head \"big\"\t/");
    EXPECT_FALSE(head.enabled);
    EXPECT_TRUE(head.lockToRoot());
    EXPECT_TRUE(std::isinf(head.nodeTransform.rotation.z));
    EXPECT_TRUE(std::isnan(head.nodeTransform.scale.y));
    EXPECT_EQ(root.children()[1]->typeId(), "Tmp") << "a Tmp child is read but never written";

    // The record carries only the plain node part, so a loaded Shapes node has no keys and its
    // selector stays at the NaN default.
    const auto* keys = dynamic_cast<const sv::Shapes*>(root.children()[2].get());
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->shapeKeys.empty());
    EXPECT_TRUE(std::isnan(keys->selectorPoint.x) && std::isnan(keys->selectorPoint.y));
    ASSERT_EQ(keys->children().size(), 1u);
    EXPECT_EQ(keys->children()[0]->name, "Unnamed Node") << "a record without a name keeps the default";
}

TEST_F(NodeJson, ChildrenAreWrittenOnlyWhenRecursiveAndPresent) {
    Node root;
    // A fixed id makes the expected text predictable.
    root.forceSetUUID(5);
    const std::string leaf =
        R"({"uuid":5,"name":"Unnamed Node","type":"Node","enabled":true,"zsort":0.0,)"
        R"("transform":{"trans":[0.0,0.0,0.0],"rot":[0.0,0.0,0.0],"scale":[1.0,1.0]},"lockToRoot":false})";
    EXPECT_EQ(write(root), leaf);
    // Whether the children key appears depends on the node having children, not on any of them
    // being written. The expected text drops the closing brace of the leaf record and continues
    // from there.
    sv::svMakeChild<sv::TmpNode>(root);
    EXPECT_EQ(write(root), leaf.substr(0, leaf.size() - 1) + R"(,"children":[]})")
        << "a list of only Tmp children is an empty array";
    // serializePartial writes only the members, so the caller supplies the braces. Passing false
    // leaves the children out although the Tmp child is still attached.
    EXPECT_EQ(svtest::written([&](sv::JsonWriter& w) {
                  w.beginObject();
                  root.serializePartial(w, false);
                  w.endObject();
              }),
              leaf);
}

TEST_F(NodeJson, AShapesNodeWritesThePlainNodeRecord) {
    sv::Shapes shapes;
    shapes.forceSetUUID(9);
    shapes.selectorPoint = svmath::vec2(1, 2);
    Node plain;
    plain.forceSetUUID(9);
    std::string expected = write(plain);
    // 13 is the length of the replaced "type":"Node" text. The selector set above must leave no
    // trace, so the type is the one difference between the two records.
    expected.replace(expected.find(R"("type":"Node")"), 13, R"("type":"Shapes")");
    EXPECT_EQ(write(shapes), expected);
}

TEST_F(NodeJson, ReadingErrorsEndTheRead) {
    // Errors arrive in two ways: a missing required value throws a JsonException, while a value
    // that is present but unusable comes back as a JsonResult with a message. A caller of
    // deserializeFromJson has to handle both.
    struct Case {
        const char* what;
        const char* record;
        const char* message;  // empty: thrown as a JsonException ("JSON value is empty")
    };
    // uuid, enabled and zsort are required, and so is the type of a child. For a value of the
    // wrong kind the message names the kind that was found, such as number, null_ or array. An
    // error inside a child ends the read of its parent as well.
    const Case cases[] = {
        {"no uuid", R"({"enabled":true,"zsort":0})", ""},
        {"no enabled", R"({"uuid":1,"zsort":0})", ""},
        {"no zsort", R"({"uuid":1,"enabled":true})", ""},
        {"a child without a type", R"({"uuid":1,"enabled":true,"zsort":0,"children":[{"uuid":2}]})", ""},
        {"a child that is no object", R"({"uuid":1,"enabled":true,"zsort":0,"children":[5]})", ""},
        {"a negative uuid", R"({"uuid":-1,"enabled":true,"zsort":0})", "fromString failed to parse uint"},
        {"a fractional uuid", R"({"uuid":1.5,"enabled":true,"zsort":0})",
         "fromString: remaining input is not empty after parsing uint"},
        {"a name that is no text", R"({"uuid":1,"name":5,"enabled":true,"zsort":0})", "number"},
        {"an enabled that is no bool", R"({"uuid":1,"enabled":null,"zsort":0})", "null_"},
        {"a zsort that is no number", R"({"uuid":1,"enabled":true,"zsort":"abc"})",
         "fromString failed to parse float"},
        {"a lockToRoot that is no bool", R"({"uuid":1,"enabled":true,"zsort":0,"lockToRoot":1})", "number"},
        {"a child type that is no text", R"({"uuid":1,"enabled":true,"zsort":0,"children":[{"type":[]}]})",
         "array"},
        {"an error in a child's record",
         R"({"uuid":1,"enabled":true,"zsort":0,"children":[{"type":"Node","uuid":2,"enabled":3,"zsort":0}]})",
         "number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const svtest::Parsed doc(c.record);
        Node n;
        if (*c.message == 0) {
            EXPECT_THROW((void)n.deserializeFromJson(doc.root()), sv::JsonException);
        } else {
            const sv::JsonResult r = n.deserializeFromJson(doc.root());
            // Must be an ASSERT, because the next statement reads through the result.
            ASSERT_TRUE(r);
            EXPECT_NE(r->message.find(c.message), std::string::npos) << r->message;
        }
    }
}

TEST_F(NodeJson, AReadChildKeepsItsStoredIdAndMissingOptionalKeysKeepTheirValues) {
    // Null children are accepted like an absent list, and the transform gives only its
    // translation, so name, lock and scale have to keep the values set below.
    const svtest::Parsed doc(
        R"({"uuid":1,"enabled":true,"zsort":0,"children":null,)"
        R"("transform":{"trans":[4,5,6]}})");
    Node n;
    n.name = "Kept";
    n.lockToRoot() = true;
    n.nodeTransform.scale = svmath::vec2(3, 3);
    ASSERT_FALSE(n.deserializeFromJson(doc.root()));
    EXPECT_EQ(n.name, "Kept");
    EXPECT_TRUE(n.lockToRoot());
    EXPECT_EQ(n.nodeTransform.translation, svmath::vec3(4, 5, 6));
    EXPECT_EQ(n.nodeTransform.scale, svmath::vec2(3, 3));
    EXPECT_TRUE(n.children().empty());

    const svtest::Parsed withChild(R"({"uuid":1,"enabled":true,"zsort":0,"children":[)"
                                   R"({"type":"Node","uuid":1234,"enabled":true,"zsort":0}]})");
    Node p;
    ASSERT_FALSE(p.deserializeFromJson(withChild.root()));
    ASSERT_EQ(p.children().size(), 1u);
    // The new child takes the id from its record in place of one made at creation.
    EXPECT_EQ(p.children()[0]->uuid(), 1234u);
    EXPECT_EQ(p.children()[0]->parent(), &p);
}

TEST_F(NodeJson, RegistryMakesRegisteredTypesAndRefusesOthers) {
    EXPECT_TRUE(sv::svHasNodeType("Node"));
    EXPECT_TRUE(sv::svHasNodeType("Tmp"));
    EXPECT_TRUE(sv::svHasNodeType("Shapes"));
    EXPECT_TRUE(sv::svHasNodeType("Part")) << "every thread reads parts without the renderer's start-up";
    EXPECT_FALSE(sv::svHasNodeType("node"));
    try {
        (void)sv::svInstantiateNode("Hologram");
        FAIL();
    } catch (const bind::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Hologram"), std::string::npos);
    }
    Node parent;
    Node* made = sv::svInstantiateNode("Shapes", parent);
    EXPECT_EQ(made->typeId(), "Shapes");
    EXPECT_EQ(made->parent(), &parent);
    EXPECT_TRUE(sv::svIsUUIDTaken(made->uuid()));

    // Registering a name again replaces its factory.
    sv::svRegisterNodeFactory("Node", [] { return std::unique_ptr<Node>(sv::svMakeNode<sv::TmpNode>()); });
    EXPECT_EQ(sv::svInstantiateNode("Node")->typeId(), "Tmp");

    sv::svResetNodeTypes();
    EXPECT_EQ(sv::svInstantiateNode("Node")->typeId(), "Node") << "the reset puts the start-up factories back";
    EXPECT_TRUE(sv::svHasNodeType("Shapes"));
    EXPECT_TRUE(sv::svHasNodeType("Part"));
}

TEST_F(NodeJson, EveryThreadReadsShapesAndGroupsWithoutAnyInitialisation) {
    bool isShapes = false, isNode = false;
    std::thread worker([&] {
        const svtest::Parsed doc(R"({"uuid":1,"enabled":true,"zsort":0,"children":[)"
                                 R"({"type":"Shapes","uuid":2,"enabled":true,"zsort":0},)"
                                 R"({"type":"Node","uuid":3,"enabled":true,"zsort":0}]})");
        Node root;
        if (root.deserializeFromJson(doc.root()) || root.children().size() != 2) return;
        isShapes = dynamic_cast<sv::Shapes*>(root.children()[0].get()) != nullptr;
        isNode = root.children()[1]->typeId() == "Node";
    });
    worker.join();
    EXPECT_TRUE(isShapes);
    EXPECT_TRUE(isNode) << "a group node read on a thread that never started the renderer is lost";
}

}  // namespace
