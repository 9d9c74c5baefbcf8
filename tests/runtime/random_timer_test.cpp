/*
 * Checks the timer and each random algorithm against values the test works out on its own.
 * random_seed picks the algorithm, and the argument to random_next steers each draw: 0 returns the
 * last value again, NaN and positive values advance, and for LCG24 a negative value reseeds from
 * its float bits. The algorithm chosen at seeding stays in force after the dialect changes.
 */
#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "runtime/random.h"
#include "runtime/runtime.h"
#include "runtime/timer.h"

namespace {

TEST(Timer, IsMonotonicInSeconds) {
    double first = rt::timer_seconds();
    double second = rt::timer_seconds();
    EXPECT_GE(second, first);
    EXPECT_GT(first, 0.0);
}

TEST(Random, Lcg32StepsFromItsSeed) {
    rt::random_seed(5, rt::RANDOM_LCG32);
    // 5 * 1664525 + 1013904223 = 1022226848 stays below 2^32, so the first draw is 1022226848 /
    // 2^32, about 0.238.
    EXPECT_EQ(rt::random_next(1.0f), (5.0 * 1664525 + 1013904223) / 4294967296.0);
    double again = rt::random_next(0.0f);
    EXPECT_EQ(again, (5.0 * 1664525 + 1013904223) / 4294967296.0) << "x = 0 returns the unchanged state";
}

TEST(Random, ZeroRepeatsTheLastValue) {
    for (int32_t algorithm : {rt::RANDOM_MERSENNE, rt::RANDOM_CRT, rt::RANDOM_LCG24}) {
        rt::random_seed(123, algorithm);
        double value = rt::random_next(1.0f);
        EXPECT_EQ(rt::random_next(0.0f), value) << algorithm;
        EXPECT_NE(rt::random_next(std::nanf("")), value) << "NaN advances, algorithm " << algorithm;
    }
}

TEST(Random, SeedsTruncateTowardZero) {
    auto first_draw = [](double seed) {
        rt::random_seed(seed, rt::RANDOM_MERSENNE);
        return rt::random_next(1.0f);
    };
    EXPECT_EQ(first_draw(2.9), first_draw(2.0));
    EXPECT_EQ(first_draw(-2.9), first_draw(-2.0));
    EXPECT_NE(first_draw(2.0), first_draw(3.0));
    // NaN and -9.3e18 both lie outside the 64-bit integer range, so they convert to one value and
    // seed alike.
    EXPECT_EQ(first_draw(std::nan("")), first_draw(-9.3e18)) << "seeds beyond 64 bits become the indefinite value";
}

TEST(Random, MersenneMatchesTheReferenceGenerator) {
    // Seeded by the linear rule from word 0, then the standard MT19937 steps.
    rt::random_seed(0, rt::RANDOM_MERSENNE);
    uint32_t words[624];
    words[0] = 0;
    // Fills the 624 words from word 0 with the same multiplier and increment as the LCG32 test.
    for (int i = 1; i < 624; ++i) words[i] = words[i - 1] * 1664525u + 1013904223u;
    for (int k = 0; k < 624; ++k) {
        uint32_t y = (words[k] & 0x80000000u) | (words[(k + 1) % 624] & 0x7FFFFFFFu);
        // One twist of all 624 words; the three tempered words that follow, scaled by 2^32, must
        // be the first three draws.
        words[k] = words[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0);
    }
    for (int i = 0; i < 3; ++i) {
        uint32_t y = words[i];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        EXPECT_EQ(rt::random_next(1.0f), y / 4294967296.0) << i;
    }
}

TEST(Random, Lcg24ReseedsFromANegativeArgumentsBits) {
    rt::random_seed(1, rt::RANDOM_LCG24);
    uint32_t bits = std::bit_cast<uint32_t>(-3.5f);
    // The float's top 8 bits added to its low 24 bits form the new state, which takes one step
    // with the 24-bit constants; only the low 24 bits of the result are scaled by 2^24.
    uint32_t state = ((bits >> 24) + (bits & 0xFFFFFF)) * 16598013u + 12820163u;
    EXPECT_EQ(rt::random_next(-3.5f), (state & 0xFFFFFF) / 16777216.0);
}

TEST(Random, CrtIsTheCompatibleGenerator) {
    rt::crt_srand(1);
    EXPECT_EQ(rt::crt_rand(), 41);
    EXPECT_EQ(rt::crt_rand(), 18467);
    EXPECT_EQ(rt::crt_rand(), 6334);
    rt::random_seed(1, rt::RANDOM_CRT);  // seeds, then discards one value
    // The seed call already consumed 41, so the first draw is 18467 / 32768.
    EXPECT_EQ(rt::random_next(1.0f), 18467 / 32768.0);
}

TEST(Random, TheDefaultDialectsFirstDrawIsMersenneSeededWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no draw yet
    // The statement runs in a freshly started process, whose first draw must equal the first draw
    // after seeding Mersenne with 0.
    EXPECT_EXIT(
        {
            double first = rt::random_next(1.0f);
            rt::random_seed(0, rt::RANDOM_MERSENNE);
            std::exit(rt::random_next(1.0f) == first ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Random, DialectsPickTheirDefaults) {
    rt::globals().dialect = 2;
    rt::random_seed(7, rt::RANDOM_DEFAULT);
    // The dialect matters only at seeding: setting it back to 0 before the draw still leaves LCG24
    // in force.
    rt::globals().dialect = 0;
    double lcg24 = rt::random_next(1.0f);
    // A 24-bit value times 2^24 is a whole number.
    EXPECT_EQ(lcg24 * 16777216.0, std::floor(lcg24 * 16777216.0)) << "24-bit values";
}

}  // namespace
