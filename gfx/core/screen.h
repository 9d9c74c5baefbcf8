// The graphics screen: opening and closing, the screen record, pages, changed
// rows, the screen lock, the event queue and the window title.
//
// At most one screen is open at a time. While it is open the library owns the
// runtime's hook table, so text output, keys, the mouse and sleeping go to the
// graphics screen. Results of the open operations go through rt::set_error: 0
// success, 1 invalid arguments or no display driver could be opened.
//
// Driver choice: the environment variable RIZOR names a driver of driver_list
// (compared without regard to case) or "null" for a screen without window;
// unset, every driver is tried, windowed and then full screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/core/builtin_data.h"
#include "gfx/drivers/driver.h"
#include "runtime/lock.h"

namespace gfx {

struct ModeInfo {
    uint16_t width;          // pixels; 0 marks a mode that does not exist
    uint16_t height;
    uint8_t depth;           // bits per pixel
    uint8_t scanline_size;   // display rows per framebuffer row (1 or 2)
    const PaletteInfo* palette;
    const FontInfo* font;
    int32_t text_columns;    // wide enough for any screen size
    int32_t text_rows;
};

inline constexpr int kModeCount = 21;
// Modes 1..21 at indices 0..20.
extern const ModeInfo mode_table[kModeCount];

struct TextCell {
    uint16_t character;
    uint32_t foreground;
    uint32_t background;
};
static_assert(sizeof(TextCell) == 12);
static_assert(offsetof(TextCell, foreground) == 4 && offsetof(TextCell, background) == 8);

struct ScreenEvent {
    int32_t type;
    int32_t data[4];
};
static_assert(sizeof(ScreenEvent) == 20);

inline constexpr int kEventQueueSize = 128;
inline constexpr int kKeyStateCount = 128;

// ScreenState flags.
inline constexpr uint32_t SCREEN_LOCKED = 0x1;
inline constexpr uint32_t SCREEN_AUTO_LOCKED = 0x2;
inline constexpr uint32_t TEXT_WRAP_PENDING = 0x4;
inline constexpr uint32_t SCREEN_ALPHA_PRIMS = 0x8;
inline constexpr uint32_t HAS_MMX = 0x1000000;
inline constexpr uint32_t SCREEN_OPENGL = 0x20000000;

struct ScreenState {
    int32_t serial;          // number of this opening (first is 1)
    int32_t mode_number;     // 1..21, or -1 when opened by screen_res
    uint8_t** pages;         // page_count buffers of height * pitch bytes
    int32_t page_count;
    int32_t visible_page;
    uint8_t* visible_buffer;
    int32_t width, height;
    int32_t depth;           // 1, 2, 4 or 8 (palette), 16 or 32
    int32_t bytes_per_pixel; // 1, 2 or 4
    int32_t pitch;           // bytes per row; rows are not padded
    uint32_t* colour_map;    // 256: the mode palette's colours as 0x00BBGGRR
    uint32_t* palette_rgb;   // 256: the current palette as 0x00BBGGRR
    uint8_t* attribute_map;  // 16: colour numbers behind the attributes
    uint8_t* dirty_rows;     // height * scanline_size; non-zero: row changed since the driver copied it
    const DisplayDriver* driver;
    uint32_t colour_mask;
    const PaletteInfo* mode_palette;
    int32_t scanline_size;
    int32_t text_col, text_row;  // 0-based text cursor
    const FontInfo* font;
    int32_t text_columns, text_rows;
    uint8_t* key_states;     // 128, one per scan code, non-zero while held
    int32_t refresh_rate;    // written by the driver, 0 when unknown
    TextCell** text_cells;   // per page, text_columns * text_rows cells
    ScreenEvent* event_queue;  // 128 events posted by the window
    int32_t event_read, event_write;
    rt::RuntimeLock event_lock;
    uint32_t flags;
};

// Flags of the open operations.
inline constexpr int32_t SCREEN_NO_WINDOW = -1;                 // null driver, no window
inline constexpr int32_t SCREEN_EXIT_CLOSE = INT32_MIN;         // 0x80000000: close at process exit
inline constexpr int32_t SCREEN_FULL_SCREEN = 0x01;
inline constexpr int32_t SCREEN_OPENGL_WINDOW = 0x02;
inline constexpr int32_t SCREEN_NO_SWITCH = 0x04;
inline constexpr int32_t SCREEN_NO_FRAME = 0x08;
inline constexpr int32_t SCREEN_SHAPED = 0x10;                  // implies no switch and no frame
inline constexpr int32_t SCREEN_ALWAYS_ON_TOP = 0x20;
inline constexpr int32_t SCREEN_WITH_ALPHA = 0x40;

// The open screen, or null.
ScreenState* current_screen();

// Opens a screen of any size. Depth 1, 2, 4, 8, 15, 16, 24 or 32 (15 gives 16,
// 24 gives 32); width and height 1..65535. Error 1 for invalid arguments (an
// open screen then stays open) or when no driver opens (no screen is left).
void screen_res(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags,
                int32_t refresh_rate);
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

// Takes the screen lock for a batch of drawing; nested calls do nothing.
void screen_lock();
// Marks rows first..last changed (negative last: the last row; negative
// first: 0) when the work page is visible, and releases the lock.
void screen_unlock(int32_t first_row, int32_t last_row);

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

// Appends an event to the queue (dropping the oldest when it is full).
void post_screen_event(const ScreenEvent& event);

// Drawing bracket: takes the driver's lock unless a lock is already held, and
// releases it at the end only if it took it. Rows written on the displayed
// page are marked changed.
class DrawBracket {
public:
    DrawBracket();
    ~DrawBracket();
    DrawBracket(const DrawBracket&) = delete;
    DrawBracket& operator=(const DrawBracket&) = delete;
    // Marks rows first..last (clamped to the screen) when `target_row0` is the
    // first byte of the displayed page.
    void mark_rows(const uint8_t* target_row0, int32_t first, int32_t last);
};

// The pixel converters' 2048-byte scratch block of the open screen, or null.
uint8_t* converter_scratch();

// The driver list that screen openings search; `list` must end with null.
// Returns the previous list. For embedding programs and tests.
const DisplayDriver* const* use_driver_list(const DisplayDriver* const* list);

}  // namespace gfx
