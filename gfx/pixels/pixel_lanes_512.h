// 1-, 2- or 4-byte pixels in 512-bit registers (AVX-512 F and BW), chosen by
// pixel type. A lane mask has one bit per pixel, pixel 0 in bit 0: 64, 32 or
// 16 bits are used. Callers check the processor first (wide_level().avx512).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace gfx {

// Every lane holds the pixel value `colour` (its low bytes).
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] __m512i broadcast_512(uint32_t colour) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm512_set1_epi8(static_cast<char>(colour));
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm512_set1_epi16(static_cast<int16_t>(colour));
    } else {
        return _mm512_set1_epi32(static_cast<int32_t>(colour));
    }
}

// Lanes whose bit is set take `set`, the others `clear`.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] __m512i blend_512(uint64_t lanes, __m512i clear, __m512i set) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm512_mask_blend_epi8(lanes, clear, set);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm512_mask_blend_epi16(static_cast<__mmask32>(lanes), clear, set);
    } else {
        return _mm512_mask_blend_epi32(static_cast<__mmask16>(lanes), clear, set);
    }
}

// Stores the lanes whose bit is set; the other pixels are neither read nor
// written.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void masked_store_512(uint8_t* address, uint64_t lanes, __m512i pixels) {
    if constexpr (sizeof(Pixel) == 1) {
        _mm512_mask_storeu_epi8(address, lanes, pixels);
    } else if constexpr (sizeof(Pixel) == 2) {
        _mm512_mask_storeu_epi16(address, static_cast<__mmask32>(lanes), pixels);
    } else {
        _mm512_mask_storeu_epi32(address, static_cast<__mmask16>(lanes), pixels);
    }
}

}  // namespace gfx
