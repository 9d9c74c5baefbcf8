// Built-in fonts and palettes.
//
// The library carries three code page 437 bitmap fonts and four default
// palettes, LZW-packed (see lzw.h) into a constant store, and unpacks them once,
// at the first opening of a screen (or the first call of decode_builtin_data).
//
// Glyph c of a font of height h is h bytes at c * h, top row first; bit 0 of a
// row byte is the leftmost pixel, a set bit is foreground; glyphs are 8 pixels
// wide. Palettes are R, G, B byte triplets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

struct BuiltinData {
    uint8_t font_8x8[256 * 8];
    uint8_t font_8x14[256 * 14];
    uint8_t font_8x16[256 * 16];
    uint8_t palette_2[2 * 3];
    uint8_t palette_16[16 * 3];
    uint8_t palette_64[64 * 3];
    uint8_t palette_256[256 * 3];
};
static_assert(sizeof(BuiltinData) == 10742);
static_assert(offsetof(BuiltinData, font_8x14) == 2048);
static_assert(offsetof(BuiltinData, font_8x16) == 5632);
static_assert(offsetof(BuiltinData, palette_2) == 9728);
static_assert(offsetof(BuiltinData, palette_16) == 9734);
static_assert(offsetof(BuiltinData, palette_64) == 9782);
static_assert(offsetof(BuiltinData, palette_256) == 9974);

struct FontInfo {
    int32_t glyph_width;   // always 8
    int32_t glyph_height;  // 8, 14 or 16
    const uint8_t* glyphs;
};

struct PaletteInfo {
    int32_t colour_count;  // 2, 16, 64 or 256
    const uint8_t* triplets;
};

extern const FontInfo font_8x8;
extern const FontInfo font_8x14;
extern const FontInfo font_8x16;
extern const PaletteInfo palette_2;
extern const PaletteInfo palette_16;
extern const PaletteInfo palette_64;
extern const PaletteInfo palette_256;

// The unpacked block (all zero until decode_builtin_data has run).
const BuiltinData& builtin_data();

// Unpacks the store the first time it is called; later calls do nothing.
void decode_builtin_data();

// The packed store (generated at build time from data/builtin_fonts_palettes.bin).
extern const uint8_t kBuiltinStore[];
extern const int32_t kBuiltinStoreSize;

}  // namespace gfx
