/*
 * Turns logical float coordinates into target pixels and keeps the view and logical window in the
 * shared DrawContext that every drawing operation reads. apply_relative_coords resolves step
 * coordinates against the context's last point and then moves that last point. map_point scales
 * through the logical window when it is on, rounds, flips y unless the window is upright, adds the
 * view origin unless the view is absolute, and saturates to int32. clip_outcode, inside_view and
 * clip_span_to_view then test those pixels against the view rectangle, which set_view writes.
 */
#include "gfx/draw/pipeline.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/core/screen_state.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/target.h"
#include "gfx/draw/text.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/pixels/pixel_routines.h"
#include "runtime/float_convert.h"

namespace gfx {

namespace {

// Saturates rather than wraps, so a point far off the view stays far off: an int64 of 3000000000
// becomes INT32_MAX.
int32_t clamp_to_int32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Rounding half away from zero, with a short way for whole numbers, which
// most coordinates are: they round to themselves.
int32_t whole_or_half_away(float value) {
    // The bounds admit only floats whose truncation fits int32, and NaN fails both tests; 12.0f
    // returns 12 at once, while 12.5f truncates to 12, differs, and goes to the general rounding.
    if (value > -2147483648.0f && value < 2147483648.0f) {
        const auto whole = static_cast<int32_t>(value);  // in range: truncation is defined
        if (static_cast<float>(whole) == value) return whole;
    }
    return rt::to_int_half_away(value);
}

}  // namespace

uint32_t convert_colour(int32_t bytes_per_pixel, uint32_t colour) { return colour_for(bytes_per_pixel, colour); }

void apply_relative_coords(DrawContext& context, int32_t mode, float& x1, float& y1, float* x2, float* y2) {
    bool two_points = x2 != nullptr && y2 != nullptr;
    // With last point (10,10), mode COORD_STEP_STEP and points (1,2),(3,4), the first becomes
    // (11,12) and the second (14,16), because the second is added to the already resolved first.
    switch (mode & COORD_MODE_MASK) {
        case COORD_STEP_ABS:
        case COORD_POINT_STEP:
            x1 += context.last_x;
            y1 += context.last_y;
            break;
        case COORD_ABS_STEP:
            if (two_points) {
                *x2 += x1;
                *y2 += y1;
            }
            break;
        case COORD_STEP_STEP:
            x1 += context.last_x;
            y1 += context.last_y;
            if (two_points) {
                *x2 += x1;
                *y2 += y1;
            }
            break;
        default: break;
    }
    // Every mode, including the absolute ones that fall to default, updates the last point: to the
    // second point when one was given, otherwise to the first.
    context.last_x = two_points ? *x2 : x1;
    context.last_y = two_points ? *y2 : y1;
}

PixelPoint map_point(const DrawContext& context, float x, float y) {
    bool window = context.flags & CTX_WINDOW_ON;
    int64_t px, py;
    if (window) {
        // The window's scaling keeps extended precision up to the rounding.
        const float* w = context.window;
        // With window x 0..100 and view width 200, x = 25 gives (25 - 0) * 200 / 100 = 50.
        long double lx =
            (static_cast<long double>(x) - w[0]) * context.view.width / (static_cast<long double>(w[2]) - w[0]);
        long double ly =
            (static_cast<long double>(y) - w[1]) * context.view.height / (static_cast<long double>(w[3]) - w[1]);
        px = rt::to_int_half_away(lx);
        py = rt::to_int_half_away(ly);
    } else {
        px = whole_or_half_away(x);
        py = whole_or_half_away(y);
    }
    // Unless upright, logical y grows upwards: with view height 200, py 0 becomes row 199.
    if (window && !(context.flags & CTX_WINDOW_UPRIGHT)) py = int64_t{context.view.height} - 1 - py;
    // The sums stay in int64 so a view offset cannot overflow before clamp_to_int32.
    if (!(context.flags & CTX_VIEW_ABSOLUTE)) {
        px += context.view.x;
        py += context.view.y;
    }
    return {clamp_to_int32(px), clamp_to_int32(py)};
}

int clip_outcode(const DrawContext& context, int32_t x, int32_t y) {
    const ViewRect& v = context.view;
    int code = 0;
    if (x < v.x) {
        code |= OUT_LEFT;
    } else if (x >= int64_t{v.x} + v.width) {
        code |= OUT_RIGHT;
    }
    if (y < v.y) {
        code |= OUT_ABOVE;
    } else if (y >= int64_t{v.y} + v.height) {
        code |= OUT_BELOW;
    }
    return code;
}

void set_view(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t fill_colour, uint32_t border_colour,
              int32_t flags) {
    DrawContext& context = get_draw_context();
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    select_target(context, nullptr);
    select_pixel_ops(context, border_colour);
    // The reset test reads the raw arguments; it restores the whole screen without drawing and
    // leaves CTX_VIEW_ABSOLUTE as it was.
    bool reset = x1 == VIEW_RESET && y1 == VIEW_RESET && x2 == VIEW_RESET && y2 == VIEW_RESET;
    sort_corners(x1, y1, x2, y2);
    if (reset) {
        context.flags &= ~CTX_VIEW_SET;
        context.view = {0, 0, screen->width, screen->height};
        return;
    }
    context.flags |= CTX_VIEW_SET;
    if (flags & VIEW_SCREEN) {
        context.flags |= CTX_VIEW_ABSOLUTE;
    } else {
        context.flags &= ~CTX_VIEW_ABSOLUTE;
    }
    if (!(flags & VIEW_NO_BORDER)) {
        // The border is converted to the screen's depth and masked with its colour_mask, and the
        // view is widened to the whole screen first, so the box one pixel outside the requested
        // corners is clipped only by the screen; clamp_to_int32 keeps x1 - 1 at INT32_MIN from
        // wrapping.
        uint32_t border = convert_colour(screen->bytes_per_pixel, border_colour) & screen->colour_mask;
        context.view = {0, 0, screen->width, screen->height};
        draw_box(context, clamp_to_int32(int64_t{x1} - 1), clamp_to_int32(int64_t{y1} - 1),
                 clamp_to_int32(int64_t{x2} + 1), clamp_to_int32(int64_t{y2} + 1), border, false, 0xFFFF);
    }
    // A view that starts left of or above the screen keeps its requested
    // right and bottom edges; every view stays inside the screen.
    int32_t left = std::clamp(x1, 0, screen->width);
    int32_t top = std::clamp(y1, 0, screen->height);
    // On a 640-wide screen, x -10..99 gives left 0 and width 100; x 700..800 gives left 640, right
    // 640 and width 0.
    int64_t right = std::min<int64_t>(int64_t{x2} + 1, screen->width);
    int64_t bottom = std::min<int64_t>(int64_t{y2} + 1, screen->height);
    context.view = {left, top, static_cast<int32_t>(std::max<int64_t>(right - left, 0)),
                    static_cast<int32_t>(std::max<int64_t>(bottom - top, 0))};
    if (!(flags & VIEW_NO_FILL)) {
        // clear_screen fills with bg_colour, so the fill colour is swapped in for the clear and
        // the caller's background put back afterwards.
        uint32_t saved_background = context.bg_colour;
        context.bg_colour = convert_colour(screen->bytes_per_pixel, fill_colour);
        clear_screen(CLEAR_VIEW);
        context.bg_colour = saved_background;
    }
}

void set_logical_window(float x1, float y1, float x2, float y2, bool upright) {
    DrawContext& context = get_draw_context();
    if (current_screen() == nullptr) return;
    // The window flags are cleared before the bounds are checked, so equal bounds on either axis
    // leave the mapping off.
    context.flags &= ~(CTX_WINDOW_ON | CTX_WINDOW_UPRIGHT);
    if (!(x1 != x2 && y1 != y2)) return;  // also refuses NaN bounds
    context.window[0] = x1;
    context.window[1] = y1;
    context.window[2] = x2;
    context.window[3] = y2;
    context.flags |= CTX_WINDOW_ON | (upright ? CTX_WINDOW_UPRIGHT : 0);
}

}  // namespace gfx
