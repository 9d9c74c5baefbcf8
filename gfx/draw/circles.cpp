#include "gfx/draw/circles.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "gfx/core/screen_state.h"
#include "gfx/draw/ellipse_terms.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/pixel_routines.h"
#include "runtime/float_convert.h"

namespace gfx {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A caller's "whole turn" is the float nearest 2*pi, a little above the exact
// value; measured against it, such an arc stays one full turn instead of
// collapsing to a single point.
constexpr double kTurnAsFloat = static_cast<float>(2.0 * std::numbers::pi);

// Twice the largest screen (65535 pixels). Larger ellipses and arcs are not
// drawn: they keep the stepping terms far from overflow and bound the work of
// one call (an arc plots about 9.4 points per pixel of radius per turn).
constexpr float kMaxRadius = kMaxEllipseRadius;
// Enough turns to bring any sensible pair of angles into order; a pair that
// needs more is not drawn.
constexpr int kMaxTurnsToNormalise = 1 << 16;

struct Radii {
    float rx, ry;
};

Radii radii_for(float radius, float aspect, const ScreenState& screen) {
    if (aspect == 0.0f) aspect = static_cast<float>(screen.height) / static_cast<float>(screen.width) * 4.0f / 3.0f;
    if (aspect > 1.0f) return {radius / aspect, radius};
    return {radius, radius * aspect};
}

bool radii_drawable(Radii r) {
    return std::fabs(r.rx) <= kMaxRadius && std::fabs(r.ry) <= kMaxRadius;  // false for NaN
}

// Rows first..last, clamped to the view, for the changed-row marks.
void mark_clamped(DrawBracket& bracket, const DrawContext& context, int64_t first, int64_t last) {
    if (first > last) std::swap(first, last);  // a negative aspect turns the radii round
    first = std::max<int64_t>(first, context.view.y);
    last = std::min<int64_t>(last, int64_t{context.view.y} + context.view.height - 1);
    if (first <= last) bracket.mark_rows(context.rows[0], static_cast<int32_t>(first), static_cast<int32_t>(last));
}

// A byte fill without a call: the rows of circles are short, and a call per
// row costs as much as the stores. Overlapping stores cover every length.
inline void fill_bytes(uint8_t* d, uint8_t value, std::size_t count) {
    if (count >= 16) {
        const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
        for (std::size_t offset = 0; offset + 16 < count; offset += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + offset), pattern);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + count - 16), pattern);
    } else if (count >= 8) {
        const uint64_t pattern = value * 0x0101010101010101u;
        std::memcpy(d, &pattern, 8);
        std::memcpy(d + count - 8, &pattern, 8);
    } else if (count >= 4) {
        const uint32_t pattern = value * 0x01010101u;
        std::memcpy(d, &pattern, 4);
        std::memcpy(d + count - 4, &pattern, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) d[i] = value;
    }
}

// The rows of a filled ellipse below its centre row, outwards: how far each
// row's run lies inside the centre row's run, on either side. They follow from
// the radii alone (the stepping terms other than the centre row's columns do
// not involve the centre), so programs that stamp circles of a few radii
// reuse them.
struct EllipseShape {
    uint32_t rx_bits = 0, ry_bits = 0;
    bool known = false;
    std::vector<int32_t> inset;
};

// Fills rows of one colour clipped to the view, with what it needs read out
// of the context once per shape: a filled circle is mostly rows.
class RowFiller {
public:
    RowFiller(const DrawContext& context, uint32_t colour)
        : rows_(context.rows),
          fill_(context.fill_span),
          colour_(colour),
          bytes_per_pixel_(context.bytes_per_pixel),
          left_(context.view.x),
          right_(int64_t{context.view.x} + context.view.width - 1),
          top_(context.view.y),
          bottom_(int64_t{context.view.y} + context.view.height - 1),
          // The plain store of one byte per pixel is a byte fill.
          byte_fill_(context.bytes_per_pixel == 1 && context.fill_span == pixel_routines().fill_span) {}

    void operator()(int64_t y, int64_t xl, int64_t xr) const {
        if (y < top_ || y > bottom_) return;
        xl = std::max(xl, left_);
        xr = std::min(xr, right_);
        if (xl > xr) return;
        uint8_t* start = rows_[y] + xl * bytes_per_pixel_;
        if (byte_fill_) {
            fill_bytes(start, static_cast<uint8_t>(colour_), static_cast<std::size_t>(xr - xl + 1));
        } else {
            fill_(start, colour_, static_cast<int32_t>(xr - xl + 1));
        }
    }

    // Whether rows top..bottom, columns left..right lie wholly inside the
    // view and take the byte fill: such rows are filled without clipping.
    bool fills_bytes_within(int64_t left, int64_t right, int64_t top, int64_t bottom) const {
        return byte_fill_ && left >= left_ && right <= right_ && top >= top_ && bottom <= bottom_;
    }
    // One row of such a shape.
    void fill_unclipped(int64_t y, int64_t xl, int64_t xr) const {
        if (xl <= xr) fill_bytes(rows_[y] + xl, static_cast<uint8_t>(colour_), static_cast<std::size_t>(xr - xl + 1));
    }

private:
    uint8_t* const* rows_;
    FillSpanFn fill_;
    uint32_t colour_;
    int64_t bytes_per_pixel_, left_, right_, top_, bottom_;
    bool byte_fill_;
};

// The two outline pixels of one row, each when it lies inside the view.
void outline_row(DrawContext& context, int64_t y, int64_t xl, int64_t xr, uint32_t colour) {
    for (int64_t x : {xl, xr}) {
        if (inside_view(context, x, y))
            context.put_pixel(&context, static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
}

// The stepping walks the rows outwards from the centre row, each step at most
// one row and one column; spans only narrow while a row stays the same. A
// filled row is written once, with the run of the step that reached it first:
// a later, narrower run on the same row would be skipped by the row table of
// the filled form, and a row whose first run missed the view is missed by its
// narrower runs too. Filling only on the step that moves to a new row
// therefore writes exactly the table's pixels, without the table.

// Shapes with more rows than this are stepped afresh each time.
constexpr std::size_t kMaxShapeRows = 1024;

// The stepping of the filled form, recording each new row's inset; false when
// there are more rows than a shape keeps.
bool step_shape(const EllipseTerms& e, std::vector<int32_t>& inset) {
    inset.clear();
    int64_t t = e.t, u = 2 * e.t, s = 0, x = e.x, moved_in = 0;
    while (x > 0) {
        bool new_row = t > 0;
        if (new_row) {
            s += 2 * e.a;
            t -= s;
        }
        if (t <= 0) {
            --x;
            ++moved_in;
            u -= 2 * e.b;
            t += u;
        }
        if (!new_row) continue;
        if (inset.size() == kMaxShapeRows) return false;
        inset.push_back(static_cast<int32_t>(moved_in));
    }
    return true;
}

// The shape for these radii from a cache of recent ones (per thread: each
// thread that draws keeps its own), or null when it is too tall to keep. Two
// shapes per set, the one used longer ago replaced: a program's few dozen
// radii then stay (one shape per set lost a quarter of them to collisions,
// each stepped afresh).
const EllipseShape* shape_for(Radii r, const EllipseTerms& e) {
    struct ShapeSet {
        std::array<EllipseShape, 2> ways;
        std::size_t used_last = 0;
    };
    thread_local std::array<ShapeSet, 128> sets;
    const uint32_t rx_bits = std::bit_cast<uint32_t>(r.rx), ry_bits = std::bit_cast<uint32_t>(r.ry);
    ShapeSet& set = sets[(rx_bits * 0x9E3779B1u ^ ry_bits * 0x85EBCA77u) >> 25];
    for (std::size_t way = 0; way < set.ways.size(); ++way) {
        EllipseShape& shape = set.ways[way];
        if (shape.known && shape.rx_bits == rx_bits && shape.ry_bits == ry_bits) {
            set.used_last = way;
            return &shape;
        }
    }
    set.used_last = 1 - set.used_last;
    EllipseShape& slot = set.ways[set.used_last];
    slot.known = false;
    if (!step_shape(e, slot.inset)) return nullptr;
    slot.rx_bits = rx_bits;
    slot.ry_bits = ry_bits;
    slot.known = true;
    return &slot;
}

// The centre row, then row pairs first..last outwards (pair k lies on
// cy + 1 + k and cy - 1 - k), each as row(y, xl, xr).
template <typename Row>
void walk_shape(const EllipseShape& shape, const EllipseTerms& e, int64_t cy, int64_t first, int64_t last, Row row) {
    row(cy, e.xl, e.xr);
    for (int64_t k = first; k <= last; ++k) {
        const int32_t in = shape.inset[static_cast<std::size_t>(k)];
        row(cy + 1 + k, e.xl + in, e.xr - in);
        row(cy - 1 - k, e.xl + in, e.xr - in);
    }
}

// A filled ellipse from its shape: the centre row, then each row pair, rows
// outside the view skipped (a shape wholly inside it is not clipped at all).
// The same rows and runs as the stepping gives on the steps that reach new
// rows.
void fill_shape(const RowFiller& fill_row, const EllipseShape& shape, const EllipseTerms& e, int64_t cy,
                const ViewRect& view) {
    const auto pairs = static_cast<int64_t>(shape.inset.size());
    if (fill_row.fills_bytes_within(e.xl, e.xr, cy - pairs, cy + pairs)) {
        walk_shape(shape, e, cy, 0, pairs - 1,
                   [&](int64_t y, int64_t xl, int64_t xr) { fill_row.fill_unclipped(y, xl, xr); });
        return;
    }
    const int64_t top = view.y, bottom = int64_t{view.y} + view.height - 1;
    // Only pairs with a row in the view matter.
    const int64_t first = std::max<int64_t>(0, std::min(top - cy - 1, cy - 1 - bottom));
    const int64_t last = std::min<int64_t>(pairs - 1, std::max(bottom - cy - 1, cy - 1 - top));
    walk_shape(shape, e, cy, first, last, fill_row);
}

void draw_full_ellipse(DrawContext& context, int32_t cx, int32_t cy, Radii r, uint32_t colour, bool filled) {
    DrawBracket bracket;
    if (!radii_drawable(r)) return;
    EllipseTerms e = ellipse_terms(cx, cy, r.rx, r.ry);
    int64_t xl = e.xl, xr = e.xr;
    const RowFiller fill_row(context, colour);
    if (r.ry == 0.0f) {
        fill_row(cy, xl, xr);
        mark_clamped(bracket, context, cy, cy);
        return;
    }
    if (filled) {
        if (const EllipseShape* shape = shape_for(r, e)) {
            fill_shape(fill_row, *shape, e, cy, context.view);
            mark_clamped(bracket, context, e.top, e.bottom);
            return;
        }
    }
    auto draw_row = [&](int64_t y) {
        if (filled) {
            fill_row(y, xl, xr);
        } else {
            outline_row(context, y, xl, xr, colour);
        }
    };
    draw_row(cy);

    int64_t t = e.t, u = 2 * e.t, s = 0, x = e.x;
    int64_t yd = cy, yu = cy;
    const int64_t view_top = context.view.y, view_bottom = int64_t{context.view.y} + context.view.height - 1;
    while (x > 0) {
        bool new_rows = t > 0;
        if (new_rows) {
            ++yd;
            --yu;
            s += 2 * e.a;
            t -= s;
        }
        if (t <= 0) {
            --x;
            ++xl;
            --xr;
            u -= 2 * e.b;
            t += u;
        }
        // Rows only move outwards: once both are past the view, nothing more shows.
        if (yd > view_bottom && yu < view_top) break;
        if (filled && !new_rows) continue;
        if (yd <= view_bottom) draw_row(yd);
        if (yu >= view_top) draw_row(yu);
    }
    mark_clamped(bracket, context, e.top, e.bottom);
}

void draw_radial_line(ImageHeader* target, float x0, float y0, float angle, Radii r, uint32_t colour, int32_t flags) {
    ArcOffset offset = arc_point(angle, r.rx, r.ry);
    float x = static_cast<float>(rt::to_int_truncate(static_cast<long double>(x0) + offset.dx));
    float y = static_cast<float>(rt::to_int_truncate(static_cast<long double>(y0) - offset.dy));
    draw_line(target, x0, y0, x, y, colour, LINE_SEGMENT, STYLE_SOLID, flags & ~COORD_MODE_MASK);
}

// Brings the angles into order: end at or after start, less than a turn
// apart. False when the angles are too far apart (or not numbers) to order.
bool normalise_angles(double& start, double& end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return false;
    for (int turns = 0; start > end; ++turns) {
        if (turns == kMaxTurnsToNormalise) return false;
        end += kTwoPi;
    }
    for (int turns = 0; end - start > kTurnAsFloat; ++turns) {
        if (turns == kMaxTurnsToNormalise) return false;
        start += kTwoPi;
    }
    return true;
}

void draw_arc(DrawContext& context, int32_t cx, int32_t cy, Radii r, uint32_t colour, double start, double end) {
    float step =
        static_cast<float>(1.0 / (1.5 * std::sqrt(static_cast<double>(r.rx)) * std::sqrt(static_cast<double>(r.ry))));
    DrawBracket bracket;
    if (!radii_drawable(r) || !normalise_angles(start, end) || !(step > 0.0f)) return;
    double limit = end + step / 2.0;
    int64_t top = cy, bottom = cy;
    for (float angle = static_cast<float>(start); angle < limit;) {
        ArcOffset offset = arc_point(angle, r.rx, r.ry);
        int64_t px = int64_t{cx} + offset.dx, py = int64_t{cy} - offset.dy;
        if (inside_view(context, px, py)) {
            context.put_pixel(&context, static_cast<int32_t>(px), static_cast<int32_t>(py), colour);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
        float next = angle + step;
        if (next == angle) break;  // the step is below the float resolution here
        angle = next;
    }
    mark_clamped(bracket, context, top, bottom);
}

}  // namespace

ArcOffset arc_point(float angle, float rx, float ry) {
    float dx = static_cast<float>(std::cos(static_cast<double>(angle)) * rx);
    float dy = static_cast<float>(std::sin(static_cast<double>(angle)) * ry);
    return {rt::to_int_half_away(dx), rt::to_int_half_away(dy)};
}

void circle_span(DrawContext& context, int32_t y, int32_t x1, int32_t x2, uint32_t colour, bool filled,
                 std::vector<uint8_t>& row_filled) {
    const ViewRect& v = context.view;
    if (y < v.y || y >= int64_t{v.y} + v.height) return;
    if (!filled) {
        for (int32_t x : {x1, x2}) {
            if (inside_view(context, x, y)) context.put_pixel(&context, x, y, colour);
        }
        return;
    }
    uint8_t& done = row_filled[static_cast<std::size_t>(y - v.y)];
    int64_t left = x1, right = x2;
    if (done || !clip_span_to_view(context, left, right)) return;
    done = 1;
    context.fill_span(context.rows[y] + left * context.bytes_per_pixel, colour, static_cast<int32_t>(right - left + 1));
}

void draw_circle(ImageHeader* target, float x, float y, float radius, uint32_t colour, float aspect, float start,
                 float end, int32_t filled, int32_t flags) {
    if (!(radius > 0.0f)) return;
    const uint32_t given_colour = colour;
    DrawContext* drawing = begin_drawing(target, colour, flags);
    if (drawing == nullptr) return;
    DrawContext& context = *drawing;
    const ScreenState* screen = current_screen();
    apply_relative_coords(context, flags & COORD_MODE_MASK, x, y, nullptr, nullptr);
    PixelPoint centre = map_point(context, x, y);
    Radii r = radii_for(radius, aspect, *screen);

    if (start == 0.0f && std::bit_cast<uint32_t>(end) == std::bit_cast<uint32_t>(CIRCLE_FULL_END)) {
        draw_full_ellipse(context, centre.x, centre.y, r, colour, filled != 0);
        return;
    }
    if (start < 0.0f) {
        start = -start;
        draw_radial_line(target, x, y, start, r, given_colour, flags);
    }
    if (end < 0.0f) {
        end = -end;
        draw_radial_line(target, x, y, end, r, given_colour, flags);
    }
    // The radial lines went through the pipeline themselves; restore this
    // operation's target and routines before plotting.
    select_target(context, target);
    select_pixel_ops(context, colour);
    draw_arc(context, centre.x, centre.y, r, colour, start, end);
}

}  // namespace gfx
