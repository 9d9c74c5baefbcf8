/*
 * Chooses which buffer drawing goes into and prepares the shared draw context for it.
 * select_target sends a null image to select_screen_target and any other image to
 * select_image_target, which points the context's row table at the image's pixels and takes its
 * depth, pitch and full-size view. select_screen_target reverses this, pointing the rows back at
 * the work page and restoring the view saved on leaving the screen. begin_drawing is the usual
 * entry: it selects the target, converts the colour for it, then lets select_pixel_ops choose
 * blending or plain stores.
 */
#include "gfx/draw/target.h"

#include "gfx/core/screen_state.h"
#include "gfx/draw/pipeline.h"
#include "gfx/pixels/pixel_routines.h"

namespace gfx {

namespace {

// Rows of an image that is already the target stay valid while its layout is
// unchanged; recomputing them for every operation would cost a pass over all
// rows per sprite put.
bool rows_current(const DrawContext& context, const ImageHeader* image, const ImageLayout& layout) {
    // Every field must still match, including rows[0] equal to the image's pixels, so an image
    // whose buffer moved or grew taller than the row table gets its rows rebuilt.
    return (context.flags & CTX_TARGET_IMAGE) && context.target == image &&
           context.bytes_per_pixel == layout.bytes_per_pixel && context.pitch == layout.pitch &&
           context.view.width == layout.width && context.view.height == layout.height &&
           context.rows_capacity >= layout.height && context.rows[0] == layout.pixels;
}

bool select_image_target(DrawContext& context, ImageHeader* image, const ScreenState& screen) {
    ImageLayout layout = image_layout(image, screen.bytes_per_pixel);
    if (!image_layout_drawable(layout)) return false;
    if (!rows_current(context, image, layout)) {
        if (!reserve_rows(context, layout.height)) return false;
        // The view is saved only when coming from the screen (neither flag set), so going from one
        // image to another keeps the screen's view for select_screen_target to restore.
        if (!(context.flags & (CTX_TARGET_IMAGE | CTX_NEEDS_SETUP))) context.saved_view = context.view;
        for (int32_t y = 0; y < layout.height; ++y) {
            // Example: with a pitch of 640 bytes, row 3 starts at pixels + 1920.
            context.rows[y] = layout.pixels + static_cast<std::ptrdiff_t>(y) * layout.pitch;
        }
        context.flags = (context.flags & ~CTX_NEEDS_SETUP) | CTX_TARGET_IMAGE;
        context.target = image;
        context.bytes_per_pixel = layout.bytes_per_pixel;
        context.pitch = layout.pitch;
        context.view = {0, 0, layout.width, layout.height};
    }
    // Installed on every call, rows current or not, since selecting the screen at another depth
    // replaces these routines.
    select_depth_routines(layout.bytes_per_pixel);
    return true;
}

}  // namespace

bool select_target(DrawContext& context, ImageHeader* image) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return false;
    if (image == nullptr) {
        select_screen_target(context);
        return true;
    }
    return select_image_target(context, image, *screen);
}

void select_screen_target(DrawContext& context) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    // Only leaving an image target, or a context not yet set up, repoints the rows and restores
    // the saved view; a context already on the screen keeps its current view.
    if (context.flags & (CTX_NEEDS_SETUP | CTX_TARGET_IMAGE)) {
        context.flags &= ~(CTX_NEEDS_SETUP | CTX_TARGET_IMAGE);
        context.target = nullptr;
        point_rows_at_work_page(context);
        context.view = context.saved_view;
    }
    context.bytes_per_pixel = screen->bytes_per_pixel;
    context.pitch = screen->pitch;
    select_depth_routines(screen->bytes_per_pixel);
}

DrawContext& select_screen_unblended() {
    DrawContext& context = get_draw_context();
    select_screen_target(context);
    const PixelRoutines& routines = pixel_routines();
    context.put_pixel = routines.put_pixel;
    context.get_pixel = routines.get_pixel;
    context.fill_span = routines.fill_span;
    return context;
}

void select_pixel_ops(DrawContext& context, uint32_t colour) {
    ScreenState* screen = current_screen();
    bool blend =
        screen && (screen->flags & SCREEN_ALPHA_PRIMS) && context.bytes_per_pixel == 4 && (colour >> 24) != 0xFF;
    const PixelRoutines& routines = pixel_routines();
    context.put_pixel = blend ? routines.alpha_put_pixel : routines.put_pixel;
    context.fill_span = blend ? routines.alpha_fill_span : routines.fill_span;
    context.get_pixel = routines.get_pixel;
}

DrawContext* begin_drawing(ImageHeader* target, uint32_t& colour, int32_t flags, DefaultColour by_default) {
    DrawContext& context = get_draw_context();
    if (current_screen() == nullptr || !select_target(context, target)) return nullptr;
    if (flags & COLOUR_DEFAULT) {
        // The context's colours are already in the target's form, so they skip conversion.
        colour = by_default == DefaultColour::background ? context.bg_colour : context.fg_colour;
    } else {
        // Converted only after the target is selected, so bytes_per_pixel is the target's, not the
        // screen's.
        colour = convert_colour(context.bytes_per_pixel, colour);
    }
    select_pixel_ops(context, colour);
    return &context;
}

}  // namespace gfx
