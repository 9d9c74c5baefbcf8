// The converter family. Every member is one template over its source and
// display formats (pixel_format.h): the plain forms here, the wide forms in
// converters_wide.inc, which is compiled once per instruction set (SSE2, AVX2,
// AVX-512) below. The 48-entry tables are assembled from the same templates.
#include "gfx/pixels/converters.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gfx/core/screen_state.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/pixel_access.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/pixels/pixel_routines.h"

namespace gfx {

namespace {

//----------------------------------------------------------------------------
// Moving channels between formats

// How one channel travels from one format to another: its top bits, as many
// as both formats hold, keep their place at the top of the channel, and the
// channel's lower bits become 0 (a 5-bit channel widened to 8 bits gets
// three zero bits).
template <uint32_t FromMask, uint32_t ToMask>
struct ChannelMove {
    static constexpr int from_top = format_detail::shift_of(FromMask) + format_detail::bits_of(FromMask);
    static constexpr int to_top = format_detail::shift_of(ToMask) + format_detail::bits_of(ToMask);
    static constexpr int bits = std::min(format_detail::bits_of(FromMask), format_detail::bits_of(ToMask));
    static constexpr int shift = to_top - from_top;  // to the left when positive
    static constexpr uint32_t kept = ToMask & ~((uint32_t{1} << (to_top - bits)) - 1);
};

// The byte that carries no colour travels from a 4-byte pixel into a 4-byte
// pixel unchanged, so that an exchange of red and blue keeps it as a copy does.
template <class From, class To>
constexpr uint32_t spare_bits() {
    if constexpr (From::bytes_per_pixel != 4 || To::bytes_per_pixel != 4) {
        return 0;
    } else {
        constexpr uint32_t from_colour = From::red_mask | From::green_mask | From::blue_mask;
        constexpr uint32_t to_colour = To::red_mask | To::green_mask | To::blue_mask;
        return ~from_colour & ~to_colour;
    }
}

template <int Shift, class Value>
constexpr Value shifted(Value value) {
    if constexpr (Shift >= 0) {
        return value << Shift;
    } else {
        return value >> -Shift;
    }
}

// A pixel of format From as format To.
template <class From, class To>
constexpr uint32_t convert_pixel(uint32_t pixel) {
    using Red = ChannelMove<From::red_mask, To::red_mask>;
    using Green = ChannelMove<From::green_mask, To::green_mask>;
    using Blue = ChannelMove<From::blue_mask, To::blue_mask>;
    return (shifted<Red::shift>(pixel) & Red::kept) | (shifted<Green::shift>(pixel) & Green::kept) |
           (shifted<Blue::shift>(pixel) & Blue::kept) | (pixel & spare_bits<From, To>());
}

static_assert(convert_pixel<Framebuffer565, Rgb555>(0x07E0) == 0x03E0);
static_assert(convert_pixel<Framebuffer565, Rgb555>(0xF800) == 0x7C00);
static_assert(convert_pixel<Framebuffer565, Bgr565>(0xF800) == 0x001F);
static_assert(convert_pixel<Framebuffer565, Xrgb8888>(0xFFFF) == 0xF8FCF8);
static_assert(convert_pixel<Framebuffer8888, Bgr555>(0xFF123456) == 0x28C2);
static_assert(convert_pixel<Framebuffer8888, Rgb888>(0xFF123456) == 0x123456);
static_assert(convert_pixel<Framebuffer8888, Xbgr8888>(0xAB123456) == 0xAB563412);
static_assert(convert_pixel<PaletteEntry, Xbgr8888>(0xAB123456) == 0xAB123456);
static_assert(convert_pixel<PaletteEntry, Rgb565>(0x0000FF) == 0xF800);

// The format a framebuffer pixel's colour is read in: a palette screen's
// byte names a palette entry.
template <class Source>
using ColourFormat = std::conditional_t<std::is_same_v<Source, Indexed8>, PaletteEntry, Source>;

template <class Source>
uint32_t source_colour(const uint8_t* pixel, const uint32_t* palette) {
    if constexpr (std::is_same_v<Source, Indexed8>) {
        return palette[*pixel];
    } else {
        return load_pixel<typename Source::Pixel>(pixel);
    }
}

// Three single bytes for a 24-bit pixel, one store of the pixel's size else.
template <int Bytes>
void store_display_pixel(uint8_t* destination, uint32_t value) {
    if constexpr (Bytes == 2) {
        store_pixel(destination, static_cast<uint16_t>(value));
    } else if constexpr (Bytes == 3) {
        destination[0] = static_cast<uint8_t>(value);
        destination[1] = static_cast<uint8_t>(value >> 8);
        destination[2] = static_cast<uint8_t>(value >> 16);
    } else {
        store_pixel(destination, value);
    }
}

//----------------------------------------------------------------------------
// Walking the dirty rows

// The open screen when there is something to convert from, else null.
const ScreenState* convertible_screen() {
    const ScreenState* screen = current_screen();
    if (screen == nullptr || screen->visible_buffer == nullptr || screen->dirty_rows == nullptr ||
        screen->palette_rgb == nullptr) {
        return nullptr;
    }
    return screen;
}

// Hands every dirty framebuffer row to `row` once for each of its display
// rows. Rows are addressed by index, so that no pointer is ever formed
// outside the destination, whatever the sign of its pitch.
//
// When neither the framebuffer nor the display pads its rows and every
// framebuffer row is one display row, a run of consecutive dirty rows is one
// stretch of pixels on both sides, and goes to `row` as one long row: the
// same bytes, without the cost of starting every row afresh. A run is kept
// short enough for pixel offsets to fit 32 bits.
template <class Row>
void convert_dirty_rows(const ScreenState& screen, uint8_t* destination, int32_t pitch, int display_bytes,
                        const Row& row) {
    const int32_t width = screen.width;
    const bool contiguous =
        screen.scanline_size == 1 && screen.pitch == width * screen.bytes_per_pixel && pitch == width * display_bytes;
    if (contiguous && width > 0) {
        constexpr int32_t kMostPixels = INT32_MAX / 4;
        const int32_t most_rows = std::max(1, kMostPixels / width);
        for (int32_t y = 0; y < screen.height;) {
            if (!screen.dirty_rows[y]) {
                ++y;
                continue;
            }
            int32_t end = y + 1;
            while (end < screen.height && screen.dirty_rows[end] && end - y < most_rows) ++end;
            row(screen.visible_buffer + static_cast<std::ptrdiff_t>(y) * screen.pitch,
                destination + static_cast<std::ptrdiff_t>(y) * pitch, (end - y) * width);
            y = end;
        }
        return;
    }
    const std::ptrdiff_t repeat = screen.scanline_size;
    for (int32_t y = 0; y < screen.height; ++y) {
        if (!screen.dirty_rows[y]) continue;
        const uint8_t* source = screen.visible_buffer + static_cast<std::ptrdiff_t>(y) * screen.pitch;
        for (std::ptrdiff_t copy = 0; copy < repeat; ++copy) {
            row(source, destination + (y * repeat + copy) * pitch, width);
        }
    }
}

//----------------------------------------------------------------------------
// Plain forms

// One pixel at a time through the component rules, stored as the members
// are described: 16-bit pixels in pairs per 32-bit store (the first in the
// low half) with an odd last pixel alone, 24-bit pixels as three bytes,
// 32-bit pixels one word each.
template <class Source, class Display>
struct PlainRow {
    const uint32_t* palette;

    uint32_t colour(const uint8_t* pixel) const {
        return convert_pixel<ColourFormat<Source>, Display>(source_colour<Source>(pixel, palette));
    }

    void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        constexpr int in = Source::bytes_per_pixel, out = Display::bytes_per_pixel;
        int32_t x = 0;
        if constexpr (out == 2) {
            for (; x + 1 < width; x += 2) {
                uint32_t pair = colour(source + x * in) | colour(source + (x + 1) * in) << 16;
                store_pixel(destination + x * 2, pair);
            }
        }
        for (; x < width; ++x) store_display_pixel<out>(destination + x * out, colour(source + x * in));
    }
};

// 16-bit pixels through rgb16_expand_tables, the low byte's entry OR the high
// byte's: at 24 bits four pixels in three words, then a pair in a word and a
// half word and a single pixel in a half word and a byte, all in the same
// byte order; at 32 bits two pixels per step and an odd last one alone. Only
// an entry's low three bytes reach a 24-bit display.
template <int DisplayBytes>
struct ExpandRow {
    const uint32_t* tables;

    uint32_t colour(const uint8_t* pixel) const {
        const uint16_t p = load_pixel<uint16_t>(pixel);
        const uint32_t value = tables[p & 0xFF] | tables[kRgb16ExpandEntries + (p >> 8)];
        return DisplayBytes == 3 ? value & 0xFFFFFF : value;
    }

    void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        if constexpr (DisplayBytes == 3) {
            expand_to_24(source, destination, width);
        } else {
            int32_t x = 0;
            for (; x + 1 < width; x += 2) {
                store_pixel(destination + x * 4, colour(source + x * 2));
                store_pixel(destination + x * 4 + 4, colour(source + x * 2 + 2));
            }
            if (x < width) store_pixel(destination + x * 4, colour(source + x * 2));
        }
    }

    void expand_to_24(const uint8_t* source, uint8_t* destination, int32_t width) const {
        int32_t x = 0;
        for (; x + 4 <= width; x += 4, source += 8, destination += 12) {
            const uint32_t c0 = colour(source), c1 = colour(source + 2), c2 = colour(source + 4),
                           c3 = colour(source + 6);
            store_pixel(destination, c0 | c1 << 24);
            store_pixel(destination + 4, c1 >> 8 | c2 << 16);
            store_pixel(destination + 8, c2 >> 16 | c3 << 8);
        }
        if (width - x >= 2) {
            const uint32_t c0 = colour(source), c1 = colour(source + 2);
            store_pixel(destination, c0 | c1 << 24);
            store_pixel(destination + 4, static_cast<uint16_t>(c1 >> 8));
            x += 2;
            source += 4;
            destination += 6;
        }
        if (x < width) {
            const uint32_t c0 = colour(source);
            store_pixel(destination, static_cast<uint16_t>(c0));
            destination[2] = static_cast<uint8_t>(c0 >> 16);
        }
    }
};

// The bytes of a row (the framebuffer pitch, or several rows' worth), through
// a memory-copy routine.
struct CopyRow {
    MemCopyFn copy;
    int32_t bytes_per_pixel;
    void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        copy(destination, source, static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel));
    }
};

// rgb16_expand_tables in the open screen's scratch block, or null.
const uint32_t* expand_tables() { return reinterpret_cast<const uint32_t*>(converter_scratch()); }

struct PlainForms {
    template <class Source, class Display>
    static void convert(uint8_t* destination, int32_t pitch) {
        if (const ScreenState* screen = convertible_screen()) {
            convert_dirty_rows(*screen, destination, pitch, Display::bytes_per_pixel,
                               PlainRow<Source, Display>{screen->palette_rgb});
        }
    }

    template <int DisplayBytes>
    static void expand(uint8_t* destination, int32_t pitch) {
        const ScreenState* screen = convertible_screen();
        const uint32_t* tables = expand_tables();
        if (screen && tables) {
            convert_dirty_rows(*screen, destination, pitch, DisplayBytes, ExpandRow<DisplayBytes>{tables});
        }
    }
};

//----------------------------------------------------------------------------
// rgb16_expand_tables

constexpr uint32_t expand_low(uint32_t i, bool swapped) {
    return swapped ? (i & 0x1F) << 19 | (i & 0xE0) << 5 : (i & 0x1F) << 3 | (i & 0xE0) << 5;
}
constexpr uint32_t expand_high(uint32_t i, bool swapped) {
    return swapped ? (i & 0x07) << 13 | (i & 0xF8) : (i & 0x07) << 13 | (i & 0xF8) << 16;
}

using ExpandTables = std::array<uint32_t, 2 * kRgb16ExpandEntries>;

constexpr ExpandTables make_expand_tables(bool swapped) {
    ExpandTables tables{};
    for (uint32_t i = 0; i < kRgb16ExpandEntries; ++i) {
        tables[i] = expand_low(i, swapped);
        tables[kRgb16ExpandEntries + i] = expand_high(i, swapped);
    }
    return tables;
}

constexpr ExpandTables kExpandNotSwapped = make_expand_tables(false);
constexpr ExpandTables kExpandSwapped = make_expand_tables(true);
static_assert(sizeof(ExpandTables) == kRgb16ExpandBytes);

// The tables are those arithmetic: the same as the 5-6-5 pixel converted
// channel by channel.
static_assert((kExpandNotSwapped[0x34] | kExpandNotSwapped[256 + 0xA7]) ==
              convert_pixel<Framebuffer565, Xrgb8888>(0xA734));
static_assert((kExpandSwapped[0x34] | kExpandSwapped[256 + 0xA7]) == convert_pixel<Framebuffer565, Xbgr8888>(0xA734));

// Which order the scratch block's tables hold: the wide members compute the
// tables' values instead of looking them up, which is only the same when the
// tables are one of the two that select_converter writes.
enum class TableOrder { not_swapped, swapped, other };

TableOrder table_order(const uint32_t* tables) {
    if (std::memcmp(tables, kExpandNotSwapped.data(), kRgb16ExpandBytes) == 0) return TableOrder::not_swapped;
    if (std::memcmp(tables, kExpandSwapped.data(), kRgb16ExpandBytes) == 0) return TableOrder::swapped;
    return TableOrder::other;
}

//----------------------------------------------------------------------------
// Wide forms: what every instruction set shares

// The palette in the display's format, made once per call, so that a palette
// pixel costs one lookup.
struct DisplayPalette {
    alignas(64) uint32_t entries[256];
};

template <class Display>
void make_display_palette(DisplayPalette& display, const uint32_t* palette) {
    for (int i = 0; i < 256; ++i) display.entries[i] = convert_pixel<PaletteEntry, Display>(palette[i]);
}

// Palette pixels by lookups in the display's palette, four indices read at
// once and the results stored in words: the wide palette members where no
// instruction set has lookups that pay. (Written out like this, compilers
// also leave the loop alone instead of turning it into emulated gathers.)
template <class Display>
struct LookupPaletteRow {
    const DisplayPalette& palette;

    // Out of line, so that it is compiled once, for every processor, and not
    // again inside the AVX2 members with gathers that are slower than this.
    [[gnu::noinline]] void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        constexpr int out = Display::bytes_per_pixel;
        const uint32_t* entries = palette.entries;
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const uint32_t indices = load_pixel<uint32_t>(source + x);
            const uint32_t p0 = entries[indices & 0xFF], p1 = entries[indices >> 8 & 0xFF],
                           p2 = entries[indices >> 16 & 0xFF], p3 = entries[indices >> 24];
            uint8_t* d = destination + x * out;
            if constexpr (out == 2) {
                store_pixel(d, p0 | p1 << 16);
                store_pixel(d + 4, p2 | p3 << 16);
            } else if constexpr (out == 3) {
                store_pixel(d, p0 | p1 << 24);
                store_pixel(d + 4, p1 >> 8 | p2 << 16);
                store_pixel(d + 8, p2 >> 16 | p3 << 8);
            } else {
                store_pixel(d, p0);
                store_pixel(d + 4, p1);
                store_pixel(d + 8, p2);
                store_pixel(d + 12, p3);
            }
        }
        for (; x < width; ++x) store_display_pixel<out>(destination + x * out, entries[source[x]]);
    }
};

// For the Isa of an instruction set without row functors of its own
// (converters_wide.inc, DirectRow).
struct NoOwnRows {
    template <class Source, class Display>
    static constexpr bool kOwnRow = false;
    template <class Source, class Display>
    using OwnRow = void;
};

// The vector lanes of a vector type.
template <class Vector>
using LaneOf = std::remove_cvref_t<decltype(std::declval<Vector&>()[0])>;

}  // namespace

// The memory copy follows the screen's HAS_MMX, as the screen's own copies do.
void copy_dirty_rows(uint8_t* destination, int32_t destination_pitch) {
    const ScreenState* screen = convertible_screen();
    if (screen == nullptr) return;
    static const MemCopyFn wide_copy = wide_routines(1).mem_copy;
    static const MemCopyFn plain_copy = plain_routines(1).mem_copy;
    const CopyRow row{(screen->flags & HAS_MMX) ? wide_copy : plain_copy, screen->bytes_per_pixel};
    convert_dirty_rows(*screen, destination, destination_pitch, screen->bytes_per_pixel, row);
}

}  // namespace gfx

//----------------------------------------------------------------------------
// The wide forms, once per instruction set. Each set compiles the shared
// kernels of converters_wide.inc with its own target, and brings what differs:
// its vector width, how 32-bit lanes become 16-bit lanes or three-byte
// pixels, and how palette pixels are looked up.

namespace gfx::wide_sse2 {
namespace {

struct Isa : NoOwnRows {
    static constexpr int kBytes = 16;
    using Native = __m128i;
    static constexpr bool kRealigns = false;

    // Four 16-bit pixels, zero-extended to 32-bit lanes.
    static __m128i load_widened(const uint8_t* source) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)), _mm_setzero_si128());
    }

    // The lanes hold values below 0x10000, which the signed saturation of
    // packs would clamp: sign-extending their low halves first keeps them.
    static __m128i narrow_pair(__m128i first, __m128i second) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16),
                               _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
    }

    // Four lanes as twelve bytes: within each 64-bit half the second pixel
    // moves down next to the first, then the upper half's six bytes follow
    // the lower half's.
    static void store_packed24(uint8_t* destination, __m128i lanes) {
        const __m128i low_lanes = _mm_set_epi32(0, -1, 0, -1);
        const __m128i pairs =
            _mm_or_si128(_mm_and_si128(lanes, low_lanes), _mm_srli_epi64(_mm_andnot_si128(low_lanes, lanes), 8));
        const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(pairs));
        const uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
        store_pixel(destination, first | second << 48);
        store_pixel(destination + 8, static_cast<uint32_t>(second >> 16));
    }
};

template <class Display>
using PaletteRow = LookupPaletteRow<Display>;

#include "gfx/pixels/converters_wide.inc"

}  // namespace
}  // namespace gfx::wide_sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace gfx::wide_avx2 {
namespace {

struct Isa : NoOwnRows {
    static constexpr int kBytes = 32;
    using Native = __m256i;
    static constexpr bool kRealigns = false;

    static __m256i load_widened(const uint8_t* source) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    }

    // packus works within 128-bit halves; the permute puts the quarters in order.
    static __m256i narrow_pair(__m256i first, __m256i second) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
    }

    // Eight lanes as 24 bytes: three bytes of each lane, then the halves joined.
    static void store_packed24(uint8_t* destination, __m256i lanes) {
        const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                               0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lanes, bytes), join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 16), _mm256_extracti128_si256(packed, 1));
    }
};

// Gathers are no faster than scalar lookups here.
template <class Display>
using PaletteRow = LookupPaletteRow<Display>;

#include "gfx/pixels/converters_wide.inc"

}  // namespace
}  // namespace gfx::wide_avx2

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif

namespace gfx::wide_avx512 {
namespace {

// (The intrinsics here are chosen among those that compile without warnings
// on GCC 12, whose casts and extracts of 512-bit vectors warn.)
struct Isa : NoOwnRows {
    static constexpr int kBytes = 64;
    using Native = __m512i;
    static constexpr bool kRealigns = true;

    static __m512i load_widened(const uint8_t* source) {
        return _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)));
    }

    // Consecutive 64-byte vectors from a source that lies a multiple of four
    // bytes past a 64-byte boundary, each cut out of two aligned loads: a
    // load that straddles two cache lines costs about twice one that does
    // not. The first aligned load starts before `source` and each vector
    // needs the aligned load after it: callers make sure both lie within the
    // row.
    class Realigned {
    public:
        static bool can_realign(const uint8_t* source) { return reinterpret_cast<uintptr_t>(source) % 4 == 0; }

        explicit Realigned(const uint8_t* source)
            : aligned_(source - reinterpret_cast<uintptr_t>(source) % 64),
              pick_(
                  _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                   _mm512_set1_epi32(static_cast<int>(reinterpret_cast<uintptr_t>(source) % 64 / 4)))),
              current_(_mm512_load_si512(aligned_)) {}

        __m512i next() {
            aligned_ += 64;
            const __m512i following = _mm512_load_si512(aligned_);
            const __m512i vector = _mm512_permutex2var_epi32(current_, pick_, following);
            current_ = following;
            return vector;
        }

    private:
        const uint8_t* aligned_;
        __m512i pick_;
        __m512i current_;
    };

    // The even 16-bit lanes of both vectors.
    static __m512i narrow_pair(__m512i first, __m512i second) {
        const __m512i even =
            _mm512_setr_epi64(0x0006000400020000, 0x000E000C000A0008, 0x0016001400120010, 0x001E001C001A0018,
                              0x0026002400220020, 0x002E002C002A0028, 0x0036003400320030, 0x003E003C003A0038);
        return _mm512_permutex2var_epi16(first, even, second);
    }

    // Sixteen lanes as 48 bytes: three bytes of each lane, the lanes joined,
    // and a store of 48 bytes.
    static void store_packed24(uint8_t* destination, __m512i lanes) {
        const __m512i bytes = _mm512_set4_epi32(-1, 0x0E0D0C0A, 0x09080605, 0x04020100);
        const __m512i join = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
        const __m512i packed = _mm512_maskz_permutexvar_epi32(0xFFFF, join, _mm512_shuffle_epi8(lanes, bytes));
        _mm512_mask_storeu_epi8(destination, 0xFFFFFFFFFFFFull, packed);
    }
};

template <class Display>
class PaletteRow;

#include "gfx/pixels/converters_wide.inc"

// A table of 256 16-bit entries in eight registers, looked up 32 indices at
// a time: each two-register permute covers 64 entries, and bits 6 and 7 of
// the index choose among the four results.
class WordTable {
public:
    explicit WordTable(const uint16_t* entries) {
        for (int i = 0; i < 8; ++i) parts_[i] = _mm512_loadu_si512(entries + 32 * i);
    }
    __m512i lookup(__m512i indices, __mmask32 bit6, __mmask32 bit7) const {
        const __m512i low = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(parts_[0], indices, parts_[1]),
                                                    _mm512_permutex2var_epi16(parts_[2], indices, parts_[3]));
        const __m512i high = _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(parts_[4], indices, parts_[5]),
                                                     _mm512_permutex2var_epi16(parts_[6], indices, parts_[7]));
        return _mm512_mask_blend_epi16(bit7, low, high);
    }

private:
    __m512i parts_[8];
};

// Palette pixels, 32 at a time, looked up in the low and high 16-bit halves
// of the display palette's entries (16-bit displays need the low half only).
template <int Out>
class PaletteBlocks {
public:
    static constexpr int kStep = 32, kIn = 1, kOut = Out;
    static constexpr int kLoadBytes = 32, kStoreBytes = Out == 3 ? 48 : 64;
    static constexpr int kSourceVectors = 0;
    static constexpr bool kAlignSource = align_source(kStep, kIn, kOut, kStoreBytes, false);

    PaletteBlocks(const uint16_t* low, const uint16_t* high) : low_(low), high_(high) {}

    void block(const uint8_t* source, uint8_t* destination) const {
        const __m512i indices = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)));
        if constexpr (Out == 2) {
            _mm512_storeu_si512(destination, low_.lookup(indices, bit6(indices), bit7(indices)));
        } else {
            // Interleaving the halves works within 128-bit lanes; indices in
            // this order come out as pixels 0 to 15, then 16 to 31.
            const __m512i order =
                _mm512_setr_epi64(0x0003000200010000, 0x0013001200110010, 0x0007000600050004, 0x0017001600150014,
                                  0x000B000A00090008, 0x001B001A00190018, 0x000F000E000D000C, 0x001F001E001D001C);
            const __m512i ordered = _mm512_permutexvar_epi16(order, indices);
            const __mmask32 b6 = bit6(ordered), b7 = bit7(ordered);
            const __m512i low = low_.lookup(ordered, b6, b7), high = high_.lookup(ordered, b6, b7);
            const __m512i first = _mm512_unpacklo_epi16(low, high), second = _mm512_unpackhi_epi16(low, high);
            if constexpr (Out == 4) {
                _mm512_storeu_si512(destination, first);
                _mm512_storeu_si512(destination + 64, second);
            } else {
                Isa::store_packed24(destination, first);
                Isa::store_packed24(destination + 48, second);
            }
        }
    }

private:
    static __mmask32 bit6(__m512i indices) { return _mm512_test_epi16_mask(indices, _mm512_set1_epi16(0x40)); }
    static __mmask32 bit7(__m512i indices) { return _mm512_test_epi16_mask(indices, _mm512_set1_epi16(0x80)); }

    WordTable low_, high_;
};

template <class Display>
class PaletteRow {
public:
    explicit PaletteRow(const DisplayPalette& palette) : palette_(palette) {
        for (int i = 0; i < 256; ++i) {
            low_[i] = static_cast<uint16_t>(palette.entries[i]);
            high_[i] = static_cast<uint16_t>(palette.entries[i] >> 16);
        }
    }

    void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        using Blocks = PaletteBlocks<Display::bytes_per_pixel>;
        if (width < Blocks::kStep) {
            LookupPaletteRow<Display>{palette_}(source, destination, width);
        } else {
            convert_blocks(Blocks(low_, high_), source, destination, width);
        }
    }

private:
    const DisplayPalette& palette_;
    alignas(64) uint16_t low_[256];
    alignas(64) uint16_t high_[256];
};

}  // namespace
}  // namespace gfx::wide_avx512

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
#endif

// AVX-512 with VBMI: byte permutes that pick any of 128 bytes from two
// registers (vpermt2b) and 8-bit fields from any bit of a 64-bit lane
// (vpmultishiftqb). With them a palette of 256 entries is looked up 64
// indices at a time from byte planes held in registers, and pixels are packed
// or spread into three bytes in one permute per register, where the forms
// above need several shuffles, shifts and masks per register. The other
// members are those of the AVX-512 set.
namespace gfx::wide_avx512vbmi {
namespace {

template <class Display>
class PackRow16;  // 32 bits to 15 or 16
template <class Display>
class PackRow24;  // 32 bits to 24
template <class Display>
class SpreadRow24;  // 16 bits to 24

template <class Source, class Display>
constexpr bool has_own_row() {
    if constexpr (std::is_same_v<Source, Framebuffer8888>) {
        return Display::bytes_per_pixel <= 3;
    } else if constexpr (std::is_same_v<Source, Framebuffer565>) {
        return Display::bytes_per_pixel == 3;
    } else {
        return false;
    }
}

struct Isa : wide_avx512::Isa {
    template <class Source, class Display>
    static constexpr bool kOwnRow = has_own_row<Source, Display>();
    template <class Source, class Display>
    using OwnRow =
        std::conditional_t<std::is_same_v<Source, Framebuffer565>, SpreadRow24<Display>,
                           std::conditional_t<Display::bytes_per_pixel == 2, PackRow16<Display>, PackRow24<Display>>>;
};

template <class Display>
class PaletteRow;

#include "gfx/pixels/converters_wide.inc"

using ByteOrder = std::array<uint8_t, 64>;

__m512i load_order(const ByteOrder& order) { return _mm512_loadu_si512(order.data()); }

// The channel (0 red, 1 green, 2 blue) that a byte of a 3-byte display pixel
// holds, and where a channel lies in a format.
template <class Display>
constexpr uint32_t channel_of_display_byte(int byte) {
    const uint32_t mask = 0xFFu << (8 * byte);
    return Display::red_mask == mask ? 0 : Display::green_mask == mask ? 1 : 2;  // red, green, blue
}
template <class Source>
constexpr uint32_t channel_mask(uint32_t channel) {
    return channel == 0 ? Source::red_mask : channel == 1 ? Source::green_mask : Source::blue_mask;
}

//----------------------------------------------------------------------------
// 32 bits to 15 or 16 by two multiply-adds
//
// Masked to the bits each channel keeps, a pixel's bytes are multiplied by
// powers of two and added in pairs (vpmaddubsw), then its two 16-bit halves
// likewise (vpmaddwd), which moves every channel to its place in the display
// pixel, 8 bits up: the display pixel is bytes 1 and 2 of each 32-bit lane,
// which one byte permute gathers from two registers.

struct MaddPlan {
    uint32_t keep;          // the bits each channel keeps
    uint32_t byte_factors;  // per byte, for vpmaddubsw
    uint32_t word_factors;  // per 16-bit half, for vpmaddwd
};

template <class Display>
constexpr MaddPlan madd_plan() {
    MaddPlan plan{0, 0, 0};
    int word_shift[2] = {0, 0};
    // A channel's kept bits are worth 2^(8 - bits) in their source byte and
    // must end up worth 2^(display shift + 8): a factor of 2^total. The byte
    // factor (at most 64, a positive signed byte) gives what the factor of the
    // byte's 16-bit half, which its two bytes share, does not.
    int total[3] = {};
    int byte_of[3] = {};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const uint32_t to = channel_mask<Display>(channel);
        const int bits = format_detail::bits_of(to);
        byte_of[channel] = format_detail::shift_of(channel_mask<Framebuffer8888>(channel)) / 8;
        total[channel] = format_detail::shift_of(to) + 8 - (8 - bits);
        plan.keep |= (0xFFu << (8 - bits) & 0xFF) << (8 * byte_of[channel]);
        int& word = word_shift[byte_of[channel] / 2];
        word = std::max(word, total[channel] - 6);
    }
    for (int channel = 0; channel < 3; ++channel) {
        const int word = byte_of[channel] / 2;
        plan.byte_factors |= (1u << (total[channel] - word_shift[word])) << (8 * byte_of[channel]);
    }
    plan.word_factors = (1u << word_shift[0]) | (1u << word_shift[1]) << 16;
    return plan;
}

// What the two multiply-adds make of one pixel, for the checks below.
constexpr uint32_t madd_pixel(const MaddPlan& plan, uint32_t pixel) {
    const uint32_t kept = pixel & plan.keep;
    int32_t words[2];
    for (int word = 0; word < 2; ++word) {
        int32_t sum = 0;
        for (int byte = 2 * word; byte < 2 * word + 2; ++byte) {
            sum += static_cast<int32_t>(kept >> (8 * byte) & 0xFF) *
                   static_cast<int8_t>(plan.byte_factors >> (8 * byte) & 0xFF);
        }
        if (sum > INT16_MAX) return 0xFFFFFFFF;  // saturated: the plan is wrong
        words[word] = sum * static_cast<int16_t>(plan.word_factors >> (16 * word) & 0xFFFF);
    }
    return static_cast<uint32_t>(words[0] + words[1]);
}

template <class Display>
constexpr bool madd_plan_holds() {
    constexpr MaddPlan plan = madd_plan<Display>();
    for (uint32_t pixel : {0xFFFFFFFFu, 0x00FFFFFFu, 0xFF123456u, 0x80808080u, 0x7F7F7F7Fu, 0x00F80000u, 0x0000FC00u,
                           0x000000F8u, 0x00070307u}) {
        if (madd_pixel(plan, pixel) != convert_pixel<Framebuffer8888, Display>(pixel) << 8) return false;
    }
    // Factors that fit their signed lanes.
    for (int byte = 0; byte < 4; ++byte) {
        if ((plan.byte_factors >> (8 * byte) & 0xFF) > 64) return false;
    }
    return (plan.word_factors & 0xFFFF) <= 0x4000 && plan.word_factors >> 16 <= 0x4000;
}
static_assert(madd_plan_holds<Rgb555>() && madd_plan_holds<Bgr555>());
static_assert(madd_plan_holds<Rgb565>() && madd_plan_holds<Bgr565>());

// Bytes 1 and 2 of every 32-bit lane of two registers.
constexpr ByteOrder kMiddleBytes = [] {
    ByteOrder order{};
    for (int i = 0; i < 32; ++i) {
        order[2 * i] = static_cast<uint8_t>(4 * i + 1);
        order[2 * i + 1] = static_cast<uint8_t>(4 * i + 2);
    }
    return order;
}();

// The rows below convert whole blocks; a row shorter than one block goes
// lane by lane, as the AVX-512 set converts it.
template <class Row, class Source, class Display>
struct BlocksOrLanes {
    void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        if (width < Row::kStep) {
            WideRow<Source, Display>{}(source, destination, width);
        } else {
            convert_blocks(static_cast<const Row&>(*this), source, destination, width);
        }
    }
};

template <class Display>
class PackRow16 : public BlocksOrLanes<PackRow16<Display>, Framebuffer8888, Display> {
public:
    static constexpr int kStep = 32, kIn = 4, kOut = 2;
    static constexpr int kLoadBytes = 64, kStoreBytes = 64;
    static constexpr int kSourceVectors = 2;
    static constexpr bool kAlignSource = align_source(kStep, kIn, kOut, kStoreBytes, true);

    void convert(const __m512i* pixels, uint8_t* destination) const {
        const __m512i first = placed(pixels[0]), second = placed(pixels[1]);
        _mm512_storeu_si512(destination, _mm512_permutex2var_epi8(first, load_order(kMiddleBytes), second));
    }

    void block(const uint8_t* source, uint8_t* destination) const {
        const __m512i pixels[2] = {_mm512_loadu_si512(source), _mm512_loadu_si512(source + 64)};
        convert(pixels, destination);
    }

private:
    static __m512i placed(__m512i pixels) {
        constexpr MaddPlan plan = madd_plan<Display>();
        const __m512i kept = _mm512_and_si512(pixels, _mm512_set1_epi32(static_cast<int>(plan.keep)));
        const __m512i pairs = _mm512_maddubs_epi16(kept, _mm512_set1_epi32(static_cast<int>(plan.byte_factors)));
        return _mm512_madd_epi16(pairs, _mm512_set1_epi32(static_cast<int>(plan.word_factors)));
    }
};

//----------------------------------------------------------------------------
// 32 bits to 24: 64 pixels (four registers) into three, each picked by one
// byte permute out of two neighbouring registers.

// The source byte that display byte j of a block takes, relative to the
// first byte of the source register pair that output register j / 64 reads.
template <class Display>
constexpr std::array<ByteOrder, 3> kPack24Orders = [] {
    std::array<ByteOrder, 3> orders{};
    for (int j = 0; j < 192; ++j) {
        const uint32_t channel = channel_of_display_byte<Display>(j % 3);
        const int byte = format_detail::shift_of(channel_mask<Framebuffer8888>(channel)) / 8;
        orders[static_cast<std::size_t>(j / 64)][static_cast<std::size_t>(j % 64)] =
            static_cast<uint8_t>(4 * (j / 3) + byte - 64 * (j / 64));
    }
    return orders;
}();

template <class Display>
class PackRow24 : public BlocksOrLanes<PackRow24<Display>, Framebuffer8888, Display> {
public:
    static constexpr int kStep = 64, kIn = 4, kOut = 3;
    static constexpr int kLoadBytes = 64, kStoreBytes = 64;
    static constexpr int kSourceVectors = 4;
    static constexpr bool kAlignSource = align_source(kStep, kIn, kOut, kStoreBytes, true);

    void block(const uint8_t* source, uint8_t* destination) const {
        __m512i pixels[4];
        for (int i = 0; i < 4; ++i) pixels[i] = _mm512_loadu_si512(source + 64 * i);
        convert(pixels, destination);
    }

    void convert(const __m512i* pixels, uint8_t* destination) const {
        for (int i = 0; i < 3; ++i) {
            const __m512i order = load_order(kPack24Orders<Display>[static_cast<std::size_t>(i)]);
            _mm512_storeu_si512(destination + 64 * i, _mm512_permutex2var_epi8(pixels[i], order, pixels[i + 1]));
        }
    }
};

//----------------------------------------------------------------------------
// 16 bits to 24: 64 pixels (two registers) into three. For each 8-byte lane
// of the output, a byte permute brings the (at most four) 5-6-5 pixels it
// shows into that lane; a multishift takes for every output byte the 8 bits
// whose top holds its channel, and a mask clears the bits below the channel.

struct Spread24Orders {
    ByteOrder pixels[3];  // which source bytes each output lane holds
    ByteOrder fields[3];  // the bit at which each output byte's 8 bits start
    ByteOrder masks[3];   // the bits of each output byte that carry colour
};

template <class Display>
constexpr Spread24Orders kSpread24 = [] {
    Spread24Orders orders{};
    for (int j = 0; j < 192; ++j) {
        const auto vector = static_cast<std::size_t>(j / 64), byte = static_cast<std::size_t>(j % 64);
        const int first_pixel = j / 8 * 8 / 3;  // the first pixel of j's 8-byte lane
        const int lane_byte = j % 8;
        const int pixel = std::min(first_pixel + lane_byte / 2, 63);
        orders.pixels[vector][byte] = static_cast<uint8_t>(2 * pixel + lane_byte % 2);
        const uint32_t mask = channel_mask<Framebuffer565>(channel_of_display_byte<Display>(j % 3));
        const int bits = format_detail::bits_of(mask);
        const int slot = j / 3 - first_pixel;
        orders.fields[vector][byte] =
            static_cast<uint8_t>((16 * slot + format_detail::shift_of(mask) - (8 - bits)) & 63);
        orders.masks[vector][byte] = static_cast<uint8_t>(0xFFu << (8 - bits));
    }
    return orders;
}();

template <class Display>
class SpreadRow24 : public BlocksOrLanes<SpreadRow24<Display>, Framebuffer565, Display> {
public:
    static constexpr int kStep = 64, kIn = 2, kOut = 3;
    static constexpr int kLoadBytes = 64, kStoreBytes = 64;
    static constexpr int kSourceVectors = 0;
    static constexpr bool kAlignSource = align_source(kStep, kIn, kOut, kStoreBytes, false);

    void block(const uint8_t* source, uint8_t* destination) const {
        const __m512i first = _mm512_loadu_si512(source), second = _mm512_loadu_si512(source + 64);
        const Spread24Orders& orders = kSpread24<Display>;
        for (int i = 0; i < 3; ++i) {
            const __m512i lanes = _mm512_permutex2var_epi8(first, load_order(orders.pixels[i]), second);
            const __m512i fields =
                _mm512_maskz_multishift_epi64_epi8(~__mmask64{0}, load_order(orders.fields[i]), lanes);
            _mm512_storeu_si512(destination + 64 * i, _mm512_and_si512(fields, load_order(orders.masks[i])));
        }
    }
};

//----------------------------------------------------------------------------
// Palette pixels from byte planes

// A table of 256 bytes in four registers, looked up 64 indices at a time:
// bits 0 to 6 of an index choose among the 128 bytes of each pair of
// registers, bit 7 between the pairs.
class ByteTable {
public:
    ByteTable() = default;
    explicit ByteTable(const uint8_t* entries) {
        for (int i = 0; i < 4; ++i) parts_[i] = _mm512_loadu_si512(entries + 64 * i);
    }
    __m512i lookup(__m512i indices, __mmask64 upper_half) const {
        return _mm512_mask_blend_epi8(upper_half, _mm512_permutex2var_epi8(parts_[0], indices, parts_[1]),
                                      _mm512_permutex2var_epi8(parts_[2], indices, parts_[3]));
    }

private:
    __m512i parts_[4];
};

// The order in which to look up 64 indices so that interleaving the planes'
// results within 128-bit lanes gives the pixels in order: with two planes,
// position 16L + 8h + j holds pixel 32h + 8L + j; with four, position
// 16L + 4m + j holds pixel 16m + 4L + j.
template <int Planes>
constexpr ByteOrder kInterleaveOrder = [] {
    ByteOrder order{};
    for (int lane = 0; lane < 4; ++lane) {
        for (int i = 0; i < 16; ++i) {
            const int pixel = Planes == 2 ? 32 * (i / 8) + 8 * lane + i % 8 : 16 * (i / 4) + 4 * lane + i % 4;
            order[static_cast<std::size_t>(16 * lane + i)] = static_cast<uint8_t>(pixel);
        }
    }
    return order;
}();

// Three planes into three-byte pixels: output register r's byte t is display
// byte j = 64r + t, which is plane j % 3's byte for pixel j / 3. One permute
// takes planes 0 and 1 (index + 64 for plane 1), a masked one plane 2.
struct Interleave24 {
    ByteOrder orders[3];
    uint64_t third_plane[3];
};
constexpr Interleave24 kInterleave24 = [] {
    Interleave24 interleave{};
    for (int j = 0; j < 192; ++j) {
        const auto vector = static_cast<std::size_t>(j / 64);
        interleave.orders[vector][static_cast<std::size_t>(j % 64)] =
            static_cast<uint8_t>(j / 3 + (j % 3 == 1 ? 64 : 0));
        if (j % 3 == 2) interleave.third_plane[vector] |= uint64_t{1} << (j % 64);
    }
    return interleave;
}();

// Palette pixels, 64 at a time: each byte of the display pixel looked up in
// its own plane, the planes then interleaved into pixels.
template <int Out>
class PlaneBlocks {
public:
    static constexpr int kStep = 64, kIn = 1, kOut = Out;
    static constexpr int kLoadBytes = 64, kStoreBytes = 64;
    static constexpr int kSourceVectors = 0;
    static constexpr bool kAlignSource = align_source(kStep, kIn, kOut, kStoreBytes, false);

    explicit PlaneBlocks(const uint8_t (*planes)[256]) {
        for (int i = 0; i < Out; ++i) planes_[i] = ByteTable(planes[i]);
    }

    void block(const uint8_t* source, uint8_t* destination) const {
        __m512i indices = _mm512_loadu_si512(source);
        if constexpr (Out != 3)
            indices = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, load_order(kInterleaveOrder<Out>), indices);
        const __mmask64 upper_half = _mm512_movepi8_mask(indices);
        __m512i bytes[Out];
        for (int i = 0; i < Out; ++i) bytes[i] = planes_[i].lookup(indices, upper_half);
        if constexpr (Out == 2) {
            _mm512_storeu_si512(destination, _mm512_unpacklo_epi8(bytes[0], bytes[1]));
            _mm512_storeu_si512(destination + 64, _mm512_unpackhi_epi8(bytes[0], bytes[1]));
        } else if constexpr (Out == 4) {
            const __m512i low01 = _mm512_unpacklo_epi8(bytes[0], bytes[1]);
            const __m512i high01 = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
            const __m512i low23 = _mm512_unpacklo_epi8(bytes[2], bytes[3]);
            const __m512i high23 = _mm512_unpackhi_epi8(bytes[2], bytes[3]);
            _mm512_storeu_si512(destination, _mm512_unpacklo_epi16(low01, low23));
            _mm512_storeu_si512(destination + 64, _mm512_unpackhi_epi16(low01, low23));
            _mm512_storeu_si512(destination + 128, _mm512_unpacklo_epi16(high01, high23));
            _mm512_storeu_si512(destination + 192, _mm512_unpackhi_epi16(high01, high23));
        } else {
            for (int i = 0; i < 3; ++i) {
                const __m512i order = load_order(kInterleave24.orders[i]);
                const __m512i two = _mm512_permutex2var_epi8(bytes[0], order, bytes[1]);
                _mm512_storeu_si512(destination + 64 * i,
                                    _mm512_mask_permutexvar_epi8(two, kInterleave24.third_plane[i], order, bytes[2]));
            }
        }
    }

private:
    ByteTable planes_[Out];
};

template <class Display>
class PaletteRow {
public:
    static constexpr int kPlanes = Display::bytes_per_pixel;

    explicit PaletteRow(const DisplayPalette& palette) : palette_(palette) {
        for (int i = 0; i < 256; ++i) {
            for (int plane = 0; plane < kPlanes; ++plane) {
                planes_[plane][i] = static_cast<uint8_t>(palette.entries[i] >> (8 * plane));
            }
        }
    }

    void operator()(const uint8_t* source, uint8_t* destination, int32_t width) const {
        using Blocks = PlaneBlocks<kPlanes>;
        if (width < Blocks::kStep) {
            LookupPaletteRow<Display>{palette_}(source, destination, width);
        } else {
            convert_blocks(Blocks(planes_), source, destination, width);
        }
    }

private:
    const DisplayPalette& palette_;
    alignas(64) uint8_t planes_[kPlanes][256];
};

}  // namespace
}  // namespace gfx::wide_avx512vbmi

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

//----------------------------------------------------------------------------
// The tables and the selection

namespace gfx {

namespace {

// A member for a source and a display: identical formats copy, a 16-bit
// screen widened to 24 or 32 bits goes through rgb16_expand_tables (one member
// for both orders), every other pair is converted channel by channel.
template <class Source, class Display>
constexpr bool same_layout() {
    if constexpr (std::is_same_v<Source, Indexed8>) {
        return false;
    } else {
        return Source::bytes_per_pixel == Display::bytes_per_pixel && Source::red_mask == Display::red_mask &&
               Source::green_mask == Display::green_mask && Source::blue_mask == Display::blue_mask;
    }
}

template <class Forms, class Source, class Display>
constexpr PixelConverter member() {
    if constexpr (same_layout<Source, Display>()) {
        return copy_dirty_rows;
    } else if constexpr (std::is_same_v<Source, Framebuffer565> && Display::bytes_per_pixel > 2) {
        return Forms::template expand<Display::bytes_per_pixel>;
    } else {
        return Forms::template convert<Source, Display>;
    }
}

template <class Forms, class Source, bool Swapped>
constexpr void fill_class(ConverterTable& table, int group, int source_class) {
    table[converter_index(group, source_class, DESTINATION_15)] = member<Forms, Source, DisplayFormat<15, Swapped>>();
    table[converter_index(group, source_class, DESTINATION_16)] = member<Forms, Source, DisplayFormat<16, Swapped>>();
    table[converter_index(group, source_class, DESTINATION_24)] = member<Forms, Source, DisplayFormat<24, Swapped>>();
    table[converter_index(group, source_class, DESTINATION_32)] = member<Forms, Source, DisplayFormat<32, Swapped>>();
}

template <class Forms, bool Swapped>
constexpr void fill_group(ConverterTable& table, int group) {
    fill_class<Forms, Indexed8, Swapped>(table, group, SOURCE_PALETTE);
    fill_class<Forms, Framebuffer565, Swapped>(table, group, SOURCE_RGB16);
    fill_class<Forms, Framebuffer8888, Swapped>(table, group, SOURCE_RGB32);
}

template <class WideForms>
constexpr ConverterTable make_table() {
    ConverterTable table{};
    fill_group<PlainForms, true>(table, CONVERTERS_PLAIN_SWAPPED);
    fill_group<PlainForms, false>(table, CONVERTERS_PLAIN);
    fill_group<WideForms, true>(table, CONVERTERS_WIDE_SWAPPED);
    fill_group<WideForms, false>(table, CONVERTERS_WIDE);
    return table;
}

constexpr ConverterTable kTableSse2 = make_table<wide_sse2::WideForms>();
constexpr ConverterTable kTableAvx2 = make_table<wide_avx2::WideForms>();
constexpr ConverterTable kTableAvx512 = make_table<wide_avx512::WideForms>();
constexpr ConverterTable kTableAvx512Vbmi = make_table<wide_avx512vbmi::WideForms>();

// The source class of a screen depth, or -1.
int source_class_of(int32_t depth) {
    switch (depth) {
        case 1:
        case 2:
        case 4:
        case 8: return SOURCE_PALETTE;
        case 15:
        case 16: return SOURCE_RGB16;
        case 24:
        case 32: return SOURCE_RGB32;
        default: return -1;
    }
}

// The destination index of a display depth, or -1.
int destination_of(int32_t depth) {
    switch (depth) {
        case 15: return DESTINATION_15;
        case 16: return DESTINATION_16;
        case 24: return DESTINATION_24;
        case 32: return DESTINATION_32;
        default: return -1;
    }
}

bool takes_wide_forms(const ScreenState& screen) {
    return (screen.flags & HAS_MMX) && wide_level().sse2 && screen.scanline_size == 1 && screen.width % 4 == 0;
}

}  // namespace

const ConverterTable& converter_table() {
    const WideLevel level = wide_level();
    return level.avx512vbmi ? kTableAvx512Vbmi : level.avx512 ? kTableAvx512 : level.avx2 ? kTableAvx2 : kTableSse2;
}

std::vector<NamedConverterTable> converter_table_variants() {
    std::vector<NamedConverterTable> variants{{"sse2", &kTableSse2}};
    const WideLevel level = processor_level();
    if (level.avx2) variants.push_back({"avx2", &kTableAvx2});
    if (level.avx512) variants.push_back({"avx512", &kTableAvx512});
    if (level.avx512vbmi) variants.push_back({"avx512vbmi", &kTableAvx512Vbmi});
    return variants;
}

void fill_rgb16_expand_tables(uint8_t* tables, bool swapped) {
    std::memcpy(tables, (swapped ? kExpandSwapped : kExpandNotSwapped).data(), kRgb16ExpandBytes);
}

PixelConverter select_converter(int32_t depth, bool swapped) {
    const ScreenState* screen = current_screen();
    uint8_t* scratch = converter_scratch();
    if (screen == nullptr || scratch == nullptr) return nullptr;
    fill_rgb16_expand_tables(scratch, swapped);
    const int source_class = source_class_of(screen->depth);
    if (source_class == SOURCE_PALETTE && depth == 8) return copy_dirty_rows;
    const int destination = destination_of(depth);
    if (source_class < 0 || destination < 0) return nullptr;
    const int group = takes_wide_forms(*screen) ? (swapped ? CONVERTERS_WIDE_SWAPPED : CONVERTERS_WIDE)
                                                : (swapped ? CONVERTERS_PLAIN_SWAPPED : CONVERTERS_PLAIN);
    return converter_table()[converter_index(group, source_class, destination)];
}

}  // namespace gfx
