// Float-to-integer conversions with the x86 rules the library relies on.
//
// A plain C++ cast of a value that does not fit the target (or of NaN or an
// infinity) is undefined behaviour. The processor instead answers with the
// "integer indefinite" value 0x80000000, and drawing code relies on that: a
// coordinate of -2147483648 is far outside any view and is clipped away.
// Every float-to-int32 conversion in the project goes through these helpers.
//
// Every result is the exactly rounded value of the input. Float and double
// inputs take the SSE path: a range check, the truncating conversion (exact
// for a value in range) and exact comparisons against the truncated value,
// so no rounding step can move a result across an integer. Long double
// inputs keep their extra precision through x87 arithmetic.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace rt {

inline constexpr int32_t kIntegerIndefinite = INT32_MIN;

namespace detail {

// Converts a value that is already integral; anything outside int32 (and NaN)
// gives the indefinite value.
inline int32_t integral_to_int32(long double integral) {
    if (!(integral >= -2147483648.0L && integral <= 2147483647.0L)) return kIntegerIndefinite;
    return static_cast<int32_t>(integral);
}

inline int32_t int64_to_int32(int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : kIntegerIndefinite;
}

// Doubles whose truncation lies within a few units of int32 (false for NaN and
// infinities). Every double in this range converts to int64 without
// undefined behaviour, and its integer part is exact.
inline bool near_int32(double v) { return v > -4294967296.0 && v < 4294967296.0; }

template <typename F>
inline constexpr bool kExtended = std::is_same_v<F, long double>;

}  // namespace detail

// Round to nearest, ties to even (the processor's default rounding mode).
template <std::floating_point F>
int32_t to_int_nearest_even(F value) {
    if constexpr (detail::kExtended<F>) {
        long double v = value;
        if (std::isnan(v)) return kIntegerIndefinite;
        // Ties-to-even without relying on the current rounding mode.
        long double below = std::floor(v);
        long double fraction = v - below;
        long double rounded = below;
        if (fraction > 0.5L || (fraction == 0.5L && std::fmod(below, 2.0L) != 0.0L)) rounded = below + 1.0L;
        return detail::integral_to_int32(rounded);
    } else {
        double v = value;
        if (!detail::near_int32(v)) return kIntegerIndefinite;
        int64_t below = static_cast<int64_t>(v);
        if (static_cast<double>(below) > v) --below;    // floor
        double tie = static_cast<double>(below) + 0.5;  // exact below 2^52
        if (v > tie || (v == tie && (below & 1) != 0)) ++below;
        return detail::int64_to_int32(below);
    }
}

// Truncate towards zero.
template <std::floating_point F>
int32_t to_int_truncate(F value) {
    if constexpr (detail::kExtended<F>) {
        return detail::integral_to_int32(std::trunc(value));
    } else {
        double v = value;
        if (!detail::near_int32(v)) return kIntegerIndefinite;
        return detail::int64_to_int32(static_cast<int64_t>(v));
    }
}

// Truncate towards zero into 64 bits; out of range (or NaN) gives the 64-bit
// indefinite value INT64_MIN.
template <std::floating_point F>
int64_t to_int64_truncate(F value) {
    if constexpr (detail::kExtended<F>) {
        long double t = std::trunc(value);
        if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) return INT64_MIN;
        return static_cast<int64_t>(t);
    } else {
        // No double lies strictly between -2^63 - 1 and -2^63.
        double v = value;
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
        return static_cast<int64_t>(v);
    }
}

// Round towards minus infinity.
template <std::floating_point F>
int32_t to_int_floor(F value) {
    if constexpr (detail::kExtended<F>) {
        return detail::integral_to_int32(std::floor(value));
    } else {
        double v = value;
        if (!detail::near_int32(v)) return kIntegerIndefinite;
        int64_t below = static_cast<int64_t>(v);
        if (static_cast<double>(below) > v) --below;
        return detail::int64_to_int32(below);
    }
}

// Round half away from zero: add 0.5 to a positive value, subtract 0.5 from any
// other, then truncate (2.5 gives 3, -2.5 gives -3, 0.4 gives 0). The result is
// that of the exact sum, so 0.49999997f still gives 0.
template <std::floating_point F>
int32_t to_int_half_away(F value) {
    if constexpr (detail::kExtended<F>) {
        long double v = value;
        long double shifted = v > 0.0L ? v + 0.5L : v - 0.5L;
        return detail::integral_to_int32(std::trunc(shifted));
    } else {
        double v = value;
        if (!detail::near_int32(v)) return kIntegerIndefinite;
        int64_t whole = static_cast<int64_t>(v);
        double fraction = v - static_cast<double>(whole);  // exact: the bits below the integer part
        if (v > 0.0 && fraction >= 0.5) ++whole;
        if (v <= 0.0 && fraction <= -0.5) --whole;
        return detail::int64_to_int32(whole);
    }
}

}  // namespace rt
