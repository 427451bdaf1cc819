// Reading the "masks" of a part or composite: an entry that does not read
// whole ends the list, and nothing of it or after it is kept.
#include <string>
#include <vector>

#include "suvela2d/fmt/fmt.hpp"
#include "tests/suvela2d/part/part_scene.hpp"

namespace {

using sv::test::GLTest;

struct MasksCase {
    const char* what;
    const char* masks;                   // the value of "masks"
    std::vector<std::uint32_t> sources;  // the bindings kept, in order
};

const std::vector<MasksCase>& masksCases() {
    static const std::vector<MasksCase> cases = {
        {"whole entries", R"([{"source":3,"mode":"Mask"},{"source":4,"mode":"DodgeMask"}])", {3, 4}},
        {"second entry without a mode", R"([{"source":3,"mode":"Mask"},{"source":25}])", {3}},
        {"first entry with its mode twice", R"([{"source":3,"mode":"Mask","mode":"DodgeMask"}])", {}},
        {"a whole entry after the failing one", R"([{"source":3,"mode":"Mask"},{"mode":"Mask"},{"source":6,"mode":"Mask"}])",
         {3}},
        {"an entry that is no object", R"([{"source":3,"mode":"Mask"},7])", {3}},
        {"null", "null", {}},
    };
    return cases;
}

std::vector<std::uint32_t> sourcesOf(const sv::MaskList& list) {
    std::vector<std::uint32_t> out;
    for (const sv::MaskBinding& b : list.bindings) out.push_back(b.maskSrcUUID);
    return out;
}

TEST_F(GLTest, APartKeepsOnlyTheMaskEntriesBeforeTheFirstBrokenOne) {
    const bool wasSvp = sv::svIsSVPMode();
    sv::svSetSVPMode(true);
    for (const MasksCase& c : masksCases()) {
        SCOPED_TRACE(c.what);
        // The legacy list is replaced by "masks" whatever it holds.
        const std::string record =
            R"({"uuid":77,"name":"Eye","type":"Part","enabled":true,"zsort":0,)"
            R"("mesh":{"verts":[0,0,8,0,0,8],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]},"opacity":1,"mask_threshold":0.5,)"
            R"("masked_by":[8,9],"mask_mode":"Mask","masks":)" + std::string(c.masks) + "}";
        const sv::JsonDocument doc = sv::JsonDocument::parse(record);
        sv::Part p;
        EXPECT_FALSE(p.deserializeFromJson(doc.root()).has_value());
        EXPECT_EQ(sourcesOf(p.masks), c.sources);
        for (const sv::MaskBinding& b : p.masks.bindings) EXPECT_NE(b.maskSrcUUID, 0u);
    }
    sv::svSetSVPMode(wasSvp);
}

TEST_F(GLTest, ACompositeKeepsOnlyTheMaskEntriesBeforeTheFirstBrokenOne) {
    for (const MasksCase& c : masksCases()) {
        SCOPED_TRACE(c.what);
        const std::string record = R"({"uuid":3,"name":"Face","type":"Composite","enabled":true,"zsort":0,"masks":)" +
                                   std::string(c.masks) + "}";
        const sv::JsonDocument doc = sv::JsonDocument::parse(record);
        sv::Composite composite;
        (void)composite.deserializeFromJson(doc.root());
        EXPECT_EQ(sourcesOf(composite.masks), c.sources);
    }
}

}  // namespace
