// Creating and freeing images (the record and its layout: gfx/core/image.h).
#pragma once

#include <cstdint>

#include "gfx/core/image.h"

namespace gfx {

// A new image filled with `colour` (or with the mask colour when flags bit 31
// is set): 0x00RRGGBB or 0xAARRGGBB for true colour, a palette index at 8 bits
// or less. Depth 0 or less takes the screen's bytes per pixel; otherwise depths
// 1-8, 9-16 and 25-32 give 1, 2 and 4 bytes per pixel. Null without a screen,
// for sizes <= 0, other depths, widths the 4-byte form cannot hold, or when
// memory runs out. The new image becomes the drawing target. Its first pixel
// row starts on a 64-byte boundary, with the header (either form) just in
// front of it.
ImageHeader* image_create(int32_t width, int32_t height, uint32_t colour, int32_t depth, int32_t flags);

// Frees an image made by image_create (null is ignored). Images that user
// code lays out itself are its own to free.
void image_destroy(ImageHeader* image);

}  // namespace gfx
