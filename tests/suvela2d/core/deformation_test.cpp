/*
 * Checks Deformation, a list of 2D vertex offsets, through its arithmetic, interpolation, copying
 * and JSON form. The tests share no state and build their own values. Most expected numbers are
 * small integers or halves, which a float holds exactly, so they are compared with plain equality.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "suvela2d/core/nodes/defstack.hpp"
#include "suvela2d/fmt/json_test_support.hpp"
#include "svmath/interpolate.hpp"

namespace {

using sv::Deformation;
using svmath::vec2;

TEST(Deformation, OperatorsBuildNewListsAndLeaveOperandsAlone) {
    const Deformation a({vec2(1, 2), vec2(3, 4)});
    const Deformation b({vec2(10, 20), vec2(30, 40)});
    EXPECT_EQ((a + b).vertexDeltas, (std::vector<vec2>{vec2(11, 22), vec2(33, 44)}));
    EXPECT_EQ((b - a).vertexDeltas, (std::vector<vec2>{vec2(9, 18), vec2(27, 36)}));
    EXPECT_EQ((a * vec2(2, 3)).vertexDeltas, (std::vector<vec2>{vec2(2, 6), vec2(6, 12)}));
    EXPECT_EQ((a * 2.0f).vertexDeltas, (std::vector<vec2>{vec2(2, 4), vec2(6, 8)}));
    // The left-hand scalar is a double here and an int on the next line, so the reversed operator
    // must take both.
    EXPECT_EQ((0.5 * a).vertexDeltas, (std::vector<vec2>{vec2(0.5f, 1), vec2(1.5f, 2)}));
    EXPECT_EQ((3 * a).vertexDeltas, (std::vector<vec2>{vec2(3, 6), vec2(9, 12)}));
    EXPECT_EQ(a.vertexDeltas, (std::vector<vec2>{vec2(1, 2), vec2(3, 4)}));
}

TEST(Deformation, MismatchedLengthsThrow) {
    const Deformation two({vec2(1, 2), vec2(3, 4)});
    const Deformation one({vec2(1, 2)});
    // Both orders are tried, so a check that only catches a shorter right operand would fail.
    for (const auto& [a, b] : {std::pair{&two, &one}, std::pair{&one, &two}}) {
        try {
            (void)(*a + *b);
            FAIL();
        } catch (const bind::Exception& e) {
            EXPECT_STREQ(e.what(), "Mismatched lengths");
        }
        EXPECT_THROW((void)(*a - *b), bind::Exception);
    }
}

TEST(Deformation, InterpolatesWithTheMathLibrary) {
    const Deformation a({vec2(0, 0)});
    const Deformation b({vec2(2, 4)});
    const Deformation mid = svmath::lerp(a, b, 0.5f);
    EXPECT_EQ(mid.vertexDeltas[0], vec2(1, 2));
    EXPECT_EQ(b.vertexDeltas[0], vec2(2, 4));
    // At t = 1 the curve ends on its third point, b, giving (2, 4).
    const Deformation c = svmath::cubic(a, a, b, b, 1.0f);
    EXPECT_FLOAT_EQ(c.vertexDeltas[0].x, 2);
    EXPECT_FLOAT_EQ(c.vertexDeltas[0].y, 4);
}

TEST(Deformation, CopiesAreIndependent) {
    Deformation source({vec2(1, 1)});
    const Deformation copy = source;
    source.vertexDeltas[0] = vec2(5, 5);
    EXPECT_EQ(copy.vertexDeltas[0], vec2(1, 1));
    const std::vector<vec2> list{vec2(7, 8)};
    // The new list replaces the old one: one element remains, not two.
    source.update(list);
    EXPECT_EQ(source.vertexDeltas, list);
}

TEST(Deformation, RecordIsAListOfPairs) {
    const svtest::Parsed doc("[[1,2],[3,4]]");
    Deformation d;
    EXPECT_FALSE(d.deserializeFromJson(doc.root()));
    ASSERT_EQ(d.vertexDeltas.size(), 2u);
    EXPECT_EQ(svtest::written([&](sv::JsonWriter& w) { d.serialize(w); }), "[[1.0,2.0],[3.0,4.0]]");

    // Malformed entries keep their place in the list, with NaN for what can't be read. The old (9,
    // 9) stays at index 0, so these three land at 1 to 3: a missing y, a string instead of a pair,
    // and a boolean x beside a y that is still read as 2. The call returns false just as it does
    // for good input, so NaN is what marks the bad values.
    const svtest::Parsed odd(R"([[1],"x",[true,2]])");
    Deformation e({vec2(9, 9)});
    EXPECT_FALSE(e.deserializeFromJson(odd.root()));
    ASSERT_EQ(e.vertexDeltas.size(), 4u) << "appended to what was there";
    EXPECT_EQ(e.vertexDeltas[1].x, 1);
    EXPECT_TRUE(std::isnan(e.vertexDeltas[1].y));
    EXPECT_TRUE(std::isnan(e.vertexDeltas[2].x));
    EXPECT_TRUE(std::isnan(e.vertexDeltas[3].x));
    EXPECT_EQ(e.vertexDeltas[3].y, 2);

    Deformation none;
    EXPECT_FALSE(none.deserializeFromJson(sv::JsonNode()));
    EXPECT_TRUE(none.vertexDeltas.empty());
    EXPECT_EQ(svtest::written([&](sv::JsonWriter& w) { none.serialize(w); }), "[]");
}

}  // namespace
