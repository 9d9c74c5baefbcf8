// The integer terms that start the stepping of a full ellipse: the centre
// row's columns, the squared radii, the error term, the first column and the
// rows to mark, each the truncation of a product or sum of the (float) radii
// and the integer centre.
//
// The general form computes them in x87 extended precision, which is exact
// for most radii but not all. Radii that are multiples of 1/256 (every whole
// and half radius, as programs pass them) make every one of those sums and
// products exact in extended precision, so the same values come from integer
// arithmetic on the radii in 1/256 units; that form costs a few integer
// instructions instead of a dozen x87 conversions per ellipse.
#pragma once

#include <cstdint>

namespace gfx {

struct EllipseTerms {
    int64_t xl, xr;       // trunc(cx - rx), trunc(cx + rx)
    int64_t a, b;         // trunc(rx * rx), trunc(ry * ry)
    int64_t t;            // trunc(b * rx)
    int64_t x;            // trunc(rx)
    int64_t top, bottom;  // trunc(cy - ry), trunc(cy + ry)
};

// Largest radius the terms are computed for; larger ellipses are not drawn.
inline constexpr float kMaxEllipseRadius = 1 << 17;

// The terms for radii of at most kMaxEllipseRadius in magnitude.
EllipseTerms ellipse_terms(int32_t cx, int32_t cy, float rx, float ry);

// The same terms, always through extended precision (the reference form).
EllipseTerms ellipse_terms_extended(int32_t cx, int32_t cy, float rx, float ry);

}  // namespace gfx
