// Keyboard translation from X to what a Windows program sees: PC set-1 scan
// codes, virtual keys and code page 1252 characters. Pure functions of their
// arguments, no display needed.
#pragma once

#include <cstdint>

#include "gfx/drivers/platform/keyboard.h"
#include "gfx/drivers/platform/platform.h"

namespace platform::x11 {

// A key's PC set-1 make code without the 0xE0 prefix, and whether the key
// has that prefix. Code 0: a key the PC keyboard does not have.
struct ScanCode {
    UINT code = 0;
    bool extended = false;
    bool operator==(const ScanCode&) const = default;
};

// The scan code of an X key code, for servers whose key codes are the Linux
// input (evdev) codes plus 8, as Xorg and Xvfb have them.
ScanCode scan_code_from_keycode(unsigned keycode);

// The virtual key of a key symbol: VK_* or an upper-case letter or digit; 0
// when no virtual key stands for it (the caller then lets the scan code
// decide). Modifiers come out in their sided form (VK_LSHIFT, VK_RMENU...).
UINT virtual_key_from_keysym(unsigned long keysym);

// The modifier keys by position, whatever the layout makes of them: a right
// Alt that the layout calls AltGr (ISO_Level3_Shift) is still VK_RMENU to a
// Windows program. 0 for a key that is not Shift, Ctrl, Alt or Windows.
UINT modifier_virtual_key(ScanCode scan);

// The Unicode character a key symbol types, or -1 for none (function keys,
// modifiers, dead keys). Control characters count: Return gives 13.
int32_t unicode_from_keysym(unsigned long keysym);

// The code page 1252 byte of a Unicode character, or -1 when 1252 has none.
int32_t cp1252_from_unicode(int32_t code_point);

// What a key types, from the key symbols of its first four levels (plain,
// Shift, AltGr, Shift with AltGr; NoSymbol where a level is missing): the
// code page 1252 characters, and CapsLock acting as Shift where the first two
// are the lower and upper case of one letter.
detail::LayoutKey layout_key_from_keysyms(const unsigned long (&levels)[4]);

}  // namespace platform::x11
