// The "GDI" display driver: shows the framebuffer in a window (or in full
// screen, by changing the display settings) through device-independent
// bitmaps, with a logical palette for 8-bit screens. It uses the common window
// layer for everything but opening, closing, painting and its update pass.
//
// Rows go to the device straight from the framebuffer when a bitmap can take
// them as they are (8, 24 or 32 bits, a width that is a multiple of 4, one
// display row per framebuffer row); otherwise a converter copies the changed
// rows into a row buffer first: 16-bit screens become 5-5-5 bitmaps, odd
// widths get rows padded to 4 bytes, doubled modes get each framebuffer row
// on its display rows, and a shaped window gets its pixels without alpha.
#pragma once

#include <cstdint>

#include "gfx/core/display_driver.h"
#include "gfx/drivers/window/update_thread.h"

namespace gfx {

extern const DisplayDriver gdi_driver;

namespace gdi {

// The slots of the driver table.
int gdi_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags);
// Display modes of `depth` as (width << 16) | height, 15 pairing with 16 and
// 24 with 32; malloc'ed (the caller frees it), null when none.
int32_t* gdi_fetch_modes(int32_t depth, int32_t* count);

// The driver's update pass (its steps and sleeps); for benchmarks.
const window_layer::UpdatePass& gdi_update_pass();

// What the driver chose when it opened its window; for tests.
struct GdiLayout {
    bool has_row_buffer;
    int32_t row_buffer_pitch;  // bytes per row of the row buffer, 0 without one
    bool converted;            // rows pass through a converter
};
GdiLayout gdi_layout();

}  // namespace gdi

}  // namespace gfx
