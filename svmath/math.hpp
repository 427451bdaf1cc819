// Scalar functions of the math library: clamp, abs, radians, degrees,
// inversesqrt and almostEqual. The vector overload of abs lives with the
// vectors in svmath/linalg.hpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace svmath {

namespace detail {

// The result type of clamp: the value's own type, except for a signed integer
// value with an unsigned upper bound, which compares across the signedness and
// gives an unsigned result.
template <class T, class H>
struct ClampResult {
    using type = T;
};

template <class T, class H>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && std::is_integral_v<H> && std::is_unsigned_v<H> &&
             !std::is_same_v<H, bool>)
struct ClampResult<T, H> {
    using type = std::conditional_t<(sizeof(H) > sizeof(T)), H, std::make_unsigned_t<T>>;
};

}  // namespace detail

// x limited to [lo, hi]. For floating-point x the tests are written so that a
// NaN x stays NaN and a NaN bound is ignored; when lo > hi the result is hi.
template <class T, class L, class H>
    requires(std::is_arithmetic_v<T> && std::is_arithmetic_v<L> && std::is_arithmetic_v<H>)
constexpr typename detail::ClampResult<T, H>::type clamp(T x, L lo, H hi) {
    using R = typename detail::ClampResult<T, H>::type;
    if constexpr (std::is_floating_point_v<T>) {
        const T l = static_cast<T>(lo);
        const T h = static_cast<T>(hi);
        const T t = l > x ? l : x;
        return h < t ? h : t;
    } else if constexpr (std::is_same_v<T, bool>) {
        // A bool takes part as 0 or 1.
        const int v = x ? 1 : 0;
        const int l = static_cast<int>(lo);
        const int h = static_cast<int>(hi);
        const int t = v < l ? l : v;
        return (t > h ? h : t) != 0;
    } else if constexpr (!std::is_same_v<R, T>) {
        // Signed value, unsigned upper bound: compare mathematically.
        const T l = static_cast<T>(lo);
        const T t = x < l ? l : x;
        if (t < 0) return static_cast<R>(t);
        const R u = static_cast<R>(t);
        const R h = static_cast<R>(hi);
        return u > h ? h : u;
    } else {
        const T l = static_cast<T>(lo);
        const T h = static_cast<T>(hi);
        const T t = x < l ? l : x;
        return t > h ? h : t;
    }
}

// Absolute value. Integers: the most negative value stays itself (no
// overflow). Floating types: the sign bit is cleared, so -0 gives +0 and a
// NaN stays NaN.
template <class T>
    requires std::is_arithmetic_v<T>
constexpr T abs(T x) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::signbit(x) ? -x : x;
    } else if constexpr (std::is_signed_v<T>) {
        using U = std::make_unsigned_t<T>;
        return x >= 0 ? x : static_cast<T>(U(0) - static_cast<U>(x));
    } else {
        return x;
    }
}

// Degrees to radians, multiplied in extended precision by pi/180 as a double.
constexpr long double radians(long double x) { return x * static_cast<long double>(0.017453292519943295); }

// Radians to degrees, multiplied in extended precision by 180/pi as a double.
constexpr long double degrees(long double x) { return x * static_cast<long double>(57.29577951308232); }

// 1 / sqrt(x) in extended precision: NaN for x < 0, +infinity for 0.
inline long double inversesqrt(long double x) { return 1.0L / std::sqrt(x); }

// True when a and b differ by at most epsilon, or else by at most epsilon
// relative to b. The difference is extended; the relative bound epsilon *
// abs(b) is in the arithmetic of float and b's type (float for an int b, so
// 1e-6f * 1000000 is exactly 1). A NaN never compares almost equal.
template <class B>
    requires std::is_arithmetic_v<B>
constexpr bool almostEqual(long double a, B b, float epsilon) {
    const long double diff = svmath::abs(a - static_cast<long double>(b));
    return diff <= epsilon || diff <= epsilon * svmath::abs(b);
}

}  // namespace svmath
