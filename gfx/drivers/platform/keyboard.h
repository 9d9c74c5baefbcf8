// The US keyboard layout: PC set-1 scan codes, virtual keys and the
// characters they type, and the bookkeeping of a 256-byte key state
// (bit 7: down, bit 0: toggled by each press). Internal to the layer; the
// public side is MapVirtualKeyA, ToAscii and GetKeyboardState in platform.h.
#pragma once

#include <array>

#include "gfx/drivers/platform/platform.h"

namespace platform::detail {

using KeyState = std::array<BYTE, 256>;

// The virtual key of a scan code (set 1, 0x01 to 0x7F), 0 when none.
// `extended`: the key has the 0xE0 prefix. Keypad keys without it give the
// digits when NumLock is on, the cursor keys otherwise.
UINT virtual_key_for_scan(UINT scan_code, bool extended, bool num_lock);
// The scan code of a virtual key (without the prefix), 0 when none. Sided
// keys give their own side's code; the generic shift gives the left one's.
UINT scan_for_virtual_key(UINT virtual_key);
// Whether the key with this virtual key and scan code carries the prefix
// when a backend does not say (cursor block, right Ctrl and Alt...).
bool is_extended_key(UINT virtual_key);

// VK_SHIFT, VK_CONTROL or VK_MENU for a sided modifier; other keys as they are.
UINT generic_key(UINT virtual_key);
// VK_LSHIFT / VK_RSHIFT ... for a modifier key (the side from the scan code
// or the prefix); 0 for other keys.
UINT sided_key(UINT virtual_key, UINT scan_code, bool extended);

// Records a key going down or up: the key's byte and, for a modifier, both
// its generic and its sided byte. A press of a key that was up flips the
// toggle bit.
void record_key(KeyState& keys, UINT virtual_key, UINT scan_code, bool extended, bool down);
inline bool is_down(const KeyState& keys, UINT virtual_key) { return (keys[virtual_key & 0xFF] & 0x80) != 0; }

// What one key types on a layout other than US, in code page 1252, -1 for
// nothing: plain, with Shift, with AltGr (Ctrl and Alt together) and with
// Shift and AltGr. `caps`: CapsLock works as Shift does (letters).
struct LayoutKey {
    int16_t plain = -1, shifted = -1, altgr = -1, shifted_altgr = -1;
    bool caps = false;
    bool types_anything() const { return plain >= 0 || shifted >= 0 || altgr >= 0 || shifted_altgr >= 0; }
};
// A layout by key position: the set-1 scan code, plus 128 for a key with
// the 0xE0 prefix; as a backend reads it off its desktop. Keys that type
// nothing in it keep what they type on the US layout.
using KeyboardLayout = std::array<LayoutKey, 256>;
inline std::size_t layout_index(UINT scan_code, bool extended) { return (scan_code & 0x7F) | (extended ? 0x80 : 0); }

// The character a key types given the modifier state, or -1 when it types
// none: on `layout` where it has the key (found by `scan_code`, which may
// carry the prefix as 0xE000), else on the US layout, where letters follow
// Shift and CapsLock, Ctrl gives the control codes and Ctrl with Alt gives
// nothing.
int character_for_key(UINT virtual_key, const KeyState& keys, const KeyboardLayout* layout = nullptr,
                      UINT scan_code = 0, bool extended = false);
// The unshifted character of a key (letters in upper case), 0 when none.
int plain_character(UINT virtual_key);

// The lParam of a key message.
LPARAM key_l_param(WORD repeat, UINT scan_code, bool extended, bool alt_context, bool was_down, bool up);

}  // namespace platform::detail
