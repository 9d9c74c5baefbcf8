/*
 * Keeps the console key ring and turns console key events into KeyCodes. console_key_translate
 * picks a value from a per-scan-code table of Plain, Shift, Ctrl and Alt entries, or from a
 * separate list for enhanced keys, and converted packs any value of 256 or more as a KeyCode of
 * the form scan * 256 + 255. The console versions of the key slots poll the backend and then take
 * or peek codes from the ring. key_text, key_wait and key_waiting call the hook slot when it is
 * set, and these console versions otherwise.
 */
#include "runtime/keys.h"

#include <cctype>

#include "runtime/console_backend.h"
#include "runtime/strings.h"
#include "runtime/timer.h"

namespace rt {

namespace {

// Zero-initialised as a namespace-scope object, so head equals tail and the ring starts empty.
ConsoleKeyBuffer g_keys;

//----------------------------------------------------------------------------
// Translation tables

// Plain, Shift, Ctrl, Alt for console scan codes 0..88. Letter rows, function
// key rows and all-zero rows are generated; the rest are listed.
struct ScanRow {
    // Each field is either a character below 256 or a value whose high byte is a scan; 0 means the
    // modifier gives nothing from the table.
    uint16_t plain, shift, ctrl, alt;
};

struct ListedRow {
    uint8_t scan;
    ScanRow row;
};

// These rows are applied last in the ScanTable constructor, so they override any generated row. A
// scan of 89 or more would write outside rows and make the constexpr table fail to compile.
constexpr ListedRow kListedRows[] = {
    {1, {0x001B, 0x001B, 0x001B, 0x0100}},  {2, {0x0031, 0x0021, 0x0000, 0x7800}},
    {3, {0x0032, 0x0040, 0x0300, 0x7900}},  {4, {0x0033, 0x0023, 0x0000, 0x7A00}},
    {5, {0x0034, 0x0024, 0x0000, 0x7B00}},  {6, {0x0035, 0x0025, 0x0000, 0x7C00}},
    {7, {0x0036, 0x005E, 0x001E, 0x7D00}},  {8, {0x0037, 0x0026, 0x001F, 0x8200}},
    {9, {0x0038, 0x002B, 0x0000, 0x8300}},  {10, {0x0039, 0x0028, 0x0000, 0x8000}},
    {11, {0x0030, 0x0029, 0x0000, 0x8100}}, {12, {0x002D, 0x005F, 0x001F, 0x8200}},
    {13, {0x003D, 0x002B, 0x0000, 0x8300}}, {14, {0x0008, 0x0008, 0x007F, 0xE000}},
    {15, {0x0009, 0x0F00, 0x9400, 0x0F00}}, {26, {0x005B, 0x007B, 0x001B, 0x1A00}},
    {27, {0x005D, 0x007D, 0x001D, 0x1B00}}, {28, {0x000D, 0x000D, 0x000A, 0x1C00}},
    {39, {0x003B, 0x003A, 0x0000, 0x2700}}, {40, {0x0027, 0x0022, 0x0000, 0x2800}},
    {41, {0x0060, 0x007E, 0x0000, 0x2900}}, {43, {0x005C, 0x007C, 0x001C, 0x0000}},
    {51, {0x002C, 0x003C, 0x0000, 0x3300}}, {52, {0x002E, 0x003E, 0x0000, 0x3400}},
    {53, {0x002F, 0x003F, 0x0000, 0x3500}}, {55, {0x002A, 0x0000, 0x0072, 0x0000}},
    {57, {0x0020, 0x0020, 0x0020, 0x0020}}, {71, {0x4700, 0x0037, 0x7700, 0x0000}},
    {72, {0x4800, 0x0038, 0x8D00, 0x0000}}, {73, {0x4900, 0x0039, 0x8400, 0x0000}},
    {74, {0x0000, 0x002D, 0x0000, 0x0000}}, {75, {0x4B00, 0x0034, 0x7300, 0x0000}},
    {76, {0x4C00, 0x0035, 0x8F00, 0x4C00}}, {77, {0x4D00, 0x0036, 0x7400, 0x0000}},
    {78, {0x0000, 0x002B, 0x0000, 0x0000}}, {79, {0x4F00, 0x0031, 0x7500, 0x0000}},
    {80, {0x5000, 0x0032, 0x9100, 0x0000}}, {81, {0x5100, 0x0033, 0x7600, 0x0000}},
    {82, {0x5200, 0x0030, 0x9200, 0x0000}}, {83, {0x5300, 0x002E, 0x9300, 0x0000}},
    {87, {0x8500, 0x8700, 0x8900, 0x8B00}}, {88, {0x8600, 0x8800, 0x8A00, 0x8C00}},
};

constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Row r's i-th letter gets scan kLetterRowStarts[r] + i, so 'a' is 30 and 'm' is 44 + 6 = 50.
constexpr uint8_t kLetterRowStarts[] = {16, 30, 44};

constexpr int kScanRows = 89;

struct ScanTable {
    ScanRow rows[kScanRows] = {};
    // For a letter the Ctrl value is its alphabet position and the Alt value is scan * 256. For
    // 'q' (scan 16) the row is 'q', 'Q', 17, 0x1000.
    constexpr ScanTable() {
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; kLetterRows[r][i]; ++i) {
                char letter = kLetterRows[r][i];
                int scan = kLetterRowStarts[r] + i;
                rows[scan] = {static_cast<uint16_t>(letter), static_cast<uint16_t>(letter - 'a' + 'A'),
                              static_cast<uint16_t>(letter - 'a' + 1), static_cast<uint16_t>(scan * 256)};
            }
        }
        // Scans 59..68 get n * 256 plus offsets of 25, 35 and 45 for Shift, Ctrl and Alt. For n =
        // 59 this gives 0x3B00, 0x5400, 0x5E00 and 0x6800.
        for (int n = 59; n <= 68; ++n) {
            rows[n] = {static_cast<uint16_t>(n * 256), static_cast<uint16_t>((n + 25) * 256),
                       static_cast<uint16_t>((n + 35) * 256), static_cast<uint16_t>((n + 45) * 256)};
        }
        for (const ListedRow& listed : kListedRows) rows[listed.scan] = listed.row;
    }
};

constexpr ScanTable kScanTable;

struct EnhancedRow {
    uint8_t scan;
    ScanRow row;
};

// Consulted only for an event with no character and the KEY_ENHANCED bit set; a scan missing here
// yields KEY_NONE.
constexpr EnhancedRow kEnhancedRows[] = {
    {0x1C, {0x000D, 0x000D, 0x000A, 0xA600}}, {0x35, {0x002F, 0x003F, 0x9500, 0xA400}},
    {0x47, {0x4700, 0x4700, 0x7700, 0x9700}}, {0x48, {0x4800, 0x4800, 0x8D00, 0x9800}},
    {0x49, {0x4900, 0x4900, 0x8400, 0x9900}}, {0x4B, {0x4B00, 0x4B00, 0x7300, 0x9B00}},
    {0x4D, {0x4D00, 0x4D00, 0x7400, 0x9D00}}, {0x4F, {0x4F00, 0x4F00, 0x7500, 0x9F00}},
    {0x50, {0x5000, 0x5000, 0x9100, 0xA000}}, {0x51, {0x5100, 0x5100, 0x7600, 0xA100}},
    {0x52, {0x5200, 0x5200, 0x9200, 0xA200}}, {0x53, {0x5300, 0x5300, 0x9300, 0xA300}},
};

// The low byte of a table value is dropped and replaced by 255, so 0x4800 becomes 0x48FF, the
// extended-key form that key_code_text expects.
int32_t converted(uint32_t value) {
    return value < 256 ? static_cast<int32_t>(value) : static_cast<int32_t>((value & 0xFF00) + 255);
}

// In console_key_translate, Alt takes precedence over Ctrl, and Ctrl over Shift.
bool alt_held(uint32_t state) { return state & (KEY_RIGHT_ALT | KEY_LEFT_ALT); }
bool ctrl_held(uint32_t state) { return state & (KEY_RIGHT_CTRL | KEY_LEFT_CTRL); }
bool shift_held(uint32_t state) { return state & KEY_SHIFT; }

// virtual_key_character gives letters in upper case. This lets the match in console_key_translate
// accept the event's character in either case.
uint32_t swap_case(uint32_t c) {
    if (c < 256 && std::isupper(static_cast<int>(c))) return static_cast<uint32_t>(std::tolower(static_cast<int>(c)));
    if (c < 256 && std::islower(static_cast<int>(c))) return static_cast<uint32_t>(std::toupper(static_cast<int>(c)));
    return c;
}

// Polling first moves events already waiting at the backend into the ring before one is taken.
int32_t take_console_code() {
    console_backend().poll_input();
    return console_key_take();
}

// The console versions of the key slots work on the key ring, which the
// runtime keeps; the console only fills it.
StringDescriptor* console_key_text() { return key_code_text(take_console_code()); }

// Returns only once a code arrives, calling sleep_for(-1) between empty polls.
int32_t wait_for_console_key() {
    for (;;) {
        int32_t code = take_console_code();
        if (code != KEY_NONE) return code;
        sleep_for(-1);
    }
}

// Only peeks, so the key stays in the ring for a later take.
int32_t console_key_waiting() {
    console_backend().poll_input();
    return console_key_peek() != KEY_NONE ? 1 : 0;
}

}  // namespace

ConsoleKeyBuffer& console_key_buffer() { return g_keys; }

// When the advanced head meets the tail the ring is full, and the tail moves on, dropping the
// oldest code. With tail 0 and head 511, a push writes entry 511, head wraps to 0 and tail becomes
// 1.
void console_key_push(int32_t code, const KeyEventRecord& event) {
    g_keys.entries[g_keys.head] = {code, event};
    g_keys.head = (g_keys.head + 1) % kConsoleKeyRingSize;
    if (g_keys.head == g_keys.tail) g_keys.tail = (g_keys.tail + 1) % kConsoleKeyRingSize;
    g_keys.key_arrived = 1;
}

// The key-arrived flag is cleared even when more codes remain in the ring.
int32_t console_key_take() {
    if (g_keys.head == g_keys.tail) return KEY_NONE;
    int32_t code = g_keys.entries[g_keys.tail].code;
    g_keys.tail = (g_keys.tail + 1) % kConsoleKeyRingSize;
    g_keys.key_arrived = 0;
    return code;
}

int32_t console_key_peek() { return g_keys.head == g_keys.tail ? KEY_NONE : g_keys.entries[g_keys.tail].code; }

// Read-and-clear: a flag that is set is reported once, and console_key_take also clears it.
bool console_key_arrived() {
    bool arrived = g_keys.key_arrived != 0;
    g_keys.key_arrived = 0;
    return arrived;
}

// Letters come back in upper case. Keypad keys and main-row keys can give the same character, as
// 0x6D and 0xBD both give '-'.
uint32_t virtual_key_character(uint32_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= 0x60 && vk <= 0x69) return '0' + (vk - 0x60);  // keypad digits
    switch (vk) {
        case 0x08: return 8;   // back
        case 0x09: return 9;   // tab
        case 0x0D: return 13;  // return
        case 0x1B: return 27;  // escape
        case 0x20: return ' ';
        case 0x6A: return '*';
        case 0x6B: return '+';
        case 0x6D: return '-';
        case 0x6E: return '.';
        case 0x6F: return '/';
        case 0xBA: return ';';
        case 0xBB: return '=';
        case 0xBC: return ',';
        case 0xBD: return '-';
        case 0xBE: return '.';
        case 0xBF: return '/';
        case 0xC0: return '`';
        case 0xDB: return '[';
        case 0xDC: return '\\';
        case 0xDD: return ']';
        case 0xDE: return '\'';
        default: return 0;
    }
}

// Enhanced path: with no character, the row for the held modifier decides; a zero entry or an
// unlisted scan gives KEY_NONE.
int32_t console_key_translate(uint32_t character, uint32_t scan_code, uint32_t virtual_key, uint32_t control_state) {
    if (character == 0 && (control_state & KEY_ENHANCED)) {
        for (const EnhancedRow& enhanced : kEnhancedRows) {
            if (enhanced.scan != scan_code) continue;
            const ScanRow& row = enhanced.row;
            uint32_t value = alt_held(control_state)     ? row.alt
                             : ctrl_held(control_state)  ? row.ctrl
                             : shift_held(control_state) ? row.shift
                                                         : row.plain;
            return value == 0 ? KEY_NONE : converted(value);
        }
        return KEY_NONE;
    }
    // Without modifiers, an event with a character uses the virtual key's own character instead of
    // the table's plain entry. A value below 256 therefore never replaces the event's character.
    if (scan_code < kScanRows) {
        uint32_t own = virtual_key_character(virtual_key);
        uint32_t swapped = swap_case(own);
        const ScanRow& row = kScanTable.rows[scan_code];
        uint32_t value = alt_held(control_state)     ? row.alt
                         : ctrl_held(control_state)  ? row.ctrl
                         : shift_held(control_state) ? row.shift
                         : character != 0            ? own
                                                     : row.plain;
        // The table value is used only when it is an extended value and the event's character
        // agrees with the unmodified key. For example, a scan-59 event with no character, no
        // modifiers and a virtual key that maps to 0 takes 0x3B00 and returns 0x3BFF.
        if (value >= 256 && (character == own || character == swapped)) return converted(value);
    }
    // Otherwise the event's own character is returned, or KEY_NONE when it has none (for example a
    // scan of 89 or above without a character).
    return character != 0 ? static_cast<int32_t>(character) : KEY_NONE;
}

// Code 0x48FF becomes the two bytes 0xFF and 0x48; a code of 0..255 becomes a single byte.
StringDescriptor* key_code_text(int32_t code) {
    if (code < 0) return str_empty();
    bool extended = code > 255;
    StringDescriptor* text = str_alloc_temp(nullptr, extended ? 2 : 1);
    if (text == nullptr) return str_empty();
    if (extended) {
        text->data[0] = static_cast<char>(0xFF);
        text->data[1] = static_cast<char>(code >> 8 & 0xFF);
    } else {
        text->data[0] = static_cast<char>(code);
    }
    return text;
}

// dispatch_hook_or calls the slot when it is set, and the console version given here otherwise.
StringDescriptor* key_text() { return dispatch_hook_or<&RuntimeHooks::read_key_text>(console_key_text); }

int32_t key_wait() { return dispatch_hook_or<&RuntimeHooks::wait_key>(wait_for_console_key); }

int32_t key_waiting() { return dispatch_hook_or<&RuntimeHooks::key_pending>(console_key_waiting); }

int32_t key_held(int32_t) {
    // A terminal delivers key presses as bytes; whether a key is held down
    // cannot be known there.
    return 0;
}

}  // namespace rt
