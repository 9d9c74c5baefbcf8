/*
 * Sets one pixel: begin_drawing picks the target and colour, the point is resolved and mapped, and
 * only a point inside the view is written and its row marked.
 */
#include "gfx/draw/points.h"

#include "gfx/core/screen_state.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/pixel_routines.h"

namespace gfx {

void draw_point(ImageHeader* target, float x, float y, uint32_t colour, int32_t flags, int32_t reset) {
    DrawContext* drawing =
        begin_drawing(target, colour, flags, reset ? DefaultColour::background : DefaultColour::foreground);
    if (drawing == nullptr) return;
    DrawContext& context = *drawing;
    apply_relative_coords(context, flags & COORD_MODE_MASK, x, y, nullptr, nullptr);
    PixelPoint p = map_point(context, x, y);
    // The last point has already moved, so a point clipped away here still becomes the last point.
    if (!inside_view(context, p.x, p.y)) return;
    DrawBracket bracket;
    context.put_pixel(&context, p.x, p.y, colour);
    bracket.mark_rows(context.rows[0], p.y, p.y);
}

}  // namespace gfx
