// The window layer's records: WindowState, which every window driver's init
// clears and fills, and WindowInput, the state that outlives a driver; the
// window flags; and vk_scan_table, the map between scan codes and virtual keys.
//
// Threads and the screen lock. A threaded driver (GDI, DirectDraw) has two
// threads on these records: the program thread, which calls the driver's
// operations, and the update thread, which creates, serves and destroys the
// window and presents the framebuffer. They meet under one re-entrant
// critical section, the screen lock (`WindowInput::lock`), which the update
// thread holds for every pass and around open_window and close_window, so the
// window procedure always runs under it. The OpenGL driver has no update
// thread: everything below then belongs to the program thread, which also
// runs the window procedure (its poll_events).
//
// Who writes each field, and when (reads by the other thread take the lock
// unless marked otherwise):
//   before the update thread starts    written by start_window_driver on the
//                                      program thread; read-only afterwards,
//                                      so either thread reads them freely
//   update thread, under the lock      the program thread reads them under
//                                      the lock
//   either thread, under the lock      written and read only under the lock
//   atomic                             read and written through window_is_open
//                                      and set_window_open, without the lock
//   program thread only                never touched by the update thread
#pragma once

#include <cstdint>

#include "gfx/drivers/platform/platform.h"
#include "gfx/pixels/converters.h"

namespace gfx {

namespace window_layer {

// Window flags: the `flags` argument of a window driver's init.
inline constexpr int32_t WINDOW_FULL_SCREEN = 0x01;    // no frame; positions of set_mouse are screen positions
inline constexpr int32_t WINDOW_OPENGL = 0x02;         // OpenGL only; no update thread, no redraw class styles
inline constexpr int32_t WINDOW_NO_SWITCH = 0x04;      // Alt+Enter and maximise do not switch to full screen
inline constexpr int32_t WINDOW_NO_FRAME = 0x08;       // windowed style is a bare popup
inline constexpr int32_t WINDOW_SHAPED = 0x10;         // layered window with a colour key (GDI only)
inline constexpr int32_t WINDOW_ALWAYS_ON_TOP = 0x20;  // made topmost when created

inline constexpr int kClassNameSize = 140;
inline constexpr int kPaletteSize = 256;
// last_screen_x holds this until the cursor's screen position has been seen.
inline constexpr int32_t kNoScreenPosition = 0xFFFF;

struct WindowState {
    int32_t os_version;                // (major << 8) | minor. Before the thread.
    platform::HINSTANCE instance;      // the program's module. Before the thread.
    platform::WNDCLASSA window_class;  // registered at start-up. Before the thread.
    // The program window, null until created. Update thread, under the lock
    // (open_window and close_window run there, also for a display switch).
    platform::HWND window;
    // Staged palette: red, green, blue, flags (PC_NOCOLLAPSE), the platform's
    // entry layout. Either thread, under the lock.
    platform::PALETTEENTRY palette[kPaletteSize];
    // The driver's row converter, null when rows are shown as they are.
    // Update thread (the driver's open_window and presentation step).
    PixelConverter converter;
    // Monitor for full screen. Before the thread; the update thread replaces
    // it at a display switch, under the lock.
    platform::HMONITOR monitor;
    // 1 from start-up until shutdown; the update thread runs while it is 1.
    // Atomic: shutdown clears it without the lock (window_is_open).
    int32_t is_open;
    int32_t palette_changed;  // set by set_palette, cleared by the pass. Under the lock.
    // The window has the focus and is not minimised. Update thread, under
    // the lock (set before the start-up signal, then by WM_ACTIVATE and
    // display switches).
    int32_t is_active;
    int32_t width, height;  // display size in pixels. Before the thread.
    int32_t depth;          // bits per pixel, at least 8. Before the thread.
    // Window flags; a display switch toggles WINDOW_FULL_SCREEN on the update
    // thread. Before the thread, then under the lock.
    int32_t flags;
    int32_t refresh_rate;             // requested rate, 0 for any. Before the thread.
    const char* title;                // caption text, not owned. Before the thread.
    char class_name[kClassNameSize];  // "qxgfxclass_" + title. Before the thread.
    // The driver's window steps, stored by its init before start-up. Before
    // the thread. open_window returns 0 once the window and display objects
    // exist (it also stores the display's rate in the screen's refresh_rate);
    // close_window tears them down (and tolerates a failed open); paint
    // redraws the whole window. The three run on the update thread under the
    // lock (also for a display switch). thread_proc is the driver's update
    // thread (null without one), started with the start-up event.
    int (*open_window)();
    void (*close_window)();
    void (*paint)();
    void (*thread_proc)(void* startup_event);
    int32_t cursor_clipped;  // cursor confined to the client area. Under the lock.
};

// The part of the window layer that survives a driver's init.
struct WindowInput {
    // TrackMouseEvent, or emulated_track_mouse_event; found at the first
    // start-up and kept (a program may put either in place before). Program
    // thread, before the thread; read-only afterwards.
    platform::BOOL (*track_mouse_event)(platform::TRACKMOUSEEVENT* request);
    // MonitorFromPoint and MonitorFromWindow of "user32", null where the
    // platform lacks them; looked up at every start-up, before the thread.
    platform::HMONITOR (*monitor_from_point)(platform::POINT point, platform::DWORD flags);
    platform::HMONITOR (*monitor_from_window)(platform::HWND window, platform::DWORD flags);
    // Mouse-leave tracking is armed. Cleared at start-up (a new window has
    // none armed), then update thread, under the lock.
    int32_t is_tracking;
    // The screen lock. Initialised by start_window_driver before the thread
    // starts and deleted by stop_window_driver after it has ended.
    platform::CRITICAL_SECTION lock;
    // 1 while `lock` exists (a threaded driver is open). Written only while no
    // update thread runs (before it starts, after it has ended), so both
    // threads read it freely; lock and unlock do nothing while it is 0.
    int32_t lock_ready;
    // The running update thread, null when there is none. Program thread only.
    platform::HANDLE update_thread_handle;
    int32_t saved_screensaver;  // screen-saver switch at start-up. Program thread only.
    int32_t cursor_visible;     // Either thread, under the lock.
    int32_t buttons;            // 1 left, 2 right, 4 middle, 8 and 16 extra. Under the lock.
    int32_t wheel, hwheel;      // wheel step counters. Under the lock.
    int32_t mouse_x, mouse_y;   // last position in client pixels. Either thread, under the lock.
    // The cursor was in the client area at the last message. Cleared at
    // start-up, then update thread, under the lock.
    int32_t mouse_inside;
    // Last cursor position on the screen; last_screen_x is kNoScreenPosition
    // until one is seen. Set before the thread, then update thread, under the lock.
    int32_t last_screen_x, last_screen_y;
    platform::UINT enter_message;  // registered mouse-enter message. Before the thread.
};

WindowState& window_state();
WindowInput& window_input();

// Clears the whole WindowState, as every window driver's init does first.
// Program thread, with no update thread running.
void clear_window_state();

// is_open, read and written atomically: the program thread clears it at
// shutdown while the update thread tests it between passes.
bool window_is_open();
void set_window_open(bool open);

// One entry of vk_scan_table: a PC scan code and the one or two virtual keys
// behind it (second_key 0: none).
struct VkScanEntry {
    uint8_t scancode;
    uint8_t virtual_key;
    uint8_t second_key;
};

inline constexpr int kVkScanEntries = 86;
// The 86 keys in scan-code order, then an entry with scan code 0 that ends
// the table. Both shift keys map to VK_SHIFT.
extern const VkScanEntry vk_scan_table[kVkScanEntries + 1];

// The scan code of the first entry whose first or second virtual key is
// `virtual_key`, or 0.
uint8_t scancode_of_virtual_key(uint32_t virtual_key);

// The handle of the window that a window driver has open, or null when none
// is open. Program thread.
void* open_window_handle();

}  // namespace window_layer
}  // namespace gfx
