// Random numbers: four generators behind one entry.
//
// random_next(x) returns a double in [0, 1); x = 0 repeats the last value
// (lcg32 and lcg24 return their unchanged state), any other x (NaN included)
// advances. The first call selects the dialect's default generator.
#pragma once

#include <cstdint>

namespace rt {

enum RandomAlgorithm : int32_t {
    RANDOM_DEFAULT = 0,  // the dialect's: 1 for dialect 1, 4 for dialect 2, else 3
    RANDOM_CRT = 1,      // the compatible C library rand
    RANDOM_LCG32 = 2,
    RANDOM_MERSENNE = 3,  // MT19937
    RANDOM_LCG24 = 4,
};

double random_next(float x);

// Seeds and selects a generator. A seed of exactly -1.0 is replaced by the
// timer; seeds are truncated toward zero (the 24-bit generator uses the
// seed's bit pattern instead). Unknown algorithm numbers select MT19937.
void random_seed(double seed, int32_t algorithm);

// The C library's generator as the original platform has it: state * 214013 +
// 2531011, result bits 16 to 30 (0 to 32767). Its state starts at 1.
int32_t crt_rand();
void crt_srand(uint32_t seed);

}  // namespace rt
