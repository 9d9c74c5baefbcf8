// Area fill.
//
// Paints every pixel reachable from a seed through horizontal and vertical
// neighbours that are not the border colour, within the view: with one
// colour, or with an 8 x 8 tile. The region is found first as maximal runs and
// painted afterwards, so each pixel is painted exactly once and the result
// does not depend on the colours inside the region.
#pragma once

#include <cstdint>

#include "gfx/core/image.h"
#include "runtime/string_descriptor.h"

namespace gfx {

inline constexpr int32_t FILL_COLOUR = 0;
inline constexpr int32_t FILL_TILE = 1;                // tile bytes from the string; other non-zero: all-zero tile
inline constexpr int32_t FILL_NO_BORDER = 0x40000000;  // flags bit 30: the border is the fill colour

// Tile: up to 256 bytes, 8 rows of 8 pixels in the target's format; pixel
// (x, y) takes tile row y mod 8, column x mod 8. The tile descriptor is
// released like every temporary string argument.
void flood_fill(ImageHeader* target, float x, float y, uint32_t fill_colour, uint32_t border_colour,
                rt::StringDescriptor* tile, int32_t mode, int32_t flags);

}  // namespace gfx
