// The X server's keyboard layout as the core's table by virtual key.
#pragma once

#include "gfx/drivers/platform/keyboard.h"
#include "gfx/drivers/platform/x11/connection.h"

namespace platform::x11 {

// What every key types in the first group of the server's keyboard mapping,
// keyed by its position (scan code). Under the display
// lock; the caller hands the result to core::set_keyboard_layout once it has
// let the lock go.
detail::KeyboardLayout read_keyboard_layout(const Connection& c);

}  // namespace platform::x11
