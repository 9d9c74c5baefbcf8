/*
 * Fills the runtime's hook table with graphics-screen handlers. The cursor and grid queries read
 * the current screen's 0-based text_col/text_row and hand them out 1-based. The key and mouse
 * handlers reach the screen's driver while holding its lock. The remaining text slots answer as a
 * screen that shows no text and never has a key pending. install_graphics_hooks copies the whole
 * constexpr table into rt::hooks(), so nothing here is reachable by the runtime before that call.
 * The screen handlers check current_screen() first and return 0, -1 or an error code when there is
 * none.
 */
#include "gfx/draw/text_handlers.h"

#include <initializer_list>

#include "console/console.h"
#include "gfx/core/screen.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"

namespace gfx {

namespace {

//----------------------------------------------------------------------------
// Cursor and grid queries

int32_t set_cursor(int32_t row, int32_t column, int32_t) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 0;
    // An explicit move drops any wrap left pending by a write that filled the last cell, so the
    // next write starts at the new cursor rather than scrolling first.
    screen->flags &= ~TEXT_WRAP_PENDING;
    // A row or column of 0 or below keeps the current one; values come in 1-based and are stored
    // 0-based.
    if (row - 1 >= 0) screen->text_row = row - 1;
    if (column - 1 >= 0) screen->text_col = column - 1;
    // The console's own column is kept in step with the screen cursor.
    console::output().column = screen->text_col;
    // Row goes in bits 8-15 and column in bits 0-7, both made 1-based by the added 0x101: 0-based
    // row 2, column 4 gives 0x0204 + 0x101 = 0x0305.
    return ((screen->text_row & 0xFF) << 8 | (screen->text_col & 0xFF)) + 0x101;
}

int32_t cursor_column() {
    ScreenState* screen = current_screen();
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
// Keys and mouse

// Holds the screen lock for the life of a handler unless the caller already
// holds it.
class LockIfNeeded {
public:
    // Locks only when neither SCREEN_LOCKED nor SCREEN_AUTO_LOCKED is set; took_ remembers this so
    // the destructor unlocks only a lock it took. A driver without lock or unlock functions is
    // skipped.
    explicit LockIfNeeded(ScreenState& screen) : screen_(screen) {
        took_ = !(screen.flags & (SCREEN_LOCKED | SCREEN_AUTO_LOCKED));
        if (took_ && screen.driver->lock) screen.driver->lock();
    }
    ~LockIfNeeded() {
        if (took_ && screen_.driver->unlock) screen_.driver->unlock();
    }
    // Copies are forbidden because each copy would unlock again in its destructor.
    LockIfNeeded(const LockIfNeeded&) = delete;
    LockIfNeeded& operator=(const LockIfNeeded&) = delete;

private:
    ScreenState& screen_;
    bool took_;
};

int32_t key_down(int32_t scan_code) {
    ScreenState* screen = current_screen();
    // Scan codes outside 0..kKeyStateCount-1 read as not pressed.
    if (screen == nullptr || scan_code < 0 || scan_code >= kKeyStateCount) return 0;
    LockIfNeeded lock(*screen);
    // A pressed key answers -1, the runtime's true value.
    return screen->key_states[scan_code] ? -1 : 0;
}

int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
    // Missing wheel, buttons or clip outputs are pointed at scratch, so the driver always gets
    // five valid pointers; x and y must be given.
    int32_t scratch[3];
    if (wheel == nullptr) wheel = &scratch[0];
    if (buttons == nullptr) buttons = &scratch[1];
    if (clip == nullptr) clip = &scratch[2];
    ScreenState* screen = current_screen();
    if (screen && screen->driver->get_mouse && x && y) {
        LockIfNeeded lock(*screen);
        // The driver's 0 means success; the result of rt::set_error(0) is returned.
        if (screen->driver->get_mouse(x, y, wheel, buttons, clip) == 0) return rt::set_error(0);
    }
    // Without a screen, mouse support or x/y, or when the driver fails, every output the caller
    // passed is set to -1.
    for (int32_t* out : {x, y, wheel, buttons, clip}) {
        if (out) *out = -1;
    }
    return rt::set_error(1);
}

int32_t move_mouse(int32_t x, int32_t y, int32_t visibility, int32_t clip) {
    ScreenState* screen = current_screen();
    // Error 1 when there is no screen or the driver cannot place the mouse.
    if (screen == nullptr || screen->driver->set_mouse == nullptr) return rt::set_error(1);
    LockIfNeeded lock(*screen);
    screen->driver->set_mouse(x, y, visibility, clip);
    return rt::set_error(0);
}

//----------------------------------------------------------------------------
// Slots whose graphics versions arrive with graphics text output and the
// window's key buffer. Until then they act as a screen that shows no text and
// never has a key pending.

rt::StringDescriptor* read_key_text() { return &rt::globals().empty_string; }
int32_t wait_key() { return 0; }
int32_t key_pending() { return 0; }
void clear_screen(int32_t) {}
uint32_t set_colors(uint32_t, uint32_t, int32_t) { return 0; }
// Reports the current grid without changing it, columns in the low 16 bits and rows above.
int32_t set_text_size(int32_t, int32_t) {
    ScreenState* screen = current_screen();
    return screen ? (screen->text_columns & 0xFFFF) | screen->text_rows << 16 : 0;
}
int32_t write_text(const uint8_t*, int32_t, int32_t) { return 0; }
int32_t write_text_wide(const uint16_t*, int32_t, int32_t) { return 0; }
// The buffer is emptied so the caller reads an empty line.
char* read_line(char* buffer, int32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return buffer;
}
int32_t port_in(int32_t) { return 0; }
int32_t port_out(int32_t, int32_t value) { return value; }
// Line input fails with error 4.
int32_t input_line(rt::StringDescriptor*, void*, int32_t, int32_t, int32_t, int32_t) { return rt::set_error(4); }
int32_t read_screen_cell(int32_t, int32_t, int32_t) { return 0; }
void sleep_ms(int32_t) {}

//----------------------------------------------------------------------------
// Slots with fixed answers

void view_changed() {}
int32_t reserved_query() { return 0; }

// Entries must follow the field order of rt::RuntimeHooks; input_line fills two neighbouring
// slots.
constexpr rt::RuntimeHooks kGraphicsHooks{
    read_key_text,  wait_key,   key_pending,     clear_screen,   set_colors,     set_cursor,
    set_text_size,  cursor_column, cursor_row,   get_cursor,     get_text_size,  write_text,
    write_text_wide, read_line, key_down,        read_mouse,     move_mouse,     port_in,
    port_out,       view_changed, input_line,    input_line,     read_screen_cell, sleep_ms,
    reserved_query, page_copy,  page_select,
};

}  // namespace

// Assigning the whole table replaces every hook at once.
void install_graphics_hooks() { rt::hooks() = kGraphicsHooks; }

}  // namespace gfx
