#include "gfx/pixels/pixel_routines.h"

#include <immintrin.h>

#include <cstring>

#include "gfx/core/screen_state.h"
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
// Wide forms: the head that the low bits of the count ask for, then 16-byte
// steps.

// The head pieces that the low bits of the count ask for (1, 2, 4, 8 and,
// for the wider steps, 16 bytes); returns the count left for whole steps.
std::size_t copy_head(uint8_t*& d, const uint8_t*& s, std::size_t count, std::size_t step) {
    for (std::size_t piece = 1; piece < step; piece <<= 1) {
        if (count & piece) {
            std::memcpy(d, s, piece);
            d += piece;
            s += piece;
        }
    }
    return count & ~(step - 1);
}

void* wide_mem_copy_sse2(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (std::size_t left = copy_head(d, s, count, 16); left > 0; left -= 16, d += 16, s += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
    return destination;
}

[[gnu::target("avx2")]] void* wide_mem_copy_avx2(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (std::size_t left = copy_head(d, s, count, 64); left > 0; left -= 64, d += 64, s += 64) {
        __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), second);
    }
    return destination;
}

// The widest copy this processor has.
void* wide_mem_copy(void* destination, const void* source, std::size_t count) {
    static const MemCopyFn widest = processor_level().avx2 ? wide_mem_copy_avx2 : wide_mem_copy_sse2;
    return widest(destination, source, count);
}

// Stores `count` bytes of the replicated pixel: the head pieces, then 16-byte
// steps. Counts are multiples of the pixel size, so every head piece holds
// whole pixels and the pattern stays in phase.
void fill_pattern(uint8_t* d, __m128i pattern, std::size_t count) {
    uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(pattern));
    for (std::size_t piece = 1; piece <= 8; piece <<= 1) {
        if (count & piece) {
            std::memcpy(d, &low, piece);
            d += piece;
        }
    }
    for (std::size_t steps = count >> 4; steps > 0; --steps, d += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pattern);
}

void* wide_mem_fill(void* destination, int value, std::size_t count) {
    fill_pattern(static_cast<uint8_t*>(destination), _mm_set1_epi8(static_cast<char>(value)), count);
    return destination;
}

void fill_span_wide8(uint8_t* destination, uint32_t colour, int32_t count) {
    if (count > 0) wide_mem_fill(destination, static_cast<int>(colour & 0xFF), static_cast<std::size_t>(count));
}

void fill_span_wide16(uint8_t* destination, uint32_t colour, int32_t count) {
    if (count > 0)
        fill_pattern(destination, _mm_set1_epi16(static_cast<short>(colour)), static_cast<std::size_t>(count) * 2);
}

void fill_span_wide32(uint8_t* destination, uint32_t colour, int32_t count) {
    if (count > 0)
        fill_pattern(destination, _mm_set1_epi32(static_cast<int>(colour)), static_cast<std::size_t>(count) * 4);
}

template <typename Pixel>
void copy_row_wide(uint8_t* destination, const uint8_t* source, int32_t count) {
    if (count > 0) wide_mem_copy(destination, source, static_cast<std::size_t>(count) * sizeof(Pixel));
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
            set.fill_span = set.alpha_fill_span = fill_span_wide8;
            set.copy_row = copy_row_wide<uint8_t>;
            break;
        case 2:
            set.fill_span = set.alpha_fill_span = fill_span_wide16;
            set.copy_row = copy_row_wide<uint16_t>;
            break;
        default:
            set.fill_span = fill_span_wide32;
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

const PixelRoutines& pixel_routines() { return g_routines; }

void select_depth_routines(int32_t bytes_per_pixel) {
    ScreenState* screen = current_screen();
    bool wide = wide_level().sse2;
    // Written once, at the screen's opening: later calls find the bit set and
    // leave the flags word alone.
    if (screen && wide && !(screen->flags & HAS_MMX)) screen->flags |= HAS_MMX;
    g_routines = wide ? wide_routines(bytes_per_pixel) : plain_routines(bytes_per_pixel);
    bool alpha = screen && (screen->flags & SCREEN_ALPHA_PRIMS) && bytes_per_pixel != 1 && bytes_per_pixel != 2;
    if (!alpha) {
        g_routines.alpha_put_pixel = g_routines.put_pixel;
        g_routines.alpha_fill_span = g_routines.fill_span;
    }
}

}  // namespace gfx
