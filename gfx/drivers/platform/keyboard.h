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

// The character a key types on the US layout given the modifier state, or
// -1 when it types none: letters follow Shift and CapsLock, Ctrl gives the
// control codes, Ctrl with Alt gives nothing.
int character_for_key(UINT virtual_key, const KeyState& keys);
// The unshifted character of a key (letters in upper case), 0 when none.
int plain_character(UINT virtual_key);

// The lParam of a key message.
LPARAM key_l_param(WORD repeat, UINT scan_code, bool extended, bool alt_context, bool was_down, bool up);

}  // namespace platform::detail
