// Pixel format converters: copy the changed rows of the open screen's
// framebuffer into a display's memory, in the display's depth and channel
// order.
//
// A converter takes the destination and its pitch in bytes (negative for a
// display that is stored bottom up); everything else comes from the open
// screen: the visible page, its pitch, width and height, the bits per pixel,
// `dirty_rows`, `palette_rgb` and `scanline_size`. Framebuffer row y goes to
// display rows y * scanline_size .. y * scanline_size + scanline_size - 1 when
// dirty_rows[y] is set; the display rows of clean framebuffer rows are left
// untouched. The caller clears the dirty flags afterwards. With no screen
// open a converter writes nothing.
//
// Display formats (pixel_format.h, DisplayFormat): 15 and 16 bits, 24 bits as
// three bytes, 32 bits as four bytes of which the fourth carries no colour;
// "swapped" keeps red in the lowest bits. Components are narrowed by keeping
// their top bits and widened with zero low bits. A 32-bit display's fourth
// byte receives what the source holds there: the palette entry's top byte,
// the framebuffer pixel's alpha byte, or 0 from a 16-bit screen.
//
// Each member exists twice: a plain form, the reference, and a wide form
// (SSE2, with AVX2, AVX-512 or AVX-512 VBMI where they pay) that writes exactly the same
// bytes, for any width and scanline size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace gfx {

using PixelConverter = void (*)(uint8_t* destination, int32_t destination_pitch);

// The converter table: four groups of twelve, within a group indexed by
// source class * 4 + destination.
inline constexpr int kConverterGroupSize = 12;
inline constexpr int kConverterCount = 4 * kConverterGroupSize;

inline constexpr int CONVERTERS_PLAIN_SWAPPED = 0;
inline constexpr int CONVERTERS_PLAIN = 1;
inline constexpr int CONVERTERS_WIDE_SWAPPED = 2;
inline constexpr int CONVERTERS_WIDE = 3;

inline constexpr int SOURCE_PALETTE = 0;  // 1, 2, 4 or 8 bits per pixel: one palette index per byte
inline constexpr int SOURCE_RGB16 = 1;    // 15 or 16 bits: RGB565
inline constexpr int SOURCE_RGB32 = 2;    // 24 or 32 bits: 0xAARRGGBB

inline constexpr int DESTINATION_15 = 0;
inline constexpr int DESTINATION_16 = 1;
inline constexpr int DESTINATION_24 = 2;
inline constexpr int DESTINATION_32 = 3;

constexpr int converter_index(int group, int source_class, int destination) {
    return group * kConverterGroupSize + source_class * 4 + destination;
}

using ConverterTable = std::array<PixelConverter, kConverterCount>;

// The table in force: its wide groups hold the widest forms that the CPU
// switch allows (the SSE2 forms while the plain forms are forced). Entries
// whose formats are identical (16 bits to 16 not swapped, 32 bits to 32 not
// swapped) are copy_dirty_rows; the 16-bit to 24 and 32-bit members serve
// both orders through rgb16_expand_tables and appear in both groups of a pair.
const ConverterTable& converter_table();

// Every table this processor can run ("sse2", "avx2", "avx512", "avx512vbmi"), for tests
// and benchmarks; they differ only in their wide groups.
struct NamedConverterTable {
    const char* name;
    const ConverterTable* table;
};
std::vector<NamedConverterTable> converter_table_variants();

// rgb16_expand_tables: 256 entries for a 16-bit pixel's low byte, then 256
// for its high byte; the 32-bit colour of pixel p is low[p & 0xFF] |
// high[p >> 8]: 0x00RRGGBB when not swapped, 0x00BBGGRR when swapped. They
// live in the open screen's converter scratch block (2048 bytes).
inline constexpr int kRgb16ExpandEntries = 256;
inline constexpr int kRgb16ExpandBytes = 2 * kRgb16ExpandEntries * 4;
// Writes both tables for the given order into `tables` (kRgb16ExpandBytes).
void fill_rgb16_expand_tables(uint8_t* tables, bool swapped);

// The converter for the open screen onto a display of `depth` (8, 15, 16, 24
// or 32) bits in the given order, after filling rgb16_expand_tables for that
// order. The wide groups are used when the screen has HAS_MMX, the CPU switch
// allows wide forms, the scanline size is 1 and the width a multiple of 4.
// A palette screen on an 8-bit display gets copy_dirty_rows. Null for any
// other combination (a true-colour screen on an 8-bit display, an unknown
// depth), and when no screen or no scratch block is there.
PixelConverter select_converter(int32_t depth, bool swapped);

// The converter for identical formats: copies the framebuffer pitch bytes of
// each dirty row, with the wide memory copy when the screen has HAS_MMX.
void copy_dirty_rows(uint8_t* destination, int32_t destination_pitch);

}  // namespace gfx
