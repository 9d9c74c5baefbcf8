// The palette of the open screen.
//
// Palette screens (depth 8 or less) keep `palette_rgb`, the colour of every
// index as 0x00BBGGRR, and hand every change to the driver. Modes with fewer
// than 256 colours pick their colours from the mode palette (`colour_map`)
// by colour number. True-colour screens keep no palette: these operations do
// nothing there, and nothing without a screen.
#pragma once

#include <cstdint>

namespace gfx {

// Attribute maps: the colour numbers behind the first attributes of a mode.
extern const uint8_t attribute_map_identity[16];
extern const uint8_t attribute_map_ega[16];
extern const uint8_t attribute_map_two_colour[2];
extern const uint8_t attribute_map_cga[4][4];

// Sets one index (masked to the mode palette's size). With the 256-colour
// palette `value` holds 6-bit components (red bits 0-5, green 8-13, blue
// 16-21); otherwise it is a colour number of the mode palette.
void store_palette_entry(int32_t index, uint32_t value);

// Index >= 0: with green and blue both >= 0, `a` is red and the three are
// 8-bit components; otherwise `a` is the value for store_palette_entry.
// Index < 0: restores the mode's default palette (in mode 1, -1..-4 choose
// the CGA colour set). Every row is marked changed.
void set_palette_colour(int32_t index, int32_t a, int32_t green = -1, int32_t blue = -1);

// Sets every index below 2^depth (and below `count`) from `values`, skipping
// negative entries.
void set_palette_from_array(const int32_t* values, int32_t count);

// Hands all 256 entries to the driver again.
void resend_palette();

}  // namespace gfx
