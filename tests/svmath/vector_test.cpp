/*
 * Pins down the behaviour of the vector types for float, double and integer elements, from memory
 * layout and construction to arithmetic, ordering, text and hashing. Layout and constructor rules
 * are static_asserts, so breaking one stops the build before a test can run. Where rounding or the
 * sign of zero matters, results are compared through bits() or std::signbit, because == treats 0
 * and -0 as equal and never matches NaN. Tables of cases attach a name or trace where the values
 * alone would not tell which row failed. The tests share just the two constants kNaN and kInf, so
 * their order is free.
 */
#include <climits>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "test_util.hpp"

using namespace svmath;
using svtest::bits;

namespace {

// A NaN expectation cannot be written with EXPECT_EQ; results made from this constant are checked
// with std::isnan or EXPECT_FALSE.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// --- Layout -------------------------------------------------------------------

static_assert(sizeof(vec2) == 2 * sizeof(float) && sizeof(vec3) == 3 * sizeof(float) &&
              sizeof(vec4) == 4 * sizeof(float));
// Sizes in bytes with no padding: four 16-bit elements take 8, three doubles take 24.
static_assert(sizeof(vec2i) == 8 && sizeof(vec4i) == 16 && sizeof(vec2u) == 8 && sizeof(vec4us) == 8 &&
              sizeof(vec3d) == 24);
// Trivial copyability is what allows a vector to be copied as raw bytes.
static_assert(std::is_trivially_copyable_v<vec2> && std::is_trivially_copyable_v<vec4i> &&
              std::is_standard_layout_v<vec3>);

// Element counts are checked when the program is built.
static_assert(std::is_constructible_v<vec3, vec2, float>);
// The arguments may mix scalars and vectors in any position as long as their elements add up: 2 +
// 1 + 1 = 4 here, 1 + 3 = 4 in the next line.
static_assert(std::is_constructible_v<vec4, vec2, float, float>);
static_assert(std::is_constructible_v<vec4, float, vec3>);
static_assert(!std::is_constructible_v<vec3, float, float>);
static_assert(!std::is_constructible_v<vec3, float, float, float, float>);
// 3 + 2 = 5 elements are one too many for a vec4, and the surplus is refused, not dropped.
static_assert(!std::is_constructible_v<vec4, vec3, vec2>);
static_assert(!std::is_constructible_v<vec3, vec2>);  // a smaller vector alone does not fit
static_assert(std::is_constructible_v<vec2, vec4>);   // a larger one gives its leading elements

TEST(VectorLayout, ListOfVectorsIsOneRunOfFloats) {
    std::vector<vec2> list = {vec2(1, 2), vec2(3, 4)};
    // Reading f[2] steps from the first vector into the second, which works only while
    // sizeof(vec2) is exactly two floats.
    const float* f = list.data()->ptr();
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 2);
    EXPECT_EQ(f[2], 3);
    EXPECT_EQ(f[3], 4);
}

// --- Construction and constants ---------------------------------------------

TEST(VectorConstruction, DefaultIsQuietNaNForFloatsAndZeroForIntegers) {
    vec2 f;
    // The bit pattern is checked because == cannot confirm a NaN. All exponent bits and the top
    // mantissa bit are set, and the sign bit is clear.
    EXPECT_EQ(bits(f.x), 0x7FC00000u);
    EXPECT_EQ(bits(f.y), 0x7FC00000u);
    EXPECT_FALSE(f == f);
    EXPECT_FALSE(f.isFinite());

    vec3d d;
    // The double counterpart of the pattern above, read from the last element to show that the
    // default reaches the end of the vector.
    EXPECT_EQ(bits(d.z), 0x7FF8000000000000ull);

    EXPECT_EQ(vec2i(), vec2i(0, 0));
    EXPECT_EQ(vec4u(), vec4u(0, 0, 0, 0));
    EXPECT_EQ(vec3us(), vec3us(0, 0, 0));
}

TEST(VectorConstruction, FromScalarsAndSmallerVectors) {
    EXPECT_EQ(vec3(vec2(1, 2), 5), vec3(1, 2, 5));
    EXPECT_EQ(vec4(vec3(1, 2, 3), 4), vec4(1, 2, 3, 4));
    EXPECT_EQ(vec4(vec2(1, 2), 3, 4), vec4(1, 2, 3, 4));
    EXPECT_EQ(vec4(1, vec2(2, 3), 4), vec4(1, 2, 3, 4));
    EXPECT_EQ(vec4(vec2(1, 2), vec2(3, 4)), vec4(1, 2, 3, 4));
    // Narrowing keeps the leading elements and drops the rest; here 3 and 4 are lost.
    EXPECT_EQ(vec2(vec4(1, 2, 3, 4)), vec2(1, 2));
    EXPECT_EQ(vec3(vec4(1, 2, 3, 4)), vec3(1, 2, 3));
    // A single scalar fills each element, unlike a single smaller vector, which is refused at
    // build time.
    EXPECT_EQ(vec3(7), vec3(7, 7, 7));
    EXPECT_EQ(vec4(vec4i(1, -2, 3, 4)), vec4(1, -2, 3, 4));
}

TEST(VectorConstruction, NumericConversions) {
    // Between signed and unsigned of one width the bit pattern is kept.
    EXPECT_EQ(vec2u(-1, 2), vec2u(4294967295u, 2));
    // The way back is exact too: 4294967295 is 2^32 - 1, whose 32 bits read as signed are -1.
    EXPECT_EQ(vec2i(vec2u(4294967295u, 5)), vec2i(-1, 5));
    // A double rounds to the nearest float.
    EXPECT_EQ(vec2(0.1, 1.0 / 3.0), vec2(0.1f, 1.0f / 3.0f));
    // Widening from float to double adds no error, so exact equality holds.
    EXPECT_EQ(vec2d(vec2(0.5f, 0.25f)), vec2d(0.5, 0.25));
}

TEST(VectorConstruction, NamedConstants) {
    struct Case {
        const char* name;
        vec4 got, expected;
    };
    // vec2 and vec3 constants are widened with trailing 9s to share one table.
    const Case cases[] = {
        {"vec2 zero", vec4(vec2::zero(), 9, 9), vec4(0, 0, 9, 9)},
        {"vec2 one", vec4(vec2::one(), 9, 9), vec4(1, 1, 9, 9)},
        {"vec2 up (y-down)", vec4(vec2::up(), 9, 9), vec4(0, -1, 9, 9)},
        {"vec2 down", vec4(vec2::down(), 9, 9), vec4(0, 1, 9, 9)},
        {"vec2 left", vec4(vec2::left(), 9, 9), vec4(-1, 0, 9, 9)},
        {"vec2 right", vec4(vec2::right(), 9, 9), vec4(1, 0, 9, 9)},
        {"vec3 up (y-up)", vec4(vec3::up(), 9), vec4(0, 1, 0, 9)},
        {"vec3 down", vec4(vec3::down(), 9), vec4(0, -1, 0, 9)},
        {"vec3 forward", vec4(vec3::forward(), 9), vec4(0, 0, 1, 9)},
        {"vec3 back", vec4(vec3::back(), 9), vec4(0, 0, -1, 9)},
        {"vec4 up", vec4::up(), vec4(0, 1, 0, 0)},
        {"vec4 down", vec4::down(), vec4(0, -1, 0, 0)},
        {"vec4 left", vec4::left(), vec4(-1, 0, 0, 0)},
        {"vec4 right", vec4::right(), vec4(1, 0, 0, 0)},
        {"vec4 forward", vec4::forward(), vec4(0, 0, 1, 0)},
        {"vec4 back", vec4::back(), vec4(0, 0, -1, 0)},
        {"vec4 one", vec4::one(), vec4(1, 1, 1, 1)},
    };
    // The name is printed on failure, since several rows hold the same values.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(VectorConstruction, UnsignedConstantsWrap) {
    // Up on a vec2 is (0, -1), and -1 in an unsigned element wraps to its largest value: 2^32 - 1
    // for 32 bits, 65535 for 16. Signed elements keep -1.
    EXPECT_EQ(vec2u::up(), vec2u(0, 4294967295u));
    EXPECT_EQ(vec3u::left(), vec3u(4294967295u, 0, 0));
    EXPECT_EQ(vec2us::up(), vec2us(0, 65535));
    EXPECT_EQ(vec2i::up(), vec2i(0, -1));
}

// --- Members ---------------------------------------------------------------------

TEST(VectorMembers, LetterNamesAreReferencesToTheElements) {
    vec4 c(0.1f, 0.2f, 0.3f, 0.4f);
    // a is the fourth element and g the second, so these two writes must show up as w = 1 and y =
    // 5.
    c.a = 1;
    c.g = 5;
    EXPECT_EQ(c, vec4(0.1f, 5, 0.3f, 1));
    // Equal addresses prove that the letter sets are names for the same storage, not copies that
    // could drift apart.
    EXPECT_EQ(&c.x, &c.r);
    EXPECT_EQ(&c.y, &c.t);
    EXPECT_EQ(&c.z, &c.p);
    EXPECT_EQ(&c.w, &c.q);
    EXPECT_EQ(&c.x, c.ptr());
    EXPECT_EQ(&c.w, &c[3]);
}

TEST(VectorMembers, Swizzles) {
    const vec3 v(1, 2, 3);
    const vec4 c(1, 2, 3, 4);
    EXPECT_EQ(v.xy(), vec2(1, 2));
    EXPECT_EQ(c.xy(), vec2(1, 2));
    EXPECT_EQ(c.xyz(), vec3(1, 2, 3));
    EXPECT_EQ(c.rgb(), vec3(1, 2, 3));
    EXPECT_EQ(v.zzz(), vec3(3, 3, 3));
    EXPECT_EQ(v.xyxy(), vec4(1, 2, 1, 2));
    // Swizzles return new vectors with elements picked in the order of the letters; repeats such
    // as zzz are allowed, and the result may be longer than the source.
    EXPECT_EQ(c.wzyx(), vec4(4, 3, 2, 1));
    EXPECT_EQ(c.st(), vec2(1, 2));
    EXPECT_EQ(vec2i(5, 6).yx(), vec2i(6, 5));
}

TEST(VectorMembers, ClearSetUpdate) {
    vec3 v;
    v.clear(2);
    EXPECT_EQ(v, vec3(2, 2, 2));
    v.set(1, 2, 3);
    EXPECT_EQ(v, vec3(1, 2, 3));
    // set() accepts the same mix of vectors and scalars as the constructors.
    v.set(vec2(7, 8), 9);
    EXPECT_EQ(v, vec3(7, 8, 9));
    vec3 w(0);
    w.update(v);
    EXPECT_EQ(w, v);
}

// --- Arithmetic --------------------------------------------------------------------

TEST(VectorArithmetic, ElementWise) {
    EXPECT_EQ(vec2(1, 2) + vec2(10, 20), vec2(11, 22));
    EXPECT_EQ(vec3(1, 2, 3) - vec3(3, 2, 1), vec3(-2, 0, 2));
    EXPECT_EQ(vec4(1, 2, 3, 4) - vec4(1, 1, 1, 1), vec4(0, 1, 2, 3));
    EXPECT_EQ(vec2(2, 3) * vec2(4, 5), vec2(8, 15));
    vec2 v(1, 1);
    v += vec2(1, 2);
    EXPECT_EQ(v, vec2(2, 3));
    v -= vec2(2, 2);
    EXPECT_EQ(v, vec2(0, 1));
}

TEST(VectorArithmetic, ScalarOfAnotherTypeIsConvertedFirst) {
    // 9 * 0.1 in float after rounding 0.1 to float is 0.900000036; computed in
    // double and rounded afterwards it would be 0.899999976.
    EXPECT_EQ(bits((vec2(9, 0) * 0.1).x), bits(9.0f * 0.1f));
    // The scalar on the left must give the same bits as on the right, so both forms have to
    // convert it to float before multiplying.
    EXPECT_EQ(bits((0.1 * vec2(9, 0)).x), bits(0.1f * 9.0f));
    EXPECT_NE(bits((vec2(9, 0) * 0.1).x), bits(float(9.0 * 0.1)));
    // An extended scalar on the left of a vec3 rounds to float first.
    const long double third = 1.0L / 3.0L;
    // Had the product been formed in extended precision and rounded at the end, the last bit could
    // differ from this expectation.
    EXPECT_EQ(bits((third * vec3(5, 0, 0)).x), bits(float(third) * 5.0f));
    EXPECT_EQ(2 * vec2(1.5f, -2), vec2(3, -4));
    EXPECT_EQ(vec2i(3, -4) * 3, vec2i(9, -12));
    vec3 s(1, 2, 3);
    s *= 2;
    EXPECT_EQ(s, vec3(2, 4, 6));
}

TEST(VectorArithmetic, DivisionDividesEachElement) {
    // Division by 10 is not multiplication by the float 1/10.
    EXPECT_EQ(bits((vec2(9, 0) / 10).x), bits(9.0f / 10.0f));
    EXPECT_NE(bits((vec2(9, 0) / 10).x), bits(9.0f * (1.0f / 10.0f)));
    // Floating division by zero is left to the usual float rules: 1/0 is infinity and 0/0 is NaN.
    // Integer vectors have a rule of their own.
    const vec2 byZero = vec2(1, 0) / 0.0f;
    EXPECT_EQ(byZero.x, kInf);
    EXPECT_TRUE(std::isnan(byZero.y));
    vec4 c(2, 4, 6, 8);
    c /= 2;
    EXPECT_EQ(c, vec4(1, 2, 3, 4));
    EXPECT_EQ(vec3(3, 6, 9) / 3, vec3(1, 2, 3));
}

TEST(VectorArithmetic, NegationFlipsTheSignBit) {
    const vec2 n = -vec2(0, 1);
    // The sign has to be tested first-hand because -0 == 0, so the comparison below would pass for
    // either zero. Computing 0 - x in place of a true negation would give +0 here.
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_EQ(n, vec2(0, -1));
    EXPECT_TRUE(std::isnan((-vec2(kNaN, 0)).x));
    EXPECT_EQ(-vec3(1, -2, 3), vec3(-1, 2, -3));
}

TEST(VectorArithmetic, IntegersWrap) {
    // Overflow of a plain signed int is undefined in C++, so the library has to reach these
    // wrapped results by some other route than a bare int addition.
    EXPECT_EQ(vec2i(INT_MAX, 0) + vec2i(1, 0), vec2i(INT_MIN, 0));
    EXPECT_EQ(vec2u(0, 1) - vec2u(1, 1), vec2u(4294967295u, 0));
    // 65536 * 65536 is 2^32, whose low 32 bits are 0.
    EXPECT_EQ(vec2i(65536, 1) * 65536, vec2i(0, 65536));
    // The most negative int has no positive counterpart and comes back unchanged.
    EXPECT_EQ(-vec2i(INT_MIN, 1), vec2i(INT_MIN, -1));
    EXPECT_EQ(vec2us(65535, 1) + vec2us(1, 1), vec2us(0, 2));
}

TEST(VectorArithmetic, IntegerDivisionNeverTraps) {
    // Where the hardware would stop the program, the quotient is defined: by
    // zero it is 0, and the most negative value over -1 wraps to itself.
    struct Case {
        const char* name;
        vec2i got, expected;
    };
    // The scalar is converted to the element type before dividing, so 0.5f becomes 0 and falls
    // under the divide-by-zero rule. The remaining quotients truncate: -7 / 2 is -3, not -4.
    const Case cases[] = {
        {"by zero", vec2i(7, -7) / 0, vec2i(0, 0)},
        {"a float scalar that converts to 0", vec2i(5, 6) / 0.5f, vec2i(0, 0)},
        {"most negative by -1", vec2i(INT_MIN, 6) / -1, vec2i(INT_MIN, -6)},
        {"truncates toward zero", vec2i(-7, 7) / 2, vec2i(-3, 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_EQ(vec2us(65535, 8) / 0, vec2us(0, 0));
    EXPECT_EQ(vec2u(9, 4) / 2u, vec2u(4, 2));
    vec4i v(8, 8, 8, 8);
    // The in-place operator follows the same rule as the binary one.
    v /= 0;
    EXPECT_EQ(v, vec4i(0, 0, 0, 0));
}

// --- Products, length, normalisation ---------------------------------------------

TEST(VectorProducts, DotSumsFromPositiveZeroInIndexOrder) {
    // 1*3 + 2*4 = 11, and in three dimensions 4 + 10 + 18 = 32.
    EXPECT_EQ(dot(vec2(1, 2), vec2(3, 4)), 11);
    EXPECT_EQ(dot(vec3(1, 2, 3), vec3(4, 5, 6)), 32);
    // (0 + -0) + -0 is +0.
    EXPECT_FALSE(std::signbit(dot(vec2(-0.0f, -0.0f), vec2(1, 1))));
    // ((1e8 + 1) - 1e8) in float: the 1 is lost in the first sum.
    EXPECT_EQ(dot(vec3(1e8f, 1, -1e8f), vec3(1, 1, 1)), 0);
    EXPECT_TRUE(std::isnan(dot(vec2(kNaN, 0), vec2(1, 1))));
}

TEST(VectorProducts, Cross) {
    // x cross y gives z; swapping the operands flips the sign, so argument order matters to
    // callers.
    EXPECT_EQ(cross(vec3(1, 0, 0), vec3(0, 1, 0)), vec3(0, 0, 1));
    EXPECT_EQ(cross(vec3(0, 1, 0), vec3(1, 0, 0)), vec3(0, 0, -1));
    // The elements are 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    EXPECT_EQ(cross(vec3(1, 2, 3), vec3(4, 5, 6)), vec3(-3, 6, -3));
    EXPECT_EQ(cross(vec3(2, 2, 2), vec3(2, 2, 2)), vec3(0, 0, 0));
}

TEST(VectorProducts, LengthInExtendedPrecision) {
    // Lengths come back as long double, hence the L suffix on the expected values.
    EXPECT_EQ(vec2(3, 4).length(), 5.0L);
    EXPECT_EQ(vec2(3, 4).lengthSquared(), 25.0L);
    // Squares in float, the sum in extended: 2^48 + 2 is kept exactly.
    EXPECT_EQ(vec3(16777216, 1, 1).lengthSquared(), 281474976710658.0L);
    // Each square is in the element type's arithmetic, so it can overflow.
    EXPECT_EQ(vec2(1e20f, 0).lengthSquared(), std::numeric_limits<long double>::infinity());
    // The square, 1e400, is past the range of double, so the length is infinite even where long
    // double could hold that number.
    EXPECT_EQ(vec2d(1e200, 0).length(), std::numeric_limits<long double>::infinity());
    // Integer squares wrap at 32 bits: 65536^2 is 0.
    EXPECT_EQ(vec2i(65536, 3).lengthSquared(), 9.0L);
    EXPECT_EQ(vec2i(3, 4).length(), 5.0L);
    // A 16-bit element is widened to 32 bits of its own signedness, so an
    // unsigned square is never negative.
    EXPECT_EQ(vec2us(65535, 2).lengthSquared(), 4294836229.0L);
    // 65535^2 is 4294836225 and still fits 32 unsigned bits. The sum of two does not, which shows
    // that adding happens in the wider type.
    EXPECT_EQ(vec3us(65535, 65535, 0).lengthSquared(), 8589672450.0L);
}

TEST(VectorProducts, Distance) {
    // The differences are 3 and 4, so the distance is 5.
    EXPECT_EQ(distance(vec2(1, 1), vec2(4, 5)), 5.0f);
    EXPECT_EQ(distance(vec2(2, 2), vec2(2, 2)), 0.0f);
    // The squares are float: (1e20)^2 overflows.
    EXPECT_EQ(distance(vec2(1e20f, 0), vec2(0, 0)), kInf);
}

TEST(VectorProducts, Normalize) {
    struct Case {
        const char* name;
        vec2 in, expected;
    };
    const Case cases[] = {
        {"zero stays zero", vec2(0, 0), vec2(0, 0)},
        {"3-4-5", vec2(3, 4), vec2(0.6f, 0.8f)},
        {"axis", vec2(0, -7), vec2(0, -1)},
    };
    for (const Case& c : cases) {
        // normalize() changes its object, so it works on a copy; normalized() must return the same
        // value from the untouched const input. The zero row shows that no 0/0 takes place.
        vec2 v = c.in;
        v.normalize();
        EXPECT_EQ(v, c.expected) << c.name;
        EXPECT_EQ(c.in.normalized(), c.expected) << c.name;
    }
    vec2 nan(kNaN, 1);
    nan.normalize();
    // One NaN element makes the length NaN, and dividing by it spreads NaN to the other element
    // too.
    EXPECT_TRUE(std::isnan(nan.x) && std::isnan(nan.y));

    // Integer quotients truncate toward zero.
    vec2i i(3, 4);
    i.normalize();
    // 3/5 and 4/5 both truncate to 0, so an integer vector keeps a direction only when it lies
    // along an axis, as in the next line.
    EXPECT_EQ(i, vec2i(0, 0));
    EXPECT_EQ(vec2i(-5, 0).normalized(), vec2i(-1, 0));
    // 65535^2 has its top bit set, so this result needs the square to be taken as unsigned; read
    // as signed it would be negative and have no real root.
    EXPECT_EQ(vec2us(65535, 0).normalized(), vec2us(1, 0));
    // 50000^2 wraps to a negative int, the length is NaN, and a NaN quotient
    // has no integer value: the elements become 0.
    EXPECT_TRUE(std::isnan(vec2i(50000, 0).length()));
    EXPECT_EQ(vec2i(50000, 0).normalized(), vec2i(0, 0));
    // The squares wrap to 0 + 1 = 1: each element is divided by 1.
    EXPECT_EQ(vec2i(65536, 1).normalized(), vec2i(65536, 1));

    const vec3 original(0, 0, 2);
    EXPECT_EQ(original.normalized(), vec3(0, 0, 1));
    EXPECT_EQ(original, vec3(0, 0, 2));
}

TEST(VectorProducts, IsFinite) {
    EXPECT_TRUE(vec3(1, 2, 3).isFinite());
    EXPECT_FALSE(vec3(1, kInf, 3).isFinite());
    EXPECT_FALSE(vec3(1, 2, -kInf).isFinite());
    EXPECT_FALSE(vec3(kNaN, 2, 3).isFinite());
    // Integers have no infinity or NaN, so even the extreme values count as finite.
    EXPECT_TRUE(vec4i(INT_MIN, INT_MAX, 0, 0).isFinite());
    EXPECT_TRUE(vec4i().isFinite());
}

TEST(VectorProducts, AbsIsElementWise) {
    const vec3 a = svmath::abs(vec3(-1, -0.0f, 2));
    EXPECT_EQ(a, vec3(1, 0, 2));
    // vec3(1, 0, 2) would also equal a result holding -0, so the cleared sign is checked
    // separately.
    EXPECT_FALSE(std::signbit(a.y));
}

// --- Equality and ordering ------------------------------------------------------

TEST(VectorComparison, Equality) {
    // Equality follows float rules and not the stored bits: 0 equals -0, and a NaN is unequal to
    // itself.
    EXPECT_EQ(vec2(0.0f, 1), vec2(-0.0f, 1));
    EXPECT_FALSE(vec2(kNaN, 1) == vec2(kNaN, 1));
    EXPECT_FALSE(vec2(1, 2) == vec2(1, 3));
    EXPECT_EQ(vec2u(1, 2), vec2u(1, 2));
    EXPECT_FALSE(vec2i(1, 2) == vec2i(2, 1));
}

TEST(VectorComparison, LexicographicOrderSkipsEqualAndNaNIndices) {
    struct Case {
        vec2 a, b;
        int expected;
    };
    // The first index where one element is less or greater decides. In (NaN, 1) against (0, 3) the
    // first index gives no answer, so 1 < 3 yields -1. In (1, NaN) against (1, 3) no index decides
    // and the result is 0, although == would be false, so a compare() of 0 does not imply
    // equality.
    const Case cases[] = {
        {vec2(1, 5), vec2(2, 0), -1},
        {vec2(2, 0), vec2(1, 5), 1},
        {vec2(1, 5), vec2(1, 6), -1},
        {vec2(1, 5), vec2(1, 5), 0},
        {vec2(1, kNaN), vec2(1, 3), 0},
        {vec2(kNaN, 1), vec2(0, 3), -1},
        {vec2(-0.0f, 1), vec2(0.0f, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toString() + " vs " + c.b.toString());
        EXPECT_EQ(compare(c.a, c.b), c.expected);
        // The four operators have to agree with the sign of compare(). With a NaN row that yields
        // 0, both <= and >= are therefore true, unlike the same comparison on plain floats.
        EXPECT_EQ(c.a < c.b, c.expected < 0);
        EXPECT_EQ(c.a <= c.b, c.expected <= 0);
        EXPECT_EQ(c.a > c.b, c.expected > 0);
        EXPECT_EQ(c.a >= c.b, c.expected >= 0);
    }
    // The first index settles it, 1 < 2, however large the second element is.
    EXPECT_LT(vec2u(1, 4294967295u), vec2u(2, 0));
}

// --- Text and hashing ---------------------------------------------------------------

TEST(VectorText, ToString) {
    struct Case {
        std::string got, expected;
    };
    // Floating elements are written with six significant digits: 1234567 becomes 1.23457e+06 and
    // the double 1/3 becomes 0.333333. The text is therefore for reading and cannot restore the
    // exact value.
    const Case cases[] = {
        {vec2(1, 0.5f).toString(), "[1, 0.5]"},
        {vec3(0, 0.25f, 100).toString(), "[0, 0.25, 100]"},
        {vec2(1234567, 0.1f).toString(), "[1.23457e+06, 0.1]"},
        {vec2().toString(), "[nan, nan]"},
        {vec2(kInf, -kInf).toString(), "[inf, -inf]"},
        {vec2(-0.0f, 1e-7f).toString(), "[-0, 1e-07]"},
        {vec4i(-3, 7, 0, INT_MIN).toString(), "[-3, 7, 0, -2147483648]"},
        {vec2u(4294967295u, 0).toString(), "[4294967295, 0]"},
        {vec2d(1.0 / 3.0, 2).toString(), "[0.333333, 2]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(VectorText, HashAgreesWithEquality) {
    EXPECT_EQ(vec2(1, 2).toHash(), vec2(1, 2).toHash());
    // 0 and -0 compare equal but have different bits, so hashing the raw bytes would break the
    // rule that equal keys share a hash.
    EXPECT_EQ(vec2(0.0f, 2).toHash(), vec2(-0.0f, 2).toHash());
    // Swapped elements should spread to different hashes; a plain sum of the elements would
    // collide here.
    EXPECT_NE(vec2(1, 2).toHash(), vec2(2, 1).toHash());
    // No hasher is passed, so this also checks that vec2u works as a key by default. The two
    // swapped keys must stay separate entries.
    std::unordered_map<vec2u, int> keypoints;
    keypoints[vec2u(1, 2)] = 5;
    keypoints[vec2u(2, 1)] = 6;
    EXPECT_EQ(keypoints.at(vec2u(1, 2)), 5);
    EXPECT_EQ(keypoints.size(), 2u);
}

}  // namespace
