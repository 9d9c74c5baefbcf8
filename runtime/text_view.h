// Text cursor, text view rows, text grid and clearing.
//
// Each entry ends in a hook slot, so with a graphics screen open the same call
// acts on the graphics screen. Rows and columns at this interface are 1-based;
// the stored view rows are 0-based, with -1 meaning "unset" (the whole grid).
#pragma once

#include <cstdint>

namespace rt {

// The text grid size through the get_text_size slot or the console; both 0
// without either.
void text_grid_size(int32_t* columns, int32_t* rows);

// Sets the text view to rows top..bottom (1-based; 0 = first/last row, a
// negative value keeps the current one). Returns top + bottom * 65536, or 0 when
// the rows are rejected (nothing changes then). With `move_cursor` the cursor
// goes to column 1 of the top row.
int32_t set_text_view(int32_t top, int32_t bottom, bool move_cursor = true);
// 0-based top row; an unset value becomes 0.
int32_t text_view_top();
// 0-based bottom row; an unset value becomes the last row.
int32_t text_view_bottom();
// Both rows, 1-based; null outputs are skipped.
void get_text_view(int32_t* top, int32_t* bottom);
// Forgets the text view rows (both unset again).
void mark_text_view_unset();

// Moves the text cursor (1-based, 0 keeps the coordinate, visibility -1 keeps
// it). An invalid position moves nothing and only applies the visibility.
// Returns the packed cursor: column in bits 0-7, row in bits 8-15.
int32_t move_text_cursor(int32_t row, int32_t column, int32_t visibility);

// Changes the text grid (arguments not above 0 keep their count) and returns 0,
// or, when both are not above 0, returns the packed size (columns in bits
// 0-15, rows in bits 16-31).
int32_t set_text_grid(int32_t columns, int32_t rows);

// Clears the text screen; `mode` is passed to the clear handler.
void clear_text(int32_t mode);

}  // namespace rt
