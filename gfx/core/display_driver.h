// The display driver interface: a name and thirteen operations in a fixed
// slot order.
//
// It lives with the records because the lower layers call through it (the
// screen lock, the palette); the drivers themselves are in gfx/drivers.
//
// An absent operation is null and callers test before calling. The screen
// layer calls `exit` after every failed `init` as well as at shutdown, so every
// `exit` must be safe after a partial `init` and when called twice. Driver
// operations return 0 for success and -1 (or non-zero) for failure.
//
// Threads: every slot is called from the program thread. `init` and `exit`
// run without the screen lock (they start and stop the update thread);
// `lock` and `unlock` take and release it; `set_palette` is called with the
// lock held; the others are called without it and take it themselves where
// they touch what the update thread uses.
#pragma once

#include <cstdint>

namespace gfx {

struct DisplayDriver {
    const char* name;
    // Opens the display: title, width, height (display rows), bits per pixel,
    // refresh rate (Hz, 0 = any), window flags. 0 on success.
    int (*init)(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                int32_t flags);
    // Closes what init opened; safe after a failed init.
    void (*exit)();
    // Enters and leaves the screen lock shared with the display's thread.
    void (*lock)();
    void (*unlock)();
    // Stages palette entry `index` (0..255) as 8-bit red, green, blue.
    void (*set_palette)(int32_t index, int32_t red, int32_t green, int32_t blue);
    // Waits for the next vertical retrace (or a frame's worth of time).
    void (*wait_vsync)();
    // Mouse in client pixels, wheel counter, buttons, clip state; -1 (outputs
    // untouched) when no position is available.
    int (*get_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);
    // Moves the pointer (x < 0 keeps it), shows/hides it and confines it (< 0 keeps).
    void (*set_mouse)(int32_t x, int32_t y, int32_t cursor, int32_t clip);
    // Sets the window caption.
    void (*set_window_title)(const char* text);
    // Moves the window (0x80000000 keeps a coordinate); previous (top << 16) | left, or 0.
    int32_t (*set_window_pos)(int32_t x, int32_t y);
    // Display modes of a depth as (width << 16) | height, malloc'ed (caller frees); null when none.
    int32_t* (*fetch_modes)(int32_t depth, int32_t* count);
    // Presents the back buffer (drivers that draw through their own buffers).
    void (*flip)();
    // Serves the window's messages from the program's thread.
    void (*poll_events)();
};

}  // namespace gfx
