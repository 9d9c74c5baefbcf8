#include "app/overlap.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "app/benchmark_state.h"
#include "gfx/draw/lines.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/lane_compare.h"
#include "gfx/pixels/pixel_access.h"
#include "gfx/pixels/pixel_format.h"

namespace app {

namespace {

using gfx::load_pixel;

// The collision test compares whole pixels with the mask colour (at 4 bytes
// per pixel, alpha included).
template <typename Pixel>
constexpr Pixel mask_colour() {
    return static_cast<Pixel>(gfx::FramebufferFormat<Pixel>::mask_colour);
}

template <typename Pixel>
constexpr uint32_t mask_lanes() {
    return gfx::FramebufferFormat<Pixel>::lanes(mask_colour<Pixel>());
}

//----------------------------------------------------------------------------
// Scans. Each returns at the first row that holds a common opaque position.

template <typename Pixel>
bool row_hit_plain(const uint8_t* a, const uint8_t* b, int32_t w) {
    for (int32_t x = 0; x < w; ++x, a += sizeof(Pixel), b += sizeof(Pixel)) {
        if (load_pixel<Pixel>(a) != mask_colour<Pixel>() && load_pixel<Pixel>(b) != mask_colour<Pixel>()) return true;
    }
    return false;
}

template <typename Pixel>
bool scan_plain(const uint8_t* a, int32_t pitch_a, const uint8_t* b, int32_t pitch_b, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y, a += pitch_a, b += pitch_b) {
        if (row_hit_plain<Pixel>(a, b, w)) return true;
    }
    return false;
}

// A position is a hit when neither pixel is transparent: the OR of the two
// "transparent" masks is then 0 in its lanes.
template <typename Pixel>
bool scan_sse2(const uint8_t* a, int32_t pitch_a, const uint8_t* b, int32_t pitch_b, int32_t w, int32_t h) {
    constexpr int32_t per_step = 16 / sizeof(Pixel);
    const __m128i key = _mm_set1_epi32(static_cast<int>(mask_lanes<Pixel>()));
    int32_t body = w - w % per_step;
    for (int32_t y = 0; y < h; ++y, a += pitch_a, b += pitch_b) {
        int32_t x = 0;
        for (; x < body; x += per_step) {
            __m128i ta = gfx::lanes_equal_128<Pixel>(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x * sizeof(Pixel))), key);
            __m128i tb = gfx::lanes_equal_128<Pixel>(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x * sizeof(Pixel))), key);
            if (_mm_movemask_epi8(_mm_or_si128(ta, tb)) != 0xFFFF) return true;
        }
        if (row_hit_plain<Pixel>(a + x * sizeof(Pixel), b + x * sizeof(Pixel), w - x)) return true;
    }
    return false;
}

// The wider scans turn "opaque in both" into one unsigned minimum: a pixel
// XOR the mask colour is zero exactly when it is transparent, so the minimum
// of the two is non-zero exactly where both are opaque. The minima of a row
// are ORed together and tested once per row.

template <typename Pixel>
[[gnu::target("avx2")]] __m256i both_opaque_256(__m256i a, __m256i b, __m256i key) {
    a = _mm256_xor_si256(a, key);
    b = _mm256_xor_si256(b, key);
    if constexpr (sizeof(Pixel) == 1) {
        return _mm256_min_epu8(a, b);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm256_min_epu16(a, b);
    } else {
        return _mm256_min_epu32(a, b);
    }
}

template <typename Pixel>
[[gnu::target("avx2")]] bool scan_avx2(const uint8_t* a, int32_t pitch_a, const uint8_t* b, int32_t pitch_b, int32_t w,
                                       int32_t h) {
    constexpr int32_t per_step = 32 / sizeof(Pixel);
    const __m256i key = _mm256_set1_epi32(static_cast<int>(mask_lanes<Pixel>()));
    int32_t body = w - w % per_step;
    for (int32_t y = 0; y < h; ++y, a += pitch_a, b += pitch_b) {
        __m256i both = _mm256_setzero_si256();
        int32_t x = 0;
        for (; x < body; x += per_step) {
            __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x * sizeof(Pixel)));
            __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x * sizeof(Pixel)));
            both = _mm256_or_si256(both, both_opaque_256<Pixel>(pa, pb, key));
        }
        if (!_mm256_testz_si256(both, both)) return true;
        if (row_hit_plain<Pixel>(a + x * sizeof(Pixel), b + x * sizeof(Pixel), w - x)) return true;
    }
    return false;
}

// Masked-off lanes load as zero and XOR to the key, which is never below the
// other operand's zero lane: min gives 0 there, so they never count.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] __m512i both_opaque_512(const uint8_t* a, const uint8_t* b, uint64_t lanes,
                                                            __m512i key) {
    if constexpr (sizeof(Pixel) == 1) {
        __m512i pa = _mm512_xor_si512(_mm512_maskz_loadu_epi8(lanes, a), key);
        __m512i pb = _mm512_xor_si512(_mm512_maskz_loadu_epi8(lanes, b), key);
        return _mm512_maskz_min_epu8(lanes, pa, pb);
    } else if constexpr (sizeof(Pixel) == 2) {
        auto m = static_cast<__mmask32>(lanes);
        __m512i pa = _mm512_xor_si512(_mm512_maskz_loadu_epi16(m, a), key);
        __m512i pb = _mm512_xor_si512(_mm512_maskz_loadu_epi16(m, b), key);
        return _mm512_maskz_min_epu16(m, pa, pb);
    } else {
        auto m = static_cast<__mmask16>(lanes);
        __m512i pa = _mm512_xor_si512(_mm512_maskz_loadu_epi32(m, a), key);
        __m512i pb = _mm512_xor_si512(_mm512_maskz_loadu_epi32(m, b), key);
        return _mm512_maskz_min_epu32(m, pa, pb);
    }
}

template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] bool scan_avx512(const uint8_t* a, int32_t pitch_a, const uint8_t* b,
                                                     int32_t pitch_b, int32_t w, int32_t h) {
    constexpr int32_t per_step = 64 / sizeof(Pixel);
    const __m512i key = _mm512_set1_epi32(static_cast<int>(mask_lanes<Pixel>()));
    int32_t body = w - w % per_step;
    int32_t tail = w - body;
    uint64_t tail_lanes = (uint64_t{1} << tail) - 1;  // tail < 64
    for (int32_t y = 0; y < h; ++y, a += pitch_a, b += pitch_b) {
        __m512i both = _mm512_setzero_si512();
        int32_t x = 0;
        for (; x < body; x += per_step) {
            both = _mm512_or_si512(
                both, both_opaque_512<Pixel>(a + x * sizeof(Pixel), b + x * sizeof(Pixel), ~uint64_t{0}, key));
        }
        if (tail)
            both = _mm512_or_si512(
                both, both_opaque_512<Pixel>(a + x * sizeof(Pixel), b + x * sizeof(Pixel), tail_lanes, key));
        if (_mm512_test_epi64_mask(both, both)) return true;
    }
    return false;
}

template <typename Pixel>
std::vector<NamedScan> scans_for() {
    std::vector<NamedScan> scans{{"plain", scan_plain<Pixel>}, {"sse2", scan_sse2<Pixel>}};
    if (gfx::processor_level().avx2) scans.push_back({"avx2", scan_avx2<Pixel>});
    if (gfx::processor_level().avx512) scans.push_back({"avx512", scan_avx512<Pixel>});
    return scans;
}

struct ScanTable {
    OverlapScan by_shift[3];
};

const ScanTable& widest_scans() {
    static const ScanTable table{
        {overlap_scans(1).back().scan, overlap_scans(2).back().scan, overlap_scans(4).back().scan}};
    return table;
}

const ScanTable& plain_scans() {
    static const ScanTable table{{scan_plain<uint8_t>, scan_plain<uint16_t>, scan_plain<uint32_t>}};
    return table;
}

// The widest scans unless the plain forms are forced.
const ScanTable& chosen_scans() { return gfx::wide_level().sse2 ? widest_scans() : plain_scans(); }

//----------------------------------------------------------------------------
// Classification

struct Edges {
    int64_t first, last;
};

// 1: a's first edge within b; 2: a's last edge within b; 3: a spans b; 0: apart.
int relation(Edges a, Edges b) {
    if (b.first <= a.first && a.first <= b.last) return 1;
    if (b.first <= a.last && a.last <= b.last) return 2;
    if (a.first <= b.first && a.last >= b.last) return 3;
    return 0;
}

Edges intersection(int rel, Edges a, Edges b) {
    switch (rel) {
        case 1: return {a.first, std::min(a.last, b.last)};
        case 2: return {b.first, a.last};
        default: return {b.first, b.last};
    }
}

int shift_for(int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        default: return -1;
    }
}

}  // namespace

std::vector<NamedScan> overlap_scans(int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1: return scans_for<uint8_t>();
        case 2: return scans_for<uint16_t>();
        case 4: return scans_for<uint32_t>();
        default: return {};
    }
}

int32_t overlap_test(const gfx::ImageHeader* a, int32_t xa, int32_t ya, const gfx::ImageHeader* b, int32_t xb,
                     int32_t yb) {
    if (a == nullptr || b == nullptr) return 0;
    gfx::ImageHeader ha, hb;
    std::memcpy(&ha, a, sizeof ha);
    std::memcpy(&hb, b, sizeof hb);
    int shift = shift_for(ha.bytes_per_pixel);
    // Reading b with a's depth would run past b's rows if b were shallower.
    if (shift < 0 || hb.bytes_per_pixel != ha.bytes_per_pixel) return 0;

    Edges a_columns{xa, int64_t{xa} + ha.width - 1}, a_rows{ya, int64_t{ya} + ha.height - 1};
    Edges b_columns{xb, int64_t{xb} + hb.width - 1}, b_rows{yb, int64_t{yb} + hb.height - 1};
    int column_relation = relation(a_columns, b_columns);
    int row_relation = relation(a_rows, b_rows);
    if (column_relation == 0 || row_relation == 0) return 0;
    int32_t code = 10 * column_relation + row_relation;
    Edges columns = intersection(column_relation, a_columns, b_columns);
    Edges rows = intersection(row_relation, a_rows, b_rows);

    if (border_enabled) {
        gfx::draw_line(nullptr, static_cast<float>(columns.first), static_cast<float>(rows.first),
                       static_cast<float>(columns.last), static_cast<float>(rows.last),
                       static_cast<uint32_t>(colour_table[12]), gfx::LINE_BOX, gfx::STYLE_SOLID, 0);
    }

    int32_t w = static_cast<int32_t>(columns.last - columns.first + 1);
    int32_t h = static_cast<int32_t>(rows.last - rows.first + 1);
    auto pixel = [shift](const gfx::ImageHeader* image, int32_t pitch, int64_t column, int64_t row) {
        return reinterpret_cast<const uint8_t*>(image) + sizeof(gfx::ImageHeader) + row * pitch + (column << shift);
    };
    const uint8_t* start_a = pixel(a, ha.pitch, columns.first - a_columns.first, rows.first - a_rows.first);
    const uint8_t* start_b = pixel(b, hb.pitch, columns.first - b_columns.first, rows.first - b_rows.first);
    bool hit = chosen_scans().by_shift[shift](start_a, ha.pitch, start_b, hb.pitch, w, h);
    return hit ? code : -code;
}

}  // namespace app
