// The "DirectX" display driver: the first one a screen opening tries. It
// shows the framebuffer through DirectDraw (IDirectDraw2) and reads the
// keyboard through DirectInput, both loaded at run time from "ddraw.dll" and
// "dinput.dll", so a system without them simply moves on to the next driver.
//
// In full screen it takes the display exclusively and sets the requested
// mode, falling back to the twin depth (15/16, 24/32) and then to taller
// modes with the picture centred vertically; the converter writes straight
// into the locked primary surface. In a window it converts the changed rows
// into an off-screen system-memory surface and blits that whole surface to
// the client area every pass. Lost surfaces are restored on the fly; a
// display mode changed behind its back makes it reopen the display.
//
// It refuses OpenGL and shaped windows. Everything but the retrace wait runs
// on the update thread under the screen lock.
#pragma once

#include <cstdint>

#include "gfx/core/display_driver.h"
#include "gfx/drivers/platform/ddraw.h"

namespace gfx {

extern const DisplayDriver dx_driver;

namespace dx {

// The slots of the driver table.
int dx_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags);
void dx_wait_vsync();
// Display modes of `depth` (a 16-bit mode with green mask 0x3E0 counts as
// 15) as (width << 16) | height; malloc'ed (the caller frees it), null when
// none or when DirectDraw is not there. Works with or without an open screen.
int32_t* dx_fetch_modes(int32_t depth, int32_t* count);

// The 256-object keyboard data format the driver hands to SetDataFormat.
const platform::DIDATAFORMAT& keyboard_format();

// For benchmarks, under the screen lock: the presenting steps of a windowed
// pass (the changed rows converted into the back surface, which is then
// blitted to the window), and a whole pass without the sleep in front of it.
void dx_present_changed_rows();
void dx_pass_under_lock();

// What the driver chose when it opened its display; for tests. Read under
// the screen lock.
struct DxLayout {
    bool open;              // the DirectDraw objects exist
    bool back_is_primary;   // full screen: the converter writes into the primary
    int32_t display_width;  // full screen: the mode set; windowed: 0
    int32_t display_height;
    int32_t y_offset;         // rows between the top of the display and the picture
    uint32_t set_mode_flags;  // the flags of the accepted SetDisplayMode (0 windowed)
    int32_t converter_bits;   // the b of select_converter(b, swapped)
    bool converter_swapped;
    int32_t opens;  // dx_open_window successes since init
};
DxLayout dx_layout();

}  // namespace dx

}  // namespace gfx
