/*
 * Keeps the text console's cursor, size and output state in one zeroed record and serves the
 * runtime's console hooks from it. reset_state zeroes the record; ensure_output_initialised then
 * homes the cursor and points file number 0 at standard output, once per reset. Size, cursor and
 * page calls only read or change the record, and mouse calls always fail.
 */
#include "console/console.h"

#include <cstdio>
#include <initializer_list>

namespace console {

namespace {

struct ConsoleState {
    int32_t output_ready;
    int32_t columns;  // 0 = not known
    int32_t rows;
    int32_t cursor_column;  // 1-based
    int32_t cursor_row;
    int32_t cursor_visible;
};

ConsoleState g_state;

constexpr int32_t kDefaultColumns = 80;
constexpr int32_t kDefaultRows = 25;

int32_t write_to_stdout(rt::FileHandle& handle, const uint8_t* bytes, int32_t length, int32_t mask) {
    // A write_text hook takes over the whole write, so the handle's column is not tracked on that
    // path.
    if (auto handler = rt::hooks().write_text) return handler(bytes, length, mask);
    if (bytes == nullptr || length <= 0) return 0;
    std::fwrite(bytes, 1, static_cast<std::size_t>(length), stdout);
    for (int32_t i = 0; i < length; ++i) {
        // The column counts bytes since the last CR or LF: writing "ab\ncd" from column 0 leaves
        // it at 2.
        handle.column = (bytes[i] == '\r' || bytes[i] == '\n') ? 0 : handle.column + 1;
    }
    return 0;
}

void flush_stdout(rt::FileHandle&) { std::fflush(stdout); }

constexpr rt::FileOps kStdoutOps{write_to_stdout, flush_stdout};

}  // namespace

void reset_state() { g_state = ConsoleState{}; }

void ensure_output_initialised() {
    // output_ready makes the set-up run once until reset_state clears it again.
    if (g_state.output_ready) return;
    g_state.output_ready = 1;
    g_state.cursor_column = 1;
    g_state.cursor_row = 1;
    g_state.cursor_visible = 1;
    rt::FileHandle& handle = output();
    handle.ops = &kStdoutOps;
    handle.column = 0;
}

rt::FileHandle& output() { return rt::globals().console_output; }

void text_size(int32_t* columns, int32_t* rows) {
    if (columns) *columns = g_state.columns > 0 ? g_state.columns : kDefaultColumns;
    if (rows) *rows = g_state.rows > 0 ? g_state.rows : kDefaultRows;
}

int32_t set_text_size(int32_t columns, int32_t rows) {
    int32_t old_columns = 0, old_rows = 0;
    text_size(&old_columns, &old_rows);
    if (columns > 0) g_state.columns = columns;
    if (rows > 0) g_state.rows = rows;
    // The size before the change, packed: 80 x 25 returns 80 | 25 << 16 = 0x190050.
    return (old_columns & 0xFFFF) | (old_rows << 16);
}

void clear_screen(int32_t) {
    g_state.cursor_column = 1;
    g_state.cursor_row = 1;
}

int32_t set_cursor(int32_t row, int32_t column, int32_t visibility) {
    if (row > 0) g_state.cursor_row = row;
    if (column > 0) g_state.cursor_column = column;
    if (visibility >= 0) g_state.cursor_visible = visibility != 0;
    // Row and column keep only their low 8 bits, so column 300 reads back as 44.
    return (g_state.cursor_column & 0xFF) | (g_state.cursor_row & 0xFF) << 8 | g_state.cursor_visible << 16;
}

void view_changed() {}

int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t*) {
    for (int32_t* out : {x, y, wheel, buttons}) {
        if (out) *out = -1;
    }
    return rt::set_error(1);
}

int32_t move_mouse(int32_t, int32_t, int32_t, int32_t) { return rt::set_error(1); }

int32_t set_pages(int32_t work_page, int32_t visible_page) {
    // Only page numbers of 0 or below succeed.
    bool only_page = work_page <= 0 && visible_page <= 0;
    return rt::set_error(only_page ? 0 : 1);
}

}  // namespace console
