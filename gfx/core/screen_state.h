// The screen record and what every layer does with the open screen: find it,
// lock it, mark rows changed, post events.
//
// At most one screen is open at a time; the screen layer (gfx/screen) opens
// and closes it and sets the record here. Drawing, the pixel routines and the
// drivers only read it, and take the screen lock while they change pixels.
//
// Threads and the screen lock. Two threads share the record once a window
// driver is open: the program thread, which draws, and the driver's update
// thread, which presents and owns the window. Every field below is written by
// the program thread while no update thread exists (opening and closing), or
// as marked:
//   pages[*] rows, dirty_rows      program thread, under the screen lock; the
//                                  update thread reads and clears dirty_rows
//                                  under the lock, and marks every row
//                                  changed on focus changes, display switches
//                                  and display changes
//   palette_rgb, attribute_map     program thread, under the screen lock; the
//                                  update thread reads them under the lock
//   visible_page, visible_buffer   program thread, under the screen lock
//   key_states                     update thread, under the screen lock
//   refresh_rate                   the driver, when it opens its window (on
//                                  the update thread, under the lock)
//   event_queue, event_read/write  either thread, under event_lock only
//   text_col/row, text cells       program thread only
//   flags                          program thread: the opening sets
//                                  SCREEN_ALPHA_PRIMS, SCREEN_OPENGL and
//                                  HAS_MMX before a driver starts; after that
//                                  only under the screen lock (the lock
//                                  operations, which clear their bits before
//                                  releasing it, and update_screen_flags)
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/core/builtin_data.h"
#include "runtime/lock.h"

namespace gfx {

struct DisplayDriver;

struct ModeInfo {
    uint16_t width;  // pixels; 0 marks a mode that does not exist
    uint16_t height;
    uint8_t depth;          // bits per pixel
    uint8_t scanline_size;  // display rows per framebuffer row (1 or 2)
    const PaletteInfo* palette;
    const FontInfo* font;
    int32_t text_columns;  // wide enough for any screen size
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
    int32_t serial;       // number of this opening (first is 1)
    int32_t mode_number;  // 1..21, or -1 when opened by screen_res
    uint8_t** pages;      // page_count buffers of height * pitch bytes
    int32_t page_count;
    int32_t visible_page;
    uint8_t* visible_buffer;
    int32_t width, height;
    int32_t depth;            // 1, 2, 4 or 8 (palette), 16 or 32
    int32_t bytes_per_pixel;  // 1, 2 or 4
    int32_t pitch;            // bytes per row; rows are not padded
    uint32_t* colour_map;     // 256: the mode palette's colours as 0x00BBGGRR
    uint32_t* palette_rgb;    // 256: the current palette as 0x00BBGGRR
    uint8_t* attribute_map;   // 16: colour numbers behind the attributes
    uint8_t* dirty_rows;      // height * scanline_size; non-zero: row changed since the driver copied it
    const DisplayDriver* driver;
    uint32_t colour_mask;
    const PaletteInfo* mode_palette;
    int32_t scanline_size;
    int32_t text_col, text_row;  // 0-based text cursor
    const FontInfo* font;
    int32_t text_columns, text_rows;
    uint8_t* key_states;       // 128, one per scan code, non-zero while held
    int32_t refresh_rate;      // written by the driver, 0 when unknown
    TextCell** text_cells;     // per page, text_columns * text_rows cells
    ScreenEvent* event_queue;  // 128 events posted by the window
    int32_t event_read, event_write;
    rt::RuntimeLock event_lock;
    uint32_t flags;
};

namespace detail {
extern ScreenState* g_current_screen;  // current_screen's answer; set only through set_current_screen
}

// The open screen, or null. Inline: every drawing and text call asks, often
// several times.
inline ScreenState* current_screen() { return detail::g_current_screen; }
// Makes `screen` (or null) the open screen; for the screen layer only.
void set_current_screen(ScreenState* screen);

// Takes the screen lock for a batch of drawing; nested calls do nothing.
void screen_lock();
// Marks rows first..last changed (negative last: the last row; negative
// first: 0) when the work page is visible, and releases the lock.
void screen_unlock(int32_t first_row, int32_t last_row);

// Sets, then clears, bits of the open screen's flags, under the screen lock
// (taken here unless already held).
void update_screen_flags(uint32_t set_bits, uint32_t clear_bits);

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
// Sets that block; the screen layer allocates it with the screen.
void set_converter_scratch(uint8_t* block);

}  // namespace gfx
