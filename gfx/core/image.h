// Images: off-screen pixel buffers in the screen's pixel formats. This is
// the record and how to read it; creating images is gfx/draw/images.h.
//
// An image is one block from the C allocator: a header followed by the pixel
// rows. The handle is the address of the header. Two header forms exist:
//
//   32-byte form (dialect 0, the default): int32 type 7, bytes per pixel,
//   width, height, pitch, one word not initialised, 8 zero bytes; rows start
//   at offset 32 and the pitch is width * bytes per pixel rounded up to 16.
//
//   4-byte form (other dialects): uint16 with bytes per pixel in bits 0-2 and
//   the width in bits 3-15 (at most 8191), uint16 height; rows start at offset
//   4 with no padding.
//
// Pixels: 1 byte palette index, 2 bytes RGB565, 4 bytes 0xAARRGGBB; their
// layouts and transparent mask colours are in gfx/pixels/pixel_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gfx {

struct ImageHeader {
    int32_t type;             // 7
    int32_t bytes_per_pixel;  // 1, 2 or 4
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t reserved0;     // not initialised
    uint32_t reserved[2];  // zero
};
static_assert(sizeof(ImageHeader) == 32);
static_assert(offsetof(ImageHeader, bytes_per_pixel) == 4 && offsetof(ImageHeader, width) == 8 &&
              offsetof(ImageHeader, height) == 12 && offsetof(ImageHeader, pitch) == 16);

inline constexpr int32_t IMAGE_TYPE_LONG_HEADER = 7;
inline constexpr int32_t kShortHeaderSize = 4;
inline constexpr int32_t kShortHeaderMaxWidth = 8191;
inline constexpr int32_t IMAGE_NO_COLOUR = INT32_MIN;  // flags bit 31: fill with the mask colour

// Where an image's pixels are and how they are laid out.
struct ImageLayout {
    int32_t bytes_per_pixel;  // 0 in the 4-byte form means "not recorded"
    int32_t width;
    int32_t height;
    int32_t pitch;
    uint8_t* pixels;
};

// True when a layout describes an image that can be drawn on or read: 1, 2
// or 4 bytes per pixel, a size above 0, and rows no shorter than the pitch.
// (Inline, as image_layout: every drawing call reads a header or two.)
inline bool image_layout_drawable(const ImageLayout& layout) {
    bool depth_ok = layout.bytes_per_pixel == 1 || layout.bytes_per_pixel == 2 || layout.bytes_per_pixel == 4;
    return depth_ok && layout.width > 0 && layout.height > 0 &&
           int64_t{layout.pitch} >= int64_t{layout.width} * layout.bytes_per_pixel;
}

// Reads either header form. `fallback_bytes_per_pixel` stands in for a 4-byte
// header that records none; the pitch of the 4-byte form follows from it.
inline ImageLayout image_layout(const ImageHeader* image, int32_t fallback_bytes_per_pixel) {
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

}  // namespace gfx
