/*
 * Copies a region of a source image onto a target at a logical point through a Blender callback.
 * The point is resolved and mapped like any other, the source layout must match the target's
 * depth, with one 1-byte-onto-4-byte alpha case, and the source region is clamped to the image and
 * then clipped to the view, shifting its source corner. When source and destination memory
 * overlap, the source is copied aside first; the blender then runs inside a DrawBracket and the
 * changed rows are marked. Refusals return rt::set_error(1); success and fully clipped puts return
 * rt::set_error(0).
 */
#include "gfx/draw/put_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/core/screen_state.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/pixel_routines.h"
#include "runtime/context.h"

namespace gfx {

namespace {

struct Rect {
    int64_t x, y, width, height;
};

// The source region, clamped to the source image.
Rect source_region(const ImageLayout& source, int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2, bool whole) {
    // A region outside the image clamps to its edge pixel: width 100 and x 120..150 give x 99,
    // width 1.
    if (whole) return {0, 0, source.width, source.height};
    sort_corners(sx1, sy1, sx2, sy2);
    sx1 = std::clamp<int64_t>(sx1, 0, source.width - 1);
    sx2 = std::clamp<int64_t>(sx2, 0, source.width - 1);
    sy1 = std::clamp<int64_t>(sy1, 0, source.height - 1);
    sy2 = std::clamp<int64_t>(sy2, 0, source.height - 1);
    return {sx1, sy1, sx2 - sx1 + 1, sy2 - sy1 + 1};
}

// Clips the placed rectangle (px, py, w, h) to the view, moving the source
// corner along; false when nothing remains.
bool clip_to_view(const ViewRect& view, int64_t& px, int64_t& py, Rect& region) {
    int64_t view_right = int64_t{view.x} + view.width, view_bottom = int64_t{view.y} + view.height;
    if (px + region.width <= view.x || view_right <= px || py + region.height <= view.y || view_bottom <= py) {
        return false;
    }
    if (py < view.y) {
        region.y += view.y - py;
        region.height -= view.y - py;
        py = view.y;
    }
    if (py + region.height > view_bottom) region.height = view_bottom - py;
    if (px < view.x) {
        region.x += view.x - px;
        region.width -= view.x - px;
        px = view.x;
    }
    if (px + region.width > view_right) region.width = view_right - px;
    return region.width > 0 && region.height > 0;
}

bool ranges_overlap(const uint8_t* a, std::size_t a_size, const uint8_t* b, std::size_t b_size) {
    auto a0 = reinterpret_cast<uintptr_t>(a), b0 = reinterpret_cast<uintptr_t>(b);
    // Half-open byte ranges intersect when each starts before the other ends.
    return a0 < b0 + b_size && b0 < a0 + a_size;
}

std::size_t block_span(int64_t width, int64_t height, int64_t pitch, int64_t bytes_per_pixel) {
    // Bytes from the first pixel to the end of the last row: width 10, height 3, pitch 64 and 4
    // bytes give 2 * 64 + 40 = 168; height must be at least 1, which clipping ensures.
    return static_cast<std::size_t>((height - 1) * pitch + width * bytes_per_pixel);
}

}  // namespace

int32_t put_image(ImageHeader* target, float x, float y, const ImageHeader* source, int32_t sx1, int32_t sy1,
                  int32_t sx2, int32_t sy2, int32_t flags, int32_t mode, Blender blender, int32_t alpha,
                  void* custom_function, intptr_t custom_parameter) {
    DrawContext& context = get_draw_context();
    if (current_screen() == nullptr || source == nullptr || blender == nullptr) return rt::set_error(1);
    if (!select_target(context, target)) return rt::set_error(1);
    // An opaque colour selects the plain pixel operations.
    select_pixel_ops(context, 0xFF000000u);

    // Only the destination point takes part in the last-point bookkeeping; the region step is
    // applied separately in int64, so sx1 + sx2 cannot overflow.
    apply_relative_coords(context, (flags & PUT_DEST_STEP) ? COORD_POINT_STEP : COORD_POINT, x, y, nullptr, nullptr);
    int64_t region_x2 = sx2, region_y2 = sy2;
    if (flags & PUT_REGION_STEP) {
        region_x2 += sx1;
        region_y2 += sy1;
    }
    PixelPoint position = map_point(context, x, y);

    ImageLayout layout = image_layout(source, context.bytes_per_pixel);
    if (!image_layout_drawable(layout)) return rt::set_error(1);
    int32_t bytes = context.bytes_per_pixel;
    if (layout.bytes_per_pixel != bytes) {
        // Mismatched depths are accepted only for BLEND_ALPHA with a 1-byte source onto a 4-byte
        // target, and then the caller's blender is replaced by blend_alpha_channel.
        if (mode != BLEND_ALPHA || layout.bytes_per_pixel != 1 || bytes != 4) return rt::set_error(1);
        blender = blend_alpha_channel;
    }

    // sx1 equal to PUT_REGION_NONE selects the whole image and ignores the other corners.
    Rect region = source_region(layout, sx1, sy1, region_x2, region_y2, sx1 == PUT_REGION_NONE);
    int64_t px = position.x, py = position.y;
    // A put clipped away entirely draws nothing but still reports no error.
    if (!clip_to_view(context.view, px, py, region)) return rt::set_error(0);

    const uint8_t* from = layout.pixels + region.y * layout.pitch + region.x * layout.bytes_per_pixel;
    uint8_t* to = context.rows[py] + px * bytes;
    int32_t width = static_cast<int32_t>(region.width), height = static_cast<int32_t>(region.height);
    int32_t source_pitch = layout.pitch;

    // An image put onto itself (or onto a region sharing its memory) reads a
    // copy of the source, so the result is as if the source were read first.
    std::vector<uint8_t> copy;
    std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout.bytes_per_pixel);
    if (ranges_overlap(from, block_span(width, height, source_pitch, layout.bytes_per_pixel), to,
                       block_span(width, height, context.pitch, bytes))) {
        // The copy is packed, so its pitch becomes row_bytes instead of the source pitch.
        copy.resize(row_bytes * static_cast<std::size_t>(height));
        for (int32_t row = 0; row < height; ++row) {
            std::memcpy(copy.data() + row * row_bytes, from + static_cast<std::ptrdiff_t>(row) * source_pitch,
                        row_bytes);
        }
        from = copy.data();
        source_pitch = static_cast<int32_t>(row_bytes);
    }

    DrawBracket bracket;
    blender(from, to, width, height, source_pitch, context.pitch, alpha, custom_function, custom_parameter);
    // Only the rows the blender could touch, py through py + height - 1, are marked.
    bracket.mark_rows(context.rows[0], static_cast<int32_t>(py), static_cast<int32_t>(py + height - 1));
    return rt::set_error(0);
}

}  // namespace gfx
