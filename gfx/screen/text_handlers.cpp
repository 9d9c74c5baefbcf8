/*
 * Supplies the graphics screen's handlers for the runtime hook table: cursor and grid queries,
 * keys, sleep, mouse, emulated palette ports and line input. Each handler looks up
 * current_screen() and gives a fixed answer when none is open; those reading key state or calling
 * the driver hold a DrawBracket. install_graphics_hooks copies kGraphicsHooks into rt::hooks() and
 * clears the port state shared by port_in and port_out.
 */
#include "gfx/screen/text_handlers.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "console/console.h"
#include "gfx/core/palette.h"
#include "gfx/draw/text.h"
#include "gfx/drivers/key_buffer.h"
#include "gfx/screen/screen.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/keys.h"
#include "runtime/print.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "runtime/timer.h"

namespace gfx {

namespace {

//----------------------------------------------------------------------------
// Cursor and grid queries

int32_t set_cursor(int32_t row, int32_t column, int32_t) {
    // Arguments are 1-based; 0 or less leaves that coordinate unchanged. The result is the new
    // position, 1-based, row in the high byte: row 3, column 10 gives text_row 2, text_col 9 and
    // (0x02 << 8 | 0x09) + 0x101 = 0x030A.
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 0;
    update_screen_flags(0, TEXT_WRAP_PENDING);
    if (row - 1 >= 0) screen->text_row = row - 1;
    if (column - 1 >= 0) screen->text_col = column - 1;
    // Keeps the console output's column in step with the graphics cursor.
    console::output().column = screen->text_col;
    return ((screen->text_row & 0xFF) << 8 | (screen->text_col & 0xFF)) + 0x101;
}

int32_t cursor_column() {
    ScreenState* screen = current_screen();
    // Positions are stored 0-based and reported 1-based, so 0 can only mean no screen.
    return screen ? screen->text_col + 1 : 0;
}

int32_t cursor_row() {
    ScreenState* screen = current_screen();
    return screen ? screen->text_row + 1 : 0;
}

void get_cursor(int32_t* column, int32_t* row) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    if (column) *column = screen->text_col + 1;
    if (row) *row = screen->text_row + 1;
}

void get_text_size(int32_t* columns, int32_t* rows) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    if (columns) *columns = screen->text_columns;
    if (rows) *rows = screen->text_rows;
}

//----------------------------------------------------------------------------
// Keys

// Second byte of the text of extended codes 256..276 (above: the last one).
constexpr uint8_t kExtendedSecondBytes[] = {107, 72, 80, 75, 77, 82, 83, 71, 79, 73, 81,
                                            59,  60, 61, 62, 63, 64, 65, 66, 67, 68};

// A code whose low byte is 0xFF is already in KeyCode form and carries the byte in bits 8..15.
// Otherwise 256 maps to index 0 and 257 to index 1 (giving 72); codes past 276 take the last
// entry.
uint8_t extended_second_byte(int32_t code) {
    if ((code & 0xFF) == 0xFF) return static_cast<uint8_t>(code >> 8 & 0xFF);
    std::size_t index = static_cast<std::size_t>(code - 256);
    if (index >= sizeof kExtendedSecondBytes) index = sizeof kExtendedSecondBytes - 1;
    return kExtendedSecondBytes[index];
}

bool take_key(int32_t& code) {
    // Without a screen nothing is taken and `code` keeps its value.
    ScreenState* screen = current_screen();
    if (screen == nullptr) return false;
    DrawBracket lock;  // the screen lock, unless the caller holds it
    return key_buffer_pop(code);
}

rt::StringDescriptor* read_key_text() {
    int32_t code = 0;
    if (!take_key(code)) return rt::str_empty();
    if (code >= 256) code = extended_second_byte(code) << 8 | 0xFF;  // the window's numbering to KeyCode form
    return rt::key_code_text(code);
}

constexpr int32_t kWaitKeyPause = 20;

// Polls every kWaitKeyPause milliseconds, also sleeping once after a key is taken, and gives 0 if
// the screen closes during the wait.
int32_t wait_key() {
    if (current_screen() == nullptr) return 0;
    for (;;) {
        int32_t code = 0;
        bool taken = take_key(code);
        rt::sleep_for(kWaitKeyPause);
        if (taken) return code;
        if (current_screen() == nullptr) return 0;
    }
}

int32_t key_pending() {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 0;
    DrawBracket lock;  // the screen lock, unless the caller holds it
    return key_buffer_pending() ? 1 : 0;
}

int32_t key_down(int32_t scan_code) {
    ScreenState* screen = current_screen();
    // Scan codes outside 0..kKeyStateCount-1 give 0; a held key gives -1.
    if (screen == nullptr || scan_code < 0 || scan_code >= kKeyStateCount) return 0;
    DrawBracket lock;  // the screen lock, unless the caller holds it
    return screen->key_states[scan_code] ? -1 : 0;
}

//----------------------------------------------------------------------------
// Sleep

// The window's key-hit flag; with the screen gone there is nothing to wait for.
bool key_hit() {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return true;
    DrawBracket lock;  // the screen lock, unless the caller holds it
    return key_buffer_hit();
}

void sleep_ms(int32_t milliseconds) { rt::sleep_watching_keys(milliseconds, key_hit); }

//----------------------------------------------------------------------------
// Mouse

int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
    // Scratch slots stand in for the optional outputs, so the driver always gets five valid
    // pointers; x and y are required.
    int32_t scratch[3];
    if (wheel == nullptr) wheel = &scratch[0];
    if (buttons == nullptr) buttons = &scratch[1];
    if (clip == nullptr) clip = &scratch[2];
    ScreenState* screen = current_screen();
    if (screen && screen->driver->get_mouse && x && y) {
        DrawBracket lock;  // the screen lock, unless the caller holds it
        if (screen->driver->get_mouse(x, y, wheel, buttons, clip) == 0) return rt::set_error(0);
    }
    // On failure every output, the scratch slots included, is set to -1.
    for (int32_t* out : {x, y, wheel, buttons, clip}) {
        if (out) *out = -1;
    }
    return rt::set_error(1);
}

int32_t move_mouse(int32_t x, int32_t y, int32_t visibility, int32_t clip) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || screen->driver->set_mouse == nullptr) return rt::set_error(1);
    DrawBracket lock;  // the screen lock, unless the caller holds it
    screen->driver->set_mouse(x, y, visibility, clip);
    return rt::set_error(0);
}

//----------------------------------------------------------------------------
// Emulated palette and status ports

constexpr int32_t kPortReadIndex = 0x3C7, kPortWriteIndex = 0x3C8, kPortData = 0x3C9, kPortStatus = 0x3DA;

// One state for both directions of the data port; writing either index port resets all three
// fields.
struct PalettePorts {
    int32_t index;
    int32_t component;  // 0 red, 1 green, 2 blue
    uint32_t entry;     // 0x00BBGGRR being assembled
};

PalettePorts g_ports;

// Only depths up to 8 have a palette: depth 4 gives 16 entries, depth 16 gives 0, which makes the
// ports answer 255 or -1.
int32_t palette_size(const ScreenState& screen) { return screen.depth <= 8 ? 1 << screen.depth : 0; }

int32_t port_in(int32_t port) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 255;
    if (port == kPortStatus) {
        if (screen->driver->wait_vsync) screen->driver->wait_vsync();
        return 8;
    }
    int32_t size = palette_size(*screen);
    if (port != kPortData || size == 0) return 255;
    int32_t index = g_ports.index & (size - 1);
    // Components are read as 6-bit values: a stored 255 reads as 63. After blue the index advances
    // and wraps, so with 16 entries index 15 moves to 0.
    int32_t value = static_cast<int32_t>(screen->palette_rgb[index] >> (8 * g_ports.component) & 0xFF) / 4;
    if (++g_ports.component == 3) {
        g_ports.component = 0;
        g_ports.index = (index + 1) % size;
    }
    return value;
}

int32_t port_out(int32_t port, int32_t value) {
    ScreenState* screen = current_screen();
    int32_t size = screen ? palette_size(*screen) : 0;
    if (size == 0) return -1;
    if (port == kPortReadIndex || port == kPortWriteIndex) {
        g_ports = {value & (size - 1), 0, 0};
        return 0;
    }
    if (port != kPortData) return -1;
    // Each 6-bit value is scaled to 8 bits and placed by component, red lowest: 63 becomes 252.
    g_ports.entry |= static_cast<uint32_t>((value & 0x3F) * 4) << (8 * g_ports.component);
    if (++g_ports.component == 3) {
        uint32_t entry = g_ports.entry;
        // The colour is set only after all three components arrive; the index then moves on with
        // the same wrap as reads.
        set_palette_colour(g_ports.index & (size - 1), static_cast<int32_t>(entry & 0xFF),
                           static_cast<int32_t>(entry >> 8 & 0xFF), static_cast<int32_t>(entry >> 16 & 0xFF));
        g_ports = {(g_ports.index + 1) % size, 0, 0};
    }
    return 0;
}

//----------------------------------------------------------------------------
// Line input

constexpr int32_t kLineLimit = 1024;

int32_t input_line(rt::StringDescriptor* prompt, void* target, int32_t target_size, int32_t fill, int32_t question_mark,
                   int32_t newline) {
    if (prompt) {
        rt::print_string(0, prompt, 0);
    }
    if (question_mark) rt::print_cstr(0, "? ", 0);
    std::vector<char> line(kLineLimit);
    // Reads through whichever read_line the hook table holds, into a kLineLimit-byte buffer; a
    // missing hook or a null result gives error 4, and the newline is printed first even then.
    char* read = rt::hooks().read_line ? rt::hooks().read_line(line.data(), kLineLimit) : nullptr;
    if (newline) rt::print_end(0, rt::PRINT_NEWLINE);
    if (read == nullptr) return rt::set_error(4);
    std::size_t length = std::strlen(read);
    if (length > 0 && read[length - 1] == '\r') read[length - 1] = '\0';  // Enter ends the line, it is not part of it
    rt::str_assign(target, target_size, read, 0, fill);
    return rt::set_error(0);
}

//----------------------------------------------------------------------------
// Slots with fixed answers

void view_changed() {}
int32_t reserved_query() { return 0; }

// Positional, so the order must follow the slots of rt::RuntimeHooks; input_line fills two
// neighbouring slots.
constexpr rt::RuntimeHooks kGraphicsHooks{
    read_key_text, wait_key,         key_pending, clear_screen,   set_colors, set_cursor,      set_text_size,
    cursor_column, cursor_row,       get_cursor,  get_text_size,  write_text, write_text_wide, read_line,
    key_down,      read_mouse,       move_mouse,  port_in,        port_out,   view_changed,    input_line,
    input_line,    read_screen_cell, sleep_ms,    reserved_query, page_copy,  page_select,
};

}  // namespace

void install_graphics_hooks() {
    rt::hooks() = kGraphicsHooks;
    // Clearing the port state drops any half-written palette entry left from an earlier screen.
    g_ports = {};
}

}  // namespace gfx
