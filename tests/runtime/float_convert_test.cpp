/*
 * Tests the runtime helpers that turn float, double and long double values into int32 (and, for
 * truncation, int64) under four rounding rules: nearest-even, truncation, floor and half away from
 * zero. A fixed table checks each rule on double values at ties and at the int32 limits, and on
 * out-of-range values, infinities and NaN, all of which must give INT32_MIN. Separate tests check
 * that float inputs are not rounded early and that long double keeps its extra bits. The last two
 * tests compare the float and double forms with the long double form on random bit patterns and on
 * the neighbours of boundary values.
 */
#include "runtime/float_convert.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// Same value as INT32_MIN, so an out-of-range result cannot be told apart from a real -2147483648.
// The table writes kIndefinite only where the value is out of range.
constexpr int32_t kIndefinite = INT32_MIN;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected results per rule for one input. For example, -0.5 gives 0 for nearest-even and
// truncation, and -1 for floor and half-away.
struct ConversionCase {
    double value;
    int32_t nearest_even, truncated, floored, half_away;
};

// Every conversion of values at the int32 limits, NaN, infinities and ties.
const ConversionCase kCases[] = {
    {0.0, 0, 0, 0, 0},
    {-0.0, 0, 0, 0, 0},
    {0.4, 0, 0, 0, 0},
    {0.5, 0, 0, 0, 1},
    {1.5, 2, 1, 1, 2},
    {2.5, 2, 2, 2, 3},
    {-0.5, 0, 0, -1, -1},
    {-1.5, -2, -1, -2, -2},
    {-2.5, -2, -2, -3, -3},
    {2.4999999999999996, 2, 2, 2, 2},
    {2147483647.0, 2147483647, 2147483647, 2147483647, 2147483647},
    {2147483647.4, 2147483647, 2147483647, 2147483647, 2147483647},
    {2147483647.5, kIndefinite, 2147483647, 2147483647, kIndefinite},
    {2147483648.0, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
    {-2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    {-2147483648.5, INT32_MIN, INT32_MIN, kIndefinite, kIndefinite},
    {-2147483649.0, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
    {1e300, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
    {-1e300, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
    {kInf, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
    {-kInf, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
    {kNaN, kIndefinite, kIndefinite, kIndefinite, kIndefinite},
};

TEST(FloatConvert, DoubleConversionsFollowTheProcessorRules) {
    for (const ConversionCase& c : kCases) {
        // Names the failing input, since one loop checks every row.
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(rt::to_int_nearest_even(c.value), c.nearest_even);
        EXPECT_EQ(rt::to_int_truncate(c.value), c.truncated);
        EXPECT_EQ(rt::to_int_floor(c.value), c.floored);
        EXPECT_EQ(rt::to_int_half_away(c.value), c.half_away);
    }
}

TEST(FloatConvert, FloatInputsAreConvertedExactlyBeforeRounding) {
    // 0.49999997f + 0.5f rounds to 1.0f in float arithmetic; the helpers must not.
    EXPECT_EQ(rt::to_int_half_away(0.49999997f), 0);
    EXPECT_EQ(rt::to_int_half_away(-0.49999997f), 0);
    // 2^31 as a float is out of range; the largest float below it fits.
    EXPECT_EQ(rt::to_int_truncate(2147483648.0f), kIndefinite);
    // Floats near 2^31 are 128 apart, so 2^31 - 128 is the largest float below 2^31 and must
    // convert exactly.
    EXPECT_EQ(rt::to_int_truncate(2147483520.0f), 2147483520);
    // -2^31 is exactly representable and in range, so it must not count as a failure.
    EXPECT_EQ(rt::to_int_floor(-2147483648.0f), INT32_MIN);
    EXPECT_EQ(rt::to_int_nearest_even(std::numeric_limits<float>::quiet_NaN()), kIndefinite);
}

TEST(FloatConvert, LongDoubleKeepsItsExtraPrecision) {
    // With a 64-bit significand the spacing near 2.5 is about 2.2e-19, so this stays above the tie
    // and must round up to 3. In double it would collapse to 2.5 and round to 2.
    long double just_above_tie = 2.5L + 1e-18L;
    EXPECT_EQ(rt::to_int_nearest_even(just_above_tie), 3);
    // Just below the .5 tie, so it rounds down to INT32_MAX instead of overflowing.
    EXPECT_EQ(rt::to_int_nearest_even(2147483647.49L), 2147483647);
}

// The float and double forms convert without x87 arithmetic; they must give
// exactly what the extended-precision form gives for the same value. The
// values: random bit patterns (every exponent, NaNs and infinities among
// them), and values around every tie and integer boundary within and just
// outside int32.
template <typename F, typename Bits>
void expect_same_as_extended(F value) {
    // Widening float or double to long double is exact, so the wide form serves as the reference
    // for the same value.
    long double wide = value;
    // Prints the raw bits in hex so a random failing input can be reproduced exactly.
    SCOPED_TRACE(testing::Message() << "bits " << std::hex << std::bit_cast<Bits>(value) << " value " << value);
    ASSERT_EQ(rt::to_int_nearest_even(value), rt::to_int_nearest_even(wide));
    ASSERT_EQ(rt::to_int_truncate(value), rt::to_int_truncate(wide));
    ASSERT_EQ(rt::to_int64_truncate(value), rt::to_int64_truncate(wide));
    ASSERT_EQ(rt::to_int_floor(value), rt::to_int_floor(wide));
    ASSERT_EQ(rt::to_int_half_away(value), rt::to_int_half_away(wide));
}

template <typename F, typename Bits>
void compare_with_extended_form() {
    // A fixed seed makes the random inputs the same on every run.
    std::mt19937_64 random(12);
    for (int i = 0; i < 300000; ++i) {
        // Random Bits reinterpreted as F reach every exponent, subnormals, infinities and NaN
        // payloads. ASSERT_NO_FATAL_FAILURE stops at the first mismatch instead of reporting
        // thousands.
        ASSERT_NO_FATAL_FAILURE((expect_same_as_extended<F, Bits>(std::bit_cast<F>(static_cast<Bits>(random())))));
    }
    // The anchors include ties, 2^23 - 0.5 (the largest float with a half), 2^24 (where float
    // loses odd integers), the int32, uint32 and int64 limits, and their halves.
    const double anchors[] = {0.0,          0.5,          1.0,          1.5,          2.0,
                              2.5,          1e6 + 0.5,    8388607.5,    16777216.0,   2147483647.0,
                              2147483647.5, 2147483648.0, 4294967295.5, 4294967296.0, 9223372036854775807.0};
    for (double anchor : anchors) {
        for (double sign : {1.0, -1.0}) {
            // For float the cast may round the anchor. For example, 2147483647.0 becomes 2^31.
            F value = static_cast<F>(sign * anchor);
            // Walks 64 representable values down in magnitude, toward and past zero for small
            // anchors.
            for (int step = 0; step < 64; ++step) {
                ASSERT_NO_FATAL_FAILURE((expect_same_as_extended<F, Bits>(value)));
                value = std::nextafter(value, static_cast<F>(-sign * 1e30));
            }
            value = static_cast<F>(sign * anchor);
            // Then walks 64 values from the anchor away from zero, so both sides of each boundary
            // are covered.
            for (int step = 0; step < 64; ++step) {
                ASSERT_NO_FATAL_FAILURE((expect_same_as_extended<F, Bits>(value)));
                value = std::nextafter(value, static_cast<F>(sign * 1e30));
            }
        }
    }
}

// Bits must have the same width as F for std::bit_cast.
TEST(FloatConvert, FloatFormsMatchTheExtendedForm) { compare_with_extended_form<float, uint32_t>(); }
TEST(FloatConvert, DoubleFormsMatchTheExtendedForm) { compare_with_extended_form<double, uint64_t>(); }

}  // namespace
