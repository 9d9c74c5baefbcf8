/*
 * Keeps the text view rows in two file-scope globals, 0-based with -1 for unset, and sends cursor,
 * grid and clear requests through the runtime's hook slots. set_text_view resolves each bound
 * against the grid height: a positive value is taken as is, a negative one keeps the current row,
 * and zero means the first or last row. It then validates the bounds before storing them.
 * move_text_cursor checks a position against that view and the grid width. After the hooks, the
 * console output handle's column and width are updated so later output on file 0 matches the new
 * cursor and grid.
 */
#include "runtime/text_view.h"

#include "runtime/console_backend.h"
#include "runtime/context.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

constexpr int32_t kUnset = -1;
constexpr int32_t kRowsWhenUnknown = 25;

int32_t g_view_top = kUnset;
int32_t g_view_bottom = kUnset;

// File number 0, whose column and width follow the text cursor and grid.
FileHandle& console_output() { return globals().console_output; }

// Without a screen or a console there is no grid.
void no_text_grid(int32_t* columns, int32_t* rows) {
    if (columns) *columns = 0;
    if (rows) *rows = 0;
}

int32_t grid_rows() {
    int32_t rows = 0;
    text_grid_size(nullptr, &rows);
    // A grid that reports no rows (as no_text_grid does) is treated as 25 rows, so the view still
    // has a range to check against.
    return rows > 0 ? rows : kRowsWhenUnknown;
}

int32_t grid_columns() {
    int32_t columns = 0;
    text_grid_size(&columns, nullptr);
    return columns;
}

int32_t place_cursor(int32_t row, int32_t column, int32_t visibility) {
    console_backend().ensure_output_initialised();
    int32_t packed = dispatch_hook<&RuntimeHooks::set_cursor>(row, column, visibility);
    // Column 0 keeps the current column, so only a given column updates the handle; its column is
    // 0-based, e.g. column 5 stores 4.
    if (column != 0) console_output().column = column - 1;
    return packed;
}

bool cursor_position_valid(int32_t row, int32_t column) {
    // Row 0 keeps the current row, so it is not checked against the view.
    if (row != 0) {
        int32_t top = 0, bottom = 0;
        get_text_view(&top, &bottom);
        if (row < top || row > bottom) return false;
    }
    // With a grid width of 0, every nonzero column fails here.
    return column == 0 || (column >= 1 && column <= grid_columns());
}

}  // namespace

void text_grid_size(int32_t* columns, int32_t* rows) {
    dispatch_hook_or<&RuntimeHooks::get_text_size>(no_text_grid, columns, rows);
}

int32_t set_text_view(int32_t top, int32_t bottom, bool move_cursor) {
    int32_t rows = grid_rows();
    bool changed = false;
    if (top > 0) {
        changed = true;
    } else if (top < 0) {
        // text_view_top is 0-based, so 1 is added to compare and store like the other 1-based
        // bounds.
        top = text_view_top() + 1;
    } else {
        top = 1;
        changed = true;
    }
    if (bottom > 0) {
        changed = true;
    } else if (bottom < 0) {
        bottom = text_view_bottom() + 1;
    } else {
        bottom = rows;
        changed = true;
    }
    // Example with 25 rows: top 5 and bottom 30 fail the `bottom > rows` test, so 0 is returned
    // and the stored view, hook and cursor are left alone.
    if (bottom < top || top <= 0 || bottom <= 0 || top > rows || bottom > rows) return 0;
    // Only when both bounds are negative does changed stay false: nothing is stored, no hook runs
    // and the cursor stays, but the packed rows are still returned.
    if (changed) {
        g_view_top = top - 1;
        g_view_bottom = bottom - 1;
        dispatch_hook<&RuntimeHooks::view_changed>();
        if (move_cursor) move_text_cursor(top, 1, -1);
    }
    // Example: rows 5..20 give 5 + 20 * 65536 = 1310725.
    return top + bottom * 65536;
}

int32_t text_view_top() {
    if (g_view_top == kUnset) g_view_top = 0;
    return g_view_top;
}

int32_t text_view_bottom() {
    // The bottom is filled in from the grid height at first read and kept until
    // mark_text_view_unset. A later grid change does not alter it unless set_text_view runs again.
    if (g_view_bottom == kUnset) g_view_bottom = grid_rows() - 1;
    return g_view_bottom;
}

void get_text_view(int32_t* top, int32_t* bottom) {
    if (top) *top = text_view_top() + 1;
    if (bottom) *bottom = text_view_bottom() + 1;
}

void mark_text_view_unset() {
    g_view_top = kUnset;
    g_view_bottom = kUnset;
}

int32_t move_text_cursor(int32_t row, int32_t column, int32_t visibility) {
    set_error(0);
    if (cursor_position_valid(row, column)) return place_cursor(row, column, visibility);
    set_error(1);
    set_error(0);
    // An invalid position still reaches the hook, with row and column 0 so both are kept and only
    // the visibility takes effect.
    return place_cursor(0, 0, visibility);
}

int32_t set_text_grid(int32_t columns, int32_t rows) {
    console_backend().ensure_output_initialised();
    int32_t result = dispatch_hook<&RuntimeHooks::set_text_size>(columns, rows);
    // The handle's width follows only a positive column count; a count of 0 or less leaves it as
    // it was.
    if (columns > 0) console_output().width = columns;
    if (columns > 0 || rows > 0) {
        // Any change resets the view to the whole new grid and puts the cursor at row 1, column 1.
        // The hook's result is then replaced by 0.
        set_text_view(0, 0, true);
        return 0;
    }
    return result;
}

void clear_text(int32_t mode) {
    console_backend().ensure_output_initialised();
    dispatch_hook<&RuntimeHooks::clear_screen>(mode);
    // Clearing puts file 0's column back to the line start, whatever the mode.
    console_output().column = 0;
}

}  // namespace rt
