// Conversion of the pixels the core presents (0x00RRGGBB, or 8-bit indices
// with a palette) into the memory format of an X image for a window's visual:
// TrueColor of any channel masks at 16, 24 or 32 bits per pixel in either
// byte order, and 8-bit PseudoColor, whose pixels are colormap indices.
// Pure functions of memory, no display needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::x11 {

// How an X image stores one pixel of a visual.
struct ImageFormat {
    int32_t bits_per_pixel = 32;                           // 8, 16, 24 or 32 (the pixmap format's, not the depth)
    bool msb_first = false;                                // the image's byte order (ImageByteOrder)
    bool indexed = false;                                  // PseudoColor / StaticColor: pixels are colormap indices
    uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;  // TrueColor only
};

// The pixels to convert: a rectangle of a caller's buffer.
struct SourcePixels {
    const void* pixels = nullptr;  // uint32_t 0x00RRGGBB, or uint8_t indices when `palette` is set
    int32_t pitch = 0;             // pixels per row
    int32_t width = 0, height = 0;
    const uint32_t* palette = nullptr;  // 256 colours 0x00RRGGBB for indexed sources
};

// Where the converted rectangle goes: the top-left pixel of it in an image.
struct ImageTarget {
    uint8_t* row0 = nullptr;  // first byte of the rectangle's top-left pixel
    std::size_t stride = 0;   // bytes per image row
};

// Packs 0x00RRGGBB into a TrueColor pixel value: one table per channel, so a
// pixel costs three lookups whatever the masks are.
class ChannelPacker {
public:
    explicit ChannelPacker(const ImageFormat& format);
    uint32_t pack(uint32_t rgb) const {
        return red_[(rgb >> 16) & 0xFF] | green_[(rgb >> 8) & 0xFF] | blue_[rgb & 0xFF];
    }

private:
    std::array<uint32_t, 256> red_{}, green_{}, blue_{};
};

// The colours of an 8-bit colormap and the nearest entry for any colour, for
// showing 0x00RRGGBB pixels on a PseudoColor visual. The nearest-entry table
// is built on first use after a change, at 5 bits per channel.
class ColormapMatcher {
public:
    // Replaces the colours (256 entries); a change drops the lookup table.
    void set_colours(const uint32_t* colours);
    const std::array<uint32_t, 256>& colours() const { return colours_; }
    uint8_t nearest(uint32_t rgb);

private:
    std::array<uint32_t, 256> colours_{};
    std::vector<uint8_t> lookup_;  // 32768 entries once built
};

// Converts `source` into the image at `target`. For an indexed image format,
// an indexed source is copied as it is (the colormap holds the palette) and
// an 0x00RRGGBB source goes through `matcher`, which must then be given.
void convert_pixels(const SourcePixels& source, const ImageFormat& format, const ChannelPacker& packer,
                    ColormapMatcher* matcher, const ImageTarget& target);

// Stores a pixel value of `bytes` bytes (1 to 4) at `out` in the byte order.
void store_pixel(uint8_t* out, uint32_t value, int32_t bytes, bool msb_first);

}  // namespace platform::x11
