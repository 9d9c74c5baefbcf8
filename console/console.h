// The text console: the console versions of the hooked operations, used while
// no graphics screen is open, and the console output handle (file number 0).
//
// This is the least console the rest of the system needs: output goes to the
// process's standard output, the text grid is a remembered size (80 x 25 until
// something sets another), the cursor is a remembered position, and there is
// no mouse and only one page.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

namespace console {

// Zeroes the console's state; part of the runtime's start-up.
void reset_state();
// Sets up the console output handle the first time it is needed.
void ensure_output_initialised();
// File number 0.
rt::FileHandle& output();

// Size query: the console's columns and rows (80 x 25 when none is known);
// null outputs are skipped.
void text_size(int32_t* columns, int32_t* rows);
// Sets the remembered grid (arguments not above 0 keep their value); returns
// the previous size, columns in bits 0-15 and rows in bits 16-31.
int32_t set_text_size(int32_t columns, int32_t rows);
// Clears the console text screen.
void clear_screen(int32_t mode);
// Moves the cursor (1-based, 0 keeps); returns column | row << 8 | visible << 16.
int32_t set_cursor(int32_t row, int32_t column, int32_t visibility);
// Told when the text view rows change.
void view_changed();

// No mouse on the console: every output becomes -1 and the result is error 1.
int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);
// Error 1: the console cannot move a pointer.
int32_t move_mouse(int32_t x, int32_t y, int32_t visibility, int32_t clip);
// The console has one page: selecting 0 and 0 succeeds (previous pair 0),
// anything else is error 1.
int32_t set_pages(int32_t work_page, int32_t visible_page);

}  // namespace console
