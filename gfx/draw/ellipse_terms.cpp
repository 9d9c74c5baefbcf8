#include "gfx/draw/ellipse_terms.h"

#include <cmath>

#include "runtime/float_convert.h"

namespace gfx {

namespace {

int64_t truncated(long double value) { return rt::to_int64_truncate(value); }

// A radius as a whole number of 1/256 pixels; false when it is not one.
// Within kMaxEllipseRadius the scaled value has at most 26 bits.
bool in_256ths(float radius, int64_t& scaled) {
    float times_256 = radius * 256.0f;  // exact: a power of two within range
    if (!(std::fabs(times_256) <= kMaxEllipseRadius * 256.0f)) return false;
    scaled = static_cast<int64_t>(times_256);
    return static_cast<float>(scaled) == times_256;
}

}  // namespace

EllipseTerms ellipse_terms_extended(int32_t cx, int32_t cy, float rx, float ry) {
    EllipseTerms e;
    e.xl = truncated(static_cast<long double>(cx) - rx);
    e.xr = truncated(static_cast<long double>(cx) + rx);
    e.a = truncated(static_cast<long double>(rx) * rx);
    e.b = truncated(static_cast<long double>(ry) * ry);
    e.t = truncated(static_cast<long double>(e.b) * rx);
    e.x = rt::to_int_truncate(rx);
    e.top = truncated(static_cast<long double>(cy) - ry);
    e.bottom = truncated(static_cast<long double>(cy) + ry);
    return e;
}

// With rx = p / 256 and ry = q / 256 (|p|, |q| <= 2^25), every exact value
// fits the 64-bit significand of extended precision: cx +- rx is a multiple of
// 2^-8 below 2^32 (40 bits), rx * rx is p^2 / 2^16 (50 bits), b * rx is
// b * p / 2^8 with b <= 2^34 (59 bits). Extended precision therefore rounds
// none of them, and the truncations equal the integer divisions below, which
// truncate towards zero as well.
EllipseTerms ellipse_terms(int32_t cx, int32_t cy, float rx, float ry) {
    int64_t p = 0, q = 0;
    if (!(in_256ths(rx, p) && in_256ths(ry, q))) return ellipse_terms_extended(cx, cy, rx, ry);
    EllipseTerms e;
    e.xl = (int64_t{cx} * 256 - p) / 256;
    e.xr = (int64_t{cx} * 256 + p) / 256;
    e.a = p * p / 65536;
    e.b = q * q / 65536;
    e.t = e.b * p / 256;
    e.x = p / 256;
    e.top = (int64_t{cy} * 256 - q) / 256;
    e.bottom = (int64_t{cy} * 256 + q) / 256;
    return e;
}

}  // namespace gfx
