// Text on the graphics screen.
//
// Text is drawn with the screen's built-in font on a grid of fixed cells laid
// over the work page, and every cell is kept in the page's text_cells so that
// text can be read back and scrolled. The text window is the whole grid width
// and the runtime's text view rows. Coordinates at this interface are 1-based
// where the runtime's are; the screen's text_col/text_row are 0-based.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/core/draw_context.h"

namespace gfx {

struct TextWriter {
    int32_t left, top, right, bottom;  // the text window, cells
    // The cursor's column and row are not neighbours: the stream stores them
    // one by one, and a read of both as one 8-byte word (as a copy to the
    // screen's neighbouring fields compiles) would wait for those stores.
    int32_t column;
    void (*scroll)(TextWriter& writer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t lines);
    int32_t (*draw)(TextWriter& writer, const uint8_t* bytes, int32_t count);
    DrawContext* context;
    int32_t first_changed_row, last_changed_row;  // pixel rows; first > last while none
    int32_t row;
};

// Draws bytes at the cursor: control characters 7 (bell), 8, 9, 10 and 13,
// wrapping at the right edge, scrolling at the bottom (a write that fills the
// bottom-right cell defers its scroll to the next write). An empty write with
// mask bit 0x8 still performs a pending scroll. Returns 0.
int32_t write_text(const uint8_t* bytes, int32_t length, int32_t mask);
// 16-bit text: units below 256 are drawn as bytes, others as "?" (a surrogate
// pair as one "?").
int32_t write_text_wide(const uint16_t* units, int32_t length, int32_t mask);

// Draws `count` glyphs at the writer's cursor and records them in the text
// cells; a run of the single byte 0xFF draws only a cursor line. Returns 1.
int32_t draw_glyph_run(TextWriter& writer, const uint8_t* bytes, int32_t count);
// Scrolls cells left..right, top..bottom up by `lines`, clearing what is
// uncovered with the background colour; the cursor row becomes `bottom`.
void scroll_text(TextWriter& writer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t lines);

// Glyphs side by side on one text row, 8 pixels wide: glyph i shows
// character bytes[i], its top-left pixel at (left + 8 i, top) of the context's
// target, which holds them all. Bit 0 of a glyph row byte is its leftmost
// pixel; set bits take the context's foreground colour, clear ones its
// background.
struct GlyphRun {
    const uint8_t* bytes;
    int32_t count;
    int32_t left, top;
    const uint8_t* font;  // `height` row bytes per character
    int32_t height;
};
using GlyphRunWriter = void (*)(DrawContext& context, const GlyphRun& run);
struct NamedGlyphRunWriter {
    const char* name;
    GlyphRunWriter write;
};
// Every writer of glyph runs with plain stores that this processor can run
// for 1, 2 or 4 bytes per pixel ("plain", "avx512", "avx512vbmi"); text takes
// the last one that the wide-forms switch allows. For tests and benchmarks.
std::vector<NamedGlyphRunWriter> glyph_run_writer_variants(int32_t bytes_per_pixel);

inline constexpr int32_t CLEAR_SCREEN = 0;     // the whole page and every cell
inline constexpr int32_t CLEAR_VIEW = 1;       // the graphics view, no cells
inline constexpr int32_t CLEAR_TEXT_VIEW = 2;  // the rows of the text view
inline constexpr int32_t CLEAR_DEFAULT = -0x10000;

// Clears part of the work page with the background colour (modes above).
void clear_screen(int32_t mode);
// Changes the text grid when the cells come out 8 pixels wide and 8, 14 or 16
// high (an argument not above 0 keeps its count); returns the previous size,
// columns | rows << 16.
int32_t set_text_size(int32_t columns, int32_t rows);
// Sets the text colours (flags bit 0: no foreground, bit 1: no background);
// returns the previous ones.
uint32_t set_colors(uint32_t foreground, uint32_t background, int32_t flags);
// Line editor: reads keys into `buffer` until Enter; returns the buffer, or
// null without a screen.
char* read_line(char* buffer, int32_t size);
// The character (flag 0) or colours of a cell of the work page, 1-based; 0
// outside the grid.
int32_t read_screen_cell(int32_t column, int32_t row, int32_t colour_flag);

}  // namespace gfx
