// The x11 backend's table: real windows on the X server that DISPLAY names.
#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/x11/connection.h"
#include "gfx/drivers/platform/x11/directx.h"
#include "gfx/drivers/platform/x11/events.h"
#include "gfx/drivers/platform/x11/glx.h"
#include "gfx/drivers/platform/x11/modes.h"
#include "gfx/drivers/platform/x11/pointer.h"
#include "gfx/drivers/platform/x11/windows.h"
#include "gfx/drivers/platform/x11/xlib.h"

namespace platform {

namespace {

// The modules an X server can serve: DirectDraw and DirectInput, OpenGL.
void register_modules() {
    x11::register_directx_if_served();
    x11::register_glx_module();
}

const Backend kX11Backend = {
    "x11",
    x11::connect,
    x11::disconnect,
    register_modules,
    x11::desktop_info,
    nullptr,  // clock_ms: the core's monotonic clock
    x11::create_window,
    x11::destroy_window,
    x11::show_window,
    x11::move_window,
    x11::set_title,
    x11::set_style,
    x11::set_topmost,
    x11::focus_window,
    x11::set_colour_key,
    x11::present,
    x11::flash_window,
    x11::get_cursor_pos,
    x11::warp_cursor,
    x11::clip_cursor,
    x11::set_cursor_visible,
    x11::capture_pointer,
    x11::window_at,
    x11::pump_events,
    x11::enum_mode,
    x11::current_mode,
    x11::set_mode,
    x11::restore_mode,
    x11::present_native,
    x11::create_native_pixels,
    x11::destroy_native_pixels,
    x11::read_keymap,
};

}  // namespace

// Without libX11 on the machine there is no x11 backend at all, rather than
// one whose connect always fails.
const Backend* x11_backend() { return x11::xlib() != nullptr ? &kX11Backend : nullptr; }

}  // namespace platform
