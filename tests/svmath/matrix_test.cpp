/*
 * Checks the svmath matrix types, from 2 by 2 to 4 by 4 with the 3 by 4 and 4 by 3 forms, against
 * values worked out by hand. Elements are stored row by row and vectors are mostly columns, so a
 * translation sits in the last column and the rightmost factor of a product acts first. Results
 * that floats give exactly are compared with ==, while rounded ones go through near with a
 * tolerance. Each test builds its own matrices, so they can run in any order.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "test_util.hpp"

using namespace svmath;
using svtest::near;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Long double, like the angles the rotation builders are given, so that rounding to float comes as
// late as possible.
const long double kPi = std::numbers::pi_v<long double>;

// No padding and no hidden members: the elements can be handed to a graphics call as one run of
// floats.
static_assert(sizeof(mat4) == 16 * sizeof(float) && sizeof(mat3) == 9 * sizeof(float) &&
              sizeof(mat2) == 4 * sizeof(float) && sizeof(mat34) == 12 * sizeof(float));
// Allows a matrix to be copied as plain bytes.
static_assert(std::is_trivially_copyable_v<mat4> && std::is_standard_layout_v<mat4>);
// Transposing swaps the dimensions in the type as well, so 3 rows of 4 become 4 rows of 3.
static_assert(std::is_same_v<decltype(mat34().transposed()), mat43>);
static_assert(std::is_same_v<decltype(mat43().transposed()), mat34>);

// --- Storage, construction, upload layout -------------------------------------

TEST(MatrixStorage, DefaultIsAllNaN) {
    mat4 m;
    // Compared by bit pattern, since a NaN is unequal even to itself. Filling with NaN makes a
    // matrix that was never set show up in the results.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(svtest::bits(m.ptr()[i]), 0x7FC00000u) << i;
    EXPECT_FALSE(m.isFinite());
    EXPECT_FALSE(m == m);
}

TEST(MatrixStorage, RowMajorWithTranslationInTheLastColumn) {
    // ptr() is what goes to glUniformMatrix4fv with transpose = GL_TRUE: the
    // 16 floats row by row, so the translation is at indices 3, 7 and 11 and
    // the shader sees the column-major matrix that multiplies column vectors.
    const mat4 t = mat4::translation(1, 2, 3);
    // Element [r][c] of a mat4 is at index 4r + c, so [0][3] is index 3 and [2][3] is index 11.
    const float* p = t.ptr();
    const float expected[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], expected[i]) << i;
    EXPECT_EQ(t[0][3], 1);
    EXPECT_EQ(t.data[2][3], 3);
}

TEST(MatrixStorage, ListConstructor) {
    const mat2 m{1, 2, 3, 4};
    EXPECT_EQ(m[0][0], 1);
    EXPECT_EQ(m[0][1], 2);
    EXPECT_EQ(m[1][0], 3);
    EXPECT_EQ(m[1][1], 4);
    // Four values are taken and the 5 is dropped. Too many values are accepted, too few are not.
    EXPECT_EQ((mat2{1, 2, 3, 4, 5}), m);  // extra values are ignored

    const std::vector<float> values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const mat3 fromVector{std::span<const float>(values)};
    // Row 2, column 0 is index 2 * 3 + 0 = 6, the seventh value.
    EXPECT_EQ(fromVector[2][0], 7);
    EXPECT_EQ(fromVector[2][2], 9);
}

TEST(MatrixStorage, ListConstructorFailsOnAShortList) {
    EXPECT_THROW((mat2{1, 2, 3}), std::out_of_range);
    EXPECT_THROW((mat3{1, 2, 3, 4, 5, 6, 7, 8}), std::out_of_range);
    try {
        mat2 m{1, 2, 3};
        (void)m;
        // Reached if the constructor accepts the short list; otherwise the exception skips it.
        FAIL();
    } catch (const std::out_of_range& e) {
        // A mat2 needs indices 0 to 3 and three values were given, so the message names the first
        // index that is missing.
        EXPECT_NE(std::string(e.what()).find("index 3"), std::string::npos) << e.what();
    }
}

TEST(MatrixStorage, IdentityClearTransposeMms) {
    EXPECT_EQ(mat3::identity(), (mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    mat2 m;
    m.makeIdentity();
    EXPECT_EQ(m, (mat2{1, 0, 0, 1}));
    // Sets every element to the value, the diagonal included, so clear(0) gives the zero matrix
    // and not the identity.
    m.clear(7);
    EXPECT_EQ(m, (mat2{7, 7, 7, 7}));

    mat3 t{1, 2, 3, 4, 5, 6, 7, 8, 9};
    t.transpose();
    EXPECT_EQ(t, (mat3{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    const mat34 wide{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The first column 1, 5, 9 becomes the first row.
    EXPECT_EQ(wide.transposed(), (mat43{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));

    mat2 scaled;
    // Writes the scaled elements to the second argument and returns a reference to it. The matrix
    // it is called on is a temporary here, so a reference to that one would dangle.
    EXPECT_EQ(&(mat2{1, 2, 3, 4}).mms(2, scaled), &scaled);
    EXPECT_EQ(scaled, (mat2{2, 4, 6, 8}));
}

TEST(MatrixStorage, EqualityAndIsFinite) {
    // Equality compares floats and not bytes: the two zeros differ in their sign bit and still
    // count as equal, while NaN makes a matrix unequal to itself.
    EXPECT_EQ((mat2{0.0f, 1, 2, 3}), (mat2{-0.0f, 1, 2, 3}));
    EXPECT_FALSE((mat2{kNaN, 1, 2, 3}) == (mat2{kNaN, 1, 2, 3}));
    EXPECT_TRUE(mat4::identity().isFinite());
    EXPECT_FALSE((mat2{1, std::numeric_limits<float>::infinity(), 0, 1}).isFinite());
}

// --- Products ----------------------------------------------------------------------

TEST(MatrixProducts, HandComputed) {
    // Two matrices that do not commute, so a swapped order shows: the first element is 1 * 5 + 2 *
    // 7 = 19 for a * b and 5 * 1 + 6 * 3 = 23 for b * a.
    const mat2 a{1, 2, 3, 4};
    const mat2 b{5, 6, 7, 8};
    EXPECT_EQ(a * b, (mat2{19, 22, 43, 50}));
    EXPECT_EQ(b * a, (mat2{23, 34, 31, 46}));
    EXPECT_EQ(a * vec2(1, 1), vec2(3, 7));      // column vector
    EXPECT_EQ((mat3{1, 2, 3, 4, 5, 6, 7, 8, 9} * vec3(1, 0, -1)), vec3(-2, -2, -2));
    const mat4 m{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Adds columns 0 and 3: 1 + 4 = 5, 5 + 8 = 13 and so on. With the vector on the left it is
    // rows 0 and 3 instead: 1 + 13 = 14.
    EXPECT_EQ(m * vec4(1, 0, 0, 1), vec4(5, 13, 21, 29));
    EXPECT_EQ(vec4(1, 0, 0, 1) * m, vec4(14, 16, 18, 20));  // row vector
}

TEST(MatrixProducts, SumsStartFromPositiveZero) {
    const mat2 negZero{-0.0f, -0.0f, -0.0f, -0.0f};
    // Each product is -0, and adding -0 to a starting +0 gives +0. A sum begun with its first
    // product would stay at -0.
    const vec2 v = negZero * vec2(1, 1);
    EXPECT_FALSE(std::signbit(v.x));
    EXPECT_FALSE(std::signbit((negZero * negZero)[0][0]));
    // Accumulated in increasing k: (1e8 + 1) - 1e8 loses the 1.
    EXPECT_EQ((mat3{1e8f, 1, -1e8f, 0, 0, 0, 0, 0, 0} * vec3(1, 1, 1)).x, 0);
}

TEST(MatrixProducts, NaNPropagatesThroughZeroProducts) {
    // The x element is NaN * 0 + 0 * 1. Skipping terms with a zero factor would be faster but
    // would hide the NaN.
    const mat2 withNaN{kNaN, 0, 0, 1};
    EXPECT_TRUE(std::isnan((withNaN * vec2(0, 1)).x));
}

TEST(MatrixProducts, TransformAppliesScaleThenRotationThenTranslation) {
    const mat4 model = mat4::translation(10, 0, 0) * mat4::zRotation(kPi / 2) * mat4::scaling(2, 1, 1);
    // (1, 0, 0) scaled to (2, 0, 0), rotated to (0, 2, 0), moved to (10, 2, 0).
    EXPECT_TRUE(near(model * vec4(1, 0, 0, 1), vec4(10, 2, 0, 1), 1e-6));
    // With w = 1 the last column is added in full, so the origin lands on the translation itself.
    // With w = 0 it drops out.
    EXPECT_EQ(mat4::translation(1, 2, 3) * vec4(0, 0, 0, 1), vec4(1, 2, 3, 1));
    EXPECT_EQ(mat4::translation(vec3(1, 2, 3)) * vec4(1, 1, 1, 0), vec4(1, 1, 1, 0));  // directions do not move
}

// --- Builders ------------------------------------------------------------------------

TEST(MatrixBuilders, TranslationAndScaling) {
    // Pairs a built matrix with its expected elements, the name telling which row failed.
    struct Case {
        const char* name;
        mat4 got, expected;
    };
    const Case cases[] = {
        {"translation", mat4::translation(1, 2, 3), mat4{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
        {"translation vec3", mat4::translation(vec3(-1, 0, 5)), mat4{1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1}},
        {"scaling", mat4::scaling(2, 3, 4), mat4{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

    // The mat3 translation puts its third value on the diagonal.
    EXPECT_EQ(mat3::translation(5, 6, 0), (mat3{1, 0, 5, 0, 1, 6, 0, 0, 0}));
    // A third value of 1 gives the usual 2D translation, which leaves the third coordinate alone.
    // With 0 the bottom row is all zeros and the matrix has no inverse.
    EXPECT_EQ(mat3::translation(vec3(5, 6, 1)), (mat3{1, 0, 5, 0, 1, 6, 0, 0, 1}));
    // All three values go on the diagonal, whereas the mat4 form keeps its fourth diagonal element
    // at 1.
    EXPECT_EQ(mat3::scaling(2, 3, 4), (mat3{2, 0, 0, 0, 3, 0, 0, 0, 4}));
    EXPECT_EQ(mat2::scaling(2, 3), (mat2{2, 0, 0, 3}));
}

TEST(MatrixBuilders, AxisRotations) {
    const long double a = 0.5L;
    // Sine and cosine are taken in long double and rounded to float once. The exact comparisons
    // below need the builders to round in the same way.
    const float c = float(std::cos(a)), s = float(std::sin(a));
    EXPECT_EQ(mat4::xRotation(a), (mat4{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}));
    // The minus sign is below the diagonal here, and above it for x and z, because a positive turn
    // about y takes z towards x.
    EXPECT_EQ(mat4::yRotation(a), (mat4{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}));
    EXPECT_EQ(mat4::zRotation(a), (mat4{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(mat3::zRotation(a), (mat3{c, -s, 0, s, c, 0, 0, 0, 1}));
    EXPECT_EQ(mat3::xRotation(a), (mat3{1, 0, 0, 0, c, -s, 0, s, c}));
    EXPECT_EQ(mat3::yRotation(a), (mat3{c, 0, s, 0, 1, 0, -s, 0, c}));
    // Counter-clockwise in a y-up frame: x turns towards y.
    EXPECT_TRUE(near(mat4::zRotation(kPi / 2) * vec4(1, 0, 0, 0), vec4(0, 1, 0, 0)));
}

// The axis and angle form has the opposite sign from the single axis builders. Swapping one for
// the other needs the angle negated.
TEST(MatrixBuilders, AxisAngleRotationTurnsTheOtherWay) {
    for (long double a : {0.3L, 1.0L, -2.0L}) {
        EXPECT_EQ(mat4::rotation(a, vec3(0, 0, 1)), mat4::zRotation(-a)) << double(a);
        EXPECT_EQ(mat4::rotation(a, vec3(0, 0, 2)), mat4::zRotation(-a)) << double(a);  // normalised axis
        EXPECT_EQ(mat4::rotation(a, 0, 0, 1), mat4::zRotation(-a));
        // The two other axes are checked with a tolerance, unlike the z axis above.
        EXPECT_TRUE(near(mat3::rotation(a, vec3(1, 0, 0)), mat3::xRotation(-a)));
        EXPECT_TRUE(near(mat3::rotation(a, vec3(0, 3, 0)), mat3::yRotation(-a)));
    }
    // A zero axis stays zero: only the c terms of the diagonal remain.
    const mat3 zeroAxis = mat3::rotation(kPi / 3, vec3(0, 0, 0));
    EXPECT_TRUE(near(zeroAxis, mat3{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}));
}

TEST(MatrixBuilders, Orthographic) {
    // Maps the box from 0 to 2 onto -1 to 1, so its corners land on the corners of clip space.
    const mat4 o = mat4::orthographic(0, 2, 0, 2, -1, 1);
    EXPECT_EQ(o * vec4(2, 2, 0, 1), vec4(1, 1, 0, 1));
    EXPECT_EQ(o * vec4(0, 0, 0, 1), vec4(-1, -1, 0, 1));
    // A y-down screen of 640 x 480 with n = 1, f = 3: every element by hand.
    const mat4 screen = mat4::orthographic(0, 640, 480, 0, 1, 3);
    // The y scale is 2 / (t - b) = 2 / (0 - 480), negative because bottom is greater than top,
    // which turns the picture over. For z, -2 / (3 - 1) = -1 and -(3 + 1) / (3 - 1) = -2.
    EXPECT_EQ(screen, (mat4{2.0f / 640, 0, 0, -1, 0, 2.0f / -480, 0, 1, 0, 0, -1, -2, 0, 0, 0, 1}));
}

TEST(MatrixBuilders, OrthographicInverseUndoesOrthographic) {
    struct Case {
        float l, r, b, t, n, f;
    };
    // The boxes include a flipped y axis, sides that are not symmetric and near and far values
    // below zero.
    const Case cases[] = {{0, 640, 480, 0, -1, 1}, {0, 2, 0, 2, 1, 3}, {-5, 7, -2, 9, 0.5f, 100}, {0, 1, 1, 0, -10, -2}};
    for (const Case& c : cases) {
        const mat4 o = mat4::orthographic(c.l, c.r, c.b, c.t, c.n, c.f);
        const mat4 inv = mat4::orthographicInverse(c.l, c.r, c.b, c.t, c.n, c.f);
        // The middle of the depth range in view space, where z points backwards: n = 1 and f = 3
        // give -2.
        EXPECT_EQ(inv[2][3], -(c.n + c.f) * 0.5f);
        EXPECT_TRUE(near(inv * o, mat4::identity(), 1e-5)) << (inv * o).toString();
        EXPECT_TRUE(near(o * inv, mat4::identity(), 1e-5)) << (o * inv).toString();
    }
}

TEST(MatrixBuilders, PerspectiveFrustum) {
    // Arguments are left, right, bottom, top, near and far. The depth terms are -(3 + 1) / (3 - 1)
    // = -2 and -2 * 3 * 1 / (3 - 1) = -3, and the last row makes w the negated z for the later
    // division.
    EXPECT_EQ(mat4::perspective(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 3.0f),
              (mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0}));
    // An off-centre frustum fills the third column: (2 + 0) / (2 - 0) = 1 and (4 + 0) / (4 - 0) =
    // 1. The doubled height halves the y scale.
    EXPECT_EQ(mat4::perspective(0.0f, 2.0f, 0.0f, 4.0f, 1.0f, 3.0f),
              (mat4{1, 0, 1, 0, 0, 0.5f, 1, 0, 0, 0, -2, -3, 0, 0, -1, 0}));
}

TEST(MatrixBuilders, PerspectiveFieldOfViewIsInDegrees) {
    // This overload takes width, height, angle, near and far. The angle spans the full height, so
    // the y scale is 1 / tan 45 = 1 and the x scale is that times height over width, 0.75.
    const mat4 p = mat4::perspective(640.0f, 480.0f, 90.0f, 0.1f, 100.0f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6);  // tan 45 degrees
    EXPECT_NEAR(p[0][0], 480.0f / 640.0f, 1e-6);
    EXPECT_EQ(p[0][2], 0);
    EXPECT_EQ(p[1][2], 0);
    EXPECT_EQ(p[3][2], -1);
    EXPECT_EQ(p[3][3], 0);

    // Returns the six bounds that the frustum overload of perspective takes, in the same order:
    // left, right, bottom, top, near, far.
    const auto frustum = mat4::cperspective(200.0f, 100.0f, 60.0f, 2.0f, 50.0f);
    // The factor turns degrees into half the angle in radians, so 60 becomes 30 degrees and the
    // top is 2 tan 30, about 1.1547. The sides are twice that, because the view is 200 by 100.
    const float ymax = float(2.0L * std::tan(60.0L * static_cast<long double>(0.008726646259971648)));
    EXPECT_EQ(frustum[3], ymax);
    EXPECT_EQ(frustum[2], -ymax);
    EXPECT_EQ(frustum[1], 2.0f * ymax);
    EXPECT_EQ(frustum[0], -2.0f * ymax);
    EXPECT_EQ(frustum[4], 2.0f);
    EXPECT_EQ(frustum[5], 50.0f);
}

TEST(MatrixBuilders, PerspectiveInverseUndoesPerspective) {
    const mat4 p = mat4::perspective(-2.0f, 3.0f, -1.0f, 1.5f, 0.5f, 20.0f);
    // Takes the same arguments as the matching perspective overload. The bounds are off-centre, so
    // the terms in the third column have to be undone as well.
    const mat4 inv = mat4::persperctiveInverse(-2.0f, 3.0f, -1.0f, 1.5f, 0.5f, 20.0f);
    EXPECT_TRUE(near(inv * p, mat4::identity(), 1e-5)) << (inv * p).toString();
    const mat4 q = mat4::perspective(800.0f, 600.0f, 70.0f, 0.1f, 10.0f);
    const mat4 qinv = mat4::persperctiveInverse(800.0f, 600.0f, 70.0f, 0.1f, 10.0f);
    EXPECT_TRUE(near(qinv * q, mat4::identity(), 1e-5)) << (qinv * q).toString();
}

TEST(MatrixBuilders, LookAt) {
    // The eye looks down -z with y up, which needs no rotation, so what remains is the move by -5.
    EXPECT_EQ(mat4::lookAt(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0)),
              (mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1}));
    // Looking down -x from (3, 0, 0): the target lands on the -z axis.
    const mat4 side = mat4::lookAt(vec3(3, 0, 0), vec3(0, 0, 0), vec3(0, 1, 0));
    EXPECT_TRUE(near(side * vec4(0, 0, 0, 1), vec4(0, 0, -3, 1)));
    // A point one unit above the eye stays one unit up and at depth 0, which fixes the up
    // direction that the target alone leaves open.
    EXPECT_TRUE(near(side * vec4(3, 1, 0, 1), vec4(0, 1, 0, 1)));
}

// --- Determinant and inverse ---------------------------------------------------------

TEST(MatrixInverse, DeterminantByHand) {
    EXPECT_EQ((mat2{4, 7, 2, 6}).det(), 10);
    // Along the first row: 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
    EXPECT_EQ((mat3{1, 2, 3, 4, 5, 6, 7, 8, 10}).det(), -3);
    // The second row is twice the first, so the determinant is exactly 0.
    EXPECT_EQ((mat3{1, 2, 3, 2, 4, 6, 1, 1, 1}).det(), 0);
    EXPECT_EQ((mat4{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}).det(), 120);
    EXPECT_EQ((mat4{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).det(), -1);  // one swap
    EXPECT_EQ((mat4{1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2}).det(), 72);
    const mat4 trs = mat4::translation(1, 2, 3) * mat4::zRotation(0.5L) * mat4::scaling(2, 3, 4);
    // Translation and rotation leave volume unchanged, so what counts is the scaling, 2 * 3 * 4.
    EXPECT_NEAR(trs.det(), 24, 1e-5);
}

TEST(MatrixInverse, HandComputedInverses) {
    // The determinant is 10: swap 4 and 6, negate 7 and 2, and divide by 10.
    EXPECT_TRUE(near((mat2{4, 7, 2, 6}).inverse(), mat2{0.6f, -0.7f, -0.2f, 0.4f}));
    EXPECT_TRUE(near((mat3{2, 0, 0, 0, 4, 0, 0, 0, 8}).inverse(), mat3{0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}));
    // The determinant is -24 + 40 - 15 = 1, so the inverse has whole elements. The wider tolerance
    // allows for their size.
    EXPECT_TRUE(near((mat3{1, 2, 3, 0, 1, 4, 5, 6, 0}).inverse(), mat3{-24, 18, 5, 20, -15, -4, -5, 4, 1}, 1e-4));
    EXPECT_TRUE(near(mat4::translation(1, 2, 3).inverse(), mat4::translation(-1, -2, -3)));
}

TEST(MatrixInverse, ProductWithTheInverseIsTheIdentity) {
    const mat4 trs = mat4::translation(1, -2, 3) * mat4::yRotation(0.7L) * mat4::scaling(2, 3, 4);
    EXPECT_TRUE(near(trs.inverse() * trs, mat4::identity(), 1e-5));
    const mat4 dense{1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2};
    EXPECT_TRUE(near(dense * dense.inverse(), mat4::identity(), 1e-5));
    // The third value must be 1 here: with 0 the product would be singular.
    const mat3 m3 = mat3::translation(vec3(4, 5, 1)) * mat3::zRotation(1.2L);
    EXPECT_TRUE(near(m3.inverse() * m3, mat3::identity(), 1e-5));
}

TEST(MatrixInverse, ThreeForms) {
    const mat3 m{1, 2, 3, 0, 1, 4, 5, 6, 0};
    mat3 result;
    // The three forms are a result written to an argument and returned by reference, a new matrix,
    // and a change in place. They must agree exactly.
    mat3& ref = m.invert(result);
    EXPECT_EQ(&ref, &result);
    EXPECT_EQ(result, m.inverse());
    mat3 inPlace = m;
    inPlace.invert();
    EXPECT_EQ(inPlace, result);

    mat4 self = mat4::scaling(2, 4, 8);
    // This holds as long as elements are not overwritten while others still need them. Diagonal
    // matrices would hide some mistakes of that kind, so the full mat2 and mat3 below are tried as
    // well.
    self.invert(self);  // the result may alias the matrix itself
    EXPECT_EQ(self, mat4::scaling(0.5f, 0.25f, 0.125f));
    mat2 self2{4, 7, 2, 6};
    self2.invert(self2);
    EXPECT_EQ(self2, (mat2{4, 7, 2, 6}).inverse());
    mat3 self3{1, 2, 3, 0, 1, 4, 5, 6, 0};
    self3.invert(self3);
    EXPECT_EQ(self3, m.inverse());
}

TEST(MatrixInverse, SingularMatricesGiveNonFiniteElementsWithoutError) {
    mat4 zero;
    // A default matrix is NaN already and would pass the check below without any division by zero.
    zero.clear(0);
    EXPECT_NO_THROW(zero.inverse());
    EXPECT_FALSE(zero.inverse().isFinite());
    EXPECT_FALSE((mat3{1, 2, 3, 2, 4, 6, 1, 1, 1}).inverse().isFinite());
    EXPECT_FALSE((mat2{1, 2, 2, 4}).inverse().isFinite());
    // One scale of 0 is enough to make the determinant 0. Callers that may meet such a matrix have
    // to check isFinite themselves, since nothing is thrown.
    EXPECT_FALSE(mat4::scaling(1, 0, 1).inverse().isFinite());
}

// --- In-place builders -----------------------------------------------------------------

TEST(MatrixInPlace, BuildersPremultiply) {
    mat4 m = mat4::scaling(2, 2, 2);
    m.translate(1, 0, 0);  // m = T * S: scale first, then move
    // The point goes from 1 to 2 by the scale and to 3 by the move. Multiplied on the other side
    // it would be moved first and end at 4.
    EXPECT_EQ(m * vec4(1, 0, 0, 1), vec4(3, 0, 0, 1));

    mat4 a = mat4::identity();
    EXPECT_EQ(a.translate(vec3(1, 2, 3)), mat4::translation(1, 2, 3));
    mat4 b = mat4::translation(1, 0, 0);
    b.rotateZ(kPi / 2);  // the translation turns with it
    EXPECT_TRUE(near(b * vec4(0, 0, 0, 1), vec4(0, 1, 0, 1)));

    mat4 chain = mat4::identity();
    // Each call changes the matrix and returns it, which is what makes the chain possible. The
    // rotation about x acts first on a vector.
    chain.rotateX(0.3L).rotateY(0.4L).rotateZ(0.5L);
    // Each step multiplies the new rotation onto the left of the result so far.
    EXPECT_EQ(chain, mat4::zRotation(0.5L) * (mat4::yRotation(0.4L) * (mat4::xRotation(0.3L) * mat4::identity())));

    mat3 r = mat3::identity();
    EXPECT_EQ(r.rotate(0.25L, vec3(0, 1, 1)), mat3::rotation(0.25L, vec3(0, 1, 1)) * mat3::identity());
    mat3 s = mat3::identity();
    EXPECT_EQ(s.scale(1, 2, 3), mat3::scaling(1, 2, 3));
    mat2 s2{1, 1, 1, 1};
    // From the left the factors scale rows: 2, 2 and 3, 3. From the right they would scale columns
    // and give 2, 3, 2, 3.
    EXPECT_EQ(s2.scale(2, 3), (mat2{2, 2, 3, 3}));

    mat4 nan;
    // A builder multiplies the present contents and does not replace them, so a matrix has to be
    // set, for instance to the identity, before the first call.
    nan.translate(1, 2, 3);
    EXPECT_FALSE(nan.isFinite());
    EXPECT_TRUE(std::isnan(nan[3][3]));  // 0 * NaN stays NaN
}

// --- Parts -------------------------------------------------------------------------------

TEST(MatrixParts, TranslationPart) {
    mat4 m = mat4::scaling(2, 3, 4);
    // The setter replaces the last column in the first three rows and leaves the scale in place.
    // The getter returns that column in an otherwise identity matrix.
    m.translation({7, 8, 9});
    EXPECT_EQ(m, (mat4{2, 0, 0, 7, 0, 3, 0, 8, 0, 0, 4, 9, 0, 0, 0, 1}));
    EXPECT_EQ(m.translation(), mat4::translation(7, 8, 9));

    mat4 copy = mat4::identity();
    // Given a matrix, it takes over the last column alone: the scale of 2, 3, 4 does not come
    // along.
    copy.translation(m);
    EXPECT_EQ(copy, mat4::translation(7, 8, 9));

    mat3 m3 = mat3::translation(5, 6, 0);
    EXPECT_EQ(m3.translation(), (mat3{1, 0, 5, 0, 1, 6, 0, 0, 1}));  // m22 = 1 again
    m3.translation({1, 2, 99});  // a mat3 takes two values
    // The 99 is ignored and the 0 in the corner stays, so setting the translation does not repair
    // a matrix built with a third value of 0.
    EXPECT_EQ(m3, (mat3{1, 0, 1, 0, 1, 2, 0, 0, 0}));
}

TEST(MatrixParts, ShortListsFailAfterStoringTheValuesBefore) {
    mat4 m = mat4::identity();
    // The values 4 and 5 are stored before the missing third one throws, and they are not rolled
    // back. A caller that catches the error holds a half changed matrix.
    EXPECT_THROW(m.translation({4, 5}), std::out_of_range);
    EXPECT_EQ(m, (mat4{1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1}));
    mat3 s = mat3::identity();
    EXPECT_THROW(s.scale({6}), std::out_of_range);
    EXPECT_EQ(s, (mat3{6, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_THROW(s.scale(std::span<const float>()), std::out_of_range);
}

TEST(MatrixParts, ScaleAndRotationParts) {
    mat4 m = mat4::translation(1, 2, 3) * mat4::scaling(2, 3, 4);
    // The scale is read straight off the diagonal, which is right for a matrix without rotation.
    EXPECT_EQ(m.scale(), mat4::scaling(2, 3, 4));
    m.scale({5, 6, 7});
    EXPECT_EQ(m, (mat4{5, 0, 0, 1, 0, 6, 0, 2, 0, 0, 7, 3, 0, 0, 0, 1}));
    mat4 other = mat4::identity();
    other.scale(m);
    EXPECT_EQ(other, mat4::scaling(5, 6, 7));
    // A mat3 counts as a 2D transform here: two diagonal values are read and the corner is
    // returned as 1, although it holds 9.
    EXPECT_EQ(mat3::translation(4, 5, 9).scale(), (mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    const mat4 rz = mat4::translation(1, 2, 3) * mat4::zRotation(0.5L);
    // Copies the upper left 3 by 3 block, so the translation is left out. The setter below writes
    // the same block and keeps the last column.
    EXPECT_EQ(rz.rotation(), mat3::zRotation(0.5L));
    mat4 target = mat4::translation(1, 2, 3);
    target.rotation(mat3::zRotation(0.5L));
    EXPECT_EQ(target, rz);
}

// --- Text ------------------------------------------------------------------------------------

TEST(MatrixText, ToString) {
    EXPECT_EQ(mat2::identity().toString(), "[[1, 0], [0, 1]]");
    EXPECT_EQ(mat34().toString(), "[[nan, nan, nan, nan], [nan, nan, nan, nan], [nan, nan, nan, nan]]");
    // Numbers are shortened to six significant digits, so 1234567 loses its last one and the text
    // cannot be read back exactly.
    EXPECT_EQ((mat2{0.5f, -2, 1234567, 0}).toString(), "[[0.5, -2], [1.23457e+06, 0]]");
}

TEST(MatrixText, ToPrettyString) {
    // [1, 0] has 6 characters, so each element is padded to 5.
    EXPECT_EQ(mat2::identity().toPrettyString(), "[[    1,     0]\n [    0,     1]]");
    // The greatest row, [1, 0, 0, 0], has 12 characters, so each element is padded to 11. Later
    // rows begin with a space to line up under the double bracket.
    EXPECT_EQ(mat4::identity().toPrettyString(),
              "[[          1,           0,           0,           0]\n"
              " [          0,           1,           0,           0]\n"
              " [          0,           0,           1,           0]\n"
              " [          0,           0,           0,           1]]");
    // Greatest row [100, 0.5] (10 characters), least row [1, 2]: width 9.
    EXPECT_EQ((mat2{100, 0.5f, 1, 2}).toPrettyString(), "[[      100,       0.5]\n [        1,         2]]");
    // The width comes from the greatest and the least row only, and an
    // element of another row that is longer is not cut.
    EXPECT_EQ((mat3{0, 0, 0, 1, 1234567, 0, 5, 0, 0}).toPrettyString(),
              "[[       0,        0,        0]\n"
              " [       1, 1.23457e+06,        0]\n"
              " [       5,        0,        0]]");
}

}  // namespace
