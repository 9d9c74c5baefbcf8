#include "gfx/pixels/blenders.h"

#include <immintrin.h>

#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/screen_state.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/lane_compare.h"
#include "gfx/pixels/pixel_access.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/pixels/pixel_routines.h"

namespace gfx {

namespace {

#define BLENDER_ARGS                                                                                                   \
    const uint8_t *source, uint8_t *target, int32_t width, int32_t height, int32_t source_pitch, int32_t target_pitch, \
        int32_t, void *, intptr_t

// Runs `row(source, target)` for every row of the rectangle.
template <typename Row>
void for_each_row(const uint8_t* source, uint8_t* target, int32_t height, int32_t source_pitch, int32_t target_pitch,
                  Row row) {
    for (int32_t y = 0; y < height; ++y, source += source_pitch, target += target_pitch) row(source, target);
}

//----------------------------------------------------------------------------
// Copy

template <typename Pixel>
void copy_plain(BLENDER_ARGS) {
    CopyRowFn copy_row = plain_routines(sizeof(Pixel)).copy_row;
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { copy_row(t, s, width); });
}

template <typename Pixel>
void copy_wide(BLENDER_ARGS) {
    static const MemCopyFn mem_copy = wide_routines(sizeof(Pixel)).mem_copy;
    std::size_t bytes = static_cast<std::size_t>(width) * sizeof(Pixel);
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { mem_copy(t, s, bytes); });
}

//----------------------------------------------------------------------------
// Transparent

// The value the key is compared with, and the mask applied to source pixels
// before the compare and the store, over a whole 32-bit lane.
template <typename Pixel>
constexpr uint32_t transparent_key() {
    return FramebufferFormat<Pixel>::lanes(FramebufferFormat<Pixel>::key);
}
template <typename Pixel>
constexpr uint32_t written_mask() {
    return FramebufferFormat<Pixel>::lanes(FramebufferFormat<Pixel>::key_mask);
}

template <typename Pixel>
void transparent_row_plain(const uint8_t* s, uint8_t* t, int32_t count) {
    for (int32_t x = 0; x < count; ++x, s += sizeof(Pixel), t += sizeof(Pixel)) {
        Pixel pixel = static_cast<Pixel>(load_pixel<Pixel>(s) & written_mask<Pixel>());
        if (pixel != FramebufferFormat<Pixel>::key) store_pixel(t, pixel);
    }
}

template <typename Pixel>
void transparent_plain(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { transparent_row_plain<Pixel>(s, t, width); });
}

// 16 bytes per step: keep the target where the source equals the key, take
// the source elsewhere. The leftover pixels come first, one by one.
template <typename Pixel>
void transparent_row_sse2(const uint8_t* s, uint8_t* t, int32_t count) {
    constexpr int32_t per_step = 16 / sizeof(Pixel);
    int32_t lead = count % per_step;
    transparent_row_plain<Pixel>(s, t, lead);
    s += lead * sizeof(Pixel);
    t += lead * sizeof(Pixel);
    const __m128i key = _mm_set1_epi32(static_cast<int>(transparent_key<Pixel>()));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(written_mask<Pixel>()));
    for (int32_t x = lead; x < count; x += per_step, s += 16, t += 16) {
        __m128i pixels = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), keep);
        __m128i skip = lanes_equal_128<Pixel>(pixels, key);
        __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t),
                         _mm_or_si128(_mm_and_si128(skip, old), _mm_andnot_si128(skip, pixels)));
    }
}

template <typename Pixel>
void transparent_sse2(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { transparent_row_sse2<Pixel>(s, t, width); });
}

template <typename Pixel>
[[gnu::target("avx2")]] void transparent_row_avx2(const uint8_t* s, uint8_t* t, int32_t count) {
    constexpr int32_t per_step = 32 / sizeof(Pixel);
    int32_t lead = count % per_step;
    transparent_row_sse2<Pixel>(s, t, lead);
    s += lead * sizeof(Pixel);
    t += lead * sizeof(Pixel);
    const __m256i key = _mm256_set1_epi32(static_cast<int>(transparent_key<Pixel>()));
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(written_mask<Pixel>()));
    for (int32_t x = lead; x < count; x += per_step, s += 32, t += 32) {
        __m256i pixels = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), keep);
        __m256i skip = lanes_equal_256<Pixel>(pixels, key);
        __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t), _mm256_blendv_epi8(pixels, old, skip));
    }
}

template <typename Pixel>
[[gnu::target("avx2")]] void transparent_avx2(BLENDER_ARGS) {
    for (int32_t y = 0; y < height; ++y, source += source_pitch, target += target_pitch) {
        transparent_row_avx2<Pixel>(source, target, width);
    }
}

// 64 bytes per step with masked stores; the leftover pixels are one masked step.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void transparent_row_avx512(const uint8_t* s, uint8_t* t, int32_t count) {
    constexpr int32_t per_step = 64 / sizeof(Pixel);
    const __m512i key = _mm512_set1_epi32(static_cast<int>(transparent_key<Pixel>()));
    const __m512i keep = _mm512_set1_epi32(static_cast<int>(written_mask<Pixel>()));
    for (int32_t x = 0; x < count; x += per_step, s += 64, t += 64) {
        int32_t left = count - x;
        uint64_t lanes = left >= per_step ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
        if constexpr (sizeof(Pixel) == 1) {
            __m512i pixels = _mm512_maskz_loadu_epi8(lanes, s);
            _mm512_mask_storeu_epi8(t, _mm512_mask_cmpneq_epi8_mask(lanes, pixels, key), pixels);
        } else if constexpr (sizeof(Pixel) == 2) {
            __m512i pixels = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(lanes), s);
            _mm512_mask_storeu_epi16(t, _mm512_mask_cmpneq_epi16_mask(static_cast<__mmask32>(lanes), pixels, key),
                                     pixels);
        } else {
            __m512i pixels = _mm512_and_si512(_mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes), s), keep);
            _mm512_mask_storeu_epi32(t, _mm512_mask_cmpneq_epi32_mask(static_cast<__mmask16>(lanes), pixels, key),
                                     pixels);
        }
    }
}

template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void transparent_avx512(BLENDER_ARGS) {
    for (int32_t y = 0; y < height; ++y, source += source_pitch, target += target_pitch) {
        transparent_row_avx512<Pixel>(source, target, width);
    }
}

//----------------------------------------------------------------------------
// Alpha channel (1-byte source, 4-byte target)

void alpha_channel_row_plain(const uint8_t* s, uint8_t* t, int32_t count) {
    for (int32_t x = 0; x < count; ++x, t += 4)
        store_pixel<uint32_t>(t, (load_pixel<uint32_t>(t) & 0x00FFFFFF) | uint32_t{s[x]} << 24);
}

void alpha_channel_plain(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { alpha_channel_row_plain(s, t, width); });
}

// 16 pixels per step: each source byte moves to the top byte of a 32-bit lane.
void alpha_channel_row_sse2(const uint8_t* s, uint8_t* t, int32_t count) {
    int32_t lead = count % 16;
    alpha_channel_row_plain(s, t, lead);
    s += lead;
    t += lead * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int32_t x = lead; x < count; x += 16, s += 16, t += 64) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i halves[2] = {_mm_unpacklo_epi8(zero, bytes), _mm_unpackhi_epi8(zero, bytes)};
        for (int h = 0; h < 2; ++h) {
            __m128i quarters[2] = {_mm_unpacklo_epi16(zero, halves[h]), _mm_unpackhi_epi16(zero, halves[h])};
            for (int q = 0; q < 2; ++q) {
                auto* lane = reinterpret_cast<__m128i*>(t + (h * 2 + q) * 16);
                _mm_storeu_si128(lane, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(lane), colour), quarters[q]));
            }
        }
    }
}

void alpha_channel_sse2(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { alpha_channel_row_sse2(s, t, width); });
}

//----------------------------------------------------------------------------
// Dispatch

bool has_avx2() { return processor_level().avx2; }
bool has_avx512() { return processor_level().avx512; }

BlenderTable widest_transparent() {
    if (has_avx512()) {
        return {transparent_avx512<uint8_t>, transparent_avx512<uint16_t>, nullptr, transparent_avx512<uint32_t>};
    }
    if (has_avx2()) return {transparent_avx2<uint8_t>, transparent_avx2<uint16_t>, nullptr, transparent_avx2<uint32_t>};
    return {transparent_sse2<uint8_t>, transparent_sse2<uint16_t>, nullptr, transparent_sse2<uint32_t>};
}

void dispatch(int32_t mode, const BlenderTable& plain, const BlenderTable& wide, const uint8_t* source, uint8_t* target,
              int32_t width, int32_t height, int32_t source_pitch, int32_t target_pitch, int32_t alpha,
              void* custom_function, intptr_t custom_parameter) {
    DrawContext& context = get_draw_context();
    const BlenderTable*& cached = context.blenders[mode];
    if (cached == nullptr) {
        ScreenState* screen = current_screen();
        cached = screen && (screen->flags & HAS_MMX) ? &wide : &plain;
    }
    int32_t bytes = context.bytes_per_pixel;
    if (bytes < 1 || bytes > 4) return;
    Blender blender = (*cached)[static_cast<std::size_t>(bytes - 1)];
    if (blender)
        blender(source, target, width, height, source_pitch, target_pitch, alpha, custom_function, custom_parameter);
}

}  // namespace

const BlenderTable blend_copy_plain{copy_plain<uint8_t>, copy_plain<uint16_t>, nullptr, copy_plain<uint32_t>};
const BlenderTable blend_transparent_plain{transparent_plain<uint8_t>, transparent_plain<uint16_t>, nullptr,
                                           transparent_plain<uint32_t>};
const BlenderTable blend_alpha_channel_plain{nullptr, nullptr, nullptr, alpha_channel_plain};

const BlenderTable& blend_copy_wide() {
    static const BlenderTable table{copy_wide<uint8_t>, copy_wide<uint16_t>, nullptr, copy_wide<uint32_t>};
    return table;
}

const BlenderTable& blend_transparent_wide() {
    static const BlenderTable table = widest_transparent();
    return table;
}

const BlenderTable& blend_alpha_channel_wide() {
    static const BlenderTable table{nullptr, nullptr, nullptr, alpha_channel_sse2};
    return table;
}

std::vector<NamedBlender> transparent_variants(int32_t bytes_per_pixel) {
    std::size_t index = static_cast<std::size_t>(bytes_per_pixel - 1);
    if (index > 3 || index == 2) return {};
    const BlenderTable sse2{transparent_sse2<uint8_t>, transparent_sse2<uint16_t>, nullptr, transparent_sse2<uint32_t>};
    std::vector<NamedBlender> variants{{"plain", blend_transparent_plain[index]}, {"sse2", sse2[index]}};
    if (has_avx2()) {
        const BlenderTable avx2{transparent_avx2<uint8_t>, transparent_avx2<uint16_t>, nullptr,
                                transparent_avx2<uint32_t>};
        variants.push_back({"avx2", avx2[index]});
    }
    if (has_avx512()) {
        const BlenderTable avx512{transparent_avx512<uint8_t>, transparent_avx512<uint16_t>, nullptr,
                                  transparent_avx512<uint32_t>};
        variants.push_back({"avx512", avx512[index]});
    }
    return variants;
}

void blend_copy(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter) {
    dispatch(BLEND_COPY, blend_copy_plain, blend_copy_wide(), source, target, width, height, source_pitch, target_pitch,
             alpha, custom_function, custom_parameter);
}

void blend_transparent(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                       int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter) {
    dispatch(BLEND_TRANSPARENT, blend_transparent_plain, blend_transparent_wide(), source, target, width, height,
             source_pitch, target_pitch, alpha, custom_function, custom_parameter);
}

void blend_alpha_channel(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                         int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter) {
    dispatch(BLEND_ALPHA, blend_alpha_channel_plain, blend_alpha_channel_wide(), source, target, width, height,
             source_pitch, target_pitch, alpha, custom_function, custom_parameter);
}

}  // namespace gfx
