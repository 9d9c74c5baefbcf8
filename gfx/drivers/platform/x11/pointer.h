// The x11 backend's pointer: position, warping, the hidden cursor, and the
// one pointer grab that serves both confinement (ClipCursor) and capture
// (SetCapture).
#pragma once

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/x11/connection.h"

namespace platform::x11 {

// The pointer slots (see backend.h for their contracts).
bool get_cursor_pos(POINT* point);
bool warp_cursor(POINT point);
void clip_cursor(const RECT* rect, NativeWindow owner);
void set_cursor_visible(NativeWindow window, bool visible);
void capture_pointer(NativeWindow window);
bool window_at(POINT point, NativeWindow* ours);

// A window is going away: it no longer captures the pointer or owns the
// confinement. Display lock held.
void forget_window_in_pointer(Connection& c, Window window);

// Tries again a grab the server refused because its window was not yet
// viewable. Display lock held.
void retry_pointer_grab(Connection& c);

}  // namespace platform::x11
