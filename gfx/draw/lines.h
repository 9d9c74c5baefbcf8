// Lines and boxes.
//
// A 16-bit line style decides pixel by pixel what is drawn: bit 15 belongs to
// the first pixel, bit 14 to the second, ..., then bit 15 again; a 0 bit leaves
// the pixel unchanged. 0xFFFF is solid.
#pragma once

#include <cstdint>

#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"

namespace gfx {

inline constexpr int32_t LINE_SEGMENT = 0;
inline constexpr int32_t LINE_BOX = 1;  // any value other than 0 and 2
inline constexpr int32_t LINE_BOX_FILLED = 2;
inline constexpr int32_t STYLE_SOLID = 0xFFFF;

// Draws a segment, a box outline or a filled box between two logical points
// on `target` (null: the screen). Flags: coordinate mode 0..3 and
// COLOUR_DEFAULT. The segment is clipped to the view; the box keeps its style
// in phase as if nothing were clipped. The last point becomes the second point.
void draw_line(ImageHeader* target, float x1, float y1, float x2, float y2, uint32_t colour, int32_t type,
               int32_t style, int32_t flags);

// Box with ordered corners in target pixels and a colour in target format, on
// the context's current target, clipped to its view.
void draw_box(DrawContext& context, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool filled,
              int32_t style);

// The 16 style bits in reverse order.
uint16_t reverse_style(uint16_t style);

}  // namespace gfx
