// The coordinate pipeline shared by every drawing operation.
//
// Order inside an operation: begin_drawing (gfx/draw/target.h: a screen is
// open, select_target, the colour, select_pixel_ops) -> apply_relative_coords
// -> map_point -> clipping -> drawing bracket (DrawBracket) with changed-row
// marks.
//
// Logical coordinates are floats; target pixels are int32. A coordinate that
// does not fit int32 (or NaN) maps to -2147483648, far outside any view.
#pragma once

#include <cstdint>

#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"

namespace gfx {

// Coordinate modes (low three bits of a drawing operation's flags).
inline constexpr int32_t COORD_ABS_ABS = 0;     // two points, both absolute
inline constexpr int32_t COORD_ABS_STEP = 1;    // second relative to the first
inline constexpr int32_t COORD_STEP_ABS = 2;    // first relative to the last point
inline constexpr int32_t COORD_STEP_STEP = 3;   // first relative to the last point, second to the first
inline constexpr int32_t COORD_POINT = 4;       // one point, absolute
inline constexpr int32_t COORD_POINT_STEP = 5;  // one point, relative to the last point
inline constexpr int32_t COORD_MODE_MASK = 7;
inline constexpr int32_t COLOUR_DEFAULT = INT32_MIN;  // bit 31: no colour given

// Outcode bits.
inline constexpr int OUT_LEFT = 1;
inline constexpr int OUT_RIGHT = 2;
inline constexpr int OUT_BELOW = 4;
inline constexpr int OUT_ABOVE = 8;

// set_view flags and sentinel.
inline constexpr int32_t VIEW_SCREEN = 0x1;
inline constexpr int32_t VIEW_NO_BORDER = 0x40000000;
inline constexpr int32_t VIEW_NO_FILL = INT32_MIN;
inline constexpr int32_t VIEW_RESET = -0x8000;

// A colour for a target depth: at 2 bytes per pixel 0xRRGGBB becomes RGB565;
// the result is masked to the depth.
uint32_t convert_colour(int32_t bytes_per_pixel, uint32_t colour);

// Resolves relative points in place (x2 and y2 may be null for one point) and
// moves the last point to the last point given.
void apply_relative_coords(DrawContext& context, int32_t mode, float& x1, float& y1, float* x2, float* y2);

struct PixelPoint {
    int32_t x, y;
};
// Logical point to target pixel: optional logical window, rounding half away
// from zero, view origin unless the view is absolute.
PixelPoint map_point(const DrawContext& context, float x, float y);

// Orders the corners so that x1 <= x2 and y1 <= y2.
template <typename T>
void sort_corners(T& x1, T& y1, T& x2, T& y2) {
    if (x1 > x2) {
        T t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        T t = y1;
        y1 = y2;
        y2 = t;
    }
}

// Which sides of the view a pixel lies beyond (OUT_* bits).
int clip_outcode(const DrawContext& context, int32_t x, int32_t y);

// True when the pixel lies inside the view.
inline bool inside_view(const DrawContext& context, int64_t x, int64_t y) {
    const ViewRect& v = context.view;
    return x >= v.x && x < int64_t{v.x} + v.width && y >= v.y && y < int64_t{v.y} + v.height;
}

// Sets the screen's view to x1..x2, y1..y2 (screen pixels, inclusive): draws a
// border box round it unless VIEW_NO_BORDER, clears it with the fill colour
// unless VIEW_NO_FILL, and with VIEW_SCREEN makes coordinates absolute. Four
// VIEW_RESET coordinates restore the whole screen without drawing.
void set_view(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t fill_colour, uint32_t border_colour,
              int32_t flags);

// Maps logical coordinates x1..x2, y1..y2 onto the view (y upwards unless
// `upright`), or turns the mapping off when x1 == x2 or y1 == y2.
void set_logical_window(float x1, float y1, float x2, float y2, bool upright);

// The part of a row span [x1, x2] inside the view's columns; false when empty.
// Inline: filled shapes clip every row with it.
inline bool clip_span_to_view(const DrawContext& context, int64_t& x1, int64_t& x2) {
    if (x1 < context.view.x) x1 = context.view.x;
    if (x2 > int64_t{context.view.x} + context.view.width - 1) x2 = int64_t{context.view.x} + context.view.width - 1;
    return x1 <= x2;
}

}  // namespace gfx
