/*
 * Builds the core's keyboard layout table by walking every key code the server reports, turning
 * each into a PC scan code and reading the key symbols of its first four levels in group 0.
 */
#include "gfx/drivers/platform/x11/layout.h"

#include <X11/Xutil.h>

#include "gfx/drivers/platform/x11/keys.h"

namespace platform::x11 {

detail::KeyboardLayout read_keyboard_layout(const Connection& c) {
    detail::KeyboardLayout layout{};
    int first = 0, last = 0;
    c.x->XDisplayKeycodes(c.display, &first, &last);
    for (int keycode = first; keycode <= last; ++keycode) {
        const auto code = static_cast<KeyCode>(keycode);
        const ScanCode scan = scan_code_from_keycode(code);
        // Keys with no PC scan code have no slot in the table, and modifier keys are skipped since
        // they type nothing of their own.
        if (scan.code == 0 || modifier_virtual_key(scan) != 0) continue;
        unsigned long levels[4];
        for (unsigned level = 0; level < 4; ++level) levels[level] = c.x->XkbKeycodeToKeysym(c.display, code, 0, level);
        // The keypad types by NumLock, which the key messages follow; the
        // US table knows it.
        if (levels[0] == NoSymbol || IsKeypadKey(levels[0])) continue;
        const detail::LayoutKey key = layout_key_from_keysyms(levels);
        if (key.types_anything()) layout[detail::layout_index(scan.code, scan.extended)] = key;
    }
    return layout;
}

}  // namespace platform::x11
