// Float-to-integer conversions with the x86 rules the library relies on.
//
// A plain C++ cast of a value that does not fit the target (or of NaN or an
// infinity) is undefined behaviour. The processor instead answers with the
// "integer indefinite" value 0x80000000, and drawing code relies on that: a
// coordinate of -2147483648 is far outside any view and is clipped away.
// Every float-to-int32 conversion in the project goes through these helpers.
//
// All arithmetic is done in long double (the x87 80-bit format on x86_64), so
// float and double inputs are converted exactly before any rounding step.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>

namespace rt {

inline constexpr int32_t kIntegerIndefinite = INT32_MIN;

namespace detail {

// Converts a value that is already integral; anything outside int32 (and NaN)
// gives the indefinite value.
inline int32_t integral_to_int32(long double integral) {
    if (!(integral >= -2147483648.0L && integral <= 2147483647.0L)) return kIntegerIndefinite;
    return static_cast<int32_t>(integral);
}

}  // namespace detail

// Round to nearest, ties to even (the processor's default rounding mode).
template <std::floating_point F>
int32_t to_int_nearest_even(F value) {
    long double v = static_cast<long double>(value);
    if (std::isnan(v)) return kIntegerIndefinite;
    // Ties-to-even without relying on the current rounding mode.
    long double below = std::floor(v);
    long double fraction = v - below;
    long double rounded = below;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(below, 2.0L) != 0.0L)) rounded = below + 1.0L;
    return detail::integral_to_int32(rounded);
}

// Truncate towards zero.
template <std::floating_point F>
int32_t to_int_truncate(F value) {
    return detail::integral_to_int32(std::trunc(static_cast<long double>(value)));
}

// Truncate towards zero into 64 bits; out of range (or NaN) gives the 64-bit
// indefinite value INT64_MIN.
template <std::floating_point F>
int64_t to_int64_truncate(F value) {
    long double t = std::trunc(static_cast<long double>(value));
    if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) return INT64_MIN;
    return static_cast<int64_t>(t);
}

// Round towards minus infinity.
template <std::floating_point F>
int32_t to_int_floor(F value) {
    return detail::integral_to_int32(std::floor(static_cast<long double>(value)));
}

// Round half away from zero: add 0.5 to a positive value, subtract 0.5 from any
// other, then truncate (2.5 gives 3, -2.5 gives -3, 0.4 gives 0). The addition
// is exact in long double, so 0.49999997f still gives 0.
template <std::floating_point F>
int32_t to_int_half_away(F value) {
    long double v = static_cast<long double>(value);
    long double shifted = v > 0.0L ? v + 0.5L : v - 0.5L;
    return detail::integral_to_int32(std::trunc(shifted));
}

}  // namespace rt
