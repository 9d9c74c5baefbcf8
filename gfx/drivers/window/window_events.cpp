/*
 * Translates the program window's messages into key codes in the key buffer, ScreenEvent records
 * and the mouse fields of WindowInput, and creates, drains and serves that window.
 * handle_window_message first records whether the cursor is in the client area, then routes each
 * message to one handler. The handlers share window_state() and window_input() and add no locking
 * of their own. Mouse-enter comes from the registered enter message or from the first move of an
 * untracked cursor, and mouse-leave from TrackMouseEvent or the emulating timer; is_tracking pairs
 * them. Alt+Enter or maximise closes the window and reopens it in the other mode.
 */
#include "gfx/drivers/window/window_events.h"

#include <cstring>

#include "gfx/core/palette.h"
#include "gfx/core/screen_state.h"
#include "gfx/drivers/key_buffer.h"
#include "gfx/drivers/window/update_thread.h"
#include "gfx/drivers/window/window_state.h"
#include "runtime/keys.h"

namespace gfx::window_layer {

namespace {

using namespace platform;

// Compared with os_version, packed as (major << 8) | minor: 0x040A is 4.10 and 0x0500 is 5.0.
constexpr int32_t kMinVersionForWheel = 0x040A;
constexpr int32_t kMinVersionForExtraButtons = 0x0500;  // also the horizontal wheel
constexpr UINT kOemCodePage = 437;

//----------------------------------------------------------------------------
// Small helpers

void post_event(int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0, int32_t p4 = 0) {
    // Dropping EVENT_NONE lets a caller compute a type that may be none and post unconditionally,
    // as handle_mouse_move does.
    if (type == EVENT_NONE) return;
    post_screen_event(ScreenEvent{type, {p1, p2, p3, p4}});
}

// The client area in screen coordinates; empty when the window has none.
RECT client_rect_on_screen(HWND window) {
    RECT client{};
    // A failed query yields an all-zero rect, which contains no point, so the cursor then counts
    // as outside.
    if (!GetClientRect(window, &client)) return RECT{};
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapWindowPoints(window, HWND_DESKTOP, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool contains(const RECT& rect, POINT point) {
    // Half-open, like the rect: a point with x == right or y == bottom is outside.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// GetKeyboardState sets the high bit of a key's byte while that key is down.
bool key_is_down(const BYTE* keys, BYTE virtual_key) { return (keys[virtual_key] & 0x80) != 0; }

// Counters step with wrap-around: a wheel may turn for ever.
int32_t stepped(int32_t counter, bool up) {
    // The sum is taken in uint32 so overflow wraps instead of being undefined. Adding 0xFFFFFFFF
    // subtracts one: 0 stepped down gives -1, and INT32_MAX stepped up gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + (up ? 1u : 0xFFFFFFFFu));
}

void push_repeatedly(int32_t code, uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) key_buffer_push(code);
}

// While the lock is held the whole screen is shown again at the next pass.
void mark_all_rows_changed() { fill_dirty_rows(window_state().height, 1); }

void clear_key_states() {
    ScreenState* screen = current_screen();
    if (screen && screen->key_states) std::memset(screen->key_states, 0, kKeyStateCount);
}

//----------------------------------------------------------------------------
// Mouse tracking

// Arms mouse-leave tracking when the cursor comes into an active window that
// is not tracked yet; true when it did (the message then reports mouse_enter).
bool run_enter_check(HWND window) {
    WindowInput& input = window_input();
    // Already armed, or inactive: nothing is reported, so each enter is followed by a leave before
    // the next enter.
    if (input.is_tracking || !window_state().is_active) return false;
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    // is_tracking is set even when there is no tracking function. Enter is then reported once,
    // until a leave, a focus loss or a display switch clears the flag.
    if (input.track_mouse_event) input.track_mouse_event(&request);
    input.is_tracking = 1;
    // Confinement that was dropped while the window moved or lost focus is restored here.
    if (window_state().cursor_clipped) clip_cursor_to_client();
    return true;
}

LRESULT handle_enter_message(HWND window) {
    if (run_enter_check(window)) post_event(EVENT_MOUSE_ENTER);
    return 0;
}

LRESULT handle_mouse_leave(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    // While inactive, the default procedure takes the message and no exit is posted;
    // handle_activate posts the exit on deactivation.
    if (!window_state().is_active) return DefWindowProcA(window, message, w_param, l_param);
    post_event(EVENT_MOUSE_EXIT);
    window_input().is_tracking = 0;
    return 0;
}

//----------------------------------------------------------------------------
// Windowed <-> full screen

bool is_switch_request(UINT message, WPARAM w_param, LPARAM l_param) {
    // lParam has KF_ALTDOWN_BIT set while Alt is held, so only Alt+Enter counts as a switch
    // request.
    if (message == WM_SYSKEYDOWN) return w_param == VK_RETURN && (l_param & KF_ALTDOWN_BIT);
    return message == WM_SIZE && w_param == SIZE_MAXIMIZED;
}

// Reopens the display in the other mode, and in the previous one when that
// fails. A second failure leaves no window.
void reopen_in_other_mode() {
    WindowState& state = window_state();
    // Attempt 0 flips to the other mode. If that open fails, attempt 1 flips back and reopens the
    // previous mode, and returns whatever the result.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // close_window tolerates a failed open, so attempt 1 may call it after attempt 0's open
        // failed.
        if (state.close_window) state.close_window();
        state.flags ^= WINDOW_FULL_SCREEN;
        // A missing open_window counts as a failed open.
        bool opened = state.open_window && state.open_window() == 0;
        if (opened || attempt == 1) return;
    }
}

LRESULT switch_display_mode(HWND window) {
    WindowState& state = window_state();
    WindowInput& input = window_input();
    // The window is about to go away, so a tracked cursor gets its exit first. This exit is posted
    // even when WINDOW_NO_SWITCH then stops the switch.
    if (input.is_tracking) post_event(EVENT_MOUSE_EXIT);
    if (state.flags & WINDOW_NO_SWITCH) return 0;
    // Read from the old window before it is closed, and stored for the full-screen open.
    state.monitor = input.monitor_from_window ? input.monitor_from_window(window, MONITOR_DEFAULTTONEAREST) : nullptr;
    // Releases the cursor so it is not held to the old client rectangle while the window is
    // replaced.
    if (state.cursor_clipped) ClipCursor(nullptr);
    reopen_in_other_mode();
    // The staged palette is sent again and every row is marked changed, so the reopened display
    // shows the whole screen at the next pass.
    resend_palette();
    mark_all_rows_changed();
    state.is_active = 1;
    // The new window has no leave tracking armed, so the next move or enter message reports
    // mouse_enter again.
    input.is_tracking = 0;
    return 0;
}

//----------------------------------------------------------------------------
// Keys

uint32_t modifier_mask(const BYTE* keys, bool extended) {
    uint32_t mask = 0;
    // The generic and the side-specific shift codes all count, so either Shift key sets KEY_SHIFT.
    if (key_is_down(keys, VK_LSHIFT) || key_is_down(keys, VK_SHIFT) || key_is_down(keys, VK_RSHIFT)) {
        mask |= rt::KEY_SHIFT;
    }
    if (key_is_down(keys, VK_CONTROL) || key_is_down(keys, VK_LCONTROL)) mask |= rt::KEY_LEFT_CTRL;
    if (key_is_down(keys, VK_RCONTROL)) mask |= rt::KEY_RIGHT_CTRL;
    if (key_is_down(keys, VK_MENU) || key_is_down(keys, VK_LMENU)) mask |= rt::KEY_LEFT_ALT;
    if (key_is_down(keys, VK_RMENU)) mask |= rt::KEY_RIGHT_ALT;
    // KF_EXTENDED_BIT of lParam marks keys of the enhanced block.
    if (extended) mask |= rt::KEY_ENHANCED;
    return mask;
}

// The character the key types with the current modifiers, as a signed char;
// 0 for dead keys and keys without one.
int32_t typed_character(UINT virtual_key, UINT scan, const BYTE* keys) {
    // MapVirtualKeyA sets the top bit for a dead key, so read as a signed value the result is
    // negative.
    if (static_cast<int32_t>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_CHAR)) < 0) return 0;
    WORD out = 0;
    // ToAscii returns 1 for exactly one character. It returns 0 for none and 2 for a stored accent
    // plus this key; both of those give 0 here.
    if (ToAscii(virtual_key, scan, keys, &out, 0) != 1) return 0;
    // Bytes 128 to 255 come out negative: 0xE9, for example, gives -23.
    return static_cast<signed char>(out & 0xFF);
}

// WM_KEYDOWN, WM_KEYUP, and WM_SYSKEYDOWN other than Alt+Enter (treated as a
// key going down: Alt combinations give their extended codes, and Alt+F4 its
// close request).
LRESULT handle_key(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    UINT virtual_key = LOWORD(w_param);
    // The low word of lParam is the repeat count, the auto-repeats folded into this one message;
    // bits 16 to 23 hold the scan code.
    uint32_t repeat = LOWORD(static_cast<uintptr_t>(l_param));
    UINT scan = static_cast<UINT>((l_param >> 16) & 0xFF);
    // KF_REPEAT_BIT is set when the key was already down, which separates a repeat from the first
    // press.
    bool was_down = (l_param & KF_REPEAT_BIT) != 0;
    bool extended = (l_param & KF_EXTENDED_BIT) != 0;
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    int32_t character = typed_character(virtual_key, scan, keys);
    int32_t code =
        rt::console_key_translate(static_cast<uint32_t>(character), scan, virtual_key, modifier_mask(keys, extended));
    int32_t type = EVENT_KEY_RELEASE;
    if (message != WM_KEYUP) {
        type = was_down ? EVENT_KEY_REPEAT : EVENT_KEY_PRESS;
        // Only codes above 255 enter the key buffer here, once per folded repeat: a repeat count
        // of 3 pushes the code 3 times. Characters reach the buffer through WM_CHAR instead, which
        // TranslateMessage makes from these key messages.
        if (code > 255) push_repeatedly(code, repeat);
    }
    // Neither F10 nor Alt may open the system menu, and Alt+F4 must not close
    // the window: the program reads the close request and decides.
    if (virtual_key == VK_F10 || virtual_key == VK_MENU || code == rt::KEY_CLOSE_REQUEST) return 0;
    // The event carries the scan code from vk_scan_table, and the code only when it fits a byte:
    // code 65 is posted as 65, code 300 as 0.
    post_event(type, scancode_of_virtual_key(virtual_key), code >= 0 && code <= 255 ? code : 0);
    return DefWindowProcA(window, message, w_param, l_param);
}

// Characters come from the ANSI code page and go into the key buffer in code
// page 437, the text screen's.
LRESULT handle_character(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    // Only single-byte values are converted; larger wParam values go to the default procedure with
    // nothing pushed.
    if (w_param <= 255) {
        char ansi = static_cast<char>(w_param);
        WCHAR wide = 0;
        char oem[4] = {};
        // The ANSI byte becomes UTF-16 and then code page 437. If either step fails, nothing is
        // pushed.
        if (MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1) == 1 &&
            WideCharToMultiByte(kOemCodePage, 0, &wide, 1, oem, sizeof oem, nullptr, nullptr) >= 1) {
            // Only oem[0] is pushed, once for each repeat in lParam's low word.
            push_repeatedly(static_cast<uint8_t>(oem[0]), LOWORD(static_cast<uintptr_t>(l_param)));
        }
    }
    return DefWindowProcA(window, message, w_param, l_param);
}

//----------------------------------------------------------------------------
// Mouse

// Deltas come from the cursor's screen position, so they keep counting while
// the cursor is confined or captured.
LRESULT handle_mouse_move(HWND window, WPARAM w_param, LPARAM l_param, POINT cursor) {
    WindowInput& input = window_input();
    // Client coordinates come from lParam's two words; only the deltas use the screen position
    // passed in.
    int32_t x = LOWORD(static_cast<uintptr_t>(l_param));
    int32_t y = HIWORD(static_cast<uintptr_t>(l_param));
    input.mouse_x = x;
    input.mouse_y = y;
    int32_t dx = 0, dy = 0;
    // Until a screen position has been seen, the deltas stay zero, so the first move posts no move
    // event.
    if (input.last_screen_x != kNoScreenPosition) {
        // For example, a last position of (100, 50) and a new one of (103, 48) give dx 3 and dy
        // -2.
        dx = cursor.x - input.last_screen_x;
        dy = cursor.y - input.last_screen_y;
    }
    input.last_screen_x = cursor.x;
    input.last_screen_y = cursor.y;
    // Zero movement, or an inactive window, gives EVENT_NONE, which post_event drops.
    int32_t type = (dx != 0 || dy != 0) && window_state().is_active ? EVENT_MOUSE_MOVE : EVENT_NONE;
    // An enter replaces the move but carries the same position and deltas.
    if (run_enter_check(window)) type = EVENT_MOUSE_ENTER;
    post_event(type, x, y, dx, dy);
    return DefWindowProcA(window, WM_MOUSEMOVE, w_param, l_param);
}

LRESULT press_button(HWND window, UINT message, WPARAM w_param, LPARAM l_param, int32_t button, int32_t type) {
    // Capture keeps button-up and move messages coming while the cursor is outside the window.
    SetCapture(window);
    window_input().buttons |= button;
    post_event(type, button);
    return DefWindowProcA(window, message, w_param, l_param);
}

// The capture stays while any button is still held.
LRESULT release_button(HWND window, UINT message, WPARAM w_param, LPARAM l_param, int32_t button) {
    WindowInput& input = window_input();
    input.buttons &= ~button;
    // Only a capture that this window holds is released.
    if (input.buttons == 0 && GetCapture() == window) ReleaseCapture();
    post_event(EVENT_MOUSE_BUTTON_RELEASE, button);
    return DefWindowProcA(window, message, w_param, l_param);
}

// 8 for the first extra button, 16 for the second, 0 for anything else.
int32_t extra_button(WPARAM w_param) {
    // The high word of wParam tells which extra button the message is for.
    switch (HIWORD(w_param)) {
        case XBUTTON1: return 8;
        case XBUTTON2: return 16;
        default: return 0;
    }
}

LRESULT handle_button(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
        case WM_LBUTTONDOWN: return press_button(window, message, w_param, l_param, 1, EVENT_MOUSE_BUTTON_PRESS);
        case WM_LBUTTONDBLCLK: return press_button(window, message, w_param, l_param, 1, EVENT_MOUSE_DOUBLE_CLICK);
        case WM_LBUTTONUP: return release_button(window, message, w_param, l_param, 1);
        case WM_RBUTTONDOWN: return press_button(window, message, w_param, l_param, 2, EVENT_MOUSE_BUTTON_PRESS);
        case WM_RBUTTONDBLCLK: return press_button(window, message, w_param, l_param, 2, EVENT_MOUSE_DOUBLE_CLICK);
        case WM_RBUTTONUP: return release_button(window, message, w_param, l_param, 2);
        case WM_MBUTTONDOWN: return press_button(window, message, w_param, l_param, 4, EVENT_MOUSE_BUTTON_PRESS);
        case WM_MBUTTONDBLCLK: return press_button(window, message, w_param, l_param, 4, EVENT_MOUSE_DOUBLE_CLICK);
        case WM_MBUTTONUP: return release_button(window, message, w_param, l_param, 4);
        default: break;
    }
    int32_t button = extra_button(w_param);
    // When os_version is below 5.0, or the button is unknown, the default procedure gets the
    // message and no event is posted.
    if (window_state().os_version < kMinVersionForExtraButtons || button == 0) {
        return DefWindowProcA(window, message, w_param, l_param);
    }
    if (message == WM_XBUTTONUP) return release_button(window, message, w_param, l_param, button);
    // Any other extra-button message that reaches here is the double click.
    int32_t type = message == WM_XBUTTONDOWN ? EVENT_MOUSE_BUTTON_PRESS : EVENT_MOUSE_DOUBLE_CLICK;
    return press_button(window, message, w_param, l_param, button, type);
}

// The wheel delta is the high word of wParam: positive turns up.
bool wheel_turned_up(WPARAM w_param) { return static_cast<int32_t>(static_cast<uint32_t>(w_param)) > 0; }

LRESULT handle_wheel(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    WindowInput& input = window_input();
    int32_t version = window_state().os_version;
    // Each message moves the count by one step, whatever the size of its delta: two notches
    // reported in one message still change the count by 1.
    if (message == WM_MOUSEWHEEL && version >= kMinVersionForWheel) {
        // For example, a count of 5 turned down becomes 4, and 4 is what the event carries.
        input.wheel = stepped(input.wheel, wheel_turned_up(w_param));
        post_event(EVENT_MOUSE_WHEEL, input.wheel);
    } else if (message == WM_MOUSEHWHEEL && version >= kMinVersionForExtraButtons) {
        input.hwheel = stepped(input.hwheel, wheel_turned_up(w_param));
        post_event(EVENT_MOUSE_HWHEEL, input.hwheel);
    }
    return DefWindowProcA(window, message, w_param, l_param);
}

//----------------------------------------------------------------------------
// Focus, cursor, painting, close

LRESULT handle_activate(HWND window, WPARAM w_param) {
    WindowState& state = window_state();
    WindowInput& input = window_input();
    WORD activation = LOWORD(w_param);
    WORD minimised = HIWORD(w_param);
    // A minimised window counts as inactive, even when the activation word says active.
    bool active = minimised == 0 && activation != WA_INACTIVE;
    state.is_active = active ? 1 : 0;
    // The procedure runs on the update thread, when there is one.
    if (!(state.flags & WINDOW_OPENGL)) {
        // For threaded drivers this is the update thread, which runs above normal priority only
        // while the window has focus. For OpenGL it is the program thread, whose priority is left
        // alone.
        SetThreadPriority(GetCurrentThread(), active ? THREAD_PRIORITY_ABOVE_NORMAL : THREAD_PRIORITY_NORMAL);
    }
    // Keys and buttons released while focus is elsewhere send no up message, so their state is
    // dropped on every focus change.
    clear_key_states();
    input.buttons = 0;
    mark_all_rows_changed();
    if (!active && input.is_tracking) {
        post_event(EVENT_MOUSE_EXIT);
        input.is_tracking = 0;
        // Stops the emulated leave timer, if one is running for this window.
        KillTimer(window, kLeaveTimerId);
    }
    if (activation == 0 || minimised == 0) post_event(active ? EVENT_WINDOW_GAINED_FOCUS : EVENT_WINDOW_LOST_FOCUS);
    // Returns before the clipping step below; run_enter_check clips the cursor itself when it arms
    // tracking.
    if (active && input.mouse_inside) return handle_enter_message(window);
    if (state.cursor_clipped) {
        if (active) {
            clip_cursor_to_client();
        } else {
            ClipCursor(nullptr);
        }
    }
    return 0;
}

LRESULT handle_set_cursor() {
    const WindowInput& input = window_input();
    bool hidden = input.mouse_inside && !input.cursor_visible;
    SetCursor(hidden ? nullptr : LoadCursorA(nullptr, IDC_ARROW));
    // A nonzero return tells the system the cursor has been set, so the default procedure does not
    // set it again.
    return 1;
}

void paint_window() {
    if (window_state().paint) window_state().paint();
}

LRESULT handle_paint(HWND window, WPARAM w_param, LPARAM l_param) {
    PAINTSTRUCT paint{};
    // BeginPaint validates the update region; without it the system would keep sending WM_PAINT.
    BeginPaint(window, &paint);
    paint_window();
    EndPaint(window, &paint);
    return DefWindowProcA(window, WM_PAINT, w_param, l_param);
}

LRESULT handle_display_change(HWND window, WPARAM w_param, LPARAM l_param) {
    paint_window();
    // Uses the open screen's height rather than WindowState's; with no screen open, no rows are
    // marked.
    if (const ScreenState* screen = current_screen()) fill_dirty_rows(screen->height, 1);
    return DefWindowProcA(window, WM_DISPLAYCHANGE, w_param, l_param);
}

// The window stays: the program reads the close request or the event and
// decides.
LRESULT handle_close() {
    // Both the key code and the event are produced, for programs that read either one. Because the
    // default procedure is never called, the window is not destroyed.
    key_buffer_push(rt::KEY_CLOSE_REQUEST);
    post_event(EVENT_WINDOW_CLOSE);
    return 0;
}

}  // namespace

//----------------------------------------------------------------------------
// The window

int make_main_window(DWORD style, DWORD ex_style, int x, int y, int width, int height) {
    WindowState& state = window_state();
    // A null title becomes an empty caption.
    HWND window = CreateWindowExA(ex_style, state.class_name, state.title ? state.title : "", style, x, y, width,
                                  height, nullptr, nullptr, state.instance, nullptr);
    // Stored before the check, so a failed creation leaves window null.
    state.window = window;
    if (window == nullptr) return -1;
    if (state.flags & WINDOW_ALWAYS_ON_TOP) {
        // Only the Z order changes: size, position and the WM_WINDOWPOSCHANGING notification are
        // all suppressed.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOSENDCHANGING);
    }
    SetForegroundWindow(window);
    return 0;
}

void drain_message_queue() {
    MSG message{};
    // Without a window a null filter would take every message of the thread.
    while (HWND window = window_state().window) {
        // Filtering on the window leaves messages for other windows, and thread messages, in the
        // queue.
        if (!PeekMessageA(&message, window, 0, 0, PM_REMOVE)) return;
        // TranslateMessage produces the WM_CHAR messages that handle_character turns into key
        // codes.
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void clip_cursor_to_client() {
    HWND window = window_state().window;
    RECT client{};
    // If the query fails, the existing clip stays in place.
    if (!GetClientRect(window, &client)) return;
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ClientToScreen(window, &corners[0]);
    ClientToScreen(window, &corners[1]);
    RECT clip{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&clip);
}

BOOL emulated_track_mouse_event(TRACKMOUSEEVENT* request) {
    // Only a request of exactly TME_LEAVE is handled; any other flags, alone or combined with
    // TME_LEAVE, return FALSE.
    if (request == nullptr || request->dwFlags != TME_LEAVE) return FALSE;
    // SetTimer with the same id on the same window replaces that timer, so arming it again still
    // leaves only one timer.
    return SetTimer(request->hwndTrack, kLeaveTimerId, kLeaveTimerMs, leave_check_timer) != 0 ? TRUE : FALSE;
}

void leave_check_timer(HWND window, UINT, UINT_PTR id, DWORD) {
    POINT cursor{};
    GetCursorPos(&cursor);
    // The cursor counts as inside only when it is in the client rect and the window under it is
    // this one, so an overlapping window counts as having left.
    if (contains(client_rect_on_screen(window), cursor) && WindowFromPoint(cursor) == window) return;
    // The timer is killed before posting, so each arming posts at most one WM_MOUSELEAVE.
    KillTimer(window, id);
    PostMessageA(window, WM_MOUSELEAVE, 0, 0);
}

LRESULT handle_window_message(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    WindowState& state = window_state();
    WindowInput& input = window_input();
    POINT cursor{};
    GetCursorPos(&cursor);
    // Recomputed for every message; handle_set_cursor and handle_activate read this value.
    input.mouse_inside = contains(client_rect_on_screen(window), cursor) ? 1 : 0;

    // enter_message is 0 when no message was registered, and the second test keeps message 0 from
    // matching it.
    if (message == input.enter_message && message != 0) return handle_enter_message(window);
    if (message == WM_SYSKEYDOWN || message == WM_SIZE) {
        // While inactive, Alt keys and size changes go straight to the default procedure, with no
        // switch and no key event.
        if (!state.is_active) return DefWindowProcA(window, message, w_param, l_param);
        if (is_switch_request(message, w_param, l_param)) return switch_display_mode(window);
        // Other size changes have no handler here. A WM_SYSKEYDOWN that is not Alt+Enter falls
        // through to handle_key.
        if (message == WM_SIZE) return DefWindowProcA(window, message, w_param, l_param);
    }
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN: return handle_key(window, message, w_param, l_param);
        case WM_CHAR: return handle_character(window, message, w_param, l_param);
        case WM_MOUSEMOVE: return handle_mouse_move(window, w_param, l_param, cursor);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK: return handle_button(window, message, w_param, l_param);
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: return handle_wheel(window, message, w_param, l_param);
        case WM_MOUSELEAVE: return handle_mouse_leave(window, message, w_param, l_param);
        case WM_ACTIVATE: return handle_activate(window, w_param);
        case WM_SETCURSOR: return handle_set_cursor();
        case WM_MOVING:
            if (state.cursor_clipped) ClipCursor(nullptr);  // set again at the next activation or enter
            return DefWindowProcA(window, message, w_param, l_param);
        case WM_PAINT: return handle_paint(window, w_param, l_param);
        case WM_DISPLAYCHANGE: return handle_display_change(window, w_param, l_param);
        case WM_CLOSE: return handle_close();
        default: return DefWindowProcA(window, message, w_param, l_param);
    }
}

}  // namespace gfx::window_layer
