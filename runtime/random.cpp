/*
 * Produces random doubles in [0, 1) from one of four generators reached through the function
 * pointer g_generator, which random_next calls and whose result it keeps in g_last. g_generator
 * starts at select_on_first_call, which replaces itself on the first draw according to the
 * dialect, and random_seed replaces it on every call. The two linear congruential generators share
 * g_shared_state, so switching between them carries the state over. The Mersenne table is seeded
 * on the first draw that finds it unseeded.
 */
#include "runtime/random.h"

#include <bit>
#include <cmath>

#include "runtime/float_convert.h"
#include "runtime/runtime.h"
#include "runtime/timer.h"

namespace rt {

namespace {

constexpr double kTwoTo15 = 1.0 / 32768.0;
constexpr double kTwoTo24 = 1.0 / 16777216.0;
constexpr double kTwoTo32 = 1.0 / 4294967296.0;
constexpr int kMersenneWords = 624;

using Generator = double (*)(float x);

uint32_t g_crt_state = 1;
uint32_t g_shared_state = 327680;  // lcg32 and lcg24
uint32_t g_mersenne[kMersenneWords];
int g_mersenne_position = -1;  // -1: never seeded
double g_last = 0.0;

double select_on_first_call(float x);
Generator g_generator = select_on_first_call;

double rnd_crt(float x) {
    if (x == 0.0f) return g_last;
    return crt_rand() * kTwoTo15;
}

double rnd_lcg32(float x) {
    if (x != 0.0f) g_shared_state = g_shared_state * 1664525u + 1013904223u;
    return g_shared_state * kTwoTo32;
}

double rnd_lcg24(float x) {
    if (x != 0.0f) {
        if (x < 0.0f) {
            // A negative x reseeds from its float bits before the step. For -1.0f (bits
            // 0xBF800000) the state becomes 0xBF + 0x800000 = 8388799, and the step then masks the
            // product to 24 bits.
            uint32_t bits = std::bit_cast<uint32_t>(x);
            g_shared_state = (bits >> 24) + (bits & 0xFFFFFF);
        }
        g_shared_state = (g_shared_state * 16598013u + 12820163u) & 0xFFFFFF;
    }
    return g_shared_state * kTwoTo24;
}

void regenerate_mersenne() {
    for (int k = 0; k < kMersenneWords; ++k) {
        uint32_t y = (g_mersenne[k] & 0x80000000u) | (g_mersenne[(k + 1) % kMersenneWords] & 0x7FFFFFFFu);
        uint32_t word = g_mersenne[(k + 397) % kMersenneWords] ^ (y >> 1);
        if (y & 1) word ^= 0x9908B0DFu;
        g_mersenne[k] = word;
    }
    g_mersenne_position = 0;
}

double rnd_mersenne(float x) {
    if (x == 0.0f) return g_last;
    // A draw before any seed seeds with 327680. Seeding leaves the position at 624, so the next
    // line regenerates the whole table before the first word is read.
    if (g_mersenne_position < 0) random_seed(327680.0, RANDOM_MERSENNE);
    if (g_mersenne_position >= kMersenneWords) regenerate_mersenne();
    uint32_t y = g_mersenne[g_mersenne_position++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y * kTwoTo32;
}

double select_on_first_call(float x) {
    switch (globals().dialect) {
        case 1: g_generator = rnd_crt; break;
        case 2:
            g_generator = rnd_lcg24;
            g_shared_state = 327680;
            break;
        // Every other dialect gets MT19937 seeded with 0; random_seed also points g_generator at
        // rnd_mersenne before the call below.
        default: random_seed(0.0, RANDOM_DEFAULT); break;
    }
    return g_generator(x);
}

int32_t default_algorithm() {
    switch (globals().dialect) {
        case 1: return RANDOM_CRT;
        case 2: return RANDOM_LCG24;
        default: return RANDOM_MERSENNE;
    }
}

}  // namespace

int32_t crt_rand() {
    g_crt_state = g_crt_state * 214013u + 2531011u;
    return static_cast<int32_t>(g_crt_state >> 16 & 0x7FFF);
}

void crt_srand(uint32_t seed) { g_crt_state = seed; }

double random_next(float x) {
    g_last = g_generator(x);
    return g_last;
}

void random_seed(double seed, int32_t algorithm) {
    if (algorithm == RANDOM_DEFAULT) algorithm = default_algorithm();
    if (seed == -1.0) seed = timer_seconds();
    uint32_t low = static_cast<uint32_t>(to_int64_truncate(seed));
    switch (algorithm) {
        case RANDOM_CRT:
            g_generator = rnd_crt;
            crt_srand(low);
            // The first value after seeding is discarded, so the program sees the sequence from
            // its second draw.
            crt_rand();
            break;
        case RANDOM_LCG32:
            g_generator = rnd_lcg32;
            g_shared_state = low;
            break;
        case RANDOM_LCG24: {
            g_generator = rnd_lcg24;
            uint32_t high = static_cast<uint32_t>(std::bit_cast<uint64_t>(seed) >> 32);
            // Only the high 32 bits of the double's pattern count, folded to 16 bits and placed in
            // bits 8-23, while the previous state's low byte stays. Seed 1.0 gives high
            // 0x3FF00000, which folds to 0x3FF0; with a low byte of 0 the state is 0x3FF000.
            g_shared_state = ((high ^ (high >> 16)) & 0xFFFF) << 8 | (g_shared_state & 0xFF);
            break;
        }
        default:
            g_generator = rnd_mersenne;
            g_mersenne[0] = low;
            for (int i = 1; i < kMersenneWords; ++i) g_mersenne[i] = g_mersenne[i - 1] * 1664525u + 1013904223u;
            g_mersenne_position = kMersenneWords;
            break;
    }
}

}  // namespace rt
