// Opening and closing the graphics screen, its pages and its window title.
//
// At most one screen is open at a time. While it is open the library owns the
// runtime's hook table, so text output, keys, the mouse and sleeping go to the
// graphics screen. Results of the open operations go through rt::set_error: 0
// success, 1 invalid arguments or no display driver could be opened.
//
// Driver choice: the environment variable RIZOR names a driver of driver_list
// (compared without regard to case) or "null" for a screen without window;
// unset, every driver is tried, windowed and then full screen.
//
// The screen record, the screen lock and the drawing bracket are in
// gfx/core/screen_state.h, which this header includes.
#pragma once

#include <cstdint>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/driver.h"

namespace gfx {

// Flags of the open operations.
inline constexpr int32_t SCREEN_NO_WINDOW = -1;          // null driver, no window
inline constexpr int32_t SCREEN_EXIT_CLOSE = INT32_MIN;  // 0x80000000: close at process exit
inline constexpr int32_t SCREEN_FULL_SCREEN = 0x01;
inline constexpr int32_t SCREEN_OPENGL_WINDOW = 0x02;
inline constexpr int32_t SCREEN_NO_SWITCH = 0x04;
inline constexpr int32_t SCREEN_NO_FRAME = 0x08;
inline constexpr int32_t SCREEN_SHAPED = 0x10;  // implies no switch and no frame
inline constexpr int32_t SCREEN_ALWAYS_ON_TOP = 0x20;
inline constexpr int32_t SCREEN_WITH_ALPHA = 0x40;

// Opens a screen of any size. Depth 1, 2, 4, 8, 15, 16, 24 or 32 (15 gives 16,
// 24 gives 32); width and height 1..65535. Error 1 for invalid arguments (an
// open screen then stays open) or when no driver opens (no screen is left).
void screen_res(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate);
// Opens numbered mode 1..21 (modes 14..21 take a depth of 8, 15, 16, 24 or 32
// in place of their own), or closes the screen with mode 0. Returns the error code.
int32_t screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate);
// Opens `mode` and, when that works and a page number is non-zero, selects
// the work and visible pages.
int32_t screen_mode_pages(int32_t mode, int32_t work_page, int32_t visible_page);
// Closes the screen and restores the console (80 x 25, cleared).
int32_t screen_close();
// Closes an open screen at process exit, leaving the console as it is.
void screen_exit_handler();

// Row 0 of the work page, or null without a screen. Makes the screen the
// drawing target with the plain pixel routines.
uint8_t* screen_pointer();
// The platform handle of the graphics window, or null (no window is open with
// the null driver).
void* window_handle();
// Sets the window title (at most 127 bytes are kept); it stays for later openings.
void set_screen_title(const char* title);
// The current title, or null before one is set or a screen opens.
const char* screen_title();

// Selects work and visible pages; returns the previous pair as work + 256 *
// visible. Page numbers outside the screen's pages are ignored.
int32_t page_select(int32_t work_page, int32_t visible_page);
// Copies the view of one page to another (negative source: the work page,
// negative target: the visible page). Error 1 for a page that does not exist.
int32_t page_copy(int32_t source_page, int32_t target_page);

// The driver list that screen openings search; `list` must end with null.
// Returns the previous list. For embedding programs and tests.
const DisplayDriver* const* use_driver_list(const DisplayDriver* const* list);

}  // namespace gfx
