#include "gfx/draw/images.h"

#include <cstdlib>
#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/screen_state.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/pixel_format.h"
#include "runtime/runtime.h"

namespace gfx {

namespace {

int32_t bytes_for_depth(int32_t depth, int32_t screen_bytes_per_pixel) {
    if (depth <= 0) return screen_bytes_per_pixel;
    int32_t bytes = depth > 32 ? 0 : (depth + 7) / 8;
    return bytes == 1 || bytes == 2 || bytes == 4 ? bytes : 0;
}

}  // namespace

ImageHeader* image_create(int32_t width, int32_t height, uint32_t colour, int32_t depth, int32_t flags) {
    DrawContext& context = get_draw_context();
    ScreenState* screen = current_screen();
    if (screen == nullptr || width <= 0 || height <= 0) return nullptr;
    int32_t bytes = bytes_for_depth(depth, screen->bytes_per_pixel);
    if (bytes == 0) return nullptr;

    uint32_t fill = colour;
    if (flags & IMAGE_NO_COLOUR) {
        fill = mask_colour_for(bytes);
    } else if (bytes == 2) {
        fill = Framebuffer565::pack(colour);
    }

    bool long_header = rt::globals().dialect == 0;
    // The 4-byte form has 13 bits for the width and 16 for the height; larger
    // images would be recorded with a wrong size.
    if (!long_header && (width > kShortHeaderMaxWidth || height > 0xFFFF)) return nullptr;
    std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes);
    std::size_t pitch = long_header ? (row_bytes + 15) & ~std::size_t{15} : row_bytes;
    if (pitch > INT32_MAX) return nullptr;
    std::size_t header_size = long_header ? sizeof(ImageHeader) : kShortHeaderSize;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(height) * pitch + header_size));
    if (block == nullptr) return nullptr;

    if (long_header) {
        ImageHeader header{IMAGE_TYPE_LONG_HEADER, bytes, width, height, static_cast<int32_t>(pitch), 0, {0, 0}};
        // The word at offset 20 is left as allocated.
        std::memcpy(block, &header, offsetof(ImageHeader, reserved0));
        std::memset(block + offsetof(ImageHeader, reserved), 0, sizeof header.reserved);
    } else {
        uint16_t words[2] = {static_cast<uint16_t>(width << 3 | bytes), static_cast<uint16_t>(height)};
        std::memcpy(block, words, sizeof words);
    }

    auto* image = reinterpret_cast<ImageHeader*>(block);
    select_target(context, image);
    select_pixel_ops(context, 0xFF000000u);
    // Rows are consecutive, so the whole buffer, padding included, is one run.
    int64_t pixels = static_cast<int64_t>(height) * static_cast<int64_t>(pitch) / bytes;
    uint8_t* first = block + header_size;
    while (pixels > 0) {
        int32_t run = pixels > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pixels);
        context.fill_span(first, fill, run);
        first += static_cast<std::size_t>(run) * static_cast<std::size_t>(bytes);
        pixels -= run;
    }
    return image;
}

void image_destroy(ImageHeader* image) { std::free(image); }

}  // namespace gfx
