// The display drivers and the order in which screen openings try them. The
// interface they implement is gfx/core/display_driver.h.
#pragma once

#include "gfx/core/display_driver.h"

namespace gfx {

// Keeps the framebuffer without showing it: no window, no mouse. The graphics
// core picks it by name ("null") or for a screen without window, and never
// calls its init.
extern const DisplayDriver null_driver;

// The drivers tried in order when a screen opens, ended by a null entry.
// The window drivers join the list as they are built.
extern const DisplayDriver* const driver_list[];

}  // namespace gfx
