/*
 * Reads an image handle's header, in either form, into an ImageLayout, and tests whether a layout
 * can be drawn on.
 */
#include "gfx/core/image.h"

#include <cstdlib>
#include <cstring>

namespace gfx {

bool image_layout_drawable(const ImageLayout& layout) {
    bool depth_ok = layout.bytes_per_pixel == 1 || layout.bytes_per_pixel == 2 || layout.bytes_per_pixel == 4;
    // Widening to 64 bits keeps a huge width times bytes per pixel from overflowing the
    // comparison.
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
    // In the short form, a first word of 0x0102 gives 2 bytes per pixel and a width of 32, so the
    // unpadded pitch is 64.
    int32_t bytes = words[0] & 7;
    if (bytes == 0) bytes = fallback_bytes_per_pixel;
    int32_t width = words[0] >> 3;
    return {bytes, width, words[1], width * bytes, base + kShortHeaderSize};
}

}  // namespace gfx
