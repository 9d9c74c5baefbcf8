/*
 * Defines the fixed table of numbered screen modes that openings look up. Each entry gives pixel
 * size, bits per pixel, display rows per framebuffer row, palette, font and text grid, with mode n
 * stored at index n - 1.
 */
#include "gfx/core/screen_state.h"

namespace gfx {

namespace {

// An all-zero entry whose width of 0 marks mode numbers 3 to 6 as absent, so a lookup has to check
// the width before using an entry.
constexpr ModeInfo kNoMode{};

// Stores the addresses of the palette and font rather than copies, so every mode using palette_256
// points at the same object; the palette code relies on this when it compares mode_palette against
// &palette_256.
constexpr ModeInfo mode(uint16_t width, uint16_t height, uint8_t depth, uint8_t scanline_size,
                        const PaletteInfo& palette, const FontInfo& font, int32_t columns, int32_t rows) {
    return {width, height, depth, scanline_size, &palette, &font, columns, rows};
}

}  // namespace

// Modes 2 and 8 have a scanline_size of 2, so each of their 200 framebuffer rows is shown as 2
// display rows.
const ModeInfo mode_table[kModeCount] = {
    // clang-format off
    mode(320, 200, 2, 1, palette_16, font_8x8, 40, 25),      // 1
    mode(640, 200, 1, 2, palette_16, font_8x8, 80, 25),      // 2
    kNoMode, kNoMode, kNoMode, kNoMode,                      // 3..6
    mode(320, 200, 4, 1, palette_16, font_8x8, 40, 25),      // 7
    mode(640, 200, 4, 2, palette_16, font_8x8, 80, 25),      // 8
    mode(640, 350, 4, 1, palette_64, font_8x14, 80, 25),     // 9
    mode(640, 350, 1, 1, palette_2, font_8x14, 80, 25),      // 10
    mode(640, 480, 1, 1, palette_2, font_8x16, 80, 30),      // 11
    mode(640, 480, 4, 1, palette_256, font_8x16, 80, 30),    // 12
    mode(320, 200, 8, 1, palette_256, font_8x8, 40, 25),     // 13
    mode(320, 240, 8, 1, palette_256, font_8x8, 40, 30),     // 14
    mode(400, 300, 8, 1, palette_256, font_8x8, 50, 37),     // 15
    mode(512, 384, 8, 1, palette_256, font_8x16, 64, 24),    // 16
    mode(640, 400, 8, 1, palette_256, font_8x16, 80, 25),    // 17
    mode(640, 480, 8, 1, palette_256, font_8x16, 80, 30),    // 18
    mode(800, 600, 8, 1, palette_256, font_8x16, 100, 37),   // 19
    mode(1024, 768, 8, 1, palette_256, font_8x16, 128, 48),  // 20
    mode(1280, 1024, 8, 1, palette_256, font_8x16, 160, 64), // 21
    // clang-format on
};

}  // namespace gfx
