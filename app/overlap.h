// The pixel-exact collision test of the benchmark.
//
// Two images (32-byte headers, the same bytes per pixel) lie on a common plane
// with their top-left pixels at (xa, ya) and (xb, yb). The result is a
// two-digit region code: tens = how a's columns lie against b's, units = the
// same for rows (1: a's first edge lies within b, 2: a's second edge lies within
// b, 3: a spans b). It is positive when some position of the intersection is
// opaque in both images (the scan stops at the first such position), negative
// when none is, and 0 when the rectangles do not overlap or the images cannot
// be compared (null, a depth other than 1, 2 or 4, or different depths).
//
// Opaque means different from the mask colour: 0, 0xF81F, or exactly
// 0xFFFF00FF at 4 bytes per pixel (alpha included).
//
// While border_enabled is set and the rectangles overlap, the intersection is
// outlined on the screen (colour_table[12]) before the scan.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/core/image.h"

namespace app {

int32_t overlap_test(const gfx::ImageHeader* a, int32_t xa, int32_t ya, const gfx::ImageHeader* b, int32_t xb,
                     int32_t yb);

// Scans h rows of w pixels from a and b (advancing each by its pitch) for a
// position opaque in both. One per depth and instruction set.
using OverlapScan = bool (*)(const uint8_t* a, int32_t pitch_a, const uint8_t* b, int32_t pitch_b, int32_t w,
                             int32_t h);

struct NamedScan {
    std::string_view name;
    OverlapScan scan;
};
// Every scan this processor can run for a depth ("plain", "sse2", "avx2",
// "avx512"), the one overlap_test uses last.
std::vector<NamedScan> overlap_scans(int32_t bytes_per_pixel);

}  // namespace app
