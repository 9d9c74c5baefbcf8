// Loads and stores of single pixels at any address.
//
// Rows of images need not be aligned to the pixel size, so pixels are moved
// with memcpy, which compiles to one plain access of the pixel's size.
#pragma once

#include <cstdint>
#include <cstring>

namespace gfx {

template <typename Pixel>
Pixel load_pixel(const uint8_t* address) {
    Pixel value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

template <typename Pixel>
void store_pixel(uint8_t* address, Pixel value) {
    std::memcpy(address, &value, sizeof value);
}

// The transparent mask colour of a pixel size: 0, 0xF81F, 0xFFFF00FF.
template <typename Pixel>
constexpr Pixel mask_colour_of() {
    if constexpr (sizeof(Pixel) == 1) {
        return 0;
    } else if constexpr (sizeof(Pixel) == 2) {
        return 0xF81F;
    } else {
        return 0xFFFF00FF;
    }
}

}  // namespace gfx
