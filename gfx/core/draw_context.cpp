/*
 * Keeps the one drawing context in a runtime slot and rebuilds it whenever the open screen's
 * serial changes. get_draw_context fetches the block and compares serials. rebuild_for then frees
 * the row table, zeroes the record and refills it for the whole screen, pointing the rows at the
 * work page through reserve_rows.
 */
#include "gfx/core/draw_context.h"

#include <cstdlib>
#include <cstring>

#include "gfx/core/screen_state.h"
#include "runtime/context.h"

namespace gfx {

namespace {

DrawContext& context_block() {
    auto* context = static_cast<DrawContext*>(rt::context_get(rt::kDrawContextSlot, sizeof(DrawContext)));
    if (context == nullptr) {
        // The context is needed by every drawing call; running on without it is
        // not possible.
        std::abort();
    }
    return *context;
}

void rebuild_for(DrawContext& context, const ScreenState& screen) {
    std::free(context.rows);
    // Zeroing after the free leaves rows null and rows_capacity 0, so the next reserve_rows
    // allocates a fresh table; work_page also goes back to 0.
    std::memset(&context, 0, sizeof context);
    context.screen_serial = screen.serial;
    context.saved_view = {0, 0, screen.width, screen.height};
    bool palette_depth = screen.depth >= 5 && screen.depth <= 8;
    // Depths 5 to 8 use palette index 15 as the foreground; other depths use the full colour mask.
    context.fg_colour = palette_depth ? 15 : screen.colour_mask;
    // Only the top byte of the mask survives, so the background has zero colour bits.
    context.bg_colour = screen.colour_mask & 0xFF000000u;
    // The screen's work page is the target; the drawing layer installs the
    // pixel routines when an operation selects it.
    point_rows_at_work_page(context);
    context.view = context.saved_view;
    context.bytes_per_pixel = screen.bytes_per_pixel;
    context.pitch = screen.pitch;
}

}  // namespace

bool reserve_rows(DrawContext& context, int32_t rows) {
    // The table never shrinks; a smaller request keeps it as it is.
    if (rows <= context.rows_capacity) return true;
    auto* table = static_cast<uint8_t**>(std::realloc(context.rows, sizeof(uint8_t*) * static_cast<std::size_t>(rows)));
    if (table == nullptr) return false;
    context.rows = table;
    context.rows_capacity = rows;
    return true;
}

DrawContext& get_draw_context() {
    DrawContext& context = context_block();
    ScreenState* screen = current_screen();
    if (screen && context.screen_serial != screen->serial) rebuild_for(context, *screen);
    return context;
}

void point_rows_at_work_page(DrawContext& context) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    if (!reserve_rows(context, screen->height)) std::abort();
    uint8_t* page = screen->pages[context.work_page];
    // With a pitch of 1024, row 2 starts 2048 bytes into the page.
    for (int32_t y = 0; y < screen->height; ++y)
        context.rows[y] = page + static_cast<std::ptrdiff_t>(y) * screen->pitch;
}

}  // namespace gfx
