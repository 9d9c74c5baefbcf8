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
// Threads: every slot is called from the program thread (a window driver's
// update thread calls none of them). Under each slot: whether the screen lock
// is held when it is called.
#pragma once

#include <cstdint>

namespace gfx {

struct DisplayDriver {
    const char* name;
    // Opens the display: title, width, height (display rows), bits per pixel,
    // refresh rate (Hz, 0 = any), window flags. 0 on success.
    // Not held; starts the update thread, if the driver has one.
    int (*init)(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags);
    // Closes what init opened; safe after a failed init.
    // May be held (closing from inside a frame): releases it first, then
    // stops the update thread.
    void (*exit)();
    // Enters and leaves the screen lock shared with the display's thread;
    // they nest on one thread.
    void (*lock)();
    void (*unlock)();
    // Stages palette entry `index` (0..255) as 8-bit red, green, blue.
    // Held: the update thread applies staged entries under the lock.
    void (*set_palette)(int32_t index, int32_t red, int32_t green, int32_t blue);
    // Waits for the next vertical retrace (or a frame's worth of time).
    // Not held, or the update thread could not present meanwhile.
    void (*wait_vsync)();
    // Mouse in client pixels, wheel counter, buttons, clip state; -1 (outputs
    // untouched) when no position is available. Either; takes it to read.
    int (*get_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);
    // Moves the pointer (x < 0 keeps it), shows/hides it and confines it (< 0 keeps).
    // Either: the calling thread moves the cursor; the window's thread only
    // changes its shape.
    void (*set_mouse)(int32_t x, int32_t y, int32_t cursor, int32_t clip);
    // Sets the window caption. Either: a driver whose window thread must
    // take the lock to handle the caption leaves a held lock around the call.
    void (*set_window_title)(const char* text);
    // Moves the window (0x80000000 keeps a coordinate); previous (top << 16) | left, or 0.
    // Either, as for the caption.
    int32_t (*set_window_pos)(int32_t x, int32_t y);
    // Display modes of a depth as (width << 16) | height, malloc'ed (caller frees); null when none.
    // Not held; needs no open display.
    int32_t* (*fetch_modes)(int32_t depth, int32_t* count);
    // Presents the back buffer (drivers that draw through their own buffers).
    // Not held: a page copy calls it instead of copying.
    void (*flip)();
    // Serves the window's messages from the program's thread (drivers
    // without an update thread). Not held.
    void (*poll_events)();
};

}  // namespace gfx
