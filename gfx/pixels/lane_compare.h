// Lane-wise equality of 1-, 2- or 4-byte pixels in 128- and 256-bit
// registers, chosen by pixel type; all-ones lanes where equal.
#pragma once

#include <immintrin.h>

namespace gfx {

template <typename Pixel>
__m128i lanes_equal_128(__m128i a, __m128i b) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm_cmpeq_epi8(a, b);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm_cmpeq_epi16(a, b);
    } else {
        return _mm_cmpeq_epi32(a, b);
    }
}

template <typename Pixel>
[[gnu::target("avx2")]] __m256i lanes_equal_256(__m256i a, __m256i b) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm256_cmpeq_epi8(a, b);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm256_cmpeq_epi16(a, b);
    } else {
        return _mm256_cmpeq_epi32(a, b);
    }
}

}  // namespace gfx
