/*
 * Sends console text to standard output, or to the runtime's write_text hook when one is set, and
 * keeps the output handle's column up to date. The file-scope OutputState is filled in lazily by
 * ensure_output_initialised, which the size, cursor, screen and beep calls run first. It records
 * whether stdout is a terminal, any text size the caller set, and the cursor's place and
 * visibility. Escape sequences are written only when stdout is a terminal. The mouse calls and any
 * page other than the first report error 1 through set_error.
 */
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include <sys/ioctl.h>

#include "console/console.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/text_view.h"

namespace console {

namespace {

// Zero-initialised, so ready is 0 until first use; reset_state zeroes it again, so the next call
// detects the terminal afresh.
struct OutputState {
    int32_t ready;
    int32_t terminal;  // standard output is a terminal
    int32_t columns;   // set through set_text_size; 0 = not set
    int32_t rows;
    int32_t cursor_column;  // 1-based
    int32_t cursor_row;
    int32_t cursor_visible;
};

OutputState g_state;

constexpr int32_t kDefaultColumns = 80;
constexpr int32_t kDefaultRows = 25;

void emit(const char* format, int a = 0, int b = 0) {
    if (!g_state.terminal) return;
    std::printf(format, a, b);
    std::fflush(stdout);
}

// The column counts the bytes since the last line break: only the bytes
// after the last '\r' or '\n' of the write matter.
void track_column(rt::FileHandle& handle, const uint8_t* bytes, int32_t length) {
    int32_t after_break = length;
    while (after_break > 0 && bytes[after_break - 1] != '\r' && bytes[after_break - 1] != '\n') --after_break;
    // For "ab\ncd" (length 5) the loop stops at after_break 3, giving column 5 - 3 = 2. Without
    // any break, after_break reaches 0 and the length is added to the old column.
    handle.column = after_break > 0 ? length - after_break : handle.column + length;
}

int32_t write_output(rt::FileHandle& handle, const uint8_t* bytes, int32_t length, int32_t mask) {
    if (bytes == nullptr || length <= 0) return 0;
    track_column(handle, bytes, length);
    // The column is tracked before this check, so it stays right whichever path does the writing;
    // the hook's return value is passed back unchanged.
    if (auto handler = rt::hooks().write_text) return handler(bytes, length, mask);
    std::fwrite(bytes, 1, static_cast<std::size_t>(length), stdout);
    if (g_state.terminal) std::fflush(stdout);
    return 0;
}

void flush_output(rt::FileHandle&) { std::fflush(stdout); }

constexpr rt::FileOps kOutputOps{write_output, flush_output};

bool terminal_size(int32_t& columns, int32_t& rows) {
    winsize size{};
    // A window size of zero counts as unknown, so callers keep their own defaults.
    if (!g_state.terminal || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

}  // namespace

void reset_state() { g_state = OutputState{}; }

void ensure_output_initialised() {
    if (g_state.ready) return;
    g_state.ready = 1;
    g_state.terminal = isatty(STDOUT_FILENO);
    g_state.cursor_column = 1;
    g_state.cursor_row = 1;
    g_state.cursor_visible = 1;
    rt::FileHandle& handle = output();
    handle.ops = &kOutputOps;
    handle.column = 0;
    int32_t columns = 0, rows = 0;
    handle.width = terminal_size(columns, rows) ? columns : 0;
}

rt::FileHandle& output() { return rt::globals().console_output; }

void text_size(int32_t* columns, int32_t* rows) {
    ensure_output_initialised();
    int32_t c = kDefaultColumns, r = kDefaultRows;
    if (g_state.columns > 0 && g_state.rows > 0) {
        c = g_state.columns;
        r = g_state.rows;
    } else {
        terminal_size(c, r);
    }
    if (columns) *columns = c;
    if (rows) *rows = r;
}

int32_t set_text_size(int32_t columns, int32_t rows) {
    int32_t old_columns = 0, old_rows = 0;
    text_size(&old_columns, &old_rows);
    if (columns > 0 || rows > 0) {
        // A zero or negative size keeps the old one: set_text_size(0, 50) on 80x25 gives 80x50,
        // and the terminal is asked to resize to match.
        g_state.columns = columns > 0 ? columns : old_columns;
        g_state.rows = rows > 0 ? rows : old_rows;
        emit("\x1b[8;%d;%dt", g_state.rows, g_state.columns);
    }
    // The old size is packed with columns in the low 16 bits and rows above them: 80x25 gives
    // 0x190050.
    return (old_columns & 0xFFFF) | old_rows << 16;
}

void clear_screen(int32_t) {
    ensure_output_initialised();
    g_state.cursor_column = 1;
    g_state.cursor_row = 1;
    emit("\x1b[2J\x1b[H");
}

int32_t set_cursor(int32_t row, int32_t column, int32_t visibility) {
    ensure_output_initialised();
    if (row > 0) g_state.cursor_row = row;
    if (column > 0) g_state.cursor_column = column;
    if (row > 0 || column > 0) emit("\x1b[%d;%dH", g_state.cursor_row, g_state.cursor_column);
    if (visibility >= 0) {
        g_state.cursor_visible = visibility != 0;
        emit(g_state.cursor_visible ? "\x1b[?25h" : "\x1b[?25l");
    }
    // For row 3, column 10 with the cursor visible, the result is 0x0A | 0x300 | 0x10000 =
    // 0x1030A.
    return (g_state.cursor_column & 0xFF) | (g_state.cursor_row & 0xFF) << 8 | g_state.cursor_visible << 16;
}

void view_changed() {
    ensure_output_initialised();
    // The 0-based text view rows become the terminal's 1-based scroll region.
    emit("\x1b[%d;%dr", rt::text_view_top() + 1, rt::text_view_bottom() + 1);
}

void beep() {
    ensure_output_initialised();
    emit("\a");
}

int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t*) {
    for (int32_t* out : {x, y, wheel, buttons}) {
        if (out) *out = -1;
    }
    return rt::set_error(1);
}

int32_t move_mouse(int32_t, int32_t, int32_t, int32_t) { return rt::set_error(1); }

int32_t set_pages(int32_t work_page, int32_t visible_page) {
    // Only the first page exists, so non-positive page numbers succeed and set error 0.
    bool only_page = work_page <= 0 && visible_page <= 0;
    return rt::set_error(only_page ? 0 : 1);
}

}  // namespace console
