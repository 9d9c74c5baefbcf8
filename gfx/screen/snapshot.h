// Pictures of what the screen shows, for screenshots and test reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

struct ScreenState;

// Pixels in the target's format to 8-bit R, G, B triplets: palette indices
// through `palette` (0x00BBGGRR entries), RGB565 expanded by bit replication,
// 0xAARRGGBB without its alpha.
std::vector<uint8_t> pixels_to_rgb(const uint8_t* pixels, int32_t pitch, int32_t bytes_per_pixel, int32_t width,
                                   int32_t height, const uint32_t* palette);

// The visible page of the open screen as RGB triplets, palette applied.
std::vector<uint8_t> screen_rgb(const ScreenState& screen);

// Writes RGB triplets as a PNG file. False on failure, with the reason in
// `error` ("No space left on device", ...; the caller names the file); a
// file left behind by a failed write is incomplete.
bool write_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
               std::string* error = nullptr);

}  // namespace gfx
