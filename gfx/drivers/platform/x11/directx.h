// What the x11 backend adds for the "ddraw.dll" and "dinput.dll" modules:
// they are served only where windows can take pixels through MIT-SHM, and
// the keyboard is read from the server's key map.
#pragma once

#include "gfx/drivers/platform/backend.h"

namespace platform::x11 {

// DirectDraw and DirectInput when the server offers shared-memory images
// (without them the modules stay missing, as a library that is not
// installed, and the driver search moves on).
void register_directx_if_served();

// The read_keymap slot: XQueryKeymap by PC scan code.
bool read_keymap(BYTE keys[256]);

// The scan-code key map of an X key map (32 bytes, a bit per key code).
void scan_keymap_of(const char x_keys[32], BYTE keys[256]);

}  // namespace platform::x11
