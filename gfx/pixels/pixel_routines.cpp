#include "gfx/pixels/pixel_routines.h"

#include <immintrin.h>

#include <array>
#include <cstring>

#include "gfx/core/screen_state.h"
#include "gfx/pixels/cache_lines.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/pixel_access.h"

namespace gfx {

namespace {

template <typename Pixel>
Pixel* pixel_address(const DrawContext* context, int32_t x, int32_t y) {
    return reinterpret_cast<Pixel*>(context->rows[y] + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel));
}

//----------------------------------------------------------------------------
// Plain forms

void* plain_mem_fill(void* destination, int value, std::size_t count) { return std::memset(destination, value, count); }
void* plain_mem_copy(void* destination, const void* source, std::size_t count) {
    return std::memcpy(destination, source, count);
}

template <typename Pixel>
void put_pixel_plain(DrawContext* context, int32_t x, int32_t y, uint32_t colour) {
    store_pixel(reinterpret_cast<uint8_t*>(pixel_address<Pixel>(context, x, y)), static_cast<Pixel>(colour));
}

template <typename Pixel>
uint32_t get_pixel_plain(const DrawContext* context, int32_t x, int32_t y) {
    return load_pixel<Pixel>(reinterpret_cast<const uint8_t*>(pixel_address<Pixel>(context, x, y)));
}

template <typename Pixel>
void fill_span_plain(uint8_t* destination, uint32_t colour, int32_t count) {
    Pixel value = static_cast<Pixel>(colour);
    for (int32_t i = 0; i < count; ++i)
        store_pixel(destination + static_cast<std::ptrdiff_t>(i) * sizeof(Pixel), value);
}

template <>
void fill_span_plain<uint8_t>(uint8_t* destination, uint32_t colour, int32_t count) {
    if (count > 0) std::memset(destination, static_cast<int>(colour & 0xFF), static_cast<std::size_t>(count));
}

template <typename Pixel>
void copy_row_plain(uint8_t* destination, const uint8_t* source, int32_t count) {
    if (count > 0) std::memcpy(destination, source, static_cast<std::size_t>(count) * sizeof(Pixel));
}

// Red and blue blended together in one word, then green; the alpha byte is
// the colour's. The multiplications wrap modulo 2^32 like the 32-bit
// arithmetic they reproduce.
uint32_t blend_plain(uint32_t pixel, uint32_t colour) {
    uint32_t a = colour >> 24;
    uint32_t rb = pixel & 0x00FF00FF;
    rb = (((colour & 0x00FF00FF) - rb) * a >> 8) + rb;
    uint32_t g = pixel & 0x0000FF00;
    g = (((colour & 0x0000FF00) - g) * a >> 8) + g;
    return (rb & 0x00FF00FF) | (g & 0x0000FF00) | (colour & 0xFF000000);
}

void alpha_put_pixel_plain(DrawContext* context, int32_t x, int32_t y, uint32_t colour) {
    auto* address = reinterpret_cast<uint8_t*>(pixel_address<uint32_t>(context, x, y));
    store_pixel(address, blend_plain(load_pixel<uint32_t>(address), colour));
}

void alpha_fill_span_plain(uint8_t* destination, uint32_t colour, int32_t count) {
    for (int32_t i = 0; i < count; ++i, destination += 4)
        store_pixel(destination, blend_plain(load_pixel<uint32_t>(destination), colour));
}

//----------------------------------------------------------------------------
// Wide forms: runs of at least one step take a first step, aligned steps on
// the destination and a last step that ends at the run's end (the steps may
// overlap: copying or filling a byte twice gives the same byte); shorter runs
// are two overlapping pieces of the largest size that fits.

// Under 16 bytes: two pieces of the largest power of two that fits, one at
// each end.
template <typename Piece>
void copy_piece_pair(uint8_t* d, const uint8_t* s, std::size_t count) {
    Piece first, last;
    std::memcpy(&first, s, sizeof first);
    std::memcpy(&last, s + count - sizeof last, sizeof last);
    std::memcpy(d, &first, sizeof first);
    std::memcpy(d + count - sizeof last, &last, sizeof last);
}

void copy_under_16(uint8_t* d, const uint8_t* s, std::size_t count) {
    if (count >= 8) {
        copy_piece_pair<uint64_t>(d, s, count);
    } else if (count >= 4) {
        copy_piece_pair<uint32_t>(d, s, count);
    } else if (count >= 2) {
        copy_piece_pair<uint16_t>(d, s, count);
    } else if (count == 1) {
        *d = *s;
    }
}

void copy_16(uint8_t* d, const uint8_t* s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

[[gnu::target("avx2")]] void copy_32(uint8_t* d, const uint8_t* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
}

// Blocks larger than the first-level cache move faster by the processor's
// string copy, which the C library's copy uses at such sizes: it writes whole
// cache lines without reading them first, where a vector loop brings each
// line of the destination in before writing it. (memmove: a put of an image
// onto itself may hand over rows that overlap, where memcpy is undefined.)
constexpr std::size_t kStringCopyFrom = 32 * 1024;

void* wide_mem_copy_sse2(void* destination, const void* source, std::size_t count) {
    if (count >= kStringCopyFrom) return std::memmove(destination, source, count);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    if (count < 16) {
        copy_under_16(d, s, count);
        return destination;
    }
    copy_16(d, s);
    std::size_t offset = first_aligned_step(d, 16, 1);
    for (; offset + 16 <= count; offset += 16) copy_16(d + offset, s + offset);
    if (offset < count) copy_16(d + count - 16, s + count - 16);
    return destination;
}

// The body moves 64 bytes, a whole line of the destination, per step.
[[gnu::target("avx2")]] void* wide_mem_copy_avx2(void* destination, const void* source, std::size_t count) {
    if (count >= kStringCopyFrom) return std::memmove(destination, source, count);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    if (count < 32) return wide_mem_copy_sse2(destination, source, count);
    if (count <= 64) {
        copy_32(d, s);
        copy_32(d + count - 32, s + count - 32);
        return destination;
    }
    copy_32(d, s);
    copy_32(d + 32, s + 32);
    std::size_t offset = first_aligned_step(d, kCacheLine, 1);
    for (; offset + 64 <= count; offset += 64) {
        copy_32(d + offset, s + offset);
        copy_32(d + offset + 32, s + offset + 32);
    }
    if (offset < count) {
        copy_32(d + count - 64, s + count - 64);
        copy_32(d + count - 32, s + count - 32);
    }
    return destination;
}

// The widest copy this processor has.
MemCopyFn widest_mem_copy() {
    static const MemCopyFn widest = processor_level().avx2 ? wide_mem_copy_avx2 : wide_mem_copy_sse2;
    return widest;
}

void* wide_mem_copy(void* destination, const void* source, std::size_t count) {
    return widest_mem_copy()(destination, source, count);
}

// Fills store a pixel pattern: a register of the pixel repeated. Counts are
// whole pixels and every piece or step lies on a whole pixel of the run, so
// the pattern stays in phase wherever a piece lands.
template <typename Piece>
void fill_piece_pair(uint8_t* d, __m128i pattern, std::size_t count) {
    uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(pattern));
    std::memcpy(d, &low, sizeof(Piece));
    std::memcpy(d + count - sizeof(Piece), &low, sizeof(Piece));
}

void fill_under_16(uint8_t* d, __m128i pattern, std::size_t count) {
    if (count >= 8) {
        fill_piece_pair<uint64_t>(d, pattern, count);
    } else if (count >= 4) {
        fill_piece_pair<uint32_t>(d, pattern, count);
    } else if (count >= 2) {
        fill_piece_pair<uint16_t>(d, pattern, count);
    } else if (count == 1) {
        *d = static_cast<uint8_t>(_mm_cvtsi128_si32(pattern));
    }
}

void fill_sse2(uint8_t* d, __m128i pattern, std::size_t count, std::size_t pixel_bytes) {
    if (count < 16) {
        fill_under_16(d, pattern, count);
        return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pattern);
    std::size_t offset = first_aligned_step(d, 16, pixel_bytes);
    for (; offset + 16 <= count; offset += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + offset), pattern);
    if (offset < count) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + count - 16), pattern);
}

[[gnu::target("avx2")]] void fill_avx2(uint8_t* d, __m128i pattern, std::size_t count, std::size_t pixel_bytes) {
    if (count < 32) {
        fill_sse2(d, pattern, count, pixel_bytes);
        return;
    }
    const __m256i wide = _mm256_broadcastsi128_si256(pattern);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), wide);
    std::size_t offset = first_aligned_step(d, 32, pixel_bytes);
    for (; offset + 32 <= count; offset += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + offset), wide);
    if (offset < count) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + count - 32), wide);
}

using PatternFillFn = void (*)(uint8_t* d, __m128i pattern, std::size_t count, std::size_t pixel_bytes);

// The widest fill this processor has.
void fill_pattern(uint8_t* d, __m128i pattern, std::size_t count, std::size_t pixel_bytes) {
    static const PatternFillFn widest = processor_level().avx2 ? fill_avx2 : fill_sse2;
    widest(d, pattern, count, pixel_bytes);
}

void* wide_mem_fill(void* destination, int value, std::size_t count) {
    fill_pattern(static_cast<uint8_t*>(destination), _mm_set1_epi8(static_cast<char>(value)), count, 1);
    return destination;
}

// A pixel repeated over a register.
template <typename Pixel>
__m128i pattern_of(uint32_t colour) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm_set1_epi8(static_cast<char>(colour));
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm_set1_epi16(static_cast<short>(colour));
    } else {
        return _mm_set1_epi32(static_cast<int>(colour));
    }
}

template <PatternFillFn Fill, typename Pixel>
void fill_span_with(uint8_t* destination, uint32_t colour, int32_t count) {
    if (count > 0)
        Fill(destination, pattern_of<Pixel>(colour), static_cast<std::size_t>(count) * sizeof(Pixel), sizeof(Pixel));
}

// The widest span fill this processor has, picked when the table is built
// rather than on every span.
template <typename Pixel>
FillSpanFn widest_fill_span() {
    return processor_level().avx2 ? fill_span_with<fill_avx2, Pixel> : fill_span_with<fill_sse2, Pixel>;
}

template <typename Pixel>
void copy_row_wide(uint8_t* destination, const uint8_t* source, int32_t count) {
    if (count > 0) widest_mem_copy()(destination, source, static_cast<std::size_t>(count) * sizeof(Pixel));
}

// All four channels, alpha included: floor((d * (256 - a) + s * a) / 256).
uint32_t blend_wide_one(uint32_t pixel, uint32_t colour) {
    uint32_t a = colour >> 24;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t d = pixel >> shift & 0xFF, s = colour >> shift & 0xFF;
        result |= ((d * (256 - a) + s * a) >> 8) << shift;
    }
    return result;
}

void alpha_put_pixel_wide(DrawContext* context, int32_t x, int32_t y, uint32_t colour) {
    auto* address = reinterpret_cast<uint8_t*>(pixel_address<uint32_t>(context, x, y));
    store_pixel(address, blend_wide_one(load_pixel<uint32_t>(address), colour));
}

// Four pixels per step with 16-bit lanes: d * (256 - a) + s * a <= 65280 fits.
void alpha_fill_span_wide(uint8_t* destination, uint32_t colour, int32_t count) {
    uint32_t a = colour >> 24;
    const __m128i zero = _mm_setzero_si128();
    const __m128i source_term = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero),
                                                _mm_set1_epi16(static_cast<short>(a)));
    const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - a));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4, destination += 16) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination));
        __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), keep), source_term);
        __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), keep), source_term);
        __m128i blended = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), blended);
    }
    for (; i < count; ++i, destination += 4)
        store_pixel(destination, blend_wide_one(load_pixel<uint32_t>(destination), colour));
}

//----------------------------------------------------------------------------
// The sets

template <typename Pixel>
constexpr PixelRoutines plain_set() {
    return {plain_mem_fill,         plain_mem_copy,         put_pixel_plain<Pixel>, put_pixel_plain<Pixel>,
            get_pixel_plain<Pixel>, fill_span_plain<Pixel>, fill_span_plain<Pixel>, copy_row_plain<Pixel>};
}

PixelRoutines g_routines = plain_set<uint8_t>();

// What the table in force was built for; none at first.
struct RoutineChoice {
    std::size_t depth;  // 0, 1, 2: 1, 2, 4 bytes per pixel
    bool wide, alpha;
    bool operator==(const RoutineChoice&) const = default;
};
RoutineChoice g_chosen{SIZE_MAX, false, false};

}  // namespace

PixelRoutines plain_routines(int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1: return plain_set<uint8_t>();
        case 2: return plain_set<uint16_t>();
        default: {
            PixelRoutines set = plain_set<uint32_t>();
            set.alpha_put_pixel = alpha_put_pixel_plain;
            set.alpha_fill_span = alpha_fill_span_plain;
            return set;
        }
    }
}

PixelRoutines wide_routines(int32_t bytes_per_pixel) {
    PixelRoutines set = plain_routines(bytes_per_pixel);
    set.mem_fill = wide_mem_fill;
    set.mem_copy = wide_mem_copy;
    switch (bytes_per_pixel) {
        case 1:
            set.fill_span = set.alpha_fill_span = widest_fill_span<uint8_t>();
            set.copy_row = copy_row_wide<uint8_t>;
            break;
        case 2:
            set.fill_span = set.alpha_fill_span = widest_fill_span<uint16_t>();
            set.copy_row = copy_row_wide<uint16_t>;
            break;
        default:
            set.fill_span = widest_fill_span<uint32_t>();
            set.alpha_put_pixel = alpha_put_pixel_wide;
            set.alpha_fill_span = alpha_fill_span_wide;
            set.copy_row = copy_row_wide<uint32_t>;
            break;
    }
    return set;
}

std::vector<NamedCopy> wide_copy_variants() {
    std::vector<NamedCopy> variants{{"sse2", wide_mem_copy_sse2}};
    if (processor_level().avx2) variants.push_back({"avx2", wide_mem_copy_avx2});
    return variants;
}

namespace {

template <typename Pixel>
std::vector<NamedFill> fill_variants_for() {
    std::vector<NamedFill> variants{{"sse2", fill_span_with<fill_sse2, Pixel>}};
    if (processor_level().avx2) variants.push_back({"avx2", fill_span_with<fill_avx2, Pixel>});
    return variants;
}

}  // namespace

std::vector<NamedFill> wide_fill_variants(int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1: return fill_variants_for<uint8_t>();
        case 2: return fill_variants_for<uint16_t>();
        default: return fill_variants_for<uint32_t>();
    }
}

const PixelRoutines& pixel_routines() { return g_routines; }

void select_depth_routines(int32_t bytes_per_pixel) {
    ScreenState* screen = current_screen();
    bool wide = wide_level().sse2;
    // Written once, at the screen's opening: later calls find the bit set and
    // leave the flags word alone.
    if (screen && wide && !(screen->flags & HAS_MMX)) screen->flags |= HAS_MMX;
    // Every drawing operation selects its depth, nearly always the set in
    // force: the sets are built once, and the table is rewritten only when
    // the choice changes.
    const std::size_t depth = bytes_per_pixel == 1 ? 0 : bytes_per_pixel == 2 ? 1 : 2;  // as the builders read it
    bool alpha = screen && (screen->flags & SCREEN_ALPHA_PRIMS) && bytes_per_pixel != 1 && bytes_per_pixel != 2;
    const RoutineChoice choice{depth, wide, alpha};
    if (choice == g_chosen) return;
    g_chosen = choice;
    static const std::array<PixelRoutines, 3> wide_sets{wide_routines(1), wide_routines(2), wide_routines(4)};
    static const std::array<PixelRoutines, 3> plain_sets{plain_routines(1), plain_routines(2), plain_routines(4)};
    g_routines = wide ? wide_sets[depth] : plain_sets[depth];
    if (!alpha) {
        g_routines.alpha_put_pixel = g_routines.put_pixel;
        g_routines.alpha_fill_span = g_routines.fill_span;
    }
}

}  // namespace gfx
