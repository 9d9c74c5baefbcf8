// Pixel formats: what every framebuffer and display format looks like in
// memory, in one place.
//
// A format is a type with static members, so that routines written once as
// templates over a format (fills, blenders, the collision scan, converters)
// get their constants at compile time:
//
//   Pixel              the unsigned integer one pixel is loaded into
//   bytes_per_pixel    1, 2, 3 or 4 (a 3-byte pixel is loaded into uint32_t)
//   red/green/blue_mask  where the channels lie in the loaded value (0 for a palette index)
//   pack(rgb)          0xRRGGBB to a pixel, dropping the low bits of each channel
//   unpack(pixel)      a pixel to 0xRRGGBB, low bits filled by repeating the high ones
//
// Framebuffer formats add the transparent mask colour and how the
// transparent put and the collision test compare with it:
//
//   mask_colour        what a new transparent image is filled with
//   key, key_mask      a pixel p is transparent when (p & key_mask) == key
//   lanes(value)       a pixel value repeated over a 32-bit lane, for SIMD compares
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace gfx {

namespace format_detail {

constexpr int shift_of(uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }
constexpr int bits_of(uint32_t mask) { return std::popcount(mask); }

// An 8-bit channel value narrowed to the channel's bits and put in place.
constexpr uint32_t place(uint32_t channel8, uint32_t mask) {
    return (channel8 >> (8 - bits_of(mask))) << shift_of(mask);
}

// A channel taken out of a pixel and widened to 8 bits by bit replication.
constexpr uint32_t widen(uint32_t pixel, uint32_t mask) {
    const int bits = bits_of(mask);
    uint32_t value = (pixel & mask) >> shift_of(mask);
    uint32_t wide = value << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits) wide |= wide >> bits;
    return wide & 0xFF;
}

}  // namespace format_detail

// A direct-colour format given by its channel masks.
template <int Bytes, uint32_t RedMask, uint32_t GreenMask, uint32_t BlueMask>
struct RgbFormat {
    using Pixel = std::conditional_t<Bytes == 1, uint8_t, std::conditional_t<Bytes == 2, uint16_t, uint32_t>>;
    static constexpr int bytes_per_pixel = Bytes;
    static constexpr uint32_t red_mask = RedMask, green_mask = GreenMask, blue_mask = BlueMask;

    static constexpr Pixel pack(uint32_t rgb) {
        using format_detail::place;
        return static_cast<Pixel>(place(rgb >> 16 & 0xFF, RedMask) | place(rgb >> 8 & 0xFF, GreenMask) |
                                  place(rgb & 0xFF, BlueMask));
    }
    static constexpr uint32_t unpack(uint32_t pixel) {
        using format_detail::widen;
        return widen(pixel, RedMask) << 16 | widen(pixel, GreenMask) << 8 | widen(pixel, BlueMask);
    }
};

// The display formats, in both channel orders ("swapped": blue in the high bits).
using Rgb555 = RgbFormat<2, 0x7C00, 0x03E0, 0x001F>;
using Bgr555 = RgbFormat<2, 0x001F, 0x03E0, 0x7C00>;
using Rgb565 = RgbFormat<2, 0xF800, 0x07E0, 0x001F>;
using Bgr565 = RgbFormat<2, 0x001F, 0x07E0, 0xF800>;
using Rgb888 = RgbFormat<3, 0xFF0000, 0x00FF00, 0x0000FF>;
using Bgr888 = RgbFormat<3, 0x0000FF, 0x00FF00, 0xFF0000>;
using Xrgb8888 = RgbFormat<4, 0xFF0000, 0x00FF00, 0x0000FF>;
using Xbgr8888 = RgbFormat<4, 0x0000FF, 0x00FF00, 0xFF0000>;

// A display format by its depth (15, 16, 24 or 32) and channel order.
template <int Depth, bool Swapped>
using DisplayFormat =
    std::conditional_t<Depth == 15, std::conditional_t<Swapped, Bgr555, Rgb555>,
                       std::conditional_t<Depth == 16, std::conditional_t<Swapped, Bgr565, Rgb565>,
                                          std::conditional_t<Depth == 24, std::conditional_t<Swapped, Bgr888, Rgb888>,
                                                             std::conditional_t<Swapped, Xbgr8888, Xrgb8888>>>>;

// A screen palette entry (palette_rgb): 0x00BBGGRR, red in the low byte.
using PaletteEntry = Xbgr8888;

// The three framebuffer formats.

// 1 byte: a palette index; index 0 is transparent.
struct Indexed8 {
    using Pixel = uint8_t;
    static constexpr int bytes_per_pixel = 1;
    static constexpr uint32_t mask_colour = 0;
    static constexpr uint32_t key = 0, key_mask = 0xFF;
    static constexpr uint32_t lanes(uint32_t value) { return (value & 0xFF) * 0x01010101u; }
};

// 2 bytes: RGB565; magenta 0xF81F is transparent.
struct Framebuffer565 : Rgb565 {
    static constexpr uint32_t mask_colour = 0xF81F;
    static constexpr uint32_t key = 0xF81F, key_mask = 0xFFFF;
    static constexpr uint32_t lanes(uint32_t value) { return (value & 0xFFFF) * 0x00010001u; }
};

// 4 bytes: 0xAARRGGBB; any alpha over magenta (low 24 bits 0xFF00FF) is
// transparent, and new transparent images hold 0xFFFF00FF.
struct Framebuffer8888 : Xrgb8888 {
    static constexpr uint32_t mask_colour = 0xFFFF00FF;
    static constexpr uint32_t key = 0x00FF00FF, key_mask = 0x00FFFFFF;
    static constexpr uint32_t lanes(uint32_t value) { return value; }
    static constexpr uint32_t alpha_mask = 0xFF000000;
};

// The framebuffer format of a pixel type (uint8_t, uint16_t, uint32_t).
template <typename Pixel>
using FramebufferFormat = std::conditional_t<sizeof(Pixel) == 1, Indexed8,
                                             std::conditional_t<sizeof(Pixel) == 2, Framebuffer565, Framebuffer8888>>;

// The transparent mask colour of a framebuffer depth in bytes per pixel (1, 2, 4).
constexpr uint32_t mask_colour_for(int32_t bytes_per_pixel) {
    return bytes_per_pixel == 1   ? Indexed8::mask_colour
           : bytes_per_pixel == 2 ? Framebuffer565::mask_colour
                                  : Framebuffer8888::mask_colour;
}

// A 0xRRGGBB colour as a framebuffer pixel: the low byte at 1 byte per pixel,
// RGB565 at 2, unchanged at 4.
constexpr uint32_t colour_for(int32_t bytes_per_pixel, uint32_t colour) {
    return bytes_per_pixel == 1 ? colour & 0xFF : bytes_per_pixel == 2 ? Framebuffer565::pack(colour) : colour;
}

static_assert(Rgb565::pack(0xFFFFFF) == 0xFFFF && Rgb565::unpack(0xFFFF) == 0xFFFFFF);
static_assert(Rgb565::unpack(0x07E0) == 0x00FF00 && Rgb555::pack(0x00FF00) == 0x03E0);
static_assert(Bgr555::pack(0x123456) == 0x28C2);
static_assert(Rgb888::unpack(Rgb888::pack(0x123456)) == 0x123456);

}  // namespace gfx
