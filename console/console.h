// The text console: the console versions of the hooked operations, used while
// no graphics screen is open, the console output handle (file number 0), and
// the console keyboard.
//
// Output goes to standard output. On a terminal, cursor moves, clearing, the
// text view and cursor visibility are ANSI sequences and the size comes from
// the terminal; elsewhere they change only the remembered state and the size
// is 80 x 25. Input is read from standard input without waiting: on a terminal
// in raw mode (restored at exit and on signals that end the process), the bytes
// of characters, cursor and function keys and Alt and Ctrl combinations become
// key events; piped input is read the same way. The terminal going away and
// SIGINT, SIGTERM and SIGHUP push the close request (0x6BFF), as the window's
// close button does. There is no mouse and only one page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/console_backend.h"
#include "runtime/runtime.h"

namespace console {

// The console's record for the runtime: the operations below that stand for
// hook slots, and its start-up, output and input services. The console
// installs it itself before main; the runtime reaches the console only
// through it.
const rt::ConsoleBackend& backend();

// Zeroes the console's state; part of the runtime's start-up.
void reset_state();
// Sets up the console output handle the first time it is needed.
void ensure_output_initialised();
// File number 0.
rt::FileHandle& output();

// Size query: columns and rows (a size set through set_text_size, else the
// terminal's, else 80 x 25); null outputs are skipped.
void text_size(int32_t* columns, int32_t* rows);
// Sets the grid (arguments not above 0 keep their value); returns the
// previous size, columns in bits 0-15 and rows in bits 16-31.
int32_t set_text_size(int32_t columns, int32_t rows);
// Clears the console text screen and homes the cursor.
void clear_screen(int32_t mode);
// Moves the cursor (1-based, 0 keeps); returns column | row << 8 | visible << 16.
int32_t set_cursor(int32_t row, int32_t column, int32_t visibility);
// Told when the text view rows change: sets the terminal's scrolling region.
void view_changed();
// Sounds the terminal's bell (nothing when standard output is no terminal).
void beep();

// No mouse on the console: every output becomes -1 and the result is error 1.
int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);
// Error 1: the console cannot move a pointer.
int32_t move_mouse(int32_t x, int32_t y, int32_t visibility, int32_t clip);
// The console has one page: selecting 0 and 0 succeeds (previous pair 0),
// anything else is error 1.
int32_t set_pages(int32_t work_page, int32_t visible_page);

// Reads whatever input is waiting and pushes its keys into the runtime's
// console key ring. Waits only when a read ends inside a key's bytes, and for
// 50 ms at most, for the rest of them: ESC with nothing after it is the
// Escape key.
void poll_input();
// Input is read in blocks of at most this many bytes.
inline constexpr std::size_t kInputBlockSize = 256;

// Forgets what is known about standard input (its mode, its end) and which
// signals the console has taken over, for a process whose standard input was
// replaced, such as a child given a terminal.
void reset_input();

// One key event decoded from input bytes.
struct TerminalKey {
    uint32_t character;  // 0 for keys without one
    uint32_t scan_code;  // PC keyboard numbering
    uint32_t virtual_key;
    uint32_t control_state;  // rt::KEY_* bits
};
// Decodes a block of input bytes into key events. A lone ESC at the end of
// the block is the Escape key.
std::vector<TerminalKey> decode_input(const uint8_t* bytes, std::size_t count);

}  // namespace console
