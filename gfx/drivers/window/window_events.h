// The graphics window: its creation, message loop and window procedure.
//
// handle_window_message turns the window's messages into
//   - key codes in the KeyBuffer (gfx/drivers/key_buffer.h): characters from
//     WM_CHAR, extended keys from WM_KEYDOWN (once per repeat), 0x6BFF for the
//     close box;
//   - ScreenEvent records in the open screen's event queue (post_screen_event);
//   - the mouse state that get_mouse reports (WindowInput);
//   - key_states cleared and every row marked changed on focus changes;
// and switches between windowed and full screen on Alt+Enter or the maximise
// box (close_window, toggle WINDOW_FULL_SCREEN, open_window), unless the
// window has WINDOW_NO_SWITCH. F10, a lone Alt and Alt+F4 never reach the
// system: the first two post nothing, Alt+F4 leaves 0x6BFF.
//
// Threads: the procedure runs where the window's messages are drained, the
// update thread (or, for OpenGL, the thread calling poll_events), always under
// the screen lock for a threaded driver. It therefore touches the records of
// window_state.h, the KeyBuffer and the screen's key_states and dirty_rows
// without further locking.
#pragma once

#include <cstdint>

#include "gfx/drivers/platform/platform.h"

namespace gfx::window_layer {

// ScreenEvent types.
inline constexpr int32_t EVENT_NONE = 0;                  // never posted
inline constexpr int32_t EVENT_KEY_PRESS = 1;             // scancode, character (0: extended key)
inline constexpr int32_t EVENT_KEY_RELEASE = 2;           // scancode, character
inline constexpr int32_t EVENT_KEY_REPEAT = 3;            // scancode, character
inline constexpr int32_t EVENT_MOUSE_MOVE = 4;            // x, y, dx, dy
inline constexpr int32_t EVENT_MOUSE_BUTTON_PRESS = 5;    // button 1, 2, 4, 8 or 16
inline constexpr int32_t EVENT_MOUSE_BUTTON_RELEASE = 6;  // button
inline constexpr int32_t EVENT_MOUSE_DOUBLE_CLICK = 7;    // button
inline constexpr int32_t EVENT_MOUSE_WHEEL = 8;           // new wheel count
inline constexpr int32_t EVENT_MOUSE_ENTER = 9;
inline constexpr int32_t EVENT_MOUSE_EXIT = 10;
inline constexpr int32_t EVENT_WINDOW_GAINED_FOCUS = 11;
inline constexpr int32_t EVENT_WINDOW_LOST_FOCUS = 12;
inline constexpr int32_t EVENT_WINDOW_CLOSE = 13;
inline constexpr int32_t EVENT_MOUSE_HWHEEL = 14;  // new hwheel count

// The timer that stands in for mouse-leave tracking, and its period.
inline constexpr platform::UINT_PTR kLeaveTimerId = 2;
inline constexpr platform::UINT kLeaveTimerMs = 100;

// Name of the registered message that reports the mouse entering the window.
inline constexpr const char* kEnterMessageName = "QX WM_MOUSEENTER emulation";

// Creates the program window of the registered class with the driver's
// styles and makes it the foreground window (topmost with
// WINDOW_ALWAYS_ON_TOP). 0, or -1 when no window could be made. Called by a
// driver's open_window, on the thread that will serve the window.
int make_main_window(platform::DWORD style, platform::DWORD ex_style, int x, int y, int width, int height);

// Runs the window procedure for every message waiting for the program
// window (the window is looked up afresh for each message: a display switch
// replaces it).
void drain_message_queue();

// Confines the cursor to the program window's client area.
void clip_cursor_to_client();

// Stands in for a missing TrackMouseEvent: a TME_LEAVE request starts a
// 100 ms timer (kLeaveTimerId) on its window that posts WM_MOUSELEAVE once the
// cursor has left the client area or is over another window. Returns the
// timer's result; 0 for any other request.
platform::BOOL emulated_track_mouse_event(platform::TRACKMOUSEEVENT* request);

// That timer's callback.
void leave_check_timer(platform::HWND window, platform::UINT message, platform::UINT_PTR id, platform::DWORD time);

// The window procedure of the window class.
platform::LRESULT handle_window_message(platform::HWND window, platform::UINT message, platform::WPARAM w_param,
                                        platform::LPARAM l_param);

}  // namespace gfx::window_layer
