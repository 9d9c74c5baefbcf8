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

}  // namespace gfx
