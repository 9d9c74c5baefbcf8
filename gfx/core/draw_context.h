// The drawing context: the process-wide drawing state.
//
// One record for the whole process, held in the runtime's context slot 4 and
// created zero-filled on first use. It follows the open screen by serial: when
// a screen with another serial is open, the next get_draw_context rebuilds it
// (dropping any image target, view, colours and last point).
#pragma once

#include <array>
#include <cstdint>

namespace gfx {

struct DrawContext;
struct ImageHeader;

// Per-pixel and per-run routines. Pixels are addressed as rows[y] + x * bytes
// per pixel; callers have already clipped x and y.
using PutPixelFn = void (*)(DrawContext* context, int32_t x, int32_t y, uint32_t colour);
using GetPixelFn = uint32_t (*)(const DrawContext* context, int32_t x, int32_t y);
using FillSpanFn = void (*)(uint8_t* destination, uint32_t colour, int32_t count);
using CopyRowFn = void (*)(uint8_t* destination, const uint8_t* source, int32_t count);

// A blender: combines a clipped rectangle of source rows into target rows
// (the operations are in gfx/pixels/blenders.h). A table holds one per bytes
// per pixel - 1; the 3-byte entry is empty.
using Blender = void (*)(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t source_pitch,
                         int32_t target_pitch, int32_t alpha, void* custom_function, intptr_t custom_parameter);
using BlenderTable = std::array<Blender, 4>;

struct ViewRect {
    int32_t x, y, width, height;
};

// DrawContext flags.
inline constexpr uint32_t CTX_NEEDS_SETUP = 0x1;
inline constexpr uint32_t CTX_TARGET_IMAGE = 0x2;
inline constexpr uint32_t CTX_WINDOW_ON = 0x4;
inline constexpr uint32_t CTX_WINDOW_UPRIGHT = 0x8;
inline constexpr uint32_t CTX_VIEW_SET = 0x10;
inline constexpr uint32_t CTX_VIEW_ABSOLUTE = 0x20;

inline constexpr int kBlendModeCount = 10;

struct DrawContext {
    int32_t screen_serial;    // serial of the screen this context was set up for
    int32_t work_page;        // page drawing goes to while the screen is the target
    uint8_t** rows;           // start of every row of the current target
    int32_t rows_capacity;    // entries allocated in rows
    int32_t bytes_per_pixel;  // of the current target
    int32_t pitch;            // of the current target
    ImageHeader* target;      // null: the screen
    float last_x, last_y;     // last point, logical coordinates
    ViewRect view;            // clip rectangle in target pixels
    ViewRect saved_view;      // the screen's view while an image is the target
    float window[4];          // logical window x1, y1, x2, y2
    uint32_t fg_colour, bg_colour;
    PutPixelFn put_pixel;
    GetPixelFn get_pixel;
    FillSpanFn fill_span;
    const BlenderTable* blenders[kBlendModeCount];  // chosen blender table per put mode, filled on first use
    uint32_t flags;
};

// The one drawing context, rebuilt first when the open screen's serial differs
// from the context's. Without an open screen it is returned unchanged.
DrawContext& get_draw_context();

// Points the context's rows at its work page of the open screen.
void point_rows_at_work_page(DrawContext& context);

// Grows the row table to at least `rows` entries; false when memory runs out
// (the table is then as it was).
bool reserve_rows(DrawContext& context, int32_t rows);

}  // namespace gfx
