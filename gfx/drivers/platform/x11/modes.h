// The x11 backend's display modes, from RandR's screen configurations: the
// sizes and refresh rates of the screen. X cannot change the depth, so every
// mode has the desktop's bits per pixel. Without RandR the one mode is the
// current screen.
#pragma once

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/x11/connection.h"

namespace platform::x11 {

// The display-mode slots (see backend.h for their contracts).
bool enum_mode(int32_t index, DisplayMode* mode);
bool current_mode(DisplayMode* mode);
LONG set_mode(const DisplayMode& mode, bool test_only);
void restore_mode();

// The screen's current mode. Display lock held.
bool current_display_mode(const Connection& c, DisplayMode* mode);
// Back to the mode found at the first change, without telling the core (the
// connection is closing). Display lock held.
void restore_display_mode(Connection& c);
// Tells the core about a new screen size or depth, once per change.
void report_display_change(Session& session, Connection& c, int32_t width, int32_t height);

}  // namespace platform::x11
