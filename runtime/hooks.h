// The table of replaceable console operations.
//
// While a graphics screen is open the graphics library fills every slot, so
// text output, key input, the mouse and sleeping go to the graphics window;
// when the screen closes it zeroes them all again. A null slot means "not
// replaced": the dispatcher then performs the console version.
//
// Dispatch rule: a dispatcher reads its slot; when the slot is set it calls it
// with its own arguments unchanged and returns the slot's result, otherwise it
// runs the console version: that of the installed console backend, or the
// runtime's own where the runtime keeps the console's state (the key ring).
// dispatch_hook (console_backend.h) is that rule. Slots are declared in their
// fixed order.
#pragma once

#include <cstdint>

#include "runtime/string_descriptor.h"

namespace rt {

struct RuntimeHooks {
    // 0: next key as a temporary string, empty when none waits.
    StringDescriptor* (*read_key_text)();
    // 1: waits for the next key and returns its code.
    int32_t (*wait_key)();
    // 2: non-zero when a key waits.
    int32_t (*key_pending)();
    // 3: clears the text/graphics area (mode as the clear operation takes it).
    void (*clear_screen)(int32_t mode);
    // 4: sets the drawing colours (flags bit 0: no foreground, bit 1: no background); returns the previous ones.
    uint32_t (*set_colors)(uint32_t foreground, uint32_t background, int32_t flags);
    // 5: moves the text cursor (1-based, 0 keeps); returns the packed cursor.
    int32_t (*set_cursor)(int32_t row, int32_t column, int32_t visibility);
    // 6: changes the text grid; returns the packed previous size.
    int32_t (*set_text_size)(int32_t columns, int32_t rows);
    // 7: 1-based text cursor column.
    int32_t (*cursor_column)();
    // 8: 1-based text cursor row.
    int32_t (*cursor_row)();
    // 9: both cursor coordinates, 1-based; a null out pointer is skipped.
    void (*get_cursor)(int32_t* column, int32_t* row);
    // 10: the text grid size; a null out pointer is skipped.
    void (*get_text_size)(int32_t* columns, int32_t* rows);
    // 11: writes bytes at the cursor; the mask is the print mask of the item.
    int32_t (*write_text)(const uint8_t* bytes, int32_t length, int32_t mask);
    // 12: the same for 16-bit text.
    int32_t (*write_text_wide)(const uint16_t* units, int32_t length, int32_t mask);
    // 13: line editor; fills and returns the buffer.
    char* (*read_line)(char* buffer, int32_t size);
    // 14: -1 while the key with this scan code (0..127) is held, else 0.
    int32_t (*key_down)(int32_t scan_code);
    // 15: reads the mouse; returns an error code.
    int32_t (*read_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);
    // 16: moves, shows or confines the pointer; returns an error code.
    int32_t (*move_mouse)(int32_t x, int32_t y, int32_t visibility, int32_t clip);
    // 17: emulated hardware port read.
    int32_t (*port_in)(int32_t port);
    // 18: emulated hardware port write.
    int32_t (*port_out)(int32_t port, int32_t value);
    // 19: told after the text view rows changed.
    void (*view_changed)();
    // 20: prompt, read a line and assign it to the target; returns an error code.
    int32_t (*input_line)(StringDescriptor* prompt, void* target, int32_t target_size, int32_t fill,
                          int32_t question_mark, int32_t newline);
    // 21: as slot 20 for 16-bit text.
    int32_t (*input_line_wide)(StringDescriptor* prompt, void* target, int32_t target_size, int32_t fill,
                               int32_t question_mark, int32_t newline);
    // 22: a text cell's character (flag 0) or colours; 1-based column and row.
    int32_t (*read_screen_cell)(int32_t column, int32_t row, int32_t colour_flag);
    // 23: sleeps (milliseconds, -1 = until a key), ending early on a key.
    void (*sleep_ms)(int32_t milliseconds);
    // 24: returns 0; consulted by nothing.
    int32_t (*reserved_query)();
    // 25: copies a video page; returns an error code.
    int32_t (*copy_page)(int32_t source_page, int32_t target_page);
    // 26: selects the work and visible pages; returns the previous pair.
    int32_t (*set_pages)(int32_t work_page, int32_t visible_page);
};

inline constexpr int kHookSlotCount = 27;
static_assert(sizeof(RuntimeHooks) == kHookSlotCount * sizeof(void (*)()), "27 function slots, no padding");

// The process-wide table (part of the runtime globals).
RuntimeHooks& hooks();

// True when slot `index` (0..26) holds a handler.
bool hook_slot_filled(int index);

// Dispatchers of this layer. Each consults the slot that it calls.

// Reads the mouse; without a graphics screen the console reports no mouse:
// every output becomes -1 and the result is error 1. The same without a console.
int32_t read_mouse_state(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);
// Moves, shows or confines the pointer; the console version sets error 1, as
// does the runtime without a console.
int32_t set_mouse_state(int32_t x, int32_t y, int32_t visibility, int32_t clip);
// Selects work and visible pages; -1 without further action when either is
// above 4. Without a screen or a console, error 1.
int32_t select_pages(int32_t work_page, int32_t visible_page);

}  // namespace rt
