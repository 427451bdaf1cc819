#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "suvela2d/fmt/json_test_support.hpp"
#include "suvela2d/math/camera.hpp"
#include "suvela2d/math/transform.hpp"

namespace {

using sv::Transform;
using svmath::mat4;
using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

// With w = 1 the matrix's translation counts in full; w = 0 would drop it.
vec4 apply(const mat4& m, float x, float y) { return m * vec4(x, y, 0.0f, 1.0f); }

TEST(Transform, UpdateBuildsTranslationRotationScaleInThatOrder) {
    Transform t(vec3(10, 20, 0), vec3(0, 0, 0), vec2(2, 3));
    EXPECT_EQ(t.matrix(), mat4::identity()) << "the matrix waits for update";
    t.update();
    // The scale comes before the move: (1, 0) -> (2, 0) -> (12, 20) and (0, 1) -> (0, 3) -> (10,
    // 23). Moving first would scale the translation too and give a.x = 22.
    const vec4 a = apply(t.matrix(), 1, 0), b = apply(t.matrix(), 0, 1);
    EXPECT_FLOAT_EQ(a.x, 12);
    EXPECT_FLOAT_EQ(a.y, 20);
    EXPECT_FLOAT_EQ(b.x, 10);
    EXPECT_FLOAT_EQ(b.y, 23);

    // A quarter turn about z applies after the scale: (1, 0) -> (2, 0) -> (0, 2).
    Transform r(vec3(0, 0, 0), vec3(0, 0, static_cast<float>(M_PI / 2)), vec2(2, 3));
    r.update();
    const vec4 c = apply(r.matrix(), 1, 0);
    // In floats the cosine of a quarter turn is not exactly 0, hence the tolerance.
    EXPECT_NEAR(c.x, 0, 1e-6);
    EXPECT_NEAR(c.y, 2, 1e-6);
}

TEST(Transform, UpdateFollowsEveryChangeOfTheParts) {
    Transform t;
    t.update();
    EXPECT_EQ(t.matrix(), mat4::identity());
    t.translation.x = 4;
    t.update();
    // Indices are row, then column, so [0][3] holds the x translation.
    EXPECT_FLOAT_EQ(t.matrix()[0][3], 4);
    t.scale.y = 5;
    t.update();
    EXPECT_FLOAT_EQ(t.matrix()[1][1], 5);
    t.rotation.z = 1;
    t.update();
    // Column 0 carries scale.x, still 1, so the 5 set on scale.y does not enter here.
    EXPECT_FLOAT_EQ(t.matrix()[1][0], std::sin(1.0f) * 1.0f);
    // A matrix set from outside is rebuilt from the parts by the next update.
    t.setMatrix(mat4::identity());
    t.update();
    EXPECT_FLOAT_EQ(t.matrix()[0][3], 4);
    // So is the matrix of a product, whose parts did not build it.
    Transform moved(vec3(3, 0, 0), vec3(0, 0, 0), vec2(1, 1));
    moved.update();
    // The product's matrix moves x by 3 + 3 = 6, but its translation field is 6 + 1 = 7, so
    // update() has to replace the matrix and not keep the multiplied one.
    Transform product = moved * moved;
    product.update();
    Transform expected(product.translation, product.rotation, product.scale);
    expected.update();
    EXPECT_EQ(product.matrix(), expected.matrix());
    // A NaN part rebuilds too (and stays NaN) rather than keeping an old matrix.
    t.translation.x = std::numeric_limits<float>::quiet_NaN();
    t.update();
    EXPECT_TRUE(std::isnan(t.matrix()[0][3]));
}

struct ProductCase {
    const char* what;
    Transform a, b;
    vec3 matrixTranslation;  // column 3 of b.matrix * a.matrix
    vec3 translation;        // the x, y, z of that matrix times (1, 1, 1, 1)
};

// A newly constructed transform still has the identity matrix, so an operand that skipped update()
// would add nothing to a product's matrix.
Transform built(vec3 t, vec3 r, vec2 s) {
    Transform x(t, r, s);
    x.update();
    return x;
}

// In a * b a point passes through a's matrix first, then b's, so a is the child and b the parent.
// In the second case the child's move of 5 is doubled to 10; the translation field then adds the
// scale on top, 10 + 2 = 12 and 0 + 2 = 2, while z gets 0 + 1 = 1 because a scale has no z.
TEST(Transform, ProductTakesTheRightOperandsMatrixOnTheLeft) {
    const ProductCase cases[] = {
        {"identities", built({0, 0, 0}, {0, 0, 0}, {1, 1}), built({0, 0, 0}, {0, 0, 0}, {1, 1}), {0, 0, 0}, {1, 1, 1}},
        {"child moved, parent scaled", built({5, 0, 0}, {0, 0, 0}, {1, 1}), built({0, 0, 0}, {0, 0, 0}, {2, 2}),
         {10, 0, 0}, {12, 2, 1}},
        {"child scaled, parent moved", built({0, 0, 0}, {0, 0, 0}, {2, 2}), built({5, 0, 0}, {0, 0, 0}, {1, 1}),
         {5, 0, 0}, {7, 2, 1}},
        {"both moved", built({1, 2, 3}, {0, 0, 0}, {1, 1}), built({10, 20, 30}, {0, 0, 0}, {1, 1}), {11, 22, 33},
         {12, 23, 34}},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Transform p = c.a * c.b;
        EXPECT_EQ(p.matrix(), c.b.matrix() * c.a.matrix());
        EXPECT_EQ(vec3(p.matrix()[0][3], p.matrix()[1][3], p.matrix()[2][3]), c.matrixTranslation);
        EXPECT_EQ(p.translation, c.translation);
    }
    // Outside the matrix, rotations add by component and scales multiply: 0.5 + 0.25 = 0.75, 2 * 4
    // = 8, 3 * 5 = 15. Floats hold these values exactly, so EXPECT_EQ is enough.
    const Transform a = built({0, 0, 0}, {0.5f, 0, 1}, {2, 3});
    const Transform b = built({0, 0, 0}, {0.25f, 1, 1}, {4, 5});
    const Transform p = a * b;
    EXPECT_EQ(p.rotation, vec3(0.75f, 1, 2));
    EXPECT_EQ(p.scale, vec2(8, 15));
}

TEST(Transform, CalcOffsetAddsMovesAndTurnsAndMultipliesScales) {
    const Transform a(vec3(1, 2, 3), vec3(0, 0, 0.5f), vec2(2, 3));
    const Transform b(vec3(10, 20, 30), vec3(0, 0, 0.25f), vec2(4, 0.5f));
    // Neither operand was updated, so the result must come from their parts. Unlike in the
    // product, translations simply add (1 + 10 = 11), untouched by either scale or turn.
    const Transform c = a.calcOffset(b);
    EXPECT_EQ(c.translation, vec3(11, 22, 33));
    EXPECT_EQ(c.rotation, vec3(0, 0, 0.75f));
    EXPECT_EQ(c.scale, vec2(8, 1.5f));
    Transform expected(c.translation, c.rotation, c.scale);
    expected.update();
    // The test never calls update() on c: calcOffset hands back a matrix that already matches its
    // parts.
    EXPECT_EQ(c.matrix(), expected.matrix());
}

TEST(Transform, ClearResetsThePartsAndKeepsTheMatrix) {
    Transform t = built({1, 2, 3}, {1, 1, 1}, {2, 2});
    const mat4 m = t.matrix();
    t.clear();
    EXPECT_EQ(t.translation, vec3(0, 0, 0));
    EXPECT_EQ(t.rotation, vec3(0, 0, 0));
    EXPECT_EQ(t.scale, vec2(1, 1));
    EXPECT_EQ(t.matrix(), m);
}

TEST(Transform, RecordWritesThreeVectorsAndReadsOnlyTheKeysPresent) {
    const Transform t(vec3(1, 2.5f, -3), vec3(0, 0, 0.5f), vec2(2, 1));
    EXPECT_EQ(svtest::written([&](sv::JsonWriter& w) { t.serialize(w); }),
              R"({"trans":[1.0,2.5,-3.0],"rot":[0.0,0.0,0.5],"scale":[2.0,1.0]})");

    // The rotation starts away from zero so that a missing "rot" key that reset it would show.
    Transform r(vec3(0, 0, 0), vec3(7, 8, 9), vec2(1, 1));
    const svtest::Parsed doc(R"({"trans":[4,5,6],"scale":[3,"nan"]})");
    // A result that tests false means no error; the string "nan" is a valid number here.
    EXPECT_FALSE(r.deserializeFromJson(doc.root()));
    EXPECT_EQ(r.translation, vec3(4, 5, 6));
    EXPECT_EQ(r.rotation, vec3(7, 8, 9));
    EXPECT_EQ(r.scale.x, 3);
    EXPECT_TRUE(std::isnan(r.scale.y));
    EXPECT_EQ(r.matrix(), mat4::identity()) << "reading does not rebuild the matrix";
}

TEST(Transform, TextShowsMatrixAndParts) {
    const Transform t = built({1, 2, 3}, {0, 0, 0}, {1, 1});
    EXPECT_EQ(t.toString(), t.matrix().toPrettyString() + ",\n" + vec3(1, 2, 3).toString() + ",\n" +
                                vec3(0, 0, 0).toString() + "\n" + vec2(1, 1).toString());
}

TEST(Transform2D, UpdateComposesAnInvertibleMatrix) {
    sv::Transform2D t;
    t.translation = vec2(3, 4);
    t.scale = vec2(2, 2);
    t.rotation = 0;
    t.update();
    // The third component 1 lets the translation take part: 1 * 2 + 3 = 5 and 1 * 2 + 4 = 6.
    const svmath::vec3 p = t.matrix() * svmath::vec3(1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 5);
    EXPECT_FLOAT_EQ(p.y, 6);
    EXPECT_NE(t.matrix().det(), 0.0f);
}

TEST(Camera, DefaultCameraPutsTheOriginAtTheCentreOfTheTarget) {
    sv::Camera camera;
    const mat4 m = camera.matrix(svmath::vec2i(1920, 1080));
    const vec4 clip = m * vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // Clip space runs from -1 to 1 with y upwards, so x maps to (x + 1) / 2 of the width and y is
    // flipped. Clip 0 gives 960 and 540.
    EXPECT_FLOAT_EQ((clip.x + 1) * 0.5f * 1920, 960);
    EXPECT_FLOAT_EQ((1 - clip.y) * 0.5f * 1080, 540);
    EXPECT_GT(clip.z, -1);
    EXPECT_LT(clip.z, 1);
    // y grows downwards: a point below the origin lands lower on the target.
    const vec4 below = m * vec4(0.0f, 100.0f, 0.0f, 1.0f);
    // At scale 1 one unit is one pixel: 540 + 100 = 640.
    EXPECT_FLOAT_EQ((1 - below.y) * 0.5f * 1080, 640);
    EXPECT_EQ(camera.getRealSize({1920, 1080}), vec2(1920, 1080));
    EXPECT_EQ(camera.getCenterOffset({1920, 1080}), vec2(960, 540));
}

TEST(Camera, ZoomShowsLessAndPositionShifts) {
    sv::Camera camera;
    camera.scale = vec2(2, 2);
    EXPECT_EQ(camera.getRealSize({1920, 1080}), vec2(960, 540));
    camera.scale = vec2(1, 1);
    camera.position = vec2(100, 0);
    // The position is added to points, so 100 brings the point at x = -100 to the centre.
    const vec4 clip = camera.matrix({1920, 1080}) * vec4(-100.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(clip.x, 0);
}

TEST(Camera, RotationTurnsClockwiseOnTheTargetAfterThePositionIsTaken) {
    // Pixels of a 1920 by 1080 target (y down) of puppet-space points.
    auto pixel = [](const sv::Camera& c, vec2 p) {
        const vec4 clip = sv::Camera(c).matrix({1920, 1080}) * vec4(p.x, p.y, 0.0f, 1.0f);
        return vec2((clip.x + 1) * 0.5f * 1920, (1 - clip.y) * 0.5f * 1080);
    };
    struct Case {
        float rotation;
        vec2 position, point, expected;
    } cases[] = {
        {float(M_PI / 2), {0, 0}, {100, 0}, {960, 640}},    // right of the centre turns to below it
        {float(M_PI / 2), {0, 0}, {0, 100}, {860, 540}},    // below turns to the left
        {float(-M_PI / 2), {0, 0}, {100, 0}, {960, 440}},   // the other way round
        {float(M_PI / 2), {100, 0}, {0, 0}, {960, 640}},    // moved first, then turned
        {float(M_PI / 2), {100, 0}, {-100, 0}, {960, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        sv::Camera camera;
        camera.rotation = c.rotation;
        camera.position = c.position;
        const vec2 got = pixel(camera, c.point);
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f);
    }
}

TEST(Camera, NonFiniteFieldsAreRepairedAndZeroScaleGivesIdentity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sv::Camera camera;
    camera.position = vec2(nan, 1);
    camera.rotation = std::numeric_limits<float>::infinity();
    camera.scale = vec2(1, nan);
    // The repair is written into the camera's own fields by matrix(), so this call must precede
    // the checks. One bad component resets the whole vector: the valid y = 1 of the position is
    // lost as well.
    const mat4 m = camera.matrix({800, 600});
    EXPECT_EQ(camera.position, vec2(0, 0));
    EXPECT_EQ(camera.rotation, 0);
    EXPECT_EQ(camera.scale, vec2(1, 1));
    EXPECT_EQ(m, sv::Camera().matrix({800, 600}));

    sv::Camera zero;
    // Zero is finite, so this scale takes a different path from the repair above and yields the
    // identity.
    zero.scale = vec2(0, 0);
    EXPECT_EQ(zero.matrix({800, 600}), mat4::identity());
}

}  // namespace
