// Sprite transfer: puts a rectangle of a source image onto the target.
#pragma once

#include <cstdint>

#include "gfx/core/image.h"
#include "gfx/pixels/blenders.h"

namespace gfx {

inline constexpr int32_t PUT_REGION_NONE = -0x10000;  // sx1 sentinel: the whole source
inline constexpr int32_t PUT_REGION_STEP = 0x1;       // the region's second corner is relative to its first
inline constexpr int32_t PUT_DEST_STEP = 0x2;         // the position is relative to the last point

// Puts the region sx1..sx2, sy1..sy2 of `source` (clamped to the source) with
// its top-left corner at the logical point (x, y) of `target` (null: the
// screen), clipped to the view, through `blender`. Source and target must have
// the same bytes per pixel, except for mode BLEND_ALPHA with a 1-byte source
// on a 4-byte target, which writes the target's alpha channel. A source that
// overlaps the target's rectangle in memory is read as it was before the put.
// Returns (through rt::set_error) 0, also when nothing is visible, or 1 for no
// screen, no source, no blender or a depth mismatch.
int32_t put_image(ImageHeader* target, float x, float y, const ImageHeader* source, int32_t sx1, int32_t sy1,
                  int32_t sx2, int32_t sy2, int32_t flags, int32_t mode, Blender blender, int32_t alpha,
                  void* custom_function, intptr_t custom_parameter);

}  // namespace gfx
