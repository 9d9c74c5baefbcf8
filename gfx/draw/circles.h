// Circles, ellipses and arcs.
//
// Angles are radians, counter-clockwise from the positive x axis (screen y
// grows downwards, so they run counter-clockwise on the screen too). The pair
// start 0, end CIRCLE_FULL_END (the float with bits 0x40C90FDC, one step above
// the float nearest 2*pi) selects the integer full-ellipse path; every other
// pair draws an arc by plotting points. A negative angle asks for a radial line
// from the centre to that end of the arc.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"

namespace gfx {

inline constexpr float CIRCLE_FULL_END = std::bit_cast<float>(0x40C90FDCu);

// Draws an outline or filled ellipse (or an arc) round a logical centre.
// `aspect` is the ratio of vertical to horizontal radius, 0 for the screen's
// default; flags: COORD_POINT or COORD_POINT_STEP and COLOUR_DEFAULT. Nothing
// happens for a radius that is not above 0.
void draw_circle(ImageHeader* target, float x, float y, float radius, uint32_t colour, float aspect, float start,
                 float end, int32_t filled, int32_t flags);

// One row of an ellipse: outline pixels at x1 and x2, or the run x1..x2 when
// filled and the row is not yet filled (row_filled is indexed by y - view.y).
void circle_span(DrawContext& context, int32_t y, int32_t x1, int32_t x2, uint32_t colour, bool filled,
                 std::vector<uint8_t>& row_filled);

struct ArcOffset {
    int32_t dx, dy;
};
// cos(angle) * rx and sin(angle) * ry, each rounded to a float and then half
// away from zero to an integer.
ArcOffset arc_point(float angle, float rx, float ry);

}  // namespace gfx
