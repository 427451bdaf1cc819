// Vectors, matrices, quaternions and rectangles of the math library.
//
// Every type is a plain value: exactly its elements, stored contiguously, no
// heap memory, trivially copyable, so lists of them can be uploaded to OpenGL
// as they are. Float elements start as quiet NaN, integer elements as 0.
//
// Precision is part of the contract: each operation uses the element type's
// own arithmetic unless it says "extended" (long double). Sums start from +0
// and run in index order. The build never contracts into fused multiply-adds.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "svmath/math.hpp"

namespace svmath {

template <class T, std::size_t N>
struct Vector;

namespace detail {

// The initial value of an unset element: quiet NaN for floats, 0 otherwise.
template <class T>
constexpr T initialValue() {
    if constexpr (std::is_floating_point_v<T>)
        return std::numeric_limits<T>::quiet_NaN();
    else
        return T(0);
}

// Integer arithmetic wraps (two's complement) instead of overflowing; small
// integer types are widened to 32 bits first. Floats use their own arithmetic.
template <class T>
using WrapType = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, std::make_unsigned_t<T>>;

template <class T>
constexpr T add(T a, T b) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(static_cast<WrapType<T>>(a) + static_cast<WrapType<T>>(b));
    else
        return a + b;
}
template <class T>
constexpr T sub(T a, T b) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(static_cast<WrapType<T>>(a) - static_cast<WrapType<T>>(b));
    else
        return a - b;
}
template <class T>
constexpr T mul(T a, T b) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(static_cast<WrapType<T>>(a) * static_cast<WrapType<T>>(b));
    else
        return a * b;
}
template <class T>
constexpr T neg(T a) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(WrapType<T>(0) - static_cast<WrapType<T>>(a));
    else
        return -a;
}

// Integer division by zero gives 0 and the most negative value divided by -1
// wraps to itself, where the hardware would trap: no operation on a vector
// ends the program. Floats divide by IEEE rules.
template <class T>
constexpr T div(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        if (b == T(0)) return T(0);
        if constexpr (std::is_signed_v<T>)
            if (b == T(-1)) return neg(a);
        return static_cast<T>(a / b);
    } else {
        return a / b;
    }
}

// The square of an element as the length functions use it: in the element
// type's arithmetic, except that 16-bit values are first widened to the 32-bit
// integer of the same signedness (so an unsigned square is never negative).
template <class T>
constexpr long double square(T a) {
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int32_t)) {
        using W = std::conditional_t<std::is_signed_v<T>, std::int32_t, std::uint32_t>;
        return static_cast<long double>(mul(static_cast<W>(a), static_cast<W>(a)));
    } else {
        return static_cast<long double>(mul(a, a));
    }
}

// An extended-precision quotient stored in T: rounded for floats, truncated
// toward zero for integers, where a NaN (the length of an integer vector whose
// squares wrapped negative) has no value and gives 0.
template <class T>
constexpr T fromExtended(long double q) {
    if constexpr (std::is_integral_v<T>)
        if (q != q) return T(0);
    return static_cast<T>(q);
}

template <class T>
constexpr bool isFiniteElement(T a) {
    if constexpr (std::is_floating_point_v<T>)
        return a == a && a - a == a - a;  // false for NaN and for infinities
    else
        return true;
}

// One element as text: integers in decimal, floats in the general notation
// with six significant digits ("%g": 1, 0.5, 1.23457e+06, nan, inf).
template <class T>
std::string formatElement(T a) {
    char buf[64];
    if constexpr (std::is_floating_point_v<T>) {
        if (a != a) return "nan";  // whatever its sign bit
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(a));
    }
    else if constexpr (std::is_signed_v<T>)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a));
    else
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(a));
    return buf;
}

// "[" + elements joined by ", " + "]".
template <class T>
std::string formatArray(const T* p, std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += formatElement(p[i]);
    }
    s += "]";
    return s;
}

// Lexicographic comparison: the first index where one element is less or
// greater decides; equal and unordered (NaN) pairs are skipped.
template <class T>
constexpr int compareArrays(const T* a, const T* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}

// Element-wise numeric equality (NaN never equal, +0 equals -0).
template <class T>
constexpr bool equalArrays(const T* a, const T* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

template <class T>
std::size_t hashArray(const T* p, std::size_t n) {
    std::size_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (std::size_t i = 0; i < n; ++i)
        h ^= std::hash<T>{}(p[i]) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

template <class A>
struct VectorArgInfo {
    static constexpr bool valid = std::is_arithmetic_v<A>;
    static constexpr std::size_t count = 1;
};
template <class U, std::size_t M>
struct VectorArgInfo<Vector<U, M>> {
    static constexpr bool valid = true;
    static constexpr std::size_t count = M;
};

template <class A>
concept VectorArg = VectorArgInfo<std::remove_cvref_t<A>>::valid;

template <class A>
inline constexpr std::size_t vectorArgCount = VectorArgInfo<std::remove_cvref_t<A>>::count;

template <class S>
concept Scalar = std::is_arithmetic_v<S>;

// The letters share storage with the element array through anonymous
// structs in an anonymous union, a GNU extension that every compiler we build
// with supports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

// Element storage. The letters x y z w, r g b a and s t p q name elements
// 0 to 3; only the letters below N exist.
template <class T, std::size_t N>
struct VectorStorage {
    T data[N];
};

template <class T>
struct VectorStorage<T, 2> {
    union {
        T data[2];
        struct {
            T x, y;
        };
        struct {
            T r, g;
        };
        struct {
            T s, t;
        };
    };
};

template <class T>
struct VectorStorage<T, 3> {
    union {
        T data[3];
        struct {
            T x, y, z;
        };
        struct {
            T r, g, b;
        };
        struct {
            T s, t, p;
        };
    };
};

template <class T>
struct VectorStorage<T, 4> {
    union {
        T data[4];
        struct {
            T x, y, z, w;
        };
        struct {
            T r, g, b, a;
        };
        struct {
            T s, t, p, q;
        };
    };
};

#pragma GCC diagnostic pop

// Swizzles: for every name of 2 to 4 letters of one letter set, a member
// function returning a new vector with the named elements (v.xy(), v.rgb(),
// v.zzz(), v.xyxy()). They are generated here, one set and length at a time.
#define SVM_SET_xyzw_1(M, ...) M(__VA_ARGS__, x, 0) M(__VA_ARGS__, y, 1) M(__VA_ARGS__, z, 2) M(__VA_ARGS__, w, 3)
#define SVM_SET_xyzw_2(M, ...) M(__VA_ARGS__, x, 0) M(__VA_ARGS__, y, 1) M(__VA_ARGS__, z, 2) M(__VA_ARGS__, w, 3)
#define SVM_SET_xyzw_3(M, ...) M(__VA_ARGS__, x, 0) M(__VA_ARGS__, y, 1) M(__VA_ARGS__, z, 2) M(__VA_ARGS__, w, 3)
#define SVM_SET_xyzw_4(M, ...) M(__VA_ARGS__, x, 0) M(__VA_ARGS__, y, 1) M(__VA_ARGS__, z, 2) M(__VA_ARGS__, w, 3)
#define SVM_SET_rgba_1(M, ...) M(__VA_ARGS__, r, 0) M(__VA_ARGS__, g, 1) M(__VA_ARGS__, b, 2) M(__VA_ARGS__, a, 3)
#define SVM_SET_rgba_2(M, ...) M(__VA_ARGS__, r, 0) M(__VA_ARGS__, g, 1) M(__VA_ARGS__, b, 2) M(__VA_ARGS__, a, 3)
#define SVM_SET_rgba_3(M, ...) M(__VA_ARGS__, r, 0) M(__VA_ARGS__, g, 1) M(__VA_ARGS__, b, 2) M(__VA_ARGS__, a, 3)
#define SVM_SET_rgba_4(M, ...) M(__VA_ARGS__, r, 0) M(__VA_ARGS__, g, 1) M(__VA_ARGS__, b, 2) M(__VA_ARGS__, a, 3)
#define SVM_SET_stpq_1(M, ...) M(__VA_ARGS__, s, 0) M(__VA_ARGS__, t, 1) M(__VA_ARGS__, p, 2) M(__VA_ARGS__, q, 3)
#define SVM_SET_stpq_2(M, ...) M(__VA_ARGS__, s, 0) M(__VA_ARGS__, t, 1) M(__VA_ARGS__, p, 2) M(__VA_ARGS__, q, 3)
#define SVM_SET_stpq_3(M, ...) M(__VA_ARGS__, s, 0) M(__VA_ARGS__, t, 1) M(__VA_ARGS__, p, 2) M(__VA_ARGS__, q, 3)
#define SVM_SET_stpq_4(M, ...) M(__VA_ARGS__, s, 0) M(__VA_ARGS__, t, 1) M(__VA_ARGS__, p, 2) M(__VA_ARGS__, q, 3)

#define SVM_SW2(S) SVM_SET_##S##_1(SVM_SW2_A, S)
#define SVM_SW2_A(S, a, i) SVM_SET_##S##_2(SVM_SW2_F, a, i)
#define SVM_SW2_F(a, i, b, j) \
    constexpr Vector<T, 2> a##b() const requires(i < N && j < N) { return Vector<T, 2>(this->data[i], this->data[j]); }

#define SVM_SW3(S) SVM_SET_##S##_1(SVM_SW3_A, S)
#define SVM_SW3_A(S, a, i) SVM_SET_##S##_2(SVM_SW3_B, S, a, i)
#define SVM_SW3_B(S, a, i, b, j) SVM_SET_##S##_3(SVM_SW3_F, a, i, b, j)
#define SVM_SW3_F(a, i, b, j, c, k)                                                  \
    constexpr Vector<T, 3> a##b##c() const requires(i < N && j < N && k < N) {       \
        return Vector<T, 3>(this->data[i], this->data[j], this->data[k]);            \
    }

#define SVM_SW4(S) SVM_SET_##S##_1(SVM_SW4_A, S)
#define SVM_SW4_A(S, a, i) SVM_SET_##S##_2(SVM_SW4_B, S, a, i)
#define SVM_SW4_B(S, a, i, b, j) SVM_SET_##S##_3(SVM_SW4_C, S, a, i, b, j)
#define SVM_SW4_C(S, a, i, b, j, c, k) SVM_SET_##S##_4(SVM_SW4_F, a, i, b, j, c, k)
#define SVM_SW4_F(a, i, b, j, c, k, d, l)                                                        \
    constexpr Vector<T, 4> a##b##c##d() const requires(i < N && j < N && k < N && l < N) {       \
        return Vector<T, 4>(this->data[i], this->data[j], this->data[k], this->data[l]);         \
    }

}  // namespace detail

// A fixed-size vector of N elements of T.
template <class T, std::size_t N>
struct Vector : detail::VectorStorage<T, N> {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "vector elements are numbers");
    static_assert(N >= 1);

    using element_type = T;
    static constexpr std::size_t size = N;

    // Every element at its initial value (NaN for floats, 0 for integers).
    constexpr Vector() {
        for (std::size_t i = 0; i < N; ++i) this->data[i] = detail::initialValue<T>();
    }

    // Every element = s.
    template <detail::Scalar S>
    constexpr explicit Vector(S s) {
        clear(s);
    }

    // The elements in order, from scalars and smaller vectors whose elements
    // are taken in order; the total count must be exactly N.
    template <class... A>
        requires(sizeof...(A) >= 2 && (detail::VectorArg<A> && ...) && (detail::vectorArgCount<A> + ...) == N)
    constexpr Vector(const A&... args) {
        std::size_t i = 0;
        (put(i, args), ...);
    }

    // The leading N elements of a vector with at least as many elements,
    // each converted to T (vec2 from vec4, vec4 from vec4i).
    template <class U, std::size_t M>
        requires(M >= N && !(M == N && std::is_same_v<U, T>))
    constexpr explicit Vector(const Vector<U, M>& other) {
        for (std::size_t i = 0; i < N; ++i) this->data[i] = static_cast<T>(other.data[i]);
    }

    constexpr Vector(const Vector&) = default;
    constexpr Vector& operator=(const Vector&) = default;

    // Named constants. In 2D, up is negative y (y-down screen space); in 3D
    // and 4D it is positive y. For unsigned types -1 wraps to the maximum.
    static constexpr Vector zero() { return Vector(T(0)); }
    static constexpr Vector one() { return Vector(T(1)); }
    static constexpr Vector up() {
        if constexpr (N == 2)
            return axis(1, -1);
        else
            return axis(1, 1);
    }
    static constexpr Vector down() {
        if constexpr (N == 2)
            return axis(1, 1);
        else
            return axis(1, -1);
    }
    static constexpr Vector left() { return axis(0, -1); }
    static constexpr Vector right() { return axis(0, 1); }
    static constexpr Vector forward() requires(N >= 3) { return axis(2, 1); }
    static constexpr Vector back() requires(N >= 3) { return axis(2, -1); }

    constexpr T& operator[](std::size_t i) { return this->data[i]; }
    constexpr const T& operator[](std::size_t i) const { return this->data[i]; }

    constexpr T* ptr() { return this->data; }
    constexpr const T* ptr() const { return this->data; }

    // Every element = s.
    template <detail::Scalar S>
    constexpr void clear(S s) {
        for (std::size_t i = 0; i < N; ++i) this->data[i] = static_cast<T>(s);
    }

    // The elements in order (the same forms as the constructor).
    template <class... A>
        requires(sizeof...(A) >= 1 && (detail::VectorArg<A> && ...) && (detail::vectorArgCount<A> + ...) == N)
    constexpr void set(const A&... args) {
        std::size_t i = 0;
        (put(i, args), ...);
    }

    // Copies every element of a vector of the same type.
    constexpr void update(const Vector& other) { *this = other; }

    // Sum of the squares in extended precision: each square in T's own
    // arithmetic, added to an extended sum starting at +0 in index order.
    constexpr long double lengthSquared() const {
        long double sum = 0.0L;
        for (std::size_t i = 0; i < N; ++i) sum += detail::square(this->data[i]);
        return sum;
    }

    // Square root of lengthSquared, extended precision.
    long double length() const { return std::sqrt(lengthSquared()); }

    // Divides every element by the length, in extended precision, unless the
    // length is exactly 0. Integer quotients truncate toward zero.
    void normalize() {
        const long double len = length();
        if (len == 0.0L) return;
        for (std::size_t i = 0; i < N; ++i)
            this->data[i] = detail::fromExtended<T>(static_cast<long double>(this->data[i]) / len);
    }

    Vector normalized() const {
        Vector v = *this;
        v.normalize();
        return v;
    }

    // Floats: no element is NaN or infinite. Integers: always true.
    constexpr bool isFinite() const {
        for (std::size_t i = 0; i < N; ++i)
            if (!detail::isFiniteElement(this->data[i])) return false;
        return true;
    }

    // "[e0, e1, ...]".
    std::string toString() const { return detail::formatArray(this->data, N); }

    std::size_t toHash() const { return detail::hashArray(this->data, N); }

    SVM_SW2(xyzw)
    SVM_SW3(xyzw)
    SVM_SW4(xyzw)
    SVM_SW2(rgba)
    SVM_SW3(rgba)
    SVM_SW4(rgba)
    SVM_SW2(stpq)
    SVM_SW3(stpq)
    SVM_SW4(stpq)

private:
    static constexpr Vector axis(std::size_t index, int sign) {
        Vector v(T(0));
        v.data[index] = static_cast<T>(sign);
        return v;
    }

    template <class A>
    constexpr void put(std::size_t& i, const A& value) {
        if constexpr (std::is_arithmetic_v<A>) {
            this->data[i++] = static_cast<T>(value);
        } else {
            for (std::size_t k = 0; k < A::size; ++k) this->data[i++] = static_cast<T>(value.data[k]);
        }
    }
};

#undef SVM_SW2
#undef SVM_SW2_A
#undef SVM_SW2_F
#undef SVM_SW3
#undef SVM_SW3_A
#undef SVM_SW3_B
#undef SVM_SW3_F
#undef SVM_SW4
#undef SVM_SW4_A
#undef SVM_SW4_B
#undef SVM_SW4_C
#undef SVM_SW4_F
#undef SVM_SET_xyzw_1
#undef SVM_SET_xyzw_2
#undef SVM_SET_xyzw_3
#undef SVM_SET_xyzw_4
#undef SVM_SET_rgba_1
#undef SVM_SET_rgba_2
#undef SVM_SET_rgba_3
#undef SVM_SET_rgba_4
#undef SVM_SET_stpq_1
#undef SVM_SET_stpq_2
#undef SVM_SET_stpq_3
#undef SVM_SET_stpq_4

using vec2 = Vector<float, 2>;
using vec3 = Vector<float, 3>;
using vec4 = Vector<float, 4>;
using vec2i = Vector<std::int32_t, 2>;
using vec3i = Vector<std::int32_t, 3>;
using vec4i = Vector<std::int32_t, 4>;
using vec2u = Vector<std::uint32_t, 2>;
using vec3u = Vector<std::uint32_t, 3>;
using vec4u = Vector<std::uint32_t, 4>;
using vec2d = Vector<double, 2>;
using vec3d = Vector<double, 3>;
using vec4d = Vector<double, 4>;
using vec2us = Vector<std::uint16_t, 2>;
using vec3us = Vector<std::uint16_t, 3>;
using vec4us = Vector<std::uint16_t, 4>;

// --- Vector operators -------------------------------------------------------
// Each returns a new vector; compound assignments change the left operand.
// A scalar of another type is first converted to T, then every element is
// multiplied or divided in T's arithmetic (no reciprocal; a float divided by
// zero gives infinities or NaN, an integer one 0, see detail::div).

namespace detail {
template <class T, std::size_t N, class F>
constexpr Vector<T, N> mapVector(F f) {
    Vector<T, N> r;
    for (std::size_t i = 0; i < N; ++i) r.data[i] = f(i);
    return r;
}
}  // namespace detail

template <class T, std::size_t N>
constexpr Vector<T, N> operator+(const Vector<T, N>& a, const Vector<T, N>& b) {
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::add(a.data[i], b.data[i]); });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N>& a, const Vector<T, N>& b) {
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::sub(a.data[i], b.data[i]); });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator*(const Vector<T, N>& a, const Vector<T, N>& b) {
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::mul(a.data[i], b.data[i]); });
}
template <class T, std::size_t N, detail::Scalar S>
constexpr Vector<T, N> operator*(const Vector<T, N>& v, S s) {
    const T k = static_cast<T>(s);
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::mul(v.data[i], k); });
}
template <class T, std::size_t N, detail::Scalar S>
constexpr Vector<T, N> operator*(S s, const Vector<T, N>& v) {
    const T k = static_cast<T>(s);
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::mul(k, v.data[i]); });
}
template <class T, std::size_t N, detail::Scalar S>
constexpr Vector<T, N> operator/(const Vector<T, N>& v, S s) {
    const T k = static_cast<T>(s);
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::div(v.data[i], k); });
}
// Flips the sign of every element: -(0, 0) is (-0, -0), a NaN stays NaN.
template <class T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N>& v) {
    return detail::mapVector<T, N>([&](std::size_t i) { return detail::neg(v.data[i]); });
}

template <class T, std::size_t N>
constexpr Vector<T, N>& operator+=(Vector<T, N>& a, const Vector<T, N>& b) {
    return a = a + b;
}
template <class T, std::size_t N>
constexpr Vector<T, N>& operator-=(Vector<T, N>& a, const Vector<T, N>& b) {
    return a = a - b;
}
template <class T, std::size_t N, detail::Scalar S>
constexpr Vector<T, N>& operator*=(Vector<T, N>& v, S s) {
    return v = v * s;
}
template <class T, std::size_t N, detail::Scalar S>
constexpr Vector<T, N>& operator/=(Vector<T, N>& v, S s) {
    return v = v / s;
}

// Floats: every pair of elements equal as numbers (NaN never equal, +0 equals
// -0). Integers: identical elements.
template <class T, std::size_t N>
constexpr bool operator==(const Vector<T, N>& a, const Vector<T, N>& b) {
    return detail::equalArrays(a.data, b.data, N);
}

// Lexicographic order: -1, 0 or +1. Indices where the elements are equal or
// either is NaN are skipped, so (1, NaN) compares equal to (1, 3).
template <class T, std::size_t N>
constexpr int compare(const Vector<T, N>& a, const Vector<T, N>& b) {
    return detail::compareArrays(a.data, b.data, N);
}
namespace detail {
// The types ordered lexicographically through compare(a, b).
template <class A>
inline constexpr bool isOrdered = false;
template <class T, std::size_t N>
inline constexpr bool isOrdered<Vector<T, N>> = true;
}  // namespace detail

template <class A>
    requires detail::isOrdered<A>
constexpr bool operator<(const A& a, const A& b) {
    return compare(a, b) < 0;
}
template <class A>
    requires detail::isOrdered<A>
constexpr bool operator<=(const A& a, const A& b) {
    return compare(a, b) <= 0;
}
template <class A>
    requires detail::isOrdered<A>
constexpr bool operator>(const A& a, const A& b) {
    return compare(a, b) > 0;
}
template <class A>
    requires detail::isOrdered<A>
constexpr bool operator>=(const A& a, const A& b) {
    return compare(a, b) >= 0;
}

// ((0 + a0*b0) + a1*b1) + ..., each step in T, starting from +0.
template <class T, std::size_t N>
constexpr T dot(const Vector<T, N>& a, const Vector<T, N>& b) {
    T sum = T(0);
    for (std::size_t i = 0; i < N; ++i) sum = detail::add(sum, detail::mul(a.data[i], b.data[i]));
    return sum;
}

template <class T>
constexpr Vector<T, 3> cross(const Vector<T, 3>& a, const Vector<T, 3>& b) {
    using detail::mul;
    using detail::sub;
    return Vector<T, 3>(sub(mul(a.y, b.z), mul(b.y, a.z)), sub(mul(a.z, b.x), mul(b.z, a.x)),
                        sub(mul(a.x, b.y), mul(b.x, a.y)));
}

// Differences and squares in T, their sum (from +0) and square root in
// extended precision, the result rounded to T.
template <class T, std::size_t N>
    requires std::is_floating_point_v<T>
T distance(const Vector<T, N>& a, const Vector<T, N>& b) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < N; ++i) {
        const T d = a.data[i] - b.data[i];
        sum += static_cast<long double>(d * d);
    }
    return static_cast<T>(std::sqrt(sum));
}

// Element-wise absolute value (see svmath/math.hpp for the scalar rule).
template <class T, std::size_t N>
constexpr Vector<T, N> abs(const Vector<T, N>& v) {
    return detail::mapVector<T, N>([&](std::size_t i) { return svmath::abs(v.data[i]); });
}

// --- Matrices --------------------------------------------------------------
// R rows and C columns stored row by row: element (r, c) is data[r][c], at
// index r*C + c of ptr(). Matrices act on column vectors, so in A * B the
// matrix B acts first and a model matrix T * R * S scales first. The
// translation of a mat4 is m03, m13, m23. To upload to OpenGL pass ptr() with
// the transpose flag set (GL_TRUE): the shader then sees the column-major
// matrix that multiplies column vectors.

template <class T, std::size_t R, std::size_t C>
struct Matrix;

namespace detail {

// ((0 + f(0)) + f(1)) + ... written out at compile time, in increasing k.
template <class T, std::size_t K, class F>
constexpr T sumOf(F&& f) {
    return [&]<std::size_t... k>(std::index_sequence<k...>) {
        return (T(0) + ... + static_cast<T>(f(k)));
    }(std::make_index_sequence<K>{});
}

// The list constructors and setters read their values through this, so that
// a list that is too short fails at the first missing index.
template <class T>
const T& listAt(std::span<const T> values, std::size_t i) {
    if (i >= values.size())
        throw std::out_of_range("index " + std::to_string(i) + " is out of range for a list of " +
                                std::to_string(values.size()) + " values");
    return values[i];
}

// cos and sin of an extended-precision angle, computed in extended precision
// and rounded to T.
template <class T>
T cosOf(long double a) {
    return static_cast<T>(std::cos(a));
}
template <class T>
T sinOf(long double a) {
    return static_cast<T>(std::sin(a));
}

}  // namespace detail

template <class T, std::size_t R, std::size_t C>
struct Matrix {
    static_assert(std::is_floating_point_v<T>, "matrix elements are floating-point");

    using element_type = T;
    using Row = T[C];
    static constexpr std::size_t rows = R;
    static constexpr std::size_t cols = C;
    // The 4x4 and 3x3 matrices have translation, scale and rotation parts.
    static constexpr bool isAffine = R == C && (R == 3 || R == 4);

    T data[R][C];

    // Every element NaN.
    constexpr Matrix() { clear(detail::initialValue<T>()); }

    // The first R*C values in row-major order; more values are ignored, fewer
    // fail with std::out_of_range at the first missing index.
    explicit Matrix(std::span<const T> values) {
        for (std::size_t i = 0; i < R * C; ++i) data[i / C][i % C] = detail::listAt(values, i);
    }
    explicit Matrix(std::initializer_list<T> values) : Matrix(std::span<const T>(values.begin(), values.size())) {}

    constexpr Matrix(const Matrix&) = default;
    constexpr Matrix& operator=(const Matrix&) = default;

    constexpr Row& operator[](std::size_t r) { return data[r]; }
    constexpr const Row& operator[](std::size_t r) const { return data[r]; }

    constexpr T* ptr() { return &data[0][0]; }
    constexpr const T* ptr() const { return &data[0][0]; }

    constexpr void clear(T v) {
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c) data[r][c] = v;
    }

    static constexpr Matrix identity() requires(R == C) {
        Matrix m;
        m.makeIdentity();
        return m;
    }

    constexpr void makeIdentity() requires(R == C) {
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c) data[r][c] = r == c ? T(1) : T(0);
    }

    constexpr bool isFinite() const {
        for (std::size_t i = 0; i < R * C; ++i)
            if (!detail::isFiniteElement(ptr()[i])) return false;
        return true;
    }

    constexpr void transpose() requires(R == C) { *this = transposed(); }

    constexpr Matrix<T, C, R> transposed() const {
        Matrix<T, C, R> t;
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c) t.data[c][r] = data[r][c];
        return t;
    }

    // result = every element times s.
    constexpr Matrix& mms(T s, Matrix& result) const {
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c) result.data[r][c] = data[r][c] * s;
        return result;
    }

    // --- Determinant and inverse (square 2, 3, 4), all in T ---

    constexpr T det() const requires(R == C && R >= 2 && R <= 4) {
        const auto& m = data;
        if constexpr (R == 2) {
            return m[0][0] * m[1][1] - m[0][1] * m[1][0];
        } else if constexpr (R == 3) {
            return det3();
        } else {
            return m[0][0]*m[1][1]*m[2][2]*m[3][3] - m[0][0]*m[1][1]*m[2][3]*m[3][2]
                 - m[0][0]*m[1][2]*m[2][1]*m[3][3] + m[0][0]*m[1][2]*m[2][3]*m[3][1]
                 + m[0][0]*m[1][3]*m[2][1]*m[3][2] - m[0][0]*m[1][3]*m[2][2]*m[3][1]
                 - m[0][1]*m[1][0]*m[2][2]*m[3][3] + m[0][1]*m[1][0]*m[2][3]*m[3][2]
                 + m[0][1]*m[1][2]*m[2][0]*m[3][3] - m[0][1]*m[1][2]*m[2][3]*m[3][0]
                 - m[0][1]*m[1][3]*m[2][0]*m[3][2] + m[0][1]*m[1][3]*m[2][2]*m[3][0]
                 + m[0][2]*m[1][0]*m[2][1]*m[3][3] - m[0][2]*m[1][0]*m[2][3]*m[3][1]
                 - m[0][2]*m[1][1]*m[2][0]*m[3][3] + m[0][2]*m[1][1]*m[2][3]*m[3][0]
                 + m[0][2]*m[1][3]*m[2][0]*m[3][1] - m[0][2]*m[1][3]*m[2][1]*m[3][0]
                 - m[0][3]*m[1][0]*m[2][1]*m[3][2] + m[0][3]*m[1][0]*m[2][2]*m[3][1]
                 + m[0][3]*m[1][1]*m[2][0]*m[3][2] - m[0][3]*m[1][1]*m[2][2]*m[3][0]
                 - m[0][3]*m[1][2]*m[2][0]*m[3][1] + m[0][3]*m[1][2]*m[2][1]*m[3][0];
        }
    }

    // Writes the inverse (adjugate times 1/det) into result and returns it.
    // There is no test for a zero determinant: a singular matrix gives
    // infinite or NaN elements.
    constexpr Matrix& invert(Matrix& result) const requires(R == C && R >= 2 && R <= 4) {
        const Matrix source = *this;  // result may be this matrix
        const auto& m = source.data;
        auto& r = result;
        if constexpr (R == 2) {
            const T inv = T(1) / source.det();
            r.data[0][0] = m[1][1] * inv;
            r.data[0][1] = -m[0][1] * inv;
            r.data[1][0] = -m[1][0] * inv;
            r.data[1][1] = m[0][0] * inv;
        } else if constexpr (R == 3) {
            const T inv = T(1) / source.det3();
            r.data[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
            r.data[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
            r.data[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
            r.data[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
            r.data[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
            r.data[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
            r.data[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
            r.data[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
            r.data[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
        } else {
            // Each element of the adjugate is a signed sum of six products.
            const T inv = T(1) / source.det();
            r.data[0][0] = (m[1][1]*m[2][2]*m[3][3] - m[1][1]*m[2][3]*m[3][2] - m[1][2]*m[2][1]*m[3][3] + m[1][2]*m[2][3]*m[3][1] + m[1][3]*m[2][1]*m[3][2] - m[1][3]*m[2][2]*m[3][1]) * inv;
            r.data[0][1] = (-m[0][1]*m[2][2]*m[3][3] + m[0][1]*m[2][3]*m[3][2] + m[0][2]*m[2][1]*m[3][3] - m[0][2]*m[2][3]*m[3][1] - m[0][3]*m[2][1]*m[3][2] + m[0][3]*m[2][2]*m[3][1]) * inv;
            r.data[0][2] = (m[0][1]*m[1][2]*m[3][3] - m[0][1]*m[1][3]*m[3][2] - m[0][2]*m[1][1]*m[3][3] + m[0][2]*m[1][3]*m[3][1] + m[0][3]*m[1][1]*m[3][2] - m[0][3]*m[1][2]*m[3][1]) * inv;
            r.data[0][3] = (-m[0][1]*m[1][2]*m[2][3] + m[0][1]*m[1][3]*m[2][2] + m[0][2]*m[1][1]*m[2][3] - m[0][2]*m[1][3]*m[2][1] - m[0][3]*m[1][1]*m[2][2] + m[0][3]*m[1][2]*m[2][1]) * inv;
            r.data[1][0] = (-m[1][0]*m[2][2]*m[3][3] + m[1][0]*m[2][3]*m[3][2] + m[1][2]*m[2][0]*m[3][3] - m[1][2]*m[2][3]*m[3][0] - m[1][3]*m[2][0]*m[3][2] + m[1][3]*m[2][2]*m[3][0]) * inv;
            r.data[1][1] = (m[0][0]*m[2][2]*m[3][3] - m[0][0]*m[2][3]*m[3][2] - m[0][2]*m[2][0]*m[3][3] + m[0][2]*m[2][3]*m[3][0] + m[0][3]*m[2][0]*m[3][2] - m[0][3]*m[2][2]*m[3][0]) * inv;
            r.data[1][2] = (-m[0][0]*m[1][2]*m[3][3] + m[0][0]*m[1][3]*m[3][2] + m[0][2]*m[1][0]*m[3][3] - m[0][2]*m[1][3]*m[3][0] - m[0][3]*m[1][0]*m[3][2] + m[0][3]*m[1][2]*m[3][0]) * inv;
            r.data[1][3] = (m[0][0]*m[1][2]*m[2][3] - m[0][0]*m[1][3]*m[2][2] - m[0][2]*m[1][0]*m[2][3] + m[0][2]*m[1][3]*m[2][0] + m[0][3]*m[1][0]*m[2][2] - m[0][3]*m[1][2]*m[2][0]) * inv;
            r.data[2][0] = (m[1][0]*m[2][1]*m[3][3] - m[1][0]*m[2][3]*m[3][1] - m[1][1]*m[2][0]*m[3][3] + m[1][1]*m[2][3]*m[3][0] + m[1][3]*m[2][0]*m[3][1] - m[1][3]*m[2][1]*m[3][0]) * inv;
            r.data[2][1] = (-m[0][0]*m[2][1]*m[3][3] + m[0][0]*m[2][3]*m[3][1] + m[0][1]*m[2][0]*m[3][3] - m[0][1]*m[2][3]*m[3][0] - m[0][3]*m[2][0]*m[3][1] + m[0][3]*m[2][1]*m[3][0]) * inv;
            r.data[2][2] = (m[0][0]*m[1][1]*m[3][3] - m[0][0]*m[1][3]*m[3][1] - m[0][1]*m[1][0]*m[3][3] + m[0][1]*m[1][3]*m[3][0] + m[0][3]*m[1][0]*m[3][1] - m[0][3]*m[1][1]*m[3][0]) * inv;
            r.data[2][3] = (-m[0][0]*m[1][1]*m[2][3] + m[0][0]*m[1][3]*m[2][1] + m[0][1]*m[1][0]*m[2][3] - m[0][1]*m[1][3]*m[2][0] - m[0][3]*m[1][0]*m[2][1] + m[0][3]*m[1][1]*m[2][0]) * inv;
            r.data[3][0] = (-m[1][0]*m[2][1]*m[3][2] + m[1][0]*m[2][2]*m[3][1] + m[1][1]*m[2][0]*m[3][2] - m[1][1]*m[2][2]*m[3][0] - m[1][2]*m[2][0]*m[3][1] + m[1][2]*m[2][1]*m[3][0]) * inv;
            r.data[3][1] = (m[0][0]*m[2][1]*m[3][2] - m[0][0]*m[2][2]*m[3][1] - m[0][1]*m[2][0]*m[3][2] + m[0][1]*m[2][2]*m[3][0] + m[0][2]*m[2][0]*m[3][1] - m[0][2]*m[2][1]*m[3][0]) * inv;
            r.data[3][2] = (-m[0][0]*m[1][1]*m[3][2] + m[0][0]*m[1][2]*m[3][1] + m[0][1]*m[1][0]*m[3][2] - m[0][1]*m[1][2]*m[3][0] - m[0][2]*m[1][0]*m[3][1] + m[0][2]*m[1][1]*m[3][0]) * inv;
            r.data[3][3] = (m[0][0]*m[1][1]*m[2][2] - m[0][0]*m[1][2]*m[2][1] - m[0][1]*m[1][0]*m[2][2] + m[0][1]*m[1][2]*m[2][0] + m[0][2]*m[1][0]*m[2][1] - m[0][2]*m[1][1]*m[2][0]) * inv;
        }
        return result;
    }

    // The inverse as a new matrix.
    constexpr Matrix inverse() const requires(R == C && R >= 2 && R <= 4) {
        Matrix result;
        invert(result);
        return result;
    }

    // Replaces this matrix by its inverse.
    constexpr Matrix& invert() requires(R == C && R >= 2 && R <= 4) {
        const Matrix result = inverse();
        return *this = result;
    }

    // --- Static builders (every element not named is 0) ---

    // mat4: identity with m03, m13, m23 = x, y, z. mat3: identity with m02 = x,
    // m12 = y and m22 = z (the third value replaces the diagonal 1).
    static constexpr Matrix translation(T x, T y, T z) requires(isAffine) {
        Matrix m = identity();
        m.data[0][C - 1] = x;
        m.data[1][C - 1] = y;
        m.data[2][C - 1] = z;
        return m;
    }
    static constexpr Matrix translation(const Vector<T, 3>& v) requires(isAffine) {
        return translation(v.data[0], v.data[1], v.data[2]);
    }

    // Diagonal (x, y, z), and m33 = 1 for a mat4.
    static constexpr Matrix scaling(T x, T y, T z) requires(isAffine) {
        Matrix m = zeros();
        m.data[0][0] = x;
        m.data[1][1] = y;
        m.data[2][2] = z;
        if constexpr (R == 4) m.data[3][3] = T(1);
        return m;
    }
    static constexpr Matrix scaling(T x, T y) requires(R == 2 && C == 2) {
        Matrix m = zeros();
        m.data[0][0] = x;
        m.data[1][1] = y;
        return m;
    }

    // Rotations about the axes, counter-clockwise in a y-up frame (clockwise
    // on the y-down screen). cos and sin are rounded to T; the negative sine is
    // the rounded sine with its sign flipped.
    static Matrix xRotation(long double a) requires(isAffine) { return planeRotation(a, 1, 2); }
    static Matrix yRotation(long double a) requires(isAffine) { return planeRotation(a, 2, 0); }
    static Matrix zRotation(long double a) requires(isAffine) { return planeRotation(a, 0, 1); }

    // Rotation by a about an axis, normalised first unless its length is
    // exactly 1. It turns the other way from the axis builders:
    // rotation(a, (0, 0, 1)) equals zRotation(-a).
    static Matrix rotation(long double a, Vector<T, 3> axis) requires(isAffine) {
        Matrix m = identity();
        if (axis.length() != 1.0L) axis.normalize();
        const long double c = std::cos(a);
        const long double s = std::sin(a);
        const T t = static_cast<T>(1.0L - c);
        const Vector<T, 3> temp = axis * t;
        const T ax = axis.data[0], ay = axis.data[1], az = axis.data[2];
        using L = long double;
        m.data[0][0] = static_cast<T>(c + L(temp.data[0] * ax));
        m.data[0][1] = static_cast<T>(L(temp.data[0] * ay) + s * az);
        m.data[0][2] = static_cast<T>(L(temp.data[0] * az) - s * ay);
        m.data[1][0] = static_cast<T>(L(temp.data[1] * ax) - s * az);
        m.data[1][1] = static_cast<T>(c + L(temp.data[1] * ay));
        m.data[1][2] = static_cast<T>(L(temp.data[1] * az) + s * ax);
        m.data[2][0] = static_cast<T>(L(temp.data[2] * ax) + s * ay);
        m.data[2][1] = static_cast<T>(L(temp.data[2] * ay) - s * ax);
        m.data[2][2] = static_cast<T>(c + L(temp.data[2] * az));
        return m;
    }
    static Matrix rotation(long double a, T x, T y, T z) requires(isAffine) {
        return rotation(a, Vector<T, 3>(x, y, z));
    }

    // The OpenGL glOrtho matrix.
    static constexpr Matrix orthographic(T l, T r, T b, T t, T n, T f) requires(R == 4 && C == 4) {
        Matrix m = zeros();
        m.data[0][0] = 2 / (r - l);
        m.data[0][3] = -(r + l) / (r - l);
        m.data[1][1] = 2 / (t - b);
        m.data[1][3] = -(t + b) / (t - b);
        m.data[2][2] = -2 / (f - n);
        m.data[2][3] = -(f + n) / (f - n);
        m.data[3][3] = 1;
        return m;
    }

    // The inverse of orthographic(l, r, b, t, n, f).
    static constexpr Matrix orthographicInverse(T l, T r, T b, T t, T n, T f) requires(R == 4 && C == 4) {
        Matrix m = zeros();
        m.data[0][0] = static_cast<T>((r - l) * 0.5);
        m.data[0][3] = static_cast<T>((l + r) * 0.5);
        m.data[1][1] = static_cast<T>((t - b) * 0.5);
        m.data[1][3] = static_cast<T>((b + t) * 0.5);
        m.data[2][2] = static_cast<T>((f - n) * -0.5);
        m.data[2][3] = static_cast<T>(-(n + f) * 0.5);
        m.data[3][3] = 1;
        return m;
    }

    // The OpenGL glFrustum matrix (2n computed as n + n).
    static constexpr Matrix perspective(T l, T r, T b, T t, T n, T f) requires(R == 4 && C == 4) {
        Matrix m = zeros();
        const T n2 = n + n;
        m.data[0][0] = n2 / (r - l);
        m.data[0][2] = (r + l) / (r - l);
        m.data[1][1] = n2 / (t - b);
        m.data[1][2] = (t + b) / (t - b);
        m.data[2][2] = -(f + n) / (f - n);
        m.data[2][3] = (f * -2) * n / (f - n);
        m.data[3][2] = -1;
        m.data[3][3] = 0;
        return m;
    }

    // The frustum (-xmax, xmax, -ymax, ymax, n, f) of a vertical field of
    // view fov in degrees and the aspect width / height.
    static std::array<T, 6> cperspective(T width, T height, T fov, T n, T f) requires(R == 4 && C == 4) {
        const T aspect = width / height;
        const long double halfAngle = static_cast<long double>(fov) * static_cast<long double>(0.008726646259971648);
        const T ymax = static_cast<T>(static_cast<long double>(n) * std::tan(halfAngle));
        const T xmax = aspect * ymax;
        return {-xmax, xmax, -ymax, ymax, n, f};
    }

    static Matrix perspective(T width, T height, T fov, T n, T f) requires(R == 4 && C == 4) {
        const auto p = cperspective(width, height, fov, n, f);
        return perspective(p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    // The inverse of perspective(l, r, b, t, n, f).
    static constexpr Matrix persperctiveInverse(T l, T r, T b, T t, T n, T f) requires(R == 4 && C == 4) {
        Matrix m = zeros();
        const T n2 = n + n;
        const T fn2 = (f * 2) * n;
        m.data[0][0] = (r - l) / n2;
        m.data[0][3] = (l + r) / n2;
        m.data[1][1] = (t - b) / n2;
        m.data[1][3] = (b + t) / n2;
        m.data[2][3] = -1;
        m.data[3][2] = -(f - n) / fn2;
        m.data[3][3] = (n + f) / fn2;
        return m;
    }

    static Matrix persperctiveInverse(T width, T height, T fov, T n, T f) requires(R == 4 && C == 4) {
        const auto p = cperspective(width, height, fov, n, f);
        return persperctiveInverse(p[0], p[1], p[2], p[3], p[4], p[5]);
    }

    // View matrix looking from eye to target.
    static Matrix lookAt(const Vector<T, 3>& eye, const Vector<T, 3>& target, const Vector<T, 3>& up)
        requires(R == 4 && C == 4)
    {
        const Vector<T, 3> f = (target - eye).normalized();
        const Vector<T, 3> u0 = up.normalized();
        const Vector<T, 3> s = cross(f, u0).normalized();
        const Vector<T, 3> u = cross(s, f);
        Matrix m = zeros();
        for (std::size_t i = 0; i < 3; ++i) {
            m.data[0][i] = s.data[i];
            m.data[1][i] = u.data[i];
            m.data[2][i] = -f.data[i];
        }
        m.data[0][3] = -dot(s, eye);
        m.data[1][3] = -dot(u, eye);
        m.data[2][3] = dot(f, eye);
        m.data[3][3] = 1;
        return m;
    }

    // --- In-place builders: this = builder * this, returning this ---

    Matrix& translate(T x, T y, T z) requires(isAffine) { return premultiply(translation(x, y, z)); }
    Matrix& translate(const Vector<T, 3>& v) requires(isAffine) { return premultiply(translation(v)); }
    Matrix& scale(T x, T y, T z) requires(isAffine) { return premultiply(scaling(x, y, z)); }
    Matrix& scale(T x, T y) requires(R == 2 && C == 2) { return premultiply(scaling(x, y)); }
    Matrix& rotate(long double a, const Vector<T, 3>& axis) requires(isAffine) {
        return premultiply(rotation(a, axis));
    }
    Matrix& rotateX(long double a) requires(isAffine) { return premultiply(xRotation(a)); }
    Matrix& rotateY(long double a) requires(isAffine) { return premultiply(yRotation(a)); }
    Matrix& rotateZ(long double a) requires(isAffine) { return premultiply(zRotation(a)); }

    // --- Parts: translation (column R-1 of rows 0..R-2), scale (diagonal
    // 0..R-2), rotation (the upper-left 3x3) ---

    // Sets the translation part from the first R-1 values; a shorter list
    // fails at the first missing index after the values before it are stored.
    void translation(std::span<const T> values) requires(isAffine) {
        for (std::size_t i = 0; i + 1 < R; ++i) data[i][C - 1] = detail::listAt(values, i);
    }
    void translation(std::initializer_list<T> values) requires(isAffine) {
        translation(std::span<const T>(values.begin(), values.size()));
    }
    constexpr void translation(const Matrix& other) requires(isAffine) {
        for (std::size_t i = 0; i + 1 < R; ++i) data[i][C - 1] = other.data[i][C - 1];
    }
    // The identity with this translation part (a mat3 keeps m22 = 1).
    constexpr Matrix translation() const requires(isAffine) {
        Matrix m = identity();
        m.translation(*this);
        return m;
    }

    void scale(std::span<const T> values) requires(isAffine) {
        for (std::size_t i = 0; i + 1 < R; ++i) data[i][i] = detail::listAt(values, i);
    }
    void scale(std::initializer_list<T> values) requires(isAffine) {
        scale(std::span<const T>(values.begin(), values.size()));
    }
    constexpr void scale(const Matrix& other) requires(isAffine) {
        for (std::size_t i = 0; i + 1 < R; ++i) data[i][i] = other.data[i][i];
    }
    // Zeros with this scale part and 1 in the last diagonal element.
    constexpr Matrix scale() const requires(isAffine) {
        Matrix m = zeros();
        m.scale(*this);
        m.data[R - 1][C - 1] = T(1);
        return m;
    }

    constexpr void rotation(const Matrix<T, 3, 3>& m) requires(isAffine) {
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) data[r][c] = m.data[r][c];
    }
    constexpr Matrix<T, 3, 3> rotation() const requires(isAffine) {
        Matrix<T, 3, 3> m;
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) m.data[r][c] = data[r][c];
        return m;
    }

    // --- Text ---

    // "[[a, b], [c, d]]".
    std::string toString() const {
        std::string s = "[";
        for (std::size_t r = 0; r < R; ++r) {
            if (r) s += ", ";
            s += detail::formatArray(data[r], C);
        }
        return s + "]";
    }

    // One row per line, every element padded on the left to a common width:
    // the longer text of the greatest and the least row, minus 1.
    std::string toPrettyString() const {
        std::size_t greatest = 0, least = 0;
        for (std::size_t r = 1; r < R; ++r) {
            if (detail::compareArrays(data[r], data[greatest], C) > 0) greatest = r;
            if (detail::compareArrays(data[r], data[least], C) < 0) least = r;
        }
        const std::size_t a = detail::formatArray(data[greatest], C).size();
        const std::size_t b = detail::formatArray(data[least], C).size();
        const std::size_t width = (a > b ? a : b) - 1;
        std::string body;
        for (std::size_t r = 0; r < R; ++r) {
            if (r) body += "\n";
            body += " [";
            for (std::size_t c = 0; c < C; ++c) {
                if (c) body += ", ";
                const std::string e = detail::formatElement(data[r][c]);
                if (e.size() < width) body.append(width - e.size(), ' ');
                body += e;
            }
            body += "]";
        }
        return "[" + body.substr(1) + "]";
    }

private:
    static constexpr Matrix zeros() {
        Matrix m;
        m.clear(T(0));
        return m;
    }

    constexpr T det3() const {
        const auto& m = data;
        return m[0][0] * m[1][1] * m[2][2] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2] +
               m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] - m[0][2] * m[1][1] * m[2][0];
    }

    constexpr Matrix& premultiply(const Matrix& builder) { return *this = builder * *this; }

    // The rotation that turns axis i towards axis j: m[i][i] = m[j][j] = cos,
    // m[j][i] = sin, m[i][j] = -sin.
    static Matrix planeRotation(long double a, std::size_t i, std::size_t j) {
        const T c = detail::cosOf<T>(a), s = detail::sinOf<T>(a);
        Matrix m = identity();
        m.data[i][i] = c;
        m.data[i][j] = -s;
        m.data[j][i] = s;
        m.data[j][j] = c;
        return m;
    }
};

using mat2 = Matrix<float, 2, 2>;
using mat3 = Matrix<float, 3, 3>;
using mat4 = Matrix<float, 4, 4>;
using mat34 = Matrix<float, 3, 4>;
using mat43 = Matrix<float, 4, 3>;

// Element-wise equality (NaN never equal, +0 equals -0).
template <class T, std::size_t R, std::size_t C>
constexpr bool operator==(const Matrix<T, R, C>& a, const Matrix<T, R, C>& b) {
    return detail::equalArrays(a.ptr(), b.ptr(), R * C);
}

// result[i][j] = ((0 + a[i][0]*b[0][j]) + a[i][1]*b[1][j]) + ..., in T.
template <class T, std::size_t R, std::size_t K, std::size_t C>
constexpr Matrix<T, R, C> operator*(const Matrix<T, R, K>& a, const Matrix<T, K, C>& b) {
    Matrix<T, R, C> m;
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < C; ++j)
            m.data[i][j] = detail::sumOf<T, K>([&](std::size_t k) { return a.data[i][k] * b.data[k][j]; });
    return m;
}

// Column vector: result[i] = ((0 + m[i][0]*v[0]) + m[i][1]*v[1]) + ...
template <class T, std::size_t R, std::size_t C>
constexpr Vector<T, R> operator*(const Matrix<T, R, C>& m, const Vector<T, C>& v) {
    return detail::mapVector<T, R>([&](std::size_t i) {
        return detail::sumOf<T, C>([&](std::size_t k) { return m.data[i][k] * v.data[k]; });
    });
}

// Row vector: result[j] = ((0 + v[0]*m[0][j]) + v[1]*m[1][j]) + ...
template <class T, std::size_t R, std::size_t C>
constexpr Vector<T, C> operator*(const Vector<T, R>& v, const Matrix<T, R, C>& m) {
    return detail::mapVector<T, C>([&](std::size_t j) {
        return detail::sumOf<T, R>([&](std::size_t k) { return v.data[k] * m.data[k][j]; });
    });
}

// --- Quaternions -----------------------------------------------------------
// Rotations stored as w, x, y, z (w is the scalar part). The rotation by a
// about a unit axis is (cos(a/2), axis * sin(a/2)); it turns the same way as
// the matrices xRotation, yRotation and zRotation.

template <class T>
struct Quaternion {
    static_assert(std::is_floating_point_v<T>, "quaternion components are floating-point");

    using element_type = T;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
    union {
        T data[4];
        struct {
            T w, x, y, z;
        };
    };
#pragma GCC diagnostic pop

    // All four NaN.
    constexpr Quaternion() : Quaternion(detail::initialValue<T>(), detail::initialValue<T>(), detail::initialValue<T>(),
                                        detail::initialValue<T>()) {}
    constexpr Quaternion(T w_, T x_, T y_, T z_) : data{w_, x_, y_, z_} {}
    constexpr Quaternion(T w_, const Vector<T, 3>& v) : data{w_, v.data[0], v.data[1], v.data[2]} {}
    // The elements in storage order: w = v.x, x = v.y, y = v.z, z = v.w.
    constexpr explicit Quaternion(const Vector<T, 4>& v) : data{v.data[0], v.data[1], v.data[2], v.data[3]} {}

    constexpr Quaternion(const Quaternion&) = default;
    constexpr Quaternion& operator=(const Quaternion&) = default;

    static constexpr Quaternion identity() { return Quaternion(T(1), T(0), T(0), T(0)); }
    constexpr void makeIdentity() { *this = identity(); }

    constexpr T* ptr() { return data; }
    constexpr const T* ptr() const { return data; }

    constexpr bool isFinite() const {
        return detail::isFiniteElement(w) && detail::isFiniteElement(x) && detail::isFiniteElement(y) &&
               detail::isFiniteElement(z);
    }

    // ((w*w + x*x) + y*y) + z*z in T, returned in extended precision.
    constexpr long double magnitudeSquared() const { return static_cast<long double>(((w * w + x * x) + y * y) + z * z); }
    long double magnitude() const { return std::sqrt(magnitudeSquared()); }

    // Divides every component by the magnitude (rounded to T) unless it is
    // exactly 0.
    void normalize() {
        const T m = static_cast<T>(magnitude());
        if (m == T(0)) return;
        w /= m;
        x /= m;
        y /= m;
        z /= m;
    }
    Quaternion normalized() const {
        Quaternion q = *this;
        q.normalize();
        return q;
    }

    // The conjugate: correct as an inverse for unit quaternions only.
    constexpr void invert() {
        x = -x;
        y = -y;
        z = -z;
    }
    constexpr Quaternion inverse() const { return Quaternion(w, -x, -y, -z); }

    // The rotation matrix, 4x4 (the default) or 3x3. Nothing normalises: a
    // non-unit quaternion gives a scaled, sheared matrix.
    template <std::size_t R = 4, std::size_t C = R>
        requires(R == C && (R == 3 || R == 4))
    Matrix<T, R, C> toMatrix() const {
        Matrix<T, R, C> m = Matrix<T, R, C>::identity();
        m.data[0][0] = 1 - (y * y + z * z) * 2;
        m.data[0][1] = (x * y - z * w) * 2;
        m.data[0][2] = (x * z + y * w) * 2;
        m.data[1][0] = (x * y + z * w) * 2;
        m.data[1][1] = 1 - (z * z + x * x) * 2;
        m.data[1][2] = (y * z - w * x) * 2;
        m.data[2][0] = (x * z - y * w) * 2;
        m.data[2][1] = (y * z + w * x) * 2;
        m.data[2][2] = 1 - (y * y + x * x) * 2;
        return m;
    }

    // The rotation axis multiplied by the angle.
    Vector<T, 3> toAxisAngle() const {
        const T n = static_cast<T>(magnitude());
        const T qw = n != T(0) ? w / n : w;
        const T angle = static_cast<T>(2.0L * std::acos(static_cast<long double>(qw)));
        const double s = std::sqrt(1.0 - static_cast<double>(qw * qw));
        Vector<T, 3> axis;
        if (almostEqual(s, 0, 0.000001f))
            axis = Vector<T, 3>(T(1), T(0), T(0));
        else
            axis = Vector<T, 3>(static_cast<T>(x / s), static_cast<T>(y / s), static_cast<T>(z / s));
        return axis * angle;
    }

    // Euler angles in radians: products and sums of components in T, the
    // factor 2 and the subtraction from 1 in double, the inverse trigonometric
    // functions in extended precision.
    long double yaw() const {
        return std::atan2(static_cast<long double>(static_cast<double>(x * y + w * z) * 2.0),
                          static_cast<long double>(1.0 - static_cast<double>(z * z + y * y) * 2.0));
    }
    // Rounding can put the sine of pitch just outside [-1, 1] at gimbal
    // lock; it is clamped there (NaN stays NaN).
    long double pitch() const {
        const double sine = static_cast<double>(w * y - x * z) * 2.0;
        return std::asin(static_cast<long double>(sine > 1.0 ? 1.0 : sine < -1.0 ? -1.0 : sine));
    }
    long double roll() const {
        return std::atan2(static_cast<long double>(static_cast<double>(y * z + w * x) * 2.0),
                          static_cast<long double>(1.0 - static_cast<double>(y * y + x * x) * 2.0));
    }

    // "[w, x, y, z]".
    std::string toString() const { return detail::formatArray(ptr(), 4); }
    std::size_t toHash() const { return detail::hashArray(ptr(), 4); }

    // --- Builders (angles in radians; cos and sin of a * 0.5 in extended
    // precision) ---

    static Quaternion xRotation(long double a) { return axisQuaternion(a, 1); }
    static Quaternion yRotation(long double a) { return axisQuaternion(a, 2); }
    static Quaternion zRotation(long double a) { return axisQuaternion(a, 3); }

    // Exactly the identity when a is 0; otherwise (cos(a/2), axis * sin(a/2))
    // with the sine rounded to T first. The axis is not normalised.
    static Quaternion axisRotation(long double a, const Vector<T, 3>& axis) {
        if (a == 0.0L) return identity();
        const long double h = a * 0.5L;
        return Quaternion(static_cast<T>(std::cos(h)), axis * static_cast<T>(std::sin(h)));
    }

    // a about x, then b about y, then c about z: qz(c) * qy(b) * qx(a),
    // evaluated in extended precision and rounded once per component.
    static Quaternion eulerRotation(long double a, long double b, long double c) {
        const long double ca = std::cos(a * 0.5L), sa = std::sin(a * 0.5L);
        const long double cb = std::cos(b * 0.5L), sb = std::sin(b * 0.5L);
        const long double cc = std::cos(c * 0.5L), sc = std::sin(c * 0.5L);
        return Quaternion(static_cast<T>(cc * (ca * cb) + sc * (sa * sb)), static_cast<T>(cc * (cb * sa) - sc * (ca * sb)),
                          static_cast<T>(cc * (ca * sb) + sc * (cb * sa)), static_cast<T>(sc * (ca * cb) - cc * (sa * sb)));
    }

    // The rotation whose matrix has the columns right, up and forward. With a
    // positive trace the square root is taken in double; in the other branches
    // the sum and its square root are in T. k = 0.5 / s and the components are
    // in double (the constants are doubles), rounded to T at the end.
    static Quaternion lookRotation(const Vector<T, 3>& forward, const Vector<T, 3>& up) {
        const Vector<T, 3> f = forward.normalized();
        const Vector<T, 3> r = cross(up, f).normalized();
        const Vector<T, 3> u = cross(f, r);
        const T m00 = r.data[0], m01 = u.data[0], m02 = f.data[0];
        const T m10 = r.data[1], m11 = u.data[1], m12 = f.data[1];
        const T m20 = r.data[2], m21 = u.data[2], m22 = f.data[2];
        const T trace = m00 + m11 + m22;
        double qw, qx, qy, qz;
        if (trace > 0) {
            const double s = std::sqrt(static_cast<double>(trace) + 1.0);
            const double k = 0.5 / s;
            qw = s * 0.5;
            qx = (m21 - m12) * k;
            qy = (m02 - m20) * k;
            qz = (m10 - m01) * k;
        } else if (m00 >= m11 && m22 <= m00) {
            const T s = std::sqrt(1 + m00 - m11 - m22);
            const double k = 0.5 / s;
            qw = (m21 - m12) * k;
            qx = s * 0.5;
            qy = (m01 + m10) * k;
            qz = (m02 + m20) * k;
        } else if (m22 < m11) {
            const T s = std::sqrt(1 + m11 - m00 - m22);
            const double k = 0.5 / s;
            qw = (m02 - m20) * k;
            qx = (m01 + m10) * k;
            qy = s * 0.5;
            qz = (m12 + m21) * k;
        } else {
            const T s = std::sqrt(1 + m22 - m00 - m11);
            const double k = 0.5 / s;
            qw = (m10 - m01) * k;
            qx = (m02 + m20) * k;
            qy = (m12 + m21) * k;
            qz = s * 0.5;
        }
        return Quaternion(static_cast<T>(qw), static_cast<T>(qx), static_cast<T>(qy), static_cast<T>(qz));
    }

    // The quaternion of a rotation matrix. A negative square-root argument
    // gives NaN. With a positive trace the square root is in T, while
    // t = 0.5 / r and the components built from it are in double (the
    // constants are doubles) and rounded to T at the end.
    static Quaternion fromMatrix(const Matrix<T, 3, 3>& mat) {
        const auto& m = mat.data;
        const T trace = m[0][0] + m[1][1] + m[2][2];
        if (trace > 0) {
            const T r = std::sqrt(trace + 1);
            const double t = 0.5 / r;
            return Quaternion(static_cast<T>(0.25 / t), static_cast<T>((m[2][1] - m[1][2]) * t),
                              static_cast<T>((m[0][2] - m[2][0]) * t), static_cast<T>((m[1][0] - m[0][1]) * t));
        }
        if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
            const T s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
            return Quaternion((m[2][1] - m[1][2]) / s, T(0.25) * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s);
        }
        if (m[1][1] > m[2][2]) {
            const T s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
            return Quaternion((m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, T(0.25) * s, (m[1][2] + m[2][1]) / s);
        }
        const T s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        return Quaternion((m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, T(0.25) * s);
    }

    // --- In-place rotations: this = rotation * this, returning this ---

    Quaternion& rotateX(long double a) { return *this = xRotation(a) * *this; }
    Quaternion& rotateY(long double a) { return *this = yRotation(a) * *this; }
    Quaternion& rotateZ(long double a) { return *this = zRotation(a) * *this; }
    Quaternion& rotateAxis(long double a, const Vector<T, 3>& axis) { return *this = axisRotation(a, axis) * *this; }
    Quaternion& rotateEuler(long double a, long double b, long double c) {
        return *this = eulerRotation(a, b, c) * *this;
    }

private:
    // (cos(a/2), sin(a/2) at component k, 0 elsewhere), each rounded to T.
    static Quaternion axisQuaternion(long double a, std::size_t k) {
        const long double h = a * 0.5L;
        Quaternion q(static_cast<T>(std::cos(h)), T(0), T(0), T(0));
        q.data[k] = static_cast<T>(std::sin(h));
        return q;
    }
};

using quat = Quaternion<float>;

// The Hamilton product; in q1 * q2 applied to vectors, q2 acts first.
template <class T>
constexpr Quaternion<T> operator*(const Quaternion<T>& a, const Quaternion<T>& b) {
    return Quaternion<T>(a.w * b.w + ((-a.x * b.x - a.y * b.y) - a.z * b.z),
                         a.w * b.x + ((a.y * b.z + a.x * b.w) - a.z * b.y),
                         a.w * b.y + (a.z * b.x + (a.y * b.w - a.x * b.z)),
                         a.w * b.z + (a.z * b.w + (a.x * b.y - a.y * b.x)));
}
template <class T>
constexpr Quaternion<T> operator+(const Quaternion<T>& a, const Quaternion<T>& b) {
    return Quaternion<T>(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z);
}
template <class T>
constexpr Quaternion<T> operator-(const Quaternion<T>& a, const Quaternion<T>& b) {
    return Quaternion<T>(a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z);
}
template <class T>
constexpr Quaternion<T> operator*(const Quaternion<T>& q, std::type_identity_t<T> s) {
    return Quaternion<T>(q.w * s, q.x * s, q.y * s, q.z * s);
}

template <class T>
constexpr bool operator==(const Quaternion<T>& a, const Quaternion<T>& b) {
    return detail::equalArrays(a.ptr(), b.ptr(), 4);
}

// Lexicographic over w, x, y, z, skipping equal and NaN components.
template <class T>
constexpr int compare(const Quaternion<T>& a, const Quaternion<T>& b) {
    return detail::compareArrays(a.ptr(), b.ptr(), 4);
}
namespace detail {
template <class T>
inline constexpr bool isOrdered<Quaternion<T>> = true;
}  // namespace detail

// --- Rectangles -------------------------------------------------------------
// x and y are the left and top edges (2D space is y-down), width and height
// extend to the right and downwards.

template <class T>
struct Rect {
    static_assert(std::is_floating_point_v<T>, "rectangle fields are floating-point");

    using element_type = T;

    T x, y, width, height;

    // All four NaN.
    constexpr Rect()
        : x(detail::initialValue<T>()), y(detail::initialValue<T>()), width(detail::initialValue<T>()),
          height(detail::initialValue<T>()) {}
    constexpr Rect(T x_, T y_, T width_, T height_) : x(x_), y(y_), width(width_), height(height_) {}

    constexpr Rect(const Rect&) = default;
    constexpr Rect& operator=(const Rect&) = default;

    static constexpr Rect identity() { return Rect(T(0), T(0), T(0), T(0)); }

    constexpr T left() const { return x; }
    constexpr T right() const { return x + width; }
    constexpr T top() const { return y; }
    constexpr T bottom() const { return y + height; }
    constexpr Vector<T, 2> center() const {
        return Vector<T, 2>(static_cast<T>(width * 0.5 + x), static_cast<T>(height * 0.5 + y));
    }
    constexpr Vector<T, 2> corner() const { return Vector<T, 2>(x, y); }
    constexpr Vector<T, 2> dimensions() const { return Vector<T, 2>(width, height); }
    // (x, y, x + width, y + height).
    constexpr Vector<T, 4> uvs() const { return Vector<T, 4>(x, y, x + width, y + height); }

    constexpr T* ptr() { return &x; }
    constexpr const T* ptr() const { return &x; }
};

using rect = Rect<float>;
using rectd = Rect<double>;

}  // namespace svmath

template <class T, std::size_t N>
struct std::hash<svmath::Vector<T, N>> {
    std::size_t operator()(const svmath::Vector<T, N>& v) const { return v.toHash(); }
};

template <class T>
struct std::hash<svmath::Quaternion<T>> {
    std::size_t operator()(const svmath::Quaternion<T>& q) const { return q.toHash(); }
};
