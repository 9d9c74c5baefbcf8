#include "gfx/draw/images.h"

#include <cstdlib>
#include <cstring>

#include "gfx/core/draw_context.h"
#include "gfx/core/screen_state.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/cache_lines.h"
#include "gfx/pixels/pixel_format.h"
#include "runtime/runtime.h"

namespace gfx {

namespace {

int32_t bytes_for_depth(int32_t depth, int32_t screen_bytes_per_pixel) {
    if (depth <= 0) return screen_bytes_per_pixel;
    int32_t bytes = depth > 32 ? 0 : (depth + 7) / 8;
    return bytes == 1 || bytes == 2 || bytes == 4 ? bytes : 0;
}

// The block of an image: the first pixel row starts on a cache line, so that
// the wide loops find their rows aligned; the header lies just in front of it
// and the address of the block just in front of the header, where
// image_destroy finds it whichever header form the image has.
//
//   block ... | block address (8 bytes) | header (32 or 4 bytes) | row 0 on a line ...
constexpr std::size_t kPixelsOffset = kCacheLine;
static_assert(sizeof(void*) + sizeof(ImageHeader) <= kPixelsOffset);

uint8_t* allocate_image_block(std::size_t pixel_bytes) {
    std::size_t size = kPixelsOffset + pixel_bytes;
    size = (size + kCacheLine - 1) & ~(kCacheLine - 1);  // aligned_alloc wants a multiple of the alignment
    return static_cast<uint8_t*>(std::aligned_alloc(kCacheLine, size));
}

void remember_block(uint8_t* header, uint8_t* block) { std::memcpy(header - sizeof block, &block, sizeof block); }

void* block_of(ImageHeader* image) {
    void* block;
    std::memcpy(&block, reinterpret_cast<uint8_t*>(image) - sizeof block, sizeof block);
    return block;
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
    uint8_t* block = allocate_image_block(static_cast<std::size_t>(height) * pitch);
    if (block == nullptr) return nullptr;
    uint8_t* header_start = block + kPixelsOffset - header_size;
    remember_block(header_start, block);

    if (long_header) {
        ImageHeader header{IMAGE_TYPE_LONG_HEADER, bytes, width, height, static_cast<int32_t>(pitch), 0, {0, 0}};
        // The word at offset 20 is left as allocated.
        std::memcpy(header_start, &header, offsetof(ImageHeader, reserved0));
        std::memset(header_start + offsetof(ImageHeader, reserved), 0, sizeof header.reserved);
    } else {
        uint16_t words[2] = {static_cast<uint16_t>(width << 3 | bytes), static_cast<uint16_t>(height)};
        std::memcpy(header_start, words, sizeof words);
    }

    auto* image = reinterpret_cast<ImageHeader*>(header_start);
    select_target(context, image);
    select_pixel_ops(context, 0xFF000000u);
    // Rows are consecutive, so the whole buffer, padding included, is one run.
    int64_t pixels = static_cast<int64_t>(height) * static_cast<int64_t>(pitch) / bytes;
    uint8_t* first = block + kPixelsOffset;
    while (pixels > 0) {
        int32_t run = pixels > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pixels);
        context.fill_span(first, fill, run);
        first += static_cast<std::size_t>(run) * static_cast<std::size_t>(bytes);
        pixels -= run;
    }
    return image;
}

void image_destroy(ImageHeader* image) {
    if (image != nullptr) std::free(block_of(image));
}

}  // namespace gfx
