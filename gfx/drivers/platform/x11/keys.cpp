#include "gfx/drivers/platform/x11/keys.h"

// The typographic symbols of code page 1252 are in these two groups, which
// keysym.h leaves out unless asked.
#define XK_PUBLISHING
#define XK_TECHNICAL
#include <array>
#include <utility>

#include <X11/keysym.h>

namespace platform::x11 {

namespace {

// X key codes start at 8; the rest is the Linux input code.
constexpr unsigned kFirstKeycode = 8;
// Linux input codes 1 to 88 are the set-1 make codes of the same keys (Escape
// to F12); only 84 and 85 are not PC keys.
constexpr unsigned kLastPlainInputCode = 88;

struct InputCodeScan {
    unsigned input_code;
    ScanCode scan;
};

// The Linux input codes past F12 that a PC keyboard has, with their set-1
// codes. The 0xE0 keys (the cursor block, right Ctrl and Alt, keypad Enter
// and /, the Windows and Menu keys, Print Screen) are all here, because their
// input codes are not their make codes. Num Lock (69) carries the prefix too,
// as Windows reports it, though its input code is its make code; Pause is
// reported as 0x45 without it.
constexpr InputCodeScan kInputCodeScans[] = {
    {69, {0x45, true}},    // Num Lock
    {89, {0x73, false}},   // Ro (Japanese)
    {92, {0x79, false}},   // Henkan
    {93, {0x70, false}},   // Katakana/Hiragana
    {94, {0x7B, false}},   // Muhenkan
    {96, {0x1C, true}},    // keypad Enter
    {97, {0x1D, true}},    // right Ctrl
    {98, {0x35, true}},    // keypad /
    {99, {0x37, true}},    // Print Screen
    {100, {0x38, true}},   // right Alt
    {102, {0x47, true}},   // Home
    {103, {0x48, true}},   // Up
    {104, {0x49, true}},   // Page Up
    {105, {0x4B, true}},   // Left
    {106, {0x4D, true}},   // Right
    {107, {0x4F, true}},   // End
    {108, {0x50, true}},   // Down
    {109, {0x51, true}},   // Page Down
    {110, {0x52, true}},   // Insert
    {111, {0x53, true}},   // Delete
    {117, {0x59, false}},  // keypad =
    {119, {0x45, false}},  // Pause
    {121, {0x7E, false}},  // keypad , (Brazilian)
    {124, {0x7D, false}},  // Yen
    {125, {0x5B, true}},   // left Windows
    {126, {0x5C, true}},   // right Windows
    {127, {0x5D, true}},   // Menu
    {183, {0x64, false}},  // F13
    {184, {0x65, false}},  // F14
    {185, {0x66, false}},  // F15
    {186, {0x67, false}},  // F16
    {187, {0x68, false}},  // F17
    {188, {0x69, false}},  // F18
    {189, {0x6A, false}},  // F19
    {190, {0x6B, false}},  // F20
    {191, {0x6C, false}},  // F21
    {192, {0x6D, false}},  // F22
    {193, {0x6E, false}},  // F23
    {194, {0x76, false}},  // F24
};

bool is_plain_input_code(unsigned input_code) {
    return input_code >= 1 && input_code <= kLastPlainInputCode && input_code != 84 && input_code != 85;
}

struct KeysymKey {
    unsigned long keysym;
    UINT virtual_key;
};

// Key symbols of keys whose virtual key does not follow from a character.
constexpr KeysymKey kFunctionKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},
    {XK_Pause, VK_PAUSE},
    {XK_Break, VK_PAUSE},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Sys_Req, VK_SNAPSHOT},
    {XK_Print, VK_SNAPSHOT},
    {XK_Escape, VK_ESCAPE},
    {XK_Delete, VK_DELETE},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Begin, VK_CLEAR},
    {XK_Insert, VK_INSERT},
    {XK_Menu, VK_APPS},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT},
    {XK_Control_L, VK_LCONTROL},
    {XK_Control_R, VK_RCONTROL},
    {XK_Alt_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU},
    {XK_Meta_L, VK_LMENU},
    {XK_Meta_R, VK_RMENU},
    {XK_ISO_Level3_Shift, VK_RMENU},
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    {XK_space, VK_SPACE},
    // The keypad, with Num Lock on and off.
    {XK_KP_Enter, VK_RETURN},
    {XK_KP_Space, VK_SPACE},
    {XK_KP_Tab, VK_TAB},
    {XK_KP_Home, VK_HOME},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_End, VK_END},
    {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    // Punctuation as the US layout places it (the OEM keys are named by it).
    {XK_semicolon, VK_OEM_1},
    {XK_colon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_plus, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_underscore, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_question, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_asciitilde, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_braceleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bar, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_braceright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
    {XK_quotedbl, VK_OEM_7},
    // The unshifted symbol of the extra key of 102-key keyboards.
    {XK_less, VK_OEM_102},
    {XK_greater, VK_OEM_102},
};

constexpr std::pair<unsigned long, int32_t> kKeysymCharacters[] = {
    {XK_BackSpace, 8},
    {XK_Tab, 9},
    {XK_ISO_Left_Tab, 9},
    {XK_Linefeed, 10},
    {XK_Return, 13},
    {XK_Escape, 27},
    {XK_KP_Enter, 13},
    {XK_KP_Space, ' '},
    {XK_KP_Tab, 9},
    {XK_KP_Equal, '='},
    {XK_KP_Multiply, '*'},
    {XK_KP_Add, '+'},
    {XK_KP_Separator, ','},
    {XK_KP_Subtract, '-'},
    {XK_KP_Decimal, '.'},
    {XK_KP_Divide, '/'},
    // Legacy symbols of the characters that code page 1252 has beyond Latin-1.
    {XK_Scaron, 0x0160},
    {XK_Zcaron, 0x017D},
    {XK_scaron, 0x0161},
    {XK_zcaron, 0x017E},
    {XK_OE, 0x0152},
    {XK_oe, 0x0153},
    {XK_Ydiaeresis, 0x0178},
    {XK_function, 0x0192},
    {XK_emdash, 0x2014},
    {XK_endash, 0x2013},
    {XK_ellipsis, 0x2026},
    {XK_trademark, 0x2122},
    {XK_leftsinglequotemark, 0x2018},
    {XK_rightsinglequotemark, 0x2019},
    {XK_leftdoublequotemark, 0x201C},
    {XK_rightdoublequotemark, 0x201D},
    {XK_permille, 0x2030},
    {XK_enfilledcircbullet, 0x2022},
    {XK_dagger, 0x2020},
    {XK_doubledagger, 0x2021},
    {XK_singlelowquotemark, 0x201A},
    {XK_doublelowquotemark, 0x201E},
    {XK_EuroSign, 0x20AC},
};

// Code page 1252 bytes 0x80 to 0x9F; 0 where the code page leaves a hole.
constexpr std::array<int32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Key symbols 0x01000000 + U stand for the Unicode character U.
constexpr unsigned long kUnicodeKeysymBase = 0x01000000;
constexpr unsigned long kLastUnicodeKeysym = 0x0110FFFF;

}  // namespace

ScanCode scan_code_from_keycode(unsigned keycode) {
    if (keycode < kFirstKeycode) return {};
    const unsigned input_code = keycode - kFirstKeycode;
    for (const InputCodeScan& entry : kInputCodeScans) {
        if (entry.input_code == input_code) return entry.scan;
    }
    if (is_plain_input_code(input_code)) return {input_code, false};
    return {};
}

UINT virtual_key_from_keysym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>('0' + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
    for (const KeysymKey& entry : kFunctionKeys) {
        if (entry.keysym == keysym) return entry.virtual_key;
    }
    return 0;
}

UINT modifier_virtual_key(ScanCode scan) {
    switch (scan.code) {
        case 0x2A: return scan.extended ? 0 : VK_LSHIFT;
        case 0x36: return scan.extended ? 0 : VK_RSHIFT;
        case 0x1D: return scan.extended ? VK_RCONTROL : VK_LCONTROL;
        case 0x38: return scan.extended ? VK_RMENU : VK_LMENU;
        case 0x5B: return scan.extended ? VK_LWIN : 0;
        case 0x5C: return scan.extended ? VK_RWIN : 0;
        default: return 0;
    }
}

int32_t unicode_from_keysym(unsigned long keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<int32_t>(keysym);
    if (keysym >= kUnicodeKeysymBase && keysym <= kLastUnicodeKeysym) {
        return static_cast<int32_t>(keysym - kUnicodeKeysymBase);
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<int32_t>('0' + (keysym - XK_KP_0));
    for (const auto& [symbol, character] : kKeysymCharacters) {
        if (symbol == keysym) return character;
    }
    return -1;
}

int32_t cp1252_from_unicode(int32_t code_point) {
    if ((code_point >= 0 && code_point < 0x80) || (code_point >= 0xA0 && code_point <= 0xFF)) return code_point;
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == code_point) return static_cast<int32_t>(0x80 + i);
    }
    return -1;
}

namespace {

// Whether `upper` is the capital of `lower`, for the letters code page 1252
// has: ASCII, Latin-1 (but for the division and multiplication signs) and
// the four pairs beyond it.
bool is_case_pair(int32_t lower, int32_t upper) {
    if (lower >= 'a' && lower <= 'z') return upper == lower - 32;
    if (lower >= 0xE0 && lower <= 0xFE && lower != 0xF7) return upper == lower - 32;
    constexpr std::pair<int32_t, int32_t> kBeyondLatin1[] = {
        {0x161, 0x160}, {0x153, 0x152}, {0x17E, 0x17D}, {0xFF, 0x178}};
    for (const auto& [small, capital] : kBeyondLatin1) {
        if (lower == small) return upper == capital;
    }
    return false;
}

}  // namespace

detail::LayoutKey layout_key_from_keysyms(const unsigned long (&levels)[4]) {
    int32_t unicode[4];
    int16_t typed[4];
    for (int i = 0; i < 4; ++i) {
        unicode[i] = unicode_from_keysym(levels[i]);
        typed[i] = static_cast<int16_t>(unicode[i] >= 0 ? cp1252_from_unicode(unicode[i]) : -1);
    }
    detail::LayoutKey key;
    key.plain = typed[0];
    key.shifted = typed[1];
    key.altgr = typed[2];
    key.shifted_altgr = typed[3];
    key.caps = is_case_pair(unicode[0], unicode[1]);
    return key;
}

}  // namespace platform::x11
