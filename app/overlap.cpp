#include "app/overlap.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "app/benchmark_state.h"
#include "gfx/draw/lines.h"
#include "gfx/pixels/cache_lines.h"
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

// The wide scans may look at a position more than once (their steps overlap
// at the ends of a row: see gfx/pixels/cache_lines.h); the answer is the
// same. They may also read a few rows past the one that holds a hit before
// they test: the answer is still "hit".

// A position is a hit when neither pixel is transparent: the OR of the two
// "transparent" masks is then 0 in its lanes. ANDed over a row, a lane that
// ever was 0 stays 0.
template <typename Pixel>
__m128i either_transparent_128(const uint8_t* a, const uint8_t* b, __m128i key) {
    __m128i ta = gfx::lanes_equal_128<Pixel>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), key);
    __m128i tb = gfx::lanes_equal_128<Pixel>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), key);
    return _mm_or_si128(ta, tb);
}

// 16-byte steps, aligned on a's row after the first.
template <typename Pixel>
bool scan_sse2(const uint8_t* a, int32_t pitch_a, const uint8_t* b, int32_t pitch_b, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(w) * sizeof(Pixel);
    if (bytes < 16) return scan_plain<Pixel>(a, pitch_a, b, pitch_b, w, h);
    const __m128i key = _mm_set1_epi32(static_cast<int>(mask_lanes<Pixel>()));
    for (int32_t y = 0; y < h; ++y, a += pitch_a, b += pitch_b) {
        __m128i transparent = either_transparent_128<Pixel>(a, b, key);
        std::size_t offset = gfx::first_aligned_step(a, 16, sizeof(Pixel));
        for (; offset + 16 <= bytes; offset += 16) {
            transparent = _mm_and_si128(transparent, either_transparent_128<Pixel>(a + offset, b + offset, key));
        }
        if (offset < bytes) {
            transparent =
                _mm_and_si128(transparent, either_transparent_128<Pixel>(a + bytes - 16, b + bytes - 16, key));
        }
        if (_mm_movemask_epi8(transparent) != 0xFFFF) return true;
    }
    return false;
}

// The wider scans turn "opaque in both" into one unsigned minimum: a pixel
// XOR the mask colour is zero exactly when it is transparent, so the minimum
// of the two is non-zero exactly where both are opaque. The minima of a row
// are ORed together and tested once per row (AVX2) or per group of rows
// (AVX-512).

template <typename Pixel>
[[gnu::target("avx2")]] __m256i both_opaque_256(const uint8_t* a, const uint8_t* b, __m256i key) {
    __m256i pa = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), key);
    __m256i pb = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), key);
    if constexpr (sizeof(Pixel) == 1) {
        return _mm256_min_epu8(pa, pb);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm256_min_epu16(pa, pb);
    } else {
        return _mm256_min_epu32(pa, pb);
    }
}

// Rows that follow one another without a gap in both images (a pitch of
// exactly the row's bytes, as sprites whose width fills their pitch have)
// are scanned as one run, tested every kRunBytesPerTest bytes: no work per
// row at all.
constexpr std::size_t kRunBytesPerTest = 512;

bool rows_are_one_run(int32_t pitch_a, int32_t pitch_b, std::size_t row_bytes) {
    return pitch_a >= 0 && pitch_b >= 0 && static_cast<std::size_t>(pitch_a) == row_bytes &&
           static_cast<std::size_t>(pitch_b) == row_bytes;
}

// A run of at least 32 bytes.
template <typename Pixel>
[[gnu::target("avx2")]] bool run_hit_avx2(const uint8_t* a, const uint8_t* b, std::size_t bytes, __m256i key) {
    __m256i both = both_opaque_256<Pixel>(a, b, key);
    std::size_t offset = gfx::first_aligned_step(a, 32, sizeof(Pixel));
    while (offset + 32 <= bytes) {
        for (std::size_t group_end = std::min(bytes, offset + kRunBytesPerTest); offset + 32 <= group_end;
             offset += 32) {
            both = _mm256_or_si256(both, both_opaque_256<Pixel>(a + offset, b + offset, key));
        }
        if (!_mm256_testz_si256(both, both)) return true;
    }
    if (offset < bytes) both = _mm256_or_si256(both, both_opaque_256<Pixel>(a + bytes - 32, b + bytes - 32, key));
    return !_mm256_testz_si256(both, both);
}

// 32-byte steps, aligned on a's row after the first.
template <typename Pixel>
[[gnu::target("avx2")]] bool scan_avx2(const uint8_t* a, int32_t pitch_a, const uint8_t* b, int32_t pitch_b, int32_t w,
                                       int32_t h) {
    if (w <= 0 || h <= 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(w) * sizeof(Pixel);
    if (bytes < 32) return scan_sse2<Pixel>(a, pitch_a, b, pitch_b, w, h);
    const __m256i key = _mm256_set1_epi32(static_cast<int>(mask_lanes<Pixel>()));
    if (rows_are_one_run(pitch_a, pitch_b, bytes))
        return run_hit_avx2<Pixel>(a, b, bytes * static_cast<std::size_t>(h), key);
    for (int32_t y = 0; y < h; ++y, a += pitch_a, b += pitch_b) {
        __m256i both = both_opaque_256<Pixel>(a, b, key);
        std::size_t offset = gfx::first_aligned_step(a, 32, sizeof(Pixel));
        for (; offset + 32 <= bytes; offset += 32) {
            both = _mm256_or_si256(both, both_opaque_256<Pixel>(a + offset, b + offset, key));
        }
        if (offset < bytes) both = _mm256_or_si256(both, both_opaque_256<Pixel>(a + bytes - 32, b + bytes - 32, key));
        if (!_mm256_testz_si256(both, both)) return true;
    }
    return false;
}

template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] __m512i unsigned_min_512(__m512i a, __m512i b) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm512_min_epu8(a, b);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm512_min_epu16(a, b);
    } else {
        // The masked form with every lane: the plain one trips a false
        // "uninitialized" warning in GCC 12's header.
        return _mm512_maskz_min_epu32(0xFFFF, a, b);
    }
}

// One whole line of each row.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] __m512i both_opaque_line(const uint8_t* a, const uint8_t* b, __m512i key) {
    return unsigned_min_512<Pixel>(_mm512_xor_si512(_mm512_loadu_si512(a), key),
                                   _mm512_xor_si512(_mm512_loadu_si512(b), key));
}

// The pixels in `lanes` of a row shorter than a line; the minimum is masked
// too, so the lanes past the row give 0.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] __m512i both_opaque_masked(const uint8_t* a, const uint8_t* b, uint64_t lanes,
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

// A run of at least a line.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] bool run_hit_avx512(const uint8_t* a, const uint8_t* b, std::size_t bytes,
                                                        __m512i key) {
    std::size_t offset = 0;
    while (offset + gfx::kCacheLine <= bytes) {
        __m512i both = _mm512_setzero_si512();
        for (std::size_t group_end = std::min(bytes, offset + kRunBytesPerTest); offset + gfx::kCacheLine <= group_end;
             offset += gfx::kCacheLine) {
            both = _mm512_or_si512(both, both_opaque_line<Pixel>(a + offset, b + offset, key));
        }
        if (_mm512_test_epi64_mask(both, both)) return true;
    }
    if (offset == bytes) return false;
    __m512i last = both_opaque_line<Pixel>(a + bytes - gfx::kCacheLine, b + bytes - gfx::kCacheLine, key);
    return _mm512_test_epi64_mask(last, last) != 0;
}

// Rows are whole lines one after another and, when a part of a line is left,
// one more line that ends at the row's end; a row under a line is one masked
// step. The lines are not aligned: a masked head costs more than straddling
// loads (measured), and only one of the two rows could be aligned anyway.
// Rows are tested in groups, which spares narrow rows most of their tests.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] bool scan_avx512(const uint8_t* a, int32_t pitch_a, const uint8_t* b,
                                                     int32_t pitch_b, int32_t w, int32_t h) {
    constexpr int32_t kRowsPerTest = 4;
    if (w <= 0 || h <= 0) return false;
    const __m512i key = _mm512_set1_epi32(static_cast<int>(mask_lanes<Pixel>()));
    const std::size_t bytes = static_cast<std::size_t>(w) * sizeof(Pixel);
    if (bytes >= gfx::kCacheLine && rows_are_one_run(pitch_a, pitch_b, bytes)) {
        return run_hit_avx512<Pixel>(a, b, bytes * static_cast<std::size_t>(h), key);
    }
    const std::size_t lines = bytes / gfx::kCacheLine;
    const std::size_t last_line = bytes % gfx::kCacheLine && lines > 0 ? bytes - gfx::kCacheLine : 0;
    const uint64_t short_row_lanes = lines == 0 ? (uint64_t{1} << w) - 1 : 0;
    for (int32_t y = 0; y < h;) {
        __m512i both = _mm512_setzero_si512();
        for (int32_t group_end = std::min(h, y + kRowsPerTest); y < group_end; ++y, a += pitch_a, b += pitch_b) {
            if (short_row_lanes) {
                both = _mm512_or_si512(both, both_opaque_masked<Pixel>(a, b, short_row_lanes, key));
                continue;
            }
            const uint8_t* line_a = a;
            const uint8_t* line_b = b;
            for (std::size_t i = 0; i < lines; ++i, line_a += gfx::kCacheLine, line_b += gfx::kCacheLine) {
                both = _mm512_or_si512(both, both_opaque_line<Pixel>(line_a, line_b, key));
            }
            if (last_line) both = _mm512_or_si512(both, both_opaque_line<Pixel>(a + last_line, b + last_line, key));
        }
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
