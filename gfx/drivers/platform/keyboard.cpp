// The US layout tables and MapVirtualKeyA, ToAscii, GetKeyboardState.
#include "gfx/drivers/platform/keyboard.h"

#include <cstring>
#include <mutex>

#include "gfx/drivers/platform/core.h"

namespace platform {

namespace detail {

namespace {

// Virtual keys of the scan codes without prefix, 0x00 to 0x58, eight a row.
// clang-format off
constexpr BYTE kPlainKeys[0x59] = {
    0,         VK_ESCAPE,   '1',          '2',          '3',           '4',         '5',        '6',          // 00
    '7',       '8',         '9',          '0',          VK_OEM_MINUS,  VK_OEM_PLUS, VK_BACK,    VK_TAB,       // 08
    'Q',       'W',         'E',          'R',          'T',           'Y',         'U',        'I',          // 10
    'O',       'P',         VK_OEM_4,     VK_OEM_6,     VK_RETURN,     VK_LCONTROL, 'A',        'S',          // 18
    'D',       'F',         'G',          'H',          'J',           'K',         'L',        VK_OEM_1,     // 20
    VK_OEM_7,  VK_OEM_3,    VK_LSHIFT,    VK_OEM_5,     'Z',           'X',         'C',        'V',          // 28
    'B',       'N',         'M',          VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2,    VK_RSHIFT,  VK_MULTIPLY,  // 30
    VK_LMENU,  VK_SPACE,    VK_CAPITAL,   VK_F1,        VK_F2,         VK_F3,       VK_F4,      VK_F5,        // 38
    VK_F6,     VK_F7,       VK_F8,        VK_F9,        VK_F10,        VK_NUMLOCK,  VK_SCROLL,  VK_HOME,      // 40
    VK_UP,     VK_PRIOR,    VK_SUBTRACT,  VK_LEFT,      VK_CLEAR,      VK_RIGHT,    VK_ADD,     VK_END,       // 48
    VK_DOWN,   VK_NEXT,     VK_INSERT,    VK_DELETE,    0,             0,           VK_OEM_102, VK_F11,       // 50
    VK_F12,                                                                                                    // 58
};
// clang-format on

struct ScanKey {
    // The scan code without the 0xE0 prefix. Each table is searched in order, and the first entry
    // whose field matches wins.
    BYTE scan;
    BYTE key;
};

// The keys with the 0xE0 prefix.
constexpr ScanKey kExtendedKeys[] = {
    {0x1C, VK_RETURN},  {0x1D, VK_RCONTROL}, {0x35, VK_DIVIDE}, {0x37, VK_SNAPSHOT}, {0x38, VK_RMENU},
    {0x45, VK_NUMLOCK}, {0x47, VK_HOME},     {0x48, VK_UP},     {0x49, VK_PRIOR},    {0x4B, VK_LEFT},
    {0x4D, VK_RIGHT},   {0x4F, VK_END},      {0x50, VK_DOWN},   {0x51, VK_NEXT},     {0x52, VK_INSERT},
    {0x53, VK_DELETE},  {0x5B, VK_LWIN},     {0x5C, VK_RWIN},   {0x5D, VK_APPS},
};

// The keypad keys that NumLock turns into digits.
constexpr ScanKey kKeypadDigits[] = {
    {0x47, VK_NUMPAD7}, {0x48, VK_NUMPAD8}, {0x49, VK_NUMPAD9}, {0x4B, VK_NUMPAD4},
    {0x4C, VK_NUMPAD5}, {0x4D, VK_NUMPAD6}, {0x4F, VK_NUMPAD1}, {0x50, VK_NUMPAD2},
    {0x51, VK_NUMPAD3}, {0x52, VK_NUMPAD0}, {0x53, VK_DECIMAL},
};

// The unshifted and shifted US characters of each key that types one. Letters are absent, because
// is_letter handles them.
struct KeyCharacters {
    BYTE key;
    char plain;
    char shifted;
};

// Searched linearly by virtual key. Keypad keys type the same character whatever the Shift state.
constexpr KeyCharacters kCharacters[] = {
    {'0', '0', ')'},          {'1', '1', '!'},          {'2', '2', '@'},           {'3', '3', '#'},
    {'4', '4', '$'},          {'5', '5', '%'},          {'6', '6', '^'},           {'7', '7', '&'},
    {'8', '8', '*'},          {'9', '9', '('},          {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},
    {VK_OEM_7, '\'', '"'},    {VK_OEM_102, '\\', '|'},  {VK_SPACE, ' ', ' '},      {VK_RETURN, '\r', '\r'},
    {VK_BACK, '\b', '\b'},    {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 0x1B, 0x1B},   {VK_MULTIPLY, '*', '*'},
    {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},
    {VK_NUMPAD0, '0', '0'},   {VK_NUMPAD1, '1', '1'},   {VK_NUMPAD2, '2', '2'},    {VK_NUMPAD3, '3', '3'},
    {VK_NUMPAD4, '4', '4'},   {VK_NUMPAD5, '5', '5'},   {VK_NUMPAD6, '6', '6'},    {VK_NUMPAD7, '7', '7'},
    {VK_NUMPAD8, '8', '8'},   {VK_NUMPAD9, '9', '9'},
};

// Control codes that Ctrl gives beyond Ctrl+letter; `shift` says whether
// the key needs Shift for it (Ctrl+@ is Ctrl+Shift+2).
struct ControlCharacter {
    BYTE key;
    bool shift;
    char code;
};

// Both key and Shift state must match: Ctrl+Shift+2 gives 0, while Ctrl+2 without Shift finds no
// entry and types nothing.
constexpr ControlCharacter kControlCharacters[] = {
    {VK_OEM_4, false, 0x1B}, {VK_OEM_5, false, 0x1C},    {VK_OEM_6, false, 0x1D},  {VK_RETURN, false, '\n'},
    {VK_BACK, false, 0x7F},  {VK_SPACE, false, ' '},     {VK_ESCAPE, false, 0x1B}, {'2', true, 0x00},
    {'6', true, 0x1E},       {VK_OEM_MINUS, true, 0x1F},
};

// Returns null for keys that type no character.
const KeyCharacters* characters_of(UINT virtual_key) {
    for (const KeyCharacters& entry : kCharacters) {
        if (entry.key == virtual_key) return &entry;
    }
    return nullptr;
}

// Only the uppercase codes, since letter virtual keys are 'A' to 'Z'.
bool is_letter(UINT virtual_key) { return virtual_key >= 'A' && virtual_key <= 'Z'; }

// Ctrl+letter gives 1 to 26: Ctrl+A is 1 and Ctrl+Z is 26. A result of -1 means the combination
// types nothing.
int control_character(UINT virtual_key, bool shift) {
    if (is_letter(virtual_key)) return static_cast<int>(virtual_key - 'A' + 1);
    for (const ControlCharacter& entry : kControlCharacters) {
        if (entry.key == virtual_key && entry.shift == shift) return entry.code;
    }
    return -1;
}

}  // namespace

// Extended codes are looked up only in kExtendedKeys. With NumLock on, keypad digits come before
// the plain table. Scan 0x4B gives VK_NUMPAD4 with NumLock on, VK_LEFT with it off, and VK_LEFT
// when extended. Codes from 0x59 up give 0.
UINT virtual_key_for_scan(UINT scan_code, bool extended, bool num_lock) {
    if (extended) {
        for (const ScanKey& entry : kExtendedKeys) {
            if (entry.scan == scan_code) return entry.key;
        }
        return 0;
    }
    if (num_lock) {
        for (const ScanKey& entry : kKeypadDigits) {
            if (entry.scan == scan_code) return entry.key;
        }
    }
    return scan_code < sizeof kPlainKeys ? kPlainKeys[scan_code] : 0;
}

// Generic modifiers map to the left key's scan code. The tables are searched in the order plain,
// extended, keypad, so VK_HOME gives 0x47 and the result does not say whether the key is extended.
UINT scan_for_virtual_key(UINT virtual_key) {
    if (virtual_key == 0 || virtual_key > 0xFF) return 0;
    switch (virtual_key) {
        case VK_SHIFT: return 0x2A;
        case VK_CONTROL: return 0x1D;
        case VK_MENU: return 0x38;
        default: break;
    }
    for (UINT scan = 1; scan < sizeof kPlainKeys; ++scan) {
        if (kPlainKeys[scan] == virtual_key) return scan;
    }
    for (const ScanKey& entry : kExtendedKeys) {
        if (entry.key == virtual_key) return entry.scan;
    }
    for (const ScanKey& entry : kKeypadDigits) {
        if (entry.key == virtual_key) return entry.scan;
    }
    return 0;
}

bool is_extended_key(UINT virtual_key) {
    // Both appear in kExtendedKeys, so they are excluded before the search.
    if (virtual_key == VK_RETURN || virtual_key == VK_NUMLOCK) return false;  // the main Enter; NumLock as on PCs
    for (const ScanKey& entry : kExtendedKeys) {
        if (entry.key == virtual_key) return true;
    }
    return false;
}

UINT generic_key(UINT virtual_key) {
    switch (virtual_key) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU: return VK_MENU;
        default: return virtual_key;
    }
}

// Returns 0 for keys that have no side. For generic Shift, scan 0x36 means right; for Ctrl and
// Alt, the extended flag means right.
UINT sided_key(UINT virtual_key, UINT scan_code, bool extended) {
    switch (virtual_key) {
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_LMENU:
        case VK_RMENU: return virtual_key;
        case VK_SHIFT: return scan_code == 0x36 ? VK_RSHIFT : VK_LSHIFT;
        case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
        case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
        default: return 0;
    }
}

namespace {

void set_key(KeyState& keys, UINT key, bool down) {
    BYTE& state = keys[key & 0xFF];
    // Bit 0x01 flips only on an up-to-down change, not on repeats, while bit 0x80 holds the down
    // state. A CapsLock byte goes 0x00, press 0x81, release 0x01, press 0x80, release 0x00.
    if (down && (state & 0x80) == 0) state ^= 0x01;
    state = static_cast<BYTE>(down ? state | 0x80 : state & ~0x80);
}

// The left key of a sided pair; the right one is the next number.
UINT left_of_pair(UINT sided) {
    switch (sided) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_LSHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_LCONTROL;
        default: return VK_LMENU;
    }
}

}  // namespace

// Keys without a side set only their own byte.
void record_key(KeyState& keys, UINT virtual_key, UINT scan_code, bool extended, bool down) {
    UINT generic = generic_key(virtual_key);
    UINT sided = sided_key(virtual_key, scan_code, extended);
    if (sided == 0) {
        set_key(keys, generic, down);
        return;
    }
    set_key(keys, sided, down);
    // The generic byte is down while either side is.
    UINT left = left_of_pair(sided);
    bool either = is_down(keys, left) || is_down(keys, left + 1);
    // The generic byte is changed only when the combined state changes, so its toggle bit flips
    // once per combined press. With left Shift down, pressing right Shift and then releasing left
    // Shift leaves VK_SHIFT down throughout.
    if (either != is_down(keys, generic)) set_key(keys, generic, either);
}

int character_for_key(UINT virtual_key, const KeyState& keys, const KeyboardLayout* layout, UINT scan_code,
                      bool extended) {
    // Generic and sided bytes are both checked, because the state may come from a caller's array
    // that sets only one of them.
    bool shift = is_down(keys, VK_SHIFT) || is_down(keys, VK_LSHIFT) || is_down(keys, VK_RSHIFT);
    bool control = is_down(keys, VK_CONTROL) || is_down(keys, VK_LCONTROL) || is_down(keys, VK_RCONTROL);
    bool alt = is_down(keys, VK_MENU) || is_down(keys, VK_LMENU) || is_down(keys, VK_RMENU);
    const LayoutKey* key_of_layout = layout != nullptr ? &(*layout)[layout_index(scan_code, extended)] : nullptr;
    // The layout applies only with a nonzero scan code and a key that types something. Otherwise
    // the built-in US tables below decide.
    if (key_of_layout != nullptr && scan_code != 0 && key_of_layout->types_anything()) {
        const LayoutKey& key = *key_of_layout;
        // Ctrl+Alt acts as AltGr.
        if (control && alt) return shift ? key.shifted_altgr : key.altgr;
        if (!control) {
            // CapsLock inverts Shift only for layout keys flagged caps.
            const bool shifted = key.caps ? shift != ((keys[VK_CAPITAL] & 0x01) != 0) : shift;
            return shifted ? key.shifted : key.plain;
        }
        // Ctrl alone: the control codes of the key's virtual key, as below.
    }
    if (control && alt) return -1;
    if (control) return control_character(virtual_key, shift);
    if (is_letter(virtual_key)) {
        // CapsLock inverts Shift for letters: Shift with CapsLock on gives 'a'.
        bool upper = shift != ((keys[VK_CAPITAL] & 0x01) != 0);
        return static_cast<int>(upper ? virtual_key : virtual_key - 'A' + 'a');
    }
    const KeyCharacters* entry = characters_of(virtual_key);
    if (entry == nullptr) return -1;
    // The cast through unsigned char keeps characters from 0x80 up positive, so they are not
    // mistaken for the -1 "nothing" result.
    return static_cast<unsigned char>(shift ? entry->shifted : entry->plain);
}

int plain_character(UINT virtual_key) {
    if (is_letter(virtual_key)) return static_cast<int>(virtual_key);
    const KeyCharacters* entry = characters_of(virtual_key);
    // 0 means no character, the value MapVirtualKeyA returns for such keys.
    return entry ? static_cast<unsigned char>(entry->plain) : 0;
}

LPARAM key_l_param(WORD repeat, UINT scan_code, bool extended, bool alt_context, bool was_down, bool up) {
    // Bits 0 to 15 hold the repeat count, 16 to 23 the scan code, 24 the extended flag, 29 the Alt
    // context, 30 the previous state and 31 the transition. A first press of scan 0x1E with repeat
    // 1 gives 0x001E0001.
    uint32_t value = repeat | (scan_code & 0xFF) << 16;
    if (extended) value |= 1u << 24;
    if (alt_context) value |= 1u << 29;
    if (was_down) value |= 1u << 30;
    if (up) value |= 1u << 31;
    return static_cast<LPARAM>(value);
}

}  // namespace detail

using namespace detail;

BOOL GetKeyboardState(BYTE* state) {
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Core& state_of_core = the_core();
    std::lock_guard lock(state_of_core.mutex);
    // Reads the calling thread's key state, not the device state. The caller's buffer must hold
    // keys.size() bytes.
    const KeyState& keys = thread_input_locked(std::this_thread::get_id()).keys;
    std::memcpy(state, keys.data(), keys.size());
    return TRUE;
}

UINT MapVirtualKeyA(UINT code, UINT map_type) {
    switch (map_type) {
        case MAPVK_VK_TO_VSC: return scan_for_virtual_key(code);
        // Ignores NumLock and the extended flag and returns the generic key, so both 0x2A and 0x36
        // give VK_SHIFT. Unknown map types give 0.
        case MAPVK_VSC_TO_VK: return generic_key(virtual_key_for_scan(code, false, false));
        case MAPVK_VK_TO_CHAR: return code <= 0xFF ? static_cast<UINT>(plain_character(code)) : 0;
        default: return 0;
    }
}

int ToAscii(UINT virtual_key, UINT scan_code, const BYTE* key_state, WORD* character, UINT /*flags*/) {
    if (key_state == nullptr || character == nullptr || virtual_key == 0 || virtual_key > 0xFF) return 0;
    // Bit 15 of the scan code marks a release.
    if (scan_code & 0x8000) return 0;  // a key going up types nothing
    KeyState keys;
    // Reads keys.size() bytes from the caller's array.
    std::memcpy(keys.data(), key_state, keys.size());
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    int typed =
        character_for_key(virtual_key, keys, state.layout.get(), scan_code & 0xFF, (scan_code & 0xE000) == 0xE000);
    if (typed < 0) return 0;
    *character = static_cast<WORD>(typed);
    // Returns 1 with one character written, or 0 when the key types nothing.
    return 1;
}

}  // namespace platform
