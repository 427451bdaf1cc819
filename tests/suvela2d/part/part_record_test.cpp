// Parts and composites without drawing: bindable properties, records,
// composite scanning and sorting, the quad part.
#include <cmath>
#include <limits>
#include <string>

#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "tests/suvela2d/part/part_scene.hpp"

namespace {

using sv::test::GLTest;
using sv::test::messageOf;
using sv::test::Rgba;
using svmath::vec2;
using svmath::vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Restores the thread's container mode at the end of a test.
struct SvpMode {
    // Initialised before the constructor body runs, so it holds the mode from before the switch.
    // The destructor also runs when a failed ASSERT leaves the test early.
    bool old = sv::svIsSVPMode();
    explicit SvpMode(bool on) { sv::svSetSVPMode(on); }
    ~SvpMode() { sv::svSetSVPMode(old); }
};

std::string toJson(const sv::Node& n) {
    std::string text;
    sv::JsonWriter w(text);
    n.serialize(w);
    // The writer puts its output into text, so it must be flushed before text is returned.
    w.flush();
    return text;
}

TEST_F(GLTest, SimplePartIsAQuadOfTheTextureSize) {
    auto part = sv::svCreateSimplePart(sv::test::solidTexture(Rgba{1, 2, 3, 255}, 5, 3), "five");
    // The half sizes are whole numbers: 5 / 2 = 2 and 3 / 2 = 1, so a 5 by 3 texture gets a quad 4
    // wide and 2 high. The order is top-left, bottom-left, top-right, bottom-right, and the
    // texture coordinates follow the same order.
    EXPECT_EQ(part->data.vertices, (std::vector<vec2>{vec2(-2, -1), vec2(-2, 1), vec2(2, -1), vec2(2, 1)}));
    EXPECT_EQ(part->data.uvs, (std::vector<vec2>{vec2(0, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1)}));
    EXPECT_EQ(part->data.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(part->name, "five");
    EXPECT_NE(part->uuid(), 0u);
    EXPECT_EQ(part->typeId(), "Part");
    EXPECT_TRUE(part->activeTexture());
}

TEST_F(GLTest, MeshesWithoutOneUVPerVertexAreRefused) {
    sv::MeshData m;
    m.vertices = {vec2(0, 0), vec2(1, 0), vec2(0, 1)};
    m.uvs = {vec2(0, 0)};
    m.indices = {0, 1, 2};
    // The constructor can fail before a name has been given, so the message carries the default
    // node name.
    EXPECT_EQ(messageOf([&] { sv::Part p(m, {}, 7); }), "Mesh of Unnamed Node has 1 texture coordinates for 3 vertices");
    sv::Part p;
    p.name = "Arm";
    EXPECT_EQ(messageOf([&] { p.rebuffer(m); }), "Mesh of Arm has 1 texture coordinates for 3 vertices");
    // The check comes before the mesh is stored, so a refused rebuffer leaves the part as it was.
    EXPECT_TRUE(p.data.vertices.empty());
}

// Bindable values come in two kinds: factors such as tint and opacity rest at 1, offsets such as
// screenTint and alphaThreshold rest at 0. Each resting value leaves the base field unchanged, and
// beginUpdate returns the offsets to it.
TEST_F(GLTest, PartPropertiesFollowTheOffsetRules) {
    sv::Part p;
    EXPECT_TRUE(p.hasParam("alphaThreshold"));
    EXPECT_TRUE(p.hasParam("transform.t.x"));
    EXPECT_FALSE(p.hasParam("colour"));
    struct Row {
        const char* name;
        float defaultValue;
    };
    for (const Row r : {Row{"tint.r", 1}, Row{"tint.g", 1}, Row{"tint.b", 1}, Row{"opacity", 1}, Row{"screenTint.r", 0},
                        Row{"screenTint.g", 0}, Row{"screenTint.b", 0}, Row{"alphaThreshold", 0},
                        Row{"emissionStrength", 1}, Row{"transform.s.x", 1}, Row{"zSort", 0}}) {
        EXPECT_TRUE(p.hasParam(r.name)) << r.name;
        EXPECT_EQ(p.getDefaultValue(r.name), r.defaultValue) << r.name;
    }
    // Unknown names are answered with NaN, as 0 and 1 are real defaults. setValue reports them by
    // returning false.
    EXPECT_TRUE(std::isnan(p.getDefaultValue("nothing")));
    EXPECT_FALSE(p.setValue("nothing", 1));

    // Must come before the values of a frame, or they would pile up on those of the frame before.
    p.beginUpdate();
    // Factors multiply, offsets add, within one frame.
    EXPECT_TRUE(p.setValue("screenTint.r", 0.25f));
    EXPECT_TRUE(p.setValue("screenTint.r", 0.5f));
    EXPECT_TRUE(p.setValue("emissionStrength", 2));
    EXPECT_TRUE(p.setValue("alphaThreshold", 0.2f));
    EXPECT_TRUE(p.setValue("tint.b", 0.5f));
    EXPECT_TRUE(p.setValue("tint.b", 0.5f));
    // 0.25 + 0.5 = 0.75 for the additive screen tint, while the two factors on tint.b below give
    // 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(p.getValue("screenTint.r"), 0.75f);
    EXPECT_FLOAT_EQ(p.effectiveScreenColor().x, 0.75f);
    EXPECT_FLOAT_EQ(p.effectiveEmissionStrength(), 2.0f);
    // The base threshold of 0.5 plus the offset 0.2.
    EXPECT_FLOAT_EQ(p.effectiveMaskThreshold(), 0.7f);
    EXPECT_FLOAT_EQ(p.effectiveMultColor().z, 0.25f);
    // A NaN offset leaves the base colour unclamped.
    p.tint = vec3(2, 1, 1);
    p.offsetTint.x = kNaN;
    EXPECT_EQ(p.effectiveMultColor().x, 2.0f);
    p.offsetTint.x = 1;
    // With a plain factor of 1 the product 2 * 1 is clamped to 1 again.
    EXPECT_EQ(p.effectiveMultColor().x, 1.0f);
    p.opacity = 3;
    // The effective value is clamped to 1, though the field itself keeps the 3.
    EXPECT_EQ(p.effectiveOpacity(), 1.0f);

    p.beginUpdate();
    EXPECT_EQ(p.offsetTint, vec3(1, 1, 1));
    EXPECT_EQ(p.offsetScreenTint, vec3(0, 0, 0));
    EXPECT_EQ(p.getValue("emissionStrength"), 1.0f);
    EXPECT_EQ(p.getValue("alphaThreshold"), 0.0f);
}

TEST_F(GLTest, CompositePropertiesAndRecord) {
    sv::Composite c(5);
    EXPECT_TRUE(c.propagateMeshGroup);
    EXPECT_TRUE(c.hasParam("screenTint.g"));
    // The record has a mask_threshold, but a composite offers no property to bind to it.
    EXPECT_FALSE(c.hasParam("alphaThreshold"));
    EXPECT_TRUE(std::isnan(c.getDefaultValue("alphaThreshold")));
    c.beginUpdate();
    c.setValue("tint.r", 0.5f);
    EXPECT_EQ(c.effectiveMultColor(), vec3(0.5f, 1, 1));
    c.blendMode = sv::BlendMode::Screen;
    c.opacity = 0.25f;
    c.masks.bindings.push_back(sv::MaskBinding{9, sv::MaskingMode::DodgeMask, nullptr});
    const std::string text = toJson(c);
    // Keys are compared in one run, so their order is part of the check. The tint is written as
    // 1.0 although tint.r was set to 0.5 above: records hold the base fields, not the offsets of a
    // frame.
    EXPECT_NE(text.find(R"("blend_mode":"Screen","tint":[1.0,1.0,1.0],"screenTint":[0.0,0.0,0.0],"mask_threshold":0.5,)"
                        R"("opacity":0.25,"propagate_meshgroup":true,"masks":[{"source":9,"mode":"DodgeMask"}])"),
              std::string::npos)
        << text;
    const auto doc = sv::JsonDocument::parse(text);
    auto back = sv::svInstantiateNode("Composite");
    // The result holds an error only when reading failed, so false means success.
    ASSERT_FALSE(back->deserializeFromJson(doc.root()));
    auto& read = dynamic_cast<sv::Composite&>(*back);
    EXPECT_EQ(read.blendMode, sv::BlendMode::Screen);
    EXPECT_EQ(read.opacity, 0.25f);
    EXPECT_EQ(read.uuid(), 5u);
    ASSERT_EQ(read.masks.bindings.size(), 1u);
    EXPECT_EQ(read.masks.bindings[0].maskSrcUUID, 9u);
    // Writing the read composite again must give the same text, which also catches fields the
    // single checks above leave out.
    EXPECT_EQ(toJson(read), text);

    // A record without the flag reads it as false.
    const auto old = sv::JsonDocument::parse(R"({"uuid":1,"name":"c","enabled":true,"zsort":0})");
    sv::Composite legacy;
    ASSERT_FALSE(legacy.deserializeFromJson(old.root()));
    EXPECT_FALSE(legacy.propagateMeshGroup);
    // An unknown blend mode ends the read.
    const auto bad = sv::JsonDocument::parse(R"({"uuid":1,"enabled":true,"zsort":0,"blend_mode":"Glow"})");
    // The result is thrown away here, so the message can only come from an exception: a bad enum
    // string throws.
    EXPECT_NE(messageOf([&] { (void)legacy.deserializeFromJson(bad.root()); }).find("Unable to deserialize string 'Glow'"),
              std::string::npos);
}

TEST_F(GLTest, CompositeListsEveryPartBelowItAndSortsThemByDepth) {
    sv::test::PartScene s;
    auto* outer = sv::svMakeChild<sv::Composite>(s.root());
    sv::Part* a = sv::test::quadPart(*outer, Rgba{1, 1, 1, 255});
    sv::Part* a1 = sv::test::quadPart(*a, Rgba{1, 1, 1, 255});
    auto* inner = sv::svMakeChild<sv::Composite>(*outer);
    sv::Part* b = sv::test::quadPart(*inner, Rgba{1, 1, 1, 255});
    outer->scanParts();
    // The scan goes depth first, through a part to its child parts and through the inner composite
    // to what lies below it.
    EXPECT_EQ(outer->compositeParts, (std::vector<sv::Part*>{a, a1, b}));
    a->zSort(-2);   // a1 inherits -2 as well
    a1->zSort(3);   // 1 in all
    b->zSort(std::numeric_limits<float>::quiet_NaN());
    outer->selfSort();
    // Sorted from the highest depth down, so that deeper parts are drawn first: NaN, then 1, then
    // -2.
    EXPECT_EQ(outer->compositeParts, (std::vector<sv::Part*>{b, a1, a}));
    // Comparing with NaN is false both ways, which gives a sort no consistent order. The keys give
    // every float a fixed place: negative NaN lies below negative infinity, and -0 below 0.
    EXPECT_LT(sv::svTotalOrderKey(-0.0f), sv::svTotalOrderKey(0.0f));
    EXPECT_LT(sv::svTotalOrderKey(-std::numeric_limits<float>::quiet_NaN()),
              sv::svTotalOrderKey(-std::numeric_limits<float>::infinity()));
}

// A part record with its mesh; `extra` goes after the node keys.
std::string partRecord(const std::string& extra, const std::string& mesh = R"({"verts":[0,0,8,0,0,8],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]})") {
    // The pieces are joined as plain text, so extra has to begin with a comma unless it is empty.
    // The default mesh is one triangle, with x and y of each vertex written one after the other.
    return R"({"uuid":77,"name":"Eye","type":"Part","enabled":true,"zsort":0,"mesh":)" + mesh + extra + "}";
}

struct RecordCase {
    const char* what;
    std::string record;
    std::string message;  // returned or thrown; empty: reads
};

// Texture indices in a record mean something only while a puppet file is being loaded, so the
// container mode and the loading scope are set up first and last for the whole test.
TEST_F(GLTest, PartRecordsReadOnlyInsideAPuppetFileWithValidReferences) {
    SvpMode svp(true);
    sv::TextureLoadingScope pass;
    // The six textures take the ids 0 to 5, so 5 is the last index a record may use and 6 the
    // first one refused.
    for (int i = 0; i < 6; ++i) sv::svAddTextureBinary(sv::ShallowTexture(std::vector<std::uint8_t>(4, 255), 1, 1, 4));

    // Uses the older mask keys, a list of ids with a single mode. The index 4294967295 marks a
    // slot without a texture.
    const std::string good = R"(,"textures":[4294967295,5,4294967295],"opacity":null,"mask_threshold":0.25,"tint":[1,0.5,1],"blend_mode":"Multiply","masked_by":[3,4],"mask_mode":"DodgeMask")";
    sv::Part p;
    const std::string goodText = partRecord(good);
    const auto doc = sv::JsonDocument::parse(goodText);
    ASSERT_FALSE(p.deserializeFromJson(doc.root()));
    EXPECT_FALSE(p.textures[0]);
    EXPECT_EQ(p.textures[1], sv::svGetTextureFromId(5));
    EXPECT_FALSE(p.textures[2]);
    // Lists just the slots in use, without the empty entries.
    EXPECT_EQ(p.textureSlotIndices, std::vector<std::uint32_t>{5});
    // An opacity that is present but null reads as NaN, while a missing one is an error, as a case
    // below shows.
    EXPECT_TRUE(std::isnan(p.opacity));
    EXPECT_EQ(p.maskThreshold, 0.25f);
    EXPECT_EQ(p.tint, vec3(1, 0.5f, 1));
    EXPECT_EQ(p.blendMode, sv::BlendMode::Multiply);
    ASSERT_EQ(p.masks.bindings.size(), 2u);
    EXPECT_EQ(p.masks.bindings[1].maskSrcUUID, 4u);
    // The one mask_mode applies to each id in masked_by, the second one included.
    EXPECT_EQ(p.masks.bindings[1].mode, sv::MaskingMode::DodgeMask);

    const std::vector<RecordCase> cases = {
        {"texture index past the file's textures", partRecord(R"(,"textures":[6],"opacity":1,"mask_threshold":0.5)"),
         "Part Eye uses texture slot 6 but the file has 6 textures"},
        {"uv count unlike the vertex count",
         partRecord(R"(,"opacity":1,"mask_threshold":0.5)", R"({"verts":[0,0,8,0,0,8],"uvs":[0,0],"indices":[0,1,2]})"),
         "Mesh of Eye has 1 texture coordinates for 3 vertices"},
        {"index of a missing vertex",
         partRecord(R"(,"opacity":1,"mask_threshold":0.5)", R"({"verts":[0,0,8,0,0,8],"uvs":[0,0,1,0,0,1],"indices":[0,1,3]})"),
         "Mesh of Eye uses vertex 3 but has 3 vertices"},
        {"missing opacity", partRecord(R"(,"mask_threshold":0.5)"), "JSON value is empty"},
        {"unknown blend mode", partRecord(R"(,"opacity":1,"mask_threshold":0.5,"blend_mode":"Shiny")"),
         "Unable to deserialize string 'Shiny'"},
        {"legacy mask that is not an id", partRecord(R"(,"opacity":1,"mask_threshold":0.5,"mask_mode":"Mask","masked_by":["x"])"),
         "expected number, got string"},
    };
    // Some failures are returned and others thrown, so both are gathered into one message and
    // compared alike. Every case gets a new part, so nothing read earlier can hide a missing
    // value.
    for (const RecordCase& c : cases) {
        const auto d = sv::JsonDocument::parse(c.record);
        sv::Part q;
        std::string message;
        try {
            const sv::JsonResult r = q.deserializeFromJson(d.root());
            message = r ? r->message : "read";
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(GLTest, PartRecordsOutsideAPuppetFileAreRefused) {
    SvpMode json(false);
    const std::string text = partRecord(R"(,"opacity":1,"mask_threshold":0.5)");
    const auto doc = sv::JsonDocument::parse(text);
    sv::Part p;
    // The record names no textures and would otherwise be valid; the container mode alone makes it
    // fail.
    EXPECT_EQ(messageOf([&] { (void)p.deserializeFromJson(doc.root()); }), "Loading from texture path is deprecated.");
}

TEST_F(GLTest, PartWritesItsSlotsOnlyForAPuppetFile) {
    sv::Puppet puppet;
    auto texture = sv::test::solidTexture(Rgba{1, 2, 3, 255});
    sv::Part* part = sv::test::quadPart(*puppet.root(), Rgba{9, 9, 9, 255});
    part->textures[2] = texture;
    // The number written for a texture is its position in this list, so the texture in slot 2 of
    // the part is written as 0.
    puppet.textureSlots = {texture};
    part->masks.bindings.push_back(sv::MaskBinding{3, sv::MaskingMode::Mask, nullptr});
    {
        // Limited to the inner block, so that the old mode is back before the second switch below.
        SvpMode svp(true);
        // Slot 0's texture is not among the puppet's slots.
        EXPECT_NE(toJson(*part).find(R"("textures":[4294967295,4294967295,0],"blend_mode":"Normal","tint":[1.0,1.0,1.0],)"
                                     R"("screenTint":[0.0,0.0,0.0],"emissionStrength":1.0,)"
                                     R"("masks":[{"source":3,"mode":"Mask"}],"mask_threshold":0.5,"opacity":1.0})"),
                  std::string::npos)
            << toJson(*part);
    }
    SvpMode json(false);
    // Outside a puppet file the indices would point to nothing, so the key is left out altogether.
    EXPECT_EQ(toJson(*part).find("\"textures\""), std::string::npos);
    std::string partial;
    {
        sv::JsonWriter w(partial);
        w.beginObject();
        // Writes only the members, so the caller has to open and close the object around it.
        part->serializePartial(w, false);
        w.endObject();
        w.flush();
    }
    // A partial record names textures by their runtime ids instead of slot positions, so slot 0 is
    // kept here although the puppet doesn't list its texture. The empty slot 1 still gets
    // 4294967295.
    EXPECT_NE(partial.find(R"("textureUUIDs":[)" + std::to_string(part->textures[0]->getRuntimeUUID()) + ",4294967295," +
                           std::to_string(texture->getRuntimeUUID()) + "]"),
              std::string::npos)
        << partial;
}

TEST_F(GLTest, ImmediateTextureDrawsPutTheTextureOnTheScene) {
    auto texture = sv::test::solidTexture(Rgba{10, 200, 30, 255}, 4, 4);
    sv::svSetViewport(sv::test::kSceneSize, sv::test::kSceneSize);
    sv::svBeginScene();
    sv::svDrawTextureAtPosition(*texture, vec2(-10, 0));
    // The rect covers 8 to 12 on both axes. The colour multiplies the texture, so green 200 * 0 =
    // 0 while red and blue stay as they are.
    sv::svDrawTextureAtRect(*texture, svmath::rect(8, 8, 4, 4), svmath::rect(0, 0, 1, 1), 1, vec3(1, 0, 1));
    sv::svEndScene();
    // The dump needs a buffer of exactly the length reported for the current viewport, so the
    // viewport is set before this.
    std::vector<std::uint8_t> dump(static_cast<std::size_t>(sv::svViewportDataLength()));
    sv::svDumpViewport(dump);
    auto at = [&](int x, int y) {
        // Scene coordinates have their origin in the middle of the 64 by 64 picture, and each
        // pixel takes 4 bytes. (-10, 0) becomes row 32 and column 22, so (32 * 64 + 22) * 4 =
        // 8280. The literals must change along with the scene size.
        const std::size_t i = (static_cast<std::size_t>(y + 32) * 64 + static_cast<std::size_t>(x + 32)) * 4;
        return Rgba{dump[i], dump[i + 1], dump[i + 2], dump[i + 3]};
    };
    EXPECT_EQ(at(-10, 0), (Rgba{10, 200, 30, 255}));
    EXPECT_EQ(at(10, 10), (Rgba{10, 0, 30, 255}));
    // The middle lies outside both quads and must stay clear, which catches a draw that fills the
    // whole viewport.
    EXPECT_EQ(at(0, 0), (Rgba{0, 0, 0, 0}));
}

}  // namespace
