/*
 * Implements the copy, transparent-key and alpha-channel blenders, each taking the nine arguments
 * of BLENDER_ARGS and walking the rectangle one row at a time. Each mode has a plain form, and a
 * wide form built with SSE2, AVX2 or AVX-512 intrinsics. The public dispatchers call dispatch with
 * a mode code. On first use, dispatch stores the plain or wide table for that mode in the drawing
 * context, based on the current screen's HAS_MMX flag, then calls the entry for the context's
 * bytes per pixel. The wide transparent table is chosen once from the processor level, while
 * transparent_variants lists every transparent form this processor can run.
 */
#include "gfx/pixels/blenders.h"

#include <immintrin.h>

#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/screen_state.h"
#include "gfx/pixels/cache_lines.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/lane_compare.h"
#include "gfx/pixels/pixel_access.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/pixels/pixel_routines.h"

namespace gfx {

namespace {

// The parameter list shared by every blender and by the Blender entries of a BlenderTable; the
// last three parameters are unnamed, so copy and transparent have no access to alpha, custom
// function or custom parameter.
#define BLENDER_ARGS                                                                                                   \
    const uint8_t *source, uint8_t *target, int32_t width, int32_t height, int32_t source_pitch, int32_t target_pitch, \
        int32_t, void *, intptr_t

// Runs `row(source, target)` for every row of the rectangle.
template <typename Row>
void for_each_row(const uint8_t* source, uint8_t* target, int32_t height, int32_t source_pitch, int32_t target_pitch,
                  Row row) {
    // Pitches are added as signed byte offsets, so rows can run upwards; a height of 0 or less
    // runs no row.
    for (int32_t y = 0; y < height; ++y, source += source_pitch, target += target_pitch) row(source, target);
}

//----------------------------------------------------------------------------
// Copy

template <typename Pixel>
void copy_plain(BLENDER_ARGS) {
    // The row routine takes a count of pixels, not bytes, and is looked up again on every call.
    CopyRowFn copy_row = plain_routines(sizeof(Pixel)).copy_row;
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { copy_row(t, s, width); });
}

template <typename Pixel>
void copy_wide(BLENDER_ARGS) {
    // A function-local static, so the last wide copy variant is fetched on the first call of each
    // pixel size and kept after that.
    static const MemCopyFn mem_copy = wide_copy_variants().back().copy;
    // Row length in bytes, computed in size_t; for example, 320 two-byte pixels make 640 bytes.
    std::size_t bytes = static_cast<std::size_t>(width) * sizeof(Pixel);
    // Whole rows of two images laid out alike (a background put over a
    // screen of its size) are one block: one copy, without a head and a tail
    // per row.
    if (source_pitch == target_pitch && static_cast<std::size_t>(target_pitch) == bytes) {
        // With both pitches equal to 640 and 200 rows, this is a single copy of 128000 bytes; the
        // multiply is done in size_t so it cannot overflow int.
        mem_copy(target, source, bytes * static_cast<std::size_t>(height));
        return;
    }
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { mem_copy(t, s, bytes); });
}

//----------------------------------------------------------------------------
// Transparent

// The value the key is compared with, and the mask applied to source pixels
// before the compare and the store, over a whole 32-bit lane.
template <typename Pixel>
constexpr uint32_t transparent_key() {
    // The key widened to a 32-bit lane, so that a vector of set1_epi32 holds it in every pixel
    // slot of any size.
    return FramebufferFormat<Pixel>::lanes(FramebufferFormat<Pixel>::key);
}
template <typename Pixel>
constexpr uint32_t written_mask() {
    // The lane-wide form of key_mask, applied to source pixels in the wide forms.
    return FramebufferFormat<Pixel>::lanes(FramebufferFormat<Pixel>::key_mask);
}

template <typename Pixel>
void transparent_row_plain(const uint8_t* s, uint8_t* t, int32_t count) {
    for (int32_t x = 0; x < count; ++x, s += sizeof(Pixel), t += sizeof(Pixel)) {
        // The mask is applied before both the compare and the store, so the key is matched only on
        // the masked bits, and the masked value is what gets written.
        Pixel pixel = static_cast<Pixel>(load_pixel<Pixel>(s) & written_mask<Pixel>());
        if (pixel != FramebufferFormat<Pixel>::key) store_pixel(t, pixel);
    }
}

template <typename Pixel>
void transparent_plain(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { transparent_row_plain<Pixel>(s, t, width); });
}

// The wide rows keep the target where the source equals the key and take the
// source elsewhere. Their steps may overlap (see cache_lines.h): putting a
// pixel twice gives what putting it once gives, since a skipped pixel keeps
// the target and a written one is written again with the same value.

template <typename Pixel>
void transparent_step_sse2(const uint8_t* s, uint8_t* t, __m128i key, __m128i keep) {
    // The target's whole 16 bytes are read and stored again; skipped pixels get their old value
    // back.
    __m128i pixels = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), keep);
    // All ones in each pixel that equals the key; the or/and/andnot that follows keeps the target
    // there and takes the source elsewhere.
    __m128i skip = lanes_equal_128<Pixel>(pixels, key);
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t),
                     _mm_or_si128(_mm_and_si128(skip, old), _mm_andnot_si128(skip, pixels)));
}

template <typename Pixel>
void transparent_row_sse2(const uint8_t* s, uint8_t* t, int32_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
    // A row shorter than one vector would make the 16-byte step read and write past its end, so it
    // goes pixel by pixel.
    if (bytes < 16) {
        transparent_row_plain<Pixel>(s, t, count);
        return;
    }
    const __m128i key = _mm_set1_epi32(static_cast<int>(transparent_key<Pixel>()));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(written_mask<Pixel>()));
    // The unaligned first step covers bytes 0 to 15; the aligned steps that follow may cover part
    // of it again.
    transparent_step_sse2<Pixel>(s, t, key, keep);
    // Example: with a target address 4 bytes past a 16-byte boundary and 4-byte pixels, the offset
    // is 12, and every later store is aligned.
    std::size_t offset = first_aligned_step(t, 16, sizeof(Pixel));
    for (; offset + 16 <= bytes; offset += 16) transparent_step_sse2<Pixel>(s + offset, t + offset, key, keep);
    // Continuing that example with a 100-byte row, the loop runs steps at 12 through 76 and stops
    // at offset 92; this final step starts at 84 and ends at the row's end.
    if (offset < bytes) transparent_step_sse2<Pixel>(s + bytes - 16, t + bytes - 16, key, keep);
}

template <typename Pixel>
void transparent_sse2(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { transparent_row_sse2<Pixel>(s, t, width); });
}

template <typename Pixel>
[[gnu::target("avx2")]] void transparent_step_avx2(const uint8_t* s, uint8_t* t, __m256i key, __m256i keep) {
    __m256i pixels = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), keep);
    __m256i skip = lanes_equal_256<Pixel>(pixels, key);
    __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    // blendv takes the old target byte wherever the skip lane is set, and the masked source byte
    // elsewhere.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t), _mm256_blendv_epi8(pixels, old, skip));
}

// Aligned 32-byte stores never cross a line.
template <typename Pixel>
[[gnu::target("avx2")]] void transparent_row_avx2(const uint8_t* s, uint8_t* t, int32_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
    if (bytes < 32) {
        // Under 32 bytes the SSE2 row takes over, and it in turn passes rows under 16 bytes to the
        // plain loop.
        transparent_row_sse2<Pixel>(s, t, count);
        return;
    }
    const __m256i key = _mm256_set1_epi32(static_cast<int>(transparent_key<Pixel>()));
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(written_mask<Pixel>()));
    transparent_step_avx2<Pixel>(s, t, key, keep);
    // The same head, aligned body and overlapping tail as the SSE2 row, with a 32-byte step.
    std::size_t offset = first_aligned_step(t, 32, sizeof(Pixel));
    for (; offset + 32 <= bytes; offset += 32) transparent_step_avx2<Pixel>(s + offset, t + offset, key, keep);
    if (offset < bytes) transparent_step_avx2<Pixel>(s + bytes - 32, t + bytes - 32, key, keep);
}

template <typename Pixel>
[[gnu::target("avx2")]] void transparent_avx2(BLENDER_ARGS) {
    for (int32_t y = 0; y < height; ++y, source += source_pitch, target += target_pitch) {
        transparent_row_avx2<Pixel>(source, target, width);
    }
}

// Up to 64 bytes, the pixels in `lanes`: only the pixels that are not the key
// are stored, so the masked-off lanes are neither read nor written.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void transparent_step_avx512(const uint8_t* s, uint8_t* t, uint64_t lanes,
                                                                 __m512i key, __m512i keep) {
    // maskz loads give zero in the unselected lanes, and the compare is masked by `lanes` too, so
    // those lanes are never stored. Only 4-byte pixels go through `keep` here.
    if constexpr (sizeof(Pixel) == 1) {
        __m512i pixels = _mm512_maskz_loadu_epi8(lanes, s);
        _mm512_mask_storeu_epi8(t, _mm512_mask_cmpneq_epi8_mask(lanes, pixels, key), pixels);
    } else if constexpr (sizeof(Pixel) == 2) {
        // The narrowing casts keep the low 32 or 16 bits of `lanes`, one bit per 2-byte or 4-byte
        // pixel.
        auto m = static_cast<__mmask32>(lanes);
        __m512i pixels = _mm512_maskz_loadu_epi16(m, s);
        _mm512_mask_storeu_epi16(t, _mm512_mask_cmpneq_epi16_mask(m, pixels, key), pixels);
    } else {
        auto m = static_cast<__mmask16>(lanes);
        __m512i pixels = _mm512_and_si512(_mm512_maskz_loadu_epi32(m, s), keep);
        _mm512_mask_storeu_epi32(t, _mm512_mask_cmpneq_epi32_mask(m, pixels, key), pixels);
    }
}

// A whole line: unmasked loads, the store masked by the key.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void transparent_line_avx512(const uint8_t* s, uint8_t* t, __m512i key,
                                                                 __m512i keep) {
    // Every pixel size is ANDed with `keep` here, before the compare and the store.
    __m512i pixels = _mm512_and_si512(_mm512_loadu_si512(s), keep);
    if constexpr (sizeof(Pixel) == 1) {
        _mm512_mask_storeu_epi8(t, _mm512_cmpneq_epi8_mask(pixels, key), pixels);
    } else if constexpr (sizeof(Pixel) == 2) {
        _mm512_mask_storeu_epi16(t, _mm512_cmpneq_epi16_mask(pixels, key), pixels);
    } else {
        _mm512_mask_storeu_epi32(t, _mm512_cmpneq_epi32_mask(pixels, key), pixels);
    }
}

// Whole lines one after another, and the last line ending at the row's end
// (overlapping the one before: see above); rows under a line are one masked
// step. The steps are not aligned to the target: a masked head that would
// align them costs more than the lines it spares from straddling (measured:
// masked stores of part of a line are slow, straddling stores are not).
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void transparent_row_avx512(const uint8_t* s, uint8_t* t, int32_t count) {
    const __m512i key = _mm512_set1_epi32(static_cast<int>(transparent_key<Pixel>()));
    const __m512i keep = _mm512_set1_epi32(static_cast<int>(written_mask<Pixel>()));
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
    // Under one line the row holds at most 63 one-byte pixels, so the shift below stays under 64;
    // for example, 10 two-byte pixels give the mask 0x3FF, covering 20 bytes.
    if (bytes < kCacheLine) {
        transparent_step_avx512<Pixel>(s, t, (uint64_t{1} << count) - 1, key, keep);
        return;
    }
    std::size_t offset = 0;
    for (; offset + kCacheLine <= bytes; offset += kCacheLine) {
        transparent_line_avx512<Pixel>(s + offset, t + offset, key, keep);
    }
    // The final line ends at the row's end and overlaps the previous one; pixels it covers again
    // are put again with the same result.
    if (offset < bytes) transparent_line_avx512<Pixel>(s + bytes - kCacheLine, t + bytes - kCacheLine, key, keep);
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
    // The source moves one byte per pixel and the target four. The low 24 bits of the target are
    // kept, and the source byte goes into bits 24 to 31.
    for (int32_t x = 0; x < count; ++x, t += 4)
        store_pixel<uint32_t>(t, (load_pixel<uint32_t>(t) & 0x00FFFFFF) | uint32_t{s[x]} << 24);
}

void alpha_channel_plain(BLENDER_ARGS) {
    for_each_row(source, target, height, source_pitch, target_pitch,
                 [&](const uint8_t* s, uint8_t* t) { alpha_channel_row_plain(s, t, width); });
}

// 16 pixels per step: each source byte moves to the top byte of a 32-bit lane.
void alpha_channel_row_sse2(const uint8_t* s, uint8_t* t, int32_t count) {
    // The leading count % 16 pixels go through the plain loop, so the remainder is a whole number
    // of 16-pixel steps; for example, 37 pixels give 5 plain pixels and then two steps.
    int32_t lead = count % 16;
    alpha_channel_row_plain(s, t, lead);
    s += lead;
    t += lead * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int32_t x = lead; x < count; x += 16, s += 16, t += 64) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Zero is the first operand, so each source byte becomes the high byte of a 16-bit lane.
        // The second unpack moves it again, to the high byte of a 32-bit lane, giving b << 24.
        __m128i halves[2] = {_mm_unpacklo_epi8(zero, bytes), _mm_unpackhi_epi8(zero, bytes)};
        for (int h = 0; h < 2; ++h) {
            __m128i quarters[2] = {_mm_unpacklo_epi16(zero, halves[h]), _mm_unpackhi_epi16(zero, halves[h])};
            for (int q = 0; q < 2; ++q) {
                // halves[h] and quarters[q] hold pixels 8h + 4q to 8h + 4q + 3, so each group of
                // four goes to its own 16 bytes of the target, in order.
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
// Both tests read processor_level, which describes the processor rather than the screen.
bool has_avx512() { return processor_level().avx512; }

BlenderTable widest_transparent() {
    if (has_avx512()) {
        // Checked from widest down to narrowest; the 3-byte entry of every table stays null.
        return {transparent_avx512<uint8_t>, transparent_avx512<uint16_t>, nullptr, transparent_avx512<uint32_t>};
    }
    if (has_avx2()) return {transparent_avx2<uint8_t>, transparent_avx2<uint16_t>, nullptr, transparent_avx2<uint32_t>};
    return {transparent_sse2<uint8_t>, transparent_sse2<uint16_t>, nullptr, transparent_sse2<uint32_t>};
}

void dispatch(int32_t mode, const BlenderTable& plain, const BlenderTable& wide, const uint8_t* source, uint8_t* target,
              int32_t width, int32_t height, int32_t source_pitch, int32_t target_pitch, int32_t alpha,
              void* custom_function, intptr_t custom_parameter) {
    DrawContext& context = get_draw_context();
    // A reference to the context's slot for this mode, so the choice made below is stored there
    // and reused while the slot is non-null.
    const BlenderTable*& cached = context.blenders[mode];
    if (cached == nullptr) {
        ScreenState* screen = current_screen();
        // Without a current screen, or without HAS_MMX, the plain table is chosen.
        cached = screen && (screen->flags & HAS_MMX) ? &wide : &plain;
    }
    int32_t bytes = context.bytes_per_pixel;
    // A depth outside 1 to 4 bytes would index past the four entries, so nothing is drawn.
    if (bytes < 1 || bytes > 4) return;
    Blender blender = (*cached)[static_cast<std::size_t>(bytes - 1)];
    // A null entry, such as the 3-byte slot or alpha channel on depths other than 4 bytes, draws
    // nothing.
    if (blender)
        blender(source, target, width, height, source_pitch, target_pitch, alpha, custom_function, custom_parameter);
}

}  // namespace

const BlenderTable blend_copy_plain{copy_plain<uint8_t>, copy_plain<uint16_t>, nullptr, copy_plain<uint32_t>};
const BlenderTable blend_transparent_plain{transparent_plain<uint8_t>, transparent_plain<uint16_t>, nullptr,
                                           transparent_plain<uint32_t>};
// Alpha channel has only the 4-byte entry: a 1-byte source onto a 4-byte target.
const BlenderTable blend_alpha_channel_plain{nullptr, nullptr, nullptr, alpha_channel_plain};

const BlenderTable& blend_copy_wide() {
    // Built on the first call and returned by reference after that, so dispatch can cache its
    // address.
    static const BlenderTable table{copy_wide<uint8_t>, copy_wide<uint16_t>, nullptr, copy_wide<uint32_t>};
    return table;
}

const BlenderTable& blend_transparent_wide() {
    // widest_transparent runs only once, so the processor is checked on the first call only.
    static const BlenderTable table = widest_transparent();
    return table;
}

const BlenderTable& blend_alpha_channel_wide() {
    static const BlenderTable table{nullptr, nullptr, nullptr, alpha_channel_sse2};
    return table;
}

std::vector<NamedBlender> transparent_variants(int32_t bytes_per_pixel) {
    // The subtraction happens before the conversion to size_t. A depth of 0 or below wraps to a
    // huge index and returns an empty list, as the 3-byte index 2 does; a depth of 4 gives index
    // 3.
    std::size_t index = static_cast<std::size_t>(bytes_per_pixel - 1);
    if (index > 3 || index == 2) return {};
    const BlenderTable sse2{transparent_sse2<uint8_t>, transparent_sse2<uint16_t>, nullptr, transparent_sse2<uint32_t>};
    // Plain and SSE2 are always listed. The AVX forms below are added only when the processor has
    // them, so the widest form comes last.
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
    // The mode code selects the context's cache slot; the two tables are the candidates for it on
    // first use.
    dispatch(BLEND_COPY, blend_copy_plain, blend_copy_wide(), source, target, width, height, source_pitch, target_pitch,
             alpha, custom_function, custom_parameter);
}

void blend_transparent(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                       int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter) {
    // blend_transparent_wide() is evaluated on every call, even when the cached choice is the
    // plain table.
    dispatch(BLEND_TRANSPARENT, blend_transparent_plain, blend_transparent_wide(), source, target, width, height,
             source_pitch, target_pitch, alpha, custom_function, custom_parameter);
}

void blend_alpha_channel(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                         int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter) {
    // BLEND_ALPHA is 6, so this mode uses slot 6 of the context's blender cache.
    dispatch(BLEND_ALPHA, blend_alpha_channel_plain, blend_alpha_channel_wide(), source, target, width, height,
             source_pitch, target_pitch, alpha, custom_function, custom_parameter);
}

}  // namespace gfx
