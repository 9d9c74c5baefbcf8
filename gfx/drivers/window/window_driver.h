// What the window drivers ("DirectX", "GDI", "OpenGL") share: start-up and
// shutdown of the window and its update thread, the screen lock, the palette
// staging area, the mouse, caption and position operations and the
// sleep-based retrace wait. The update thread's common shape is in
// update_thread.h, the window and its procedure in window_events.h.
//
// A driver's init clears WindowState (clear_window_state), stores its four
// window steps (open_window, close_window, paint, thread_proc) and calls
// start_window_driver; stop_window_driver is its exit (OpenGL's exit ends with
// it). The other operations here go straight into the driver tables.
//
// Threads: everything here is called on the program thread. Operations that
// touch the shared records take the screen lock themselves (it nests, so a
// caller that holds it may call them too); the exceptions are said below.
#pragma once

#include <cstdint>

namespace gfx::window_layer {

struct WindowState;

// Starts the window layer for a display of width x height at `depth` bits
// and `refresh_rate` Hz (0: any), with the window flags of window_state.h:
// records the system version and monitor, turns the screen saver off,
// registers the window class "qxgfxclass_" + title (the title cut at 128
// characters), and, unless the flags ask for OpenGL, starts the driver's
// thread_proc and waits until it has opened the window or ended. 0 on
// success; -1 when the thread ended (or could not start) without opening the
// window. The caller then calls stop_window_driver, as after any failed init.
// `title` must outlive the window (it is not copied); null counts as "".
int start_window_driver(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                        int32_t flags);

// Ends what start_window_driver began: releases the screen lock if the
// program holds it (SCREEN_LOCKED), ends the update thread and waits for it
// (the thread closes its window itself), restores the screen saver and
// unregisters the class. Safe after a failed or partial start and when called
// twice (it does nothing while the layer is not open). Returns 0.
int stop_window_driver();
// stop_window_driver in the shape of a driver's exit slot.
void window_driver_exit();

// Enter and leave the screen lock. They nest on one thread. Without an
// update thread (OpenGL) there is no lock and they do nothing.
void lock();
void unlock();

// Stages palette entry `index` as red, green, blue (flags PC_NOCOLLAPSE) for
// the update thread's next pass. `index` must be 0..255: the driver interface
// promises it, and an index outside is ignored.
void set_palette(int32_t index, int32_t red, int32_t green, int32_t blue);

// The sleep between frames that stands in for a retrace wait: 1000 / r ms for
// the open screen's refresh rate r, 16 ms when it is unknown (0).
void wait_vsync();
// Its length for a refresh rate; rates that are not positive count as unknown.
int32_t vsync_sleep_ms(int32_t refresh_rate);

// Mouse position in client pixels, wheel counter, buttons (1 left, 2 right,
// 4 middle, 8 and 16 the extra buttons) and whether the cursor is confined.
// -1, writing nothing, while the window is inactive or the cursor was outside
// its client area at the last message. Null outputs are skipped.
int get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);

// Moves the cursor to client position (x, y), limited to the display (x < 0
// leaves it and ignores y; in full screen the position is a screen position);
// get_mouse reports the position as given until the next mouse message.
// cursor 0 hides it over the client area, > 0 shows it; clip 0 frees it, > 0
// confines it to the client area; negative values leave either unchanged.
void set_mouse(int32_t x, int32_t y, int32_t cursor, int32_t clip);

// Sets the caption. The window's thread handles the caption under the screen
// lock, so a lock the program holds (SCREEN_LOCKED) is left for the call.
void set_window_title(const char* text);

// Moves the window's top-left corner to (x, y) on the desktop; 0x80000000 in
// either keeps that coordinate. Returns the previous position as
// (top << 16) | (left & 0xFFFF); 0 in full screen (which it leaves alone) and
// when there is no window.
int32_t set_window_pos(int32_t x, int32_t y);

// The desktop's width, height, bits per pixel and refresh rate (0 or 1 when
// the display reports none). A library entry, not a driver slot; null
// outputs are skipped.
void get_desktop_info(int32_t* width, int32_t* height, int32_t* depth, int32_t* refresh);

// Sets the display to the window's width, height and depth for full screen
// (ChangeDisplaySettingsA with CDS_FULLSCREEN; the refresh rate is filled in
// but not flagged, so the platform picks it), as the GDI and OpenGL drivers
// do; true when the display took it.
bool change_to_full_screen(const WindowState& state);

// The display modes (EnumDisplaySettingsA) whose bits per pixel `matches`
// takes for `depth`, as (width << 16) | height, for the drivers'
// fetch_modes: malloc'ed (the caller frees it), null when none; the count
// goes to `count` when it is not null.
int32_t* display_modes_matching(bool (*matches)(int64_t bits_per_pixel, int32_t depth), int32_t depth, int32_t* count);

}  // namespace gfx::window_layer
