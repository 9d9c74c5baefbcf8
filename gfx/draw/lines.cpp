#include "gfx/draw/lines.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

#include "gfx/core/screen_state.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/pixel_access.h"
#include "gfx/pixels/pixel_lanes_512.h"
#include "gfx/pixels/pixel_routines.h"
#include "runtime/float_convert.h"

namespace gfx {

namespace {

// The running style mask: starts at bit 15 and rotates right after every pixel
// position, drawn or not.
class StyleMask {
public:
    explicit StyleMask(uint16_t style, uint16_t mask = 0x8000) : style_(style), mask_(mask) {}
    bool draws() const { return style_ & mask_; }
    void advance() { mask_ = static_cast<uint16_t>(mask_ >> 1 | (mask_ & 1) << 15); }
    void advance(int64_t positions) {
        int shift = static_cast<int>(positions % 16);
        if (shift) mask_ = static_cast<uint16_t>(mask_ >> shift | mask_ << (16 - shift));
    }
    // Which of the next 16 positions draw, position k in bit k; the mask does
    // not move. Position k draws when the style's bit (p - k) mod 16 is set,
    // p being the mask's bit: rotating that bit to bit 15 - k and reversing
    // the bits brings it to bit k.
    uint16_t next_16() const {
        int p = std::countr_zero(mask_);
        return reverse_style(std::rotl(style_, 15 - p));
    }

private:
    uint16_t style_;
    uint16_t mask_;
};

int64_t mod16(int64_t value) { return ((value % 16) + 16) % 16; }

//----------------------------------------------------------------------------
// Segment clipping (region outcodes)

struct Segment {
    int32_t x1, y1, x2, y2;
};

// Moves point 1 onto the first view edge its code names.
void move_onto_edge(const ViewRect& view, Segment& s, int code) {
    long double m =
        s.x1 == s.x2 ? 1.0L : (static_cast<long double>(s.y2) - s.y1) / (static_cast<long double>(s.x2) - s.x1);
    int64_t right = int64_t{view.x} + view.width - 1;
    int64_t bottom = int64_t{view.y} + view.height - 1;
    if (code & OUT_LEFT) {
        s.y1 = rt::to_int_truncate(s.y1 + m * (static_cast<long double>(view.x) - s.x1));
        s.x1 = view.x;
    } else if (code & OUT_RIGHT) {
        s.y1 = rt::to_int_truncate(s.y1 + m * (static_cast<long double>(right) - s.x1));
        s.x1 = static_cast<int32_t>(right);
    } else if (code & OUT_ABOVE) {
        if (s.x1 != s.x2) s.x1 = rt::to_int_truncate(s.x1 + (static_cast<long double>(view.y) - s.y1) / m);
        s.y1 = view.y;
    } else if (code & OUT_BELOW) {
        if (s.x1 != s.x2) s.x1 = rt::to_int_truncate(s.x1 + (static_cast<long double>(bottom) - s.y1) / m);
        s.y1 = static_cast<int32_t>(bottom);
    }
}

// Clips the segment to the view; false when nothing of it remains. Exact
// arithmetic needs at most four moves; truncation of far-away points can need
// a few more, and a segment that still will not settle is dropped.
bool clip_segment(const DrawContext& context, Segment& s) {
    constexpr int kMaxMoves = 16;
    for (int move = 0; move <= kMaxMoves; ++move) {
        int c1 = clip_outcode(context, s.x1, s.y1);
        int c2 = clip_outcode(context, s.x2, s.y2);
        if ((c1 | c2) == 0) return true;
        if (c1 & c2) return false;
        if (c1 == 0) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
            c1 = c2;
        }
        move_onto_edge(context.view, s, c1);
    }
    return false;
}

//----------------------------------------------------------------------------
// Runs of a style (also the box edges)

// Styled runs store their pixels here when the context stores plainly (no
// blending): a call through the routine table per pixel costs more than the
// store. Pixels go where the depth's plain put_pixel puts them, with the same
// value.
//
// Positions 0..count-1 of a run lie `step` bytes apart from `start` (a pixel
// along a row, the pitch down a column: rows of a target are evenly spaced).
// The pattern repeats every 16 positions, so the positions of each set bit of
// the style are one strided pass.
template <typename Pixel>
void store_styled(uint8_t* start, std::ptrdiff_t step, int64_t count, uint32_t colour, StyleMask& mask) {
    const Pixel value = static_cast<Pixel>(colour);
    for (uint32_t bits = mask.next_16(); bits != 0; bits &= bits - 1) {
        // Unrolled: nothing else in the loop waits on a store, so its
        // counting and branching would otherwise set the pace (measured).
#pragma GCC unroll 4
        for (int64_t position = std::countr_zero(bits); position < count; position += 16) {
            store_pixel(start + position * step, value);
        }
    }
    mask.advance(count);
}

// The wide form along a row: 16 divides the pixels of a 512-bit register,
// so every register's lanes take the same pattern; the store leaves the
// other pixels untouched.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void store_styled_row_avx512(uint8_t* start, int64_t count, uint32_t colour,
                                                                 StyleMask& mask) {
    constexpr int64_t kLanes = 64 / sizeof(Pixel);
    const uint64_t pattern = uint64_t{mask.next_16()} * 0x0001000100010001u;
    const __m512i value = broadcast_512<Pixel>(colour);
    for (int64_t position = 0; position < count; position += kLanes) {
        uint64_t lanes = pattern;
        if (count - position < kLanes) lanes &= (uint64_t{1} << (count - position)) - 1;
        masked_store_512<Pixel>(start + position * static_cast<int64_t>(sizeof(Pixel)), lanes, value);
    }
    mask.advance(count);
}

template <typename Pixel>
void store_styled_row(uint8_t* row, int32_t x1, int32_t x2, uint32_t colour, StyleMask& mask) {
    uint8_t* start = row + static_cast<std::ptrdiff_t>(x1) * sizeof(Pixel);
    const int64_t count = int64_t{x2} - x1 + 1;
    if (wide_level().avx512) return store_styled_row_avx512<Pixel>(start, count, colour, mask);
    store_styled<Pixel>(start, sizeof(Pixel), count, colour, mask);
}

template <typename Pixel>
void store_styled_column(const DrawContext& context, int32_t x, int32_t y1, int32_t y2, uint32_t colour,
                         StyleMask& mask) {
    uint8_t* start = context.rows[y1] + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel);
    store_styled<Pixel>(start, context.pitch, int64_t{y2} - y1 + 1, colour, mask);
}

bool stores_plainly(const DrawContext& context) { return context.put_pixel == pixel_routines().put_pixel; }

void box_row(DrawContext& context, int32_t y, int32_t x1, int32_t x2, uint32_t colour, uint16_t style,
             StyleMask& mask) {
    if (style == STYLE_SOLID) {
        context.fill_span(context.rows[y] + static_cast<std::ptrdiff_t>(x1) * context.bytes_per_pixel, colour,
                          x2 - x1 + 1);
        return;
    }
    if (stores_plainly(context)) {
        switch (context.bytes_per_pixel) {
            case 1: return store_styled_row<uint8_t>(context.rows[y], x1, x2, colour, mask);
            case 2: return store_styled_row<uint16_t>(context.rows[y], x1, x2, colour, mask);
            case 4: return store_styled_row<uint32_t>(context.rows[y], x1, x2, colour, mask);
            default: break;
        }
    }
    for (int32_t x = x1; x <= x2; ++x, mask.advance()) {
        if (mask.draws()) context.put_pixel(&context, x, y, colour);
    }
}

void box_column(DrawContext& context, int32_t x, int32_t y1, int32_t y2, uint32_t colour, StyleMask& mask) {
    if (stores_plainly(context)) {
        switch (context.bytes_per_pixel) {
            case 1: return store_styled_column<uint8_t>(context, x, y1, y2, colour, mask);
            case 2: return store_styled_column<uint16_t>(context, x, y1, y2, colour, mask);
            case 4: return store_styled_column<uint32_t>(context, x, y1, y2, colour, mask);
            default: break;
        }
    }
    for (int32_t y = y1; y <= y2; ++y, mask.advance()) {
        if (mask.draws()) context.put_pixel(&context, x, y, colour);
    }
}

//----------------------------------------------------------------------------
// Rasterising (points already inside the view)

void draw_vertical(DrawContext& context, int32_t x, int32_t y1, int32_t y2, uint32_t colour, uint16_t style) {
    StyleMask mask(style);
    if (y1 > y2) {
        // Drawn from the top with the style reversed and started at the far
        // end's bit: the same pixels as drawing from y1 towards y2.
        std::swap(y1, y2);
        mask = StyleMask(reverse_style(style), static_cast<uint16_t>(1u << ((y2 - y1) % 16)));
    }
    box_column(context, x, y1, y2, colour, mask);
}

void draw_horizontal(DrawContext& context, int32_t x1, int32_t x2, int32_t y, uint32_t colour, uint16_t style) {
    StyleMask mask(style);
    if (x1 > x2) {
        std::swap(x1, x2);
        mask = StyleMask(reverse_style(style), static_cast<uint16_t>(1u << ((x2 - x1) % 16)));
    }
    box_row(context, y, x1, x2, colour, style, mask);
}

void draw_sloped(DrawContext& context, const Segment& s, uint32_t colour, uint16_t style) {
    int32_t dx = std::abs(s.x2 - s.x1), dy = std::abs(s.y2 - s.y1);
    int32_t sx = s.x2 > s.x1 ? 1 : -1, sy = s.y2 > s.y1 ? 1 : -1;
    int32_t x = s.x1, y = s.y1;
    StyleMask mask(style);
    if (dx >= dy) {
        int64_t e = 2 * int64_t{dy} - dx;
        for (int32_t i = 0; i <= dx; ++i, mask.advance()) {
            if (mask.draws()) context.put_pixel(&context, x, y, colour);
            if (e >= 0) {
                y += sy;
                e -= 2 * int64_t{dx};
            }
            e += 2 * int64_t{dy};
            x += sx;
        }
    } else {
        int64_t e = 2 * int64_t{dx} - dy;
        for (int32_t i = 0; i <= dy; ++i, mask.advance()) {
            if (mask.draws()) context.put_pixel(&context, x, y, colour);
            if (e >= 0) {
                x += sx;
                e -= 2 * int64_t{dy};
            }
            e += 2 * int64_t{dx};
            y += sy;
        }
    }
}

}  // namespace

uint16_t reverse_style(uint16_t style) {
    uint32_t s = style;
    s = (s >> 1 & 0x5555) | (s & 0x5555) << 1;
    s = (s >> 2 & 0x3333) | (s & 0x3333) << 2;
    s = (s >> 4 & 0x0F0F) | (s & 0x0F0F) << 4;
    s = (s >> 8 & 0x00FF) | (s & 0x00FF) << 8;
    return static_cast<uint16_t>(s);
}

void draw_box(DrawContext& context, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool filled,
              int32_t style) {
    const ViewRect& v = context.view;
    int64_t view_right = int64_t{v.x} + v.width - 1;
    int64_t view_bottom = int64_t{v.y} + v.height - 1;
    if (v.x > x2 || v.y > y2 || view_right < x1 || view_bottom < y1) return;
    int32_t cx1 = std::max(x1, v.x), cy1 = std::max(y1, v.y);
    int32_t cx2 = static_cast<int32_t>(std::min<int64_t>(x2, view_right));
    int32_t cy2 = static_cast<int32_t>(std::min<int64_t>(y2, view_bottom));

    DrawBracket bracket;
    if (filled) {
        for (int32_t y = cy1; y <= cy2; ++y) {
            context.fill_span(context.rows[y] + static_cast<std::ptrdiff_t>(cx1) * context.bytes_per_pixel, colour,
                              cx2 - cx1 + 1);
        }
    } else {
        uint16_t bits = static_cast<uint16_t>(style);
        StyleMask mask(bits);
        mask.advance(mod16(int64_t{cx1} - x1));
        int64_t clipped_width = int64_t{cx2} - cx1 + 1, clipped_height = int64_t{cy2} - cy1 + 1;
        if (y2 <= view_bottom) {
            box_row(context, y2, cx1, cx2, colour, bits, mask);
        } else {
            mask.advance(clipped_width);
        }
        mask.advance(mod16((int64_t{x2} - cx2) + (int64_t{cx1} - x1)));
        if (y1 >= v.y) {
            box_row(context, y1, cx1, cx2, colour, bits, mask);
        } else {
            mask.advance(clipped_width);
        }
        mask.advance(mod16((int64_t{x2} - cx2) + (int64_t{cy1} - y1)));
        if (x2 <= view_right) {
            box_column(context, x2, cy1, cy2, colour, mask);
        } else {
            mask.advance(clipped_height);
        }
        mask.advance(mod16((int64_t{y2} - cy2) + (int64_t{cy1} - y1)));
        if (x1 >= v.x) box_column(context, x1, cy1, cy2, colour, mask);
    }
    bracket.mark_rows(context.rows[0], cy1, cy2);
}

void draw_line(ImageHeader* target, float x1, float y1, float x2, float y2, uint32_t colour, int32_t type,
               int32_t style, int32_t flags) {
    DrawContext* drawing = begin_drawing(target, colour, flags);
    if (drawing == nullptr) return;
    DrawContext& context = *drawing;
    uint16_t bits = static_cast<uint16_t>(style);
    apply_relative_coords(context, flags & COORD_MODE_MASK, x1, y1, &x2, &y2);
    PixelPoint p1 = map_point(context, x1, y1), p2 = map_point(context, x2, y2);
    Segment s{p1.x, p1.y, p2.x, p2.y};

    if (type != LINE_SEGMENT) {
        sort_corners(s.x1, s.y1, s.x2, s.y2);
        draw_box(context, s.x1, s.y1, s.x2, s.y2, colour, type == LINE_BOX_FILLED, bits);
        return;
    }
    if (!clip_segment(context, s)) return;

    DrawBracket bracket;
    if (s.x1 == s.x2) {
        draw_vertical(context, s.x1, s.y1, s.y2, colour, bits);
    } else if (s.y1 == s.y2) {
        draw_horizontal(context, s.x1, s.x2, s.y1, colour, bits);
    } else {
        draw_sloped(context, s, colour, bits);
    }
    bracket.mark_rows(context.rows[0], std::min(s.y1, s.y2), std::max(s.y1, s.y2));
}

}  // namespace gfx
