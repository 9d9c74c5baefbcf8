// The drawing target: which buffer the operations draw into, and the start
// that every drawing operation shares.
//
// The target is the open screen's work page (null image) or an image. Choosing
// it points the drawing context's rows at the buffer, takes its bytes per
// pixel, pitch and view, and installs the depth's pixel routines; the
// colour-dependent routines (blending or not) are chosen per operation.
#pragma once

#include <cstdint>

#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"

namespace gfx {

// Makes the screen (null) or an image the drawing target: rows, bytes per
// pixel, pitch, view and the depth's routines. False, with nothing changed,
// for an image whose header describes no drawable image (bytes per pixel not
// 1, 2 or 4, a size <= 0, or a pitch shorter than a row) or without a screen.
bool select_target(DrawContext& context, ImageHeader* image);

// Makes the open screen's work page the target: rows, depth, pitch and the
// screen's view; selects the depth's routines. Does nothing without a screen.
void select_screen_target(DrawContext& context);

// Makes the open screen's work page the target with the unblended store
// routines, as text and page operations draw.
DrawContext& select_screen_unblended();

// Copies put, get and fill into the context for drawing with `colour`: the
// alpha forms for a colour whose alpha byte is not 0xFF on a 4-byte target of
// a screen with alpha primitives, else the unblended stores.
void select_pixel_ops(DrawContext& context, uint32_t colour);

// Which drawing colour an operation takes when its flags say COLOUR_DEFAULT.
enum class DefaultColour { foreground, background };

// The start of a drawing operation: a screen is open and `target` can be
// drawn on; `colour` becomes the target's form of it (with COLOUR_DEFAULT in
// `flags`, the context's foreground or background colour), and the pixel
// routines for it are chosen. Null, with `colour` unchanged, when nothing may
// be drawn.
DrawContext* begin_drawing(ImageHeader* target, uint32_t& colour, int32_t flags,
                           DefaultColour by_default = DefaultColour::foreground);

}  // namespace gfx
