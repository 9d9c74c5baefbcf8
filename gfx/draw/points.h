// Single pixels.
#pragma once

#include <cstdint>

#include "gfx/core/image.h"

namespace gfx {

// Sets the pixel at a logical point of `target` (null: the screen). With
// COLOUR_DEFAULT the colour is fg_colour, or bg_colour when `reset` is
// non-zero. The last point moves to the point even when it is clipped away.
void draw_point(ImageHeader* target, float x, float y, uint32_t colour, int32_t flags, int32_t reset);

}  // namespace gfx
