#include "gfx/core/image.h"

#include <cstdlib>
#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/screen.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/pixel_routines.h"
#include "runtime/runtime.h"

namespace gfx {

namespace {

uint32_t mask_colour(int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1: return MASK_COLOUR_8;
        case 2: return MASK_COLOUR_16;
        default: return MASK_COLOUR_32;
    }
}

uint32_t rgb_to_565(uint32_t colour) {
    return (colour & 0xF80000) >> 8 | (colour & 0xFC00) >> 5 | (colour & 0xF8) >> 3;
}

int32_t bytes_for_depth(int32_t depth, int32_t screen_bytes_per_pixel) {
    if (depth <= 0) return screen_bytes_per_pixel;
    int32_t bytes = depth > 32 ? 0 : (depth + 7) / 8;
    return bytes == 1 || bytes == 2 || bytes == 4 ? bytes : 0;
}

}  // namespace

bool image_layout_drawable(const ImageLayout& layout) {
    bool depth_ok = layout.bytes_per_pixel == 1 || layout.bytes_per_pixel == 2 || layout.bytes_per_pixel == 4;
    return depth_ok && layout.width > 0 && layout.height > 0 &&
           int64_t{layout.pitch} >= int64_t{layout.width} * layout.bytes_per_pixel;
}

ImageLayout image_layout(const ImageHeader* image, int32_t fallback_bytes_per_pixel) {
    if (image == nullptr) return {};
    auto* base = reinterpret_cast<uint8_t*>(const_cast<ImageHeader*>(image));
    int32_t type;
    std::memcpy(&type, base, sizeof type);
    if (type == IMAGE_TYPE_LONG_HEADER) {
        ImageHeader header;
        std::memcpy(&header, base, sizeof header);
        return {header.bytes_per_pixel, header.width, header.height, header.pitch, base + sizeof(ImageHeader)};
    }
    uint16_t words[2];
    std::memcpy(words, base, sizeof words);
    int32_t bytes = words[0] & 7;
    if (bytes == 0) bytes = fallback_bytes_per_pixel;
    int32_t width = words[0] >> 3;
    return {bytes, width, words[1], width * bytes, base + kShortHeaderSize};
}

ImageHeader* image_create(int32_t width, int32_t height, uint32_t colour, int32_t depth, int32_t flags) {
    DrawContext& context = get_draw_context();
    ScreenState* screen = current_screen();
    if (screen == nullptr || width <= 0 || height <= 0) return nullptr;
    int32_t bytes = bytes_for_depth(depth, screen->bytes_per_pixel);
    if (bytes == 0) return nullptr;

    uint32_t fill = colour;
    if (flags & IMAGE_NO_COLOUR) {
        fill = mask_colour(bytes);
    } else if (bytes == 2) {
        fill = rgb_to_565(colour);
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
