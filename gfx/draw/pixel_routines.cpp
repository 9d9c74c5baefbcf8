/*
 * Builds the per-depth pixel routines from memcpy and memset templates and keeps the current set
 * in one table. select_depth_routines replaces that table for 1, 2 or 4 bytes per pixel, and
 * select_pixel_ops then copies put, fill and get from it into a DrawContext. In the plain sets the
 * alpha entries hold the same plain put and fill as the ordinary ones.
 */
#include "gfx/draw/pixel_routines.h"

#include <cstring>

#include "gfx/core/cpu_features.h"
#include "gfx/core/screen.h"

namespace gfx {

namespace {

// Pixels are moved with memcpy: rows of images need not be aligned to the
// pixel size, and memcpy of a fixed small size compiles to one plain access.
template <typename Pixel>
void put_pixel_plain(DrawContext* context, int32_t x, int32_t y, uint32_t colour) {
    // The colour is truncated to the pixel size, so it must already be in the target's format; the
    // row pointer is used unchecked, so callers clip first.
    Pixel value = static_cast<Pixel>(colour);
    std::memcpy(context->rows[y] + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel), &value, sizeof value);
}

template <typename Pixel>
uint32_t get_pixel_plain(const DrawContext* context, int32_t x, int32_t y) {
    Pixel value;
    std::memcpy(&value, context->rows[y] + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel), sizeof value);
    return value;
}

template <typename Pixel>
void fill_span_plain(uint8_t* destination, uint32_t colour, int32_t count) {
    Pixel value = static_cast<Pixel>(colour);
    for (int32_t i = 0; i < count; ++i) std::memcpy(destination + i * sizeof(Pixel), &value, sizeof value);
}

template <>
void fill_span_plain<uint8_t>(uint8_t* destination, uint32_t colour, int32_t count) {
    // The 1-byte fill is one memset of the low byte; a count of zero or less writes nothing, as
    // the generic loop does.
    if (count > 0) std::memset(destination, static_cast<int>(colour & 0xFF), static_cast<std::size_t>(count));
}

template <typename Pixel>
void copy_row_plain(uint8_t* destination, const uint8_t* source, int32_t count) {
    // memcpy requires source and destination rows not to overlap.
    if (count > 0) std::memcpy(destination, source, static_cast<std::size_t>(count) * sizeof(Pixel));
}

// These wrappers give memset and memcpy the table's exact function-pointer types.
void* byte_fill(void* destination, int value, std::size_t count) { return std::memset(destination, value, count); }
void* byte_copy(void* destination, const void* source, std::size_t count) {
    return std::memcpy(destination, source, count);
}

template <typename Pixel>
constexpr PixelRoutines plain_set() {
    return {byte_fill,
            byte_copy,
            put_pixel_plain<Pixel>,
            put_pixel_plain<Pixel>,
            get_pixel_plain<Pixel>,
            fill_span_plain<Pixel>,
            fill_span_plain<Pixel>,
            copy_row_plain<Pixel>};
}

// Starts with the 1-byte set so the table is usable before any depth is selected.
PixelRoutines g_routines = plain_set<uint8_t>();

}  // namespace

const PixelRoutines& pixel_routines() { return g_routines; }

void select_depth_routines(int32_t bytes_per_pixel) {
    ScreenState* screen = current_screen();
    // HAS_MMX is only ever set here, never cleared, and the chosen routines do not depend on it.
    if (screen && (cpu_features() & CPU_MMX)) screen->flags |= HAS_MMX;
    switch (bytes_per_pixel) {
        case 1: g_routines = plain_set<uint8_t>(); break;
        case 2: g_routines = plain_set<uint16_t>(); break;
        // Any depth other than 1 or 2, including 3, gets the 4-byte routines.
        default: g_routines = plain_set<uint32_t>(); break;
    }
}

void select_pixel_ops(DrawContext& context, uint32_t colour) {
    ScreenState* screen = current_screen();
    // Blending is chosen only for a 4-byte target on a screen with SCREEN_ALPHA_PRIMS and a colour
    // whose top byte is not 0xFF: 0x80FF0000 takes the alpha entries, 0xFFFF0000 the plain ones.
    bool blend = screen && (screen->flags & SCREEN_ALPHA_PRIMS) && context.bytes_per_pixel == 4 &&
                 (colour >> 24) != 0xFF;
    context.put_pixel = blend ? g_routines.alpha_put_pixel : g_routines.put_pixel;
    context.fill_span = blend ? g_routines.alpha_fill_span : g_routines.fill_span;
    context.get_pixel = g_routines.get_pixel;
}

}  // namespace gfx
