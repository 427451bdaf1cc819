/*
 * Checks the quaternion type by building values, running them through products, builders and
 * conversions, and comparing the results with hand-computed numbers or with the matching mat3 and
 * mat4 rotations. Equality is exact where the arithmetic is exact or its rounding is itself under
 * test; elsewhere near or EXPECT_NEAR allows a tolerance. Angles are in radians, and composition
 * follows the matrix convention, with the right-hand factor applied first. Conversions back from a
 * matrix are compared up to sign where either sign could come out. The tests share just two
 * constants, so they can run in any order.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <type_traits>
#include <unordered_set>

#include "test_util.hpp"

using namespace svmath;
using svtest::near;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const long double kPi = std::numbers::pi_v<long double>;

// ptr() is read as an array of w, x, y, z below, which needs four floats without padding. Trivial
// copyability still permits the default constructor to fill in NaN.
static_assert(sizeof(quat) == 4 * sizeof(float) && std::is_trivially_copyable_v<quat>);

// --- Construction -----------------------------------------------------------------

TEST(QuaternionConstruction, DefaultAndForms) {
    // A default quaternion is NaN in all four components, not zero or identity, so it has to be
    // assigned before use. The check goes through isnan because NaN compares unequal even to
    // itself.
    quat q;
    EXPECT_TRUE(std::isnan(q.w) && std::isnan(q.x) && std::isnan(q.y) && std::isnan(q.z));
    EXPECT_FALSE(q.isFinite());

    const quat fromVec4(vec4(1, 2, 3, 4));  // storage order w, x, y, z
    EXPECT_EQ(fromVec4.w, 1);
    EXPECT_EQ(fromVec4.x, 2);
    EXPECT_EQ(fromVec4.y, 3);
    EXPECT_EQ(fromVec4.z, 4);
    EXPECT_EQ(quat(5, vec3(6, 7, 8)), quat(5, 6, 7, 8));
    EXPECT_EQ(fromVec4.ptr()[0], 1);
    EXPECT_EQ(fromVec4.ptr()[3], 4);

    EXPECT_EQ(quat::identity(), quat(1, 0, 0, 0));
    q.makeIdentity();
    EXPECT_EQ(q, quat::identity());
    q.y = 0.5f;
    EXPECT_EQ(q, quat(1, 0, 0.5f, 0));
}

TEST(QuaternionConstruction, EqualityOrderingTextHash) {
    // Equality follows float comparison and not bit patterns: NaN components make a quaternion
    // unequal to another one like it, while 0.0 and -0.0 match.
    EXPECT_FALSE(quat() == quat());
    EXPECT_EQ(quat(1, 0.0f, 0, 0), quat(1, -0.0f, 0, 0));
    // Ordering is lexicographic from w to z: w decides here although the other three components
    // are larger on the left, and z counts only when the rest tie.
    EXPECT_LT(quat(0, 9, 9, 9), quat(1, 0, 0, 0));
    EXPECT_GT(quat(1, 0, 0, 2), quat(1, 0, 0, 1));
    // NaN is neither less nor greater than 5, so compare moves on and ends at 0. A result of 0
    // therefore does not imply that == holds.
    EXPECT_EQ(compare(quat(1, kNaN, 0, 0), quat(1, 5, 0, 0)), 0);
    EXPECT_EQ(quat(1, 0, 0.5f, -2).toString(), "[1, 0, 0.5, -2]");
    std::unordered_set<quat> set = {quat(1, 0, 0, 0), quat(1, 0, 0, 0), quat(0, 1, 0, 0)};
    EXPECT_EQ(set.size(), 2u);
}

// --- Arithmetic -------------------------------------------------------------------

TEST(QuaternionArithmetic, HamiltonProduct) {
    const quat one(1, 0, 0, 0), i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    struct Case {
        const char* name;
        quat got, expected;
    };
    // The last row by hand: w = 5 - 12 - 21 - 32 = -60, x = 6 + 10 + 24 - 28 = 12, y = 7 - 16 + 15
    // + 24 = 30, z = 8 + 14 - 18 + 20 = 24. Small integers are exact in float, so no tolerance is
    // needed. The i*j and j*i rows pin the order of the operands.
    const Case cases[] = {
        {"i*j = k", i * j, k},       {"j*i = -k", j * i, quat(0, 0, 0, -1)},
        {"j*k = i", j * k, i},       {"k*i = j", k * i, j},
        {"i*i = -1", i * i, quat(-1, 0, 0, 0)},
        {"1*q = q", one * quat(0.5f, 1, 2, 3), quat(0.5f, 1, 2, 3)},
        {"general", quat(1, 2, 3, 4) * quat(5, 6, 7, 8), quat(-60, 12, 30, 24)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(QuaternionArithmetic, ComponentWiseOperators) {
    EXPECT_EQ(quat(1, 2, 3, 4) + quat(1, 1, 1, 1), quat(2, 3, 4, 5));
    EXPECT_EQ(quat(1, 2, 3, 4) - quat(1, 1, 1, 1), quat(0, 1, 2, 3));
    EXPECT_EQ(quat(1, 2, 3, 4) * 0.5f, quat(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(quat(1, 2, 3, 4) * 2, quat(2, 4, 6, 8));  // the scalar converts to float
}

TEST(QuaternionArithmetic, MagnitudeAndNormalize) {
    // 1 + 4 + 4 + 16 = 25, a perfect square, so the magnitude is exact too.
    EXPECT_EQ(quat(1, 2, 2, 4).magnitudeSquared(), 25.0L);
    EXPECT_EQ(quat(1, 2, 2, 4).magnitude(), 5.0L);

    quat zero(0, 0, 0, 0);
    // A zero magnitude leaves the value alone; dividing by it would turn all components into NaN.
    zero.normalize();
    EXPECT_EQ(zero, quat(0, 0, 0, 0));
    EXPECT_EQ(quat(2, 0, 0, 0).normalized(), quat(1, 0, 0, 0));
    EXPECT_EQ(quat(1, 1, 1, 1).normalized(), quat(0.5f, 0.5f, 0.5f, 0.5f));
    // The exception for zero must not catch a NaN magnitude: x starts as 1 and has to come out as
    // NaN, so bad input stays visible.
    const quat nan = quat(kNaN, 1, 0, 0).normalized();
    EXPECT_TRUE(std::isnan(nan.x));
}

TEST(QuaternionArithmetic, InverseIsTheConjugate) {
    const quat q(0.6f, 0.8f, 0, 0);
    EXPECT_EQ(q.inverse(), quat(0.6f, -0.8f, 0, 0));
    EXPECT_TRUE(near(q * q.inverse(), quat::identity(), 1e-6));
    // The squared magnitude is 30, so r times its inverse is 30 and not 1. Inversion undoes a
    // rotation only for unit quaternions, such as q above.
    quat r(1, 2, 3, 4);
    r.invert();
    EXPECT_EQ(r, quat(1, -2, -3, -4));  // no division by the squared magnitude
}

// --- Builders -------------------------------------------------------------------------

TEST(QuaternionBuilders, AxisRotationsMatchTheMatrices) {
    for (long double a : {0.3L, 1.2L, -2.5L}) {
        SCOPED_TRACE(double(a));
        EXPECT_TRUE(near(quat::xRotation(a).toMatrix(), mat4::xRotation(a)));
        EXPECT_TRUE(near(quat::yRotation(a).toMatrix(), mat4::yRotation(a)));
        EXPECT_TRUE(near(quat::zRotation(a).toMatrix(), mat4::zRotation(a)));
        EXPECT_TRUE(near(quat::zRotation(a).toMatrix<3>(), mat3::zRotation(a)));
    }
    // The builder uses half the angle, and its sine and cosine are rounded to float only once, at
    // the end. Exact equality depends on that.
    EXPECT_EQ(quat::zRotation(1.0L), quat(float(std::cos(0.5L)), 0, 0, float(std::sin(0.5L))));
}

TEST(QuaternionBuilders, AxisRotation) {
    // Angle 0 must yield identity without the axis taking part, since even 0 * NaN is NaN.
    EXPECT_EQ(quat::axisRotation(0, vec3(kNaN, kNaN, kNaN)), quat(1, 0, 0, 0));
    EXPECT_EQ(quat::axisRotation(0.8L, vec3(0, 0, 1)), quat::zRotation(0.8L));
    // The axis is not normalised.
    const quat twice = quat::axisRotation(0.8L, vec3(0, 2, 0));
    // The axis length 2 scales the sine of the half angle, so the result is not a unit quaternion;
    // callers need a unit axis for a pure rotation. Doubling a float is exact, which allows the
    // strict comparison.
    EXPECT_EQ(twice.y, 2 * float(std::sin(0.4L)));
}

TEST(QuaternionBuilders, EulerRotation) {
    for (long double a : {0.25L, -1.5L, 3.0L}) {
        // With two angles at zero, their half-angle factors are exactly 1 and 0, so the combined
        // formula must reduce to the single-axis builder without extra rounding.
        EXPECT_EQ(quat::eulerRotation(a, 0, 0), quat::xRotation(a)) << double(a);
        EXPECT_EQ(quat::eulerRotation(0, a, 0), quat::yRotation(a)) << double(a);
        EXPECT_EQ(quat::eulerRotation(0, 0, a), quat::zRotation(a)) << double(a);
    }
    // x first, then y, then z.
    const quat e = quat::eulerRotation(0.1L, 0.2L, 0.3L);
    EXPECT_TRUE(near(e, quat::zRotation(0.3L) * quat::yRotation(0.2L) * quat::xRotation(0.1L)));
    EXPECT_TRUE(near(e.toMatrix(), mat4::zRotation(0.3L) * mat4::yRotation(0.2L) * mat4::xRotation(0.1L)));
}

TEST(QuaternionBuilders, InPlaceRotationsPremultiply) {
    quat q = quat::identity();
    // Each call multiplies its rotation on the left and returns the same object, so a chain reads
    // in the order applied: x first, then z.
    q.rotateX(0.3L).rotateZ(0.6L);
    EXPECT_EQ(q, quat::zRotation(0.6L) * (quat::xRotation(0.3L) * quat::identity()));
    quat r = quat::identity();
    EXPECT_EQ(r.rotateY(0.4L), quat::yRotation(0.4L));
    quat s = quat::identity();
    EXPECT_EQ(s.rotateEuler(0.1L, 0.2L, 0.3L), quat::eulerRotation(0.1L, 0.2L, 0.3L) * quat::identity());
    quat t = quat::identity();
    EXPECT_EQ(t.rotateAxis(0.5L, vec3(0, 1, 0)), quat::axisRotation(0.5L, vec3(0, 1, 0)) * quat::identity());
}

// --- Conversions ----------------------------------------------------------------------

TEST(QuaternionConversion, ToMatrixDoesNotNormalise) {
    EXPECT_EQ(quat::identity().toMatrix(), mat4::identity());
    EXPECT_EQ(quat::identity().toMatrix<3>(), mat3::identity());
    EXPECT_EQ(quat(2, 0, 0, 0).toMatrix(), mat4::identity());  // w never enters the diagonal
    // With x = 2, m11 and m22 are 1 - 2 * 2 * 2 = -7, while m00 holds only y and z terms and stays
    // 1. A unit quaternion is needed to get a real rotation matrix.
    const mat4 m = quat(0, 2, 0, 0).toMatrix();
    EXPECT_EQ(m[0][0], 1);
    EXPECT_EQ(m[1][1], -7);
    EXPECT_EQ(m[2][2], -7);
    EXPECT_EQ(m[3][3], 1);
}

TEST(QuaternionConversion, EulerAnglesRecoverTheBuilderAngles) {
    const quat e = quat::eulerRotation(0.1L, 0.2L, 0.3L);
    EXPECT_NEAR(double(e.roll()), 0.1, 1e-6);
    EXPECT_NEAR(double(e.pitch()), 0.2, 1e-6);
    EXPECT_NEAR(double(e.yaw()), 0.3, 1e-6);
    EXPECT_EQ(quat::identity().yaw(), 0.0L);
    EXPECT_NEAR(double(quat::zRotation(kPi / 2).yaw()), double(kPi / 2), 1e-6);
}

// At gimbal lock (a quarter turn about y) rounding can put the sine of the
// pitch just past ±1; the pitch is then still the quarter turn, never NaN.
TEST(QuaternionConversion, PitchAtGimbalLockIsAQuarterTurn) {
    // The fixed seed repeats the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 random(1947);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    int pastOne = 0;
    for (int i = 0; i < 2000; ++i) {
        const long double a = angle(random), c = angle(random);
        for (long double b : {kPi / 2, -kPi / 2}) {
            const quat q = quat::eulerRotation(a, b, c);
            // This repeats the sine of the pitch, 2 * (w * y - x * z), with the products and
            // difference in float. Rounding there can push it past 1; widening before the doubling
            // adds no further error.
            const double sine = static_cast<double>(q.w * q.y - q.x * q.z) * 2.0;
            if (std::abs(sine) > 1.0) ++pastOne;
            const long double pitch = q.pitch();
            ASSERT_FALSE(std::isnan(pitch)) << "a = " << double(a) << ", b = " << double(b) << ", c = " << double(c);
            // The arcsine is very steep near 1: a sine that is off by 6e-8 already moves the angle
            // by about sqrt(1.2e-7) = 3.5e-4, hence the wide tolerance.
            EXPECT_NEAR(double(pitch), double(b), 1e-3);
        }
    }
    EXPECT_GT(pastOne, 0) << "no case reached the rounding this test is about";
    // Limiting the sine to ±1 must not hide a NaN input behind a valid angle.
    EXPECT_TRUE(std::isnan(quat(kNaN, 0, 0, 0).pitch()));
}

TEST(QuaternionConversion, ToAxisAngle) {
    // The result is one vector, the axis multiplied by the angle: 0.5 * (0, 1, 0).
    EXPECT_TRUE(near(quat::axisRotation(0.5L, vec3(0, 1, 0)).toAxisAngle(), vec3(0, 0.5f, 0)));
    EXPECT_TRUE(near(quat::xRotation(2.0L).toAxisAngle(), vec3(2, 0, 0), 1e-5));
    // No rotation: the axis falls back to x and the angle is 0.
    EXPECT_EQ(quat::identity().toAxisAngle(), vec3(0, 0, 0));
    // A scaled quaternion is normalised for the angle only.
    EXPECT_TRUE(near((quat::zRotation(1.0L) * 2.0f).toAxisAngle(), vec3(0, 0, 2), 1e-5));
}

TEST(QuaternionConversion, FromMatrixCoversEveryBranch) {
    struct Case {
        const char* name;
        quat q;
    };
    // A rotation by angle a has trace 1 + 2 * cos(a), which is -1 for a half turn. The skew row
    // has trace of about -0.98 with m22 largest, and unlike the half turns it has two sizeable
    // vector components to recover.
    const Case cases[] = {
        {"positive trace", quat::eulerRotation(0.2L, 0.3L, 0.4L)},
        {"half turn about x (m00 largest)", quat::xRotation(kPi)},
        {"half turn about y (m11 largest)", quat::yRotation(kPi)},
        {"half turn about z (m22 largest)", quat::zRotation(kPi)},
        {"large turn about a skew axis", quat::axisRotation(3.0L, vec3(0.6f, 0, 0.8f))},
    };
    // At a half turn w is close to 0, so its sign cannot tell q from -q; the dot product over all
    // four components can.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quat back = quat::fromMatrix(c.q.toMatrix<3>());
        // q and -q are the same rotation.
        const quat flipped = back.w * c.q.w + back.x * c.q.x + back.y * c.q.y + back.z * c.q.z < 0 ? back * -1.0f : back;
        EXPECT_TRUE(near(flipped, c.q, 1e-5));
    }
}

TEST(QuaternionConversion, FromMatrixKeepsTheHalfReciprocalInDouble) {
    // With a positive trace, w = 0.25 / (0.5 / r) is r / 2 whenever t = 0.5 / r
    // is kept in double; rounding t to float first moves w off by one ulp for
    // these traces.
    struct Case {
        float m00, m11, m22;
    };
    // The traces are 2, 1.75, 8.75 and 10, all exact in float, so the sum adds no rounding of its
    // own. These diagonals are not rotations; they only feed chosen traces into the formula.
    const Case cases[] = {{1, 0.5f, 0.5f}, {0.75f, 0.5f, 0.5f}, {3, 3, 2.75f}, {4, 3, 3}};
    for (const Case& c : cases) {
        const float trace = c.m00 + c.m11 + c.m22;
        SCOPED_TRACE(trace);
        const quat q = quat::fromMatrix(mat3{c.m00, 0, 0, 0, c.m11, 0, 0, 0, c.m22});
        // Bit patterns are compared because a tolerance would hide a shift of one ulp. Halving the
        // float square root is exact, so the expected value is rounded only in the root.
        EXPECT_EQ(svtest::bits(q.w), svtest::bits(std::sqrt(trace + 1) * 0.5f));
        EXPECT_EQ(q.x, 0);
    }
}

TEST(QuaternionConversion, LookRotationBranchesWithoutAPositiveTrace) {
    // Outside the positive-trace branch, s = sqrt(1 + mii - mjj - mkk) is a
    // float sum and a float square root; k = 0.5 / s and the components are
    // doubles rounded at the end. Values worked out in that precision (a sum
    // and square root in double would move several components by one ulp).
    struct Case {
        const char* name;
        vec3 forward, up;
        quat expected;
    };
    // The last row normalises forward to about (-0.949, 0.316, 0), with right (-0.316, -0.949, 0)
    // and up (0, 0, 1). The diagonal is then (-0.316, 0, 0), s = sqrt(1.316) = 1.147, and z = s /
    // 2 = 0.574, which is 0x1.25b378p-1.
    const Case cases[] = {
        {"m00 largest", vec3(-3, -3, -3), vec3(0, 0, 1),
         quat(0x1.b2e6b4p-2f, 0x1.a4151p-1f, -0x1.5c01fp-2f, -0x1.6848b2p-3f)},
        {"m11 largest", vec3(-3, -3, -2), vec3(0, 1, 0),
         quat(-0x1.c66294p-2f, -0x1.48a17ep-3f, 0x1.a8835cp-1f, -0x1.3306b2p-2f)},
        {"m22 largest", vec3(-3, 1, 0), vec3(0, 0, 1),
         quat(-0x1.a7601ep-2f, -0x1.a7601ep-2f, 0x1.25b378p-1f, 0x1.25b378p-1f)},
    };
    for (const Case& c : cases) EXPECT_EQ(quat::lookRotation(c.forward, c.up), c.expected) << c.name;
}

TEST(QuaternionConversion, LookRotation) {
    EXPECT_TRUE(near(quat::lookRotation(vec3(0, 0, 1), vec3(0, 1, 0)), quat::identity()));
    // Facing +x: the matrix columns are right (0, 0, -1), up and forward,
    // which is a quarter turn about y.
    const quat q = quat::lookRotation(vec3(3, 0, 0), vec3(0, 1, 0));
    EXPECT_TRUE(near(q, quat::yRotation(kPi / 2)));
    // The rotation carries +z onto the unit forward direction; the input length of 3 drops out.
    EXPECT_TRUE(near(q.toMatrix<3>() * vec3(0, 0, 1), vec3(1, 0, 0)));
    // Facing back and facing down exercise the other branches.
    EXPECT_TRUE(near(quat::lookRotation(vec3(0, 0, -1), vec3(0, 1, 0)).toMatrix<3>() * vec3(0, 0, 1), vec3(0, 0, -1)));
    // Looking straight down needs an up vector other than y, which would be parallel to forward
    // and leave the right axis undefined.
    const quat down = quat::lookRotation(vec3(0, -1, 0), vec3(0, 0, 1));
    EXPECT_TRUE(near(down.toMatrix<3>() * vec3(0, 0, 1), vec3(0, -1, 0)));
    // Up is already perpendicular to forward here, so +y must land on it unchanged.
    EXPECT_TRUE(near(down.toMatrix<3>() * vec3(0, 1, 0), vec3(0, 0, 1)));
}

}  // namespace
