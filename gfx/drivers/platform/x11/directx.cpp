/*
 * Registers the DirectDraw and DirectInput modules only when the live connection offers
 * shared-memory images, and serves the keyboard as a scan-code key map. The X key map is copied
 * under the display lock and converted after the Session is left.
 */
#include "gfx/drivers/platform/x11/directx.h"

#include <cstring>

#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/x11/connection.h"
#include "gfx/drivers/platform/x11/keys.h"

namespace platform::x11 {

void register_directx_if_served() {
    bool shared_memory = false;
    {
        Session session;
        const Connection* c = session.live();
        shared_memory = c != nullptr && c->shared_memory;
    }
    // The lock is already left here; a lost or missing connection unregisters.
    if (shared_memory) {
        register_directx_modules();
    } else {
        unregister_directx_modules();
    }
}

void scan_keymap_of(const char x_keys[32], BYTE keys[256]) {
    std::memset(keys, 0, 256);
    // X key codes start at 8.
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (!(static_cast<unsigned char>(x_keys[keycode / 8]) & (1u << (keycode % 8)))) continue;
        const ScanCode scan = scan_code_from_keycode(keycode);
        // The extended flag takes the high bit, so an extended 0x1D lands at index 0x9D; codes at
        // or above 0x80 would collide.
        if (scan.code == 0 || scan.code >= 0x80) continue;
        keys[scan.code | (scan.extended ? 0x80u : 0u)] = 0x80;
    }
}

bool read_keymap(BYTE keys[256]) {
    char x_keys[32] = {};
    {
        Session session;
        Connection* c = session.live();
        if (c == nullptr) return false;
        c->x->XQueryKeymap(c->display, x_keys);
    }
    scan_keymap_of(x_keys, keys);
    return true;
}

}  // namespace platform::x11
