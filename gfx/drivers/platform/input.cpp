// Input: what backends report (keys, pointer, focus, window state) turned
// into messages, and the cursor, capture and confinement calls.
//
// Two key states exist, as on Windows: the device state (Core::async_keys),
// updated as events arrive and used to build each message, and each
// thread's state, updated as that thread takes input messages off its
// queue, which GetKeyboardState and TranslateMessage read. So a thread that
// reads a queued Shift+A sees Shift down while it handles the A, however
// long ago the keys were released.
#include <algorithm>
#include <cstdlib>

#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/keyboard.h"

namespace platform {

using namespace detail;

namespace {

// Two presses pair only if they come within this many milliseconds. `now - click_time` is unsigned
// 32-bit arithmetic, so a wrap of clock_ms between the presses still gives the right gap.
constexpr uint32_t kDoubleClickMs = 500;
// The allowed drift between the two presses, in screen pixels on each axis, so the second press
// may land anywhere in a 5x5 square around the first.
constexpr LONG kDoubleClickDistance = 2;

// Each coordinate goes through int16_t so a negative value keeps its sign in its 16-bit half: x =
// -3 becomes 0xFFFD, which a sign-extending reader turns back into -3. Values outside the int16
// range wrap.
LPARAM pack_point(LONG x, LONG y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

// The client rectangle is held in screen coordinates, so subtracting its top-left corner gives a
// client-relative point: client.left 100 and screen.x 130 give x = 30.
LPARAM client_point_param(const Window& window, POINT screen) {
    return pack_point(screen.x - window.client.left, screen.y - window.client.top);
}

// The window the pointer is over at `screen`, trusting the backend's word
// for which window got the event when it gave one.
Window* window_under_locked(HWND hint, POINT screen) {
    // The hint is used only if it names a known window that is visible, not minimized and whose
    // frame holds the point. Otherwise the window is found by position alone.
    Window* hinted = find_window_locked(hint);
    if (hinted != nullptr && hinted->visible && !hinted->minimized && point_in(hinted->frame, screen)) return hinted;
    return window_at_locked(screen);
}

// Follows the pointer to `screen`: the hover window and its leave
// notification. Returns the window that gets the mouse message, if any.
Window* route_pointer_locked(HWND hint, POINT screen) {
    Core& state = the_core();
    // The last known position is stored even when no window is under the pointer, so
    // cursor_position and GetCursorPos still follow it.
    state.cursor = screen;
    Window* under = window_under_locked(hint, screen);
    // Hover needs the client area, not just the frame, so moving onto a title bar ends the hover
    // of the previous window.
    HWND hover = under != nullptr && point_in(under->client, screen) ? under->handle : nullptr;
    if (hover != state.hover) {
        // leave_locked posts WM_MOUSELEAVE only if the old hover window asked for it through
        // TrackMouseEvent.
        leave_locked(state.hover);
        state.hover = hover;
    }
    Window* captured = find_window_locked(state.capture);
    // A window holding capture gets every mouse message, even when the pointer is outside it or
    // over another window.
    Window* target = captured != nullptr ? captured : find_window_locked(hover);
    // WM_SETCURSOR is posted only when the receiving window changes, not on every move. mouse_left
    // resets cursor_window, so coming back to the window sends it again.
    if (target != nullptr && target->handle != state.cursor_window) {
        post_locked(target->handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->handle),
                    MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
    }
    state.cursor_window = target ? target->handle : nullptr;
    return target;
}

// The virtual key a button sets in the device key state, and the messages for its press, release
// and double click.
struct ButtonInfo {
    BYTE virtual_key;
    UINT down, up, double_click;
    WORD extra;  // XBUTTON1 / XBUTTON2 for the extra buttons, else 0
};

ButtonInfo button_info(MouseButton button) {
    switch (button) {
        case MouseButton::kLeft: return {VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0};
        case MouseButton::kRight: return {VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 0};
        case MouseButton::kMiddle: return {VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, 0};
        case MouseButton::kExtra1: return {VK_XBUTTON1, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON1};
        case MouseButton::kExtra2: return {VK_XBUTTON2, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON2};
    }
    // Reached only for a value outside the enum, which is then treated as the left button.
    return {VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0};
}

// Whether this press completes a double click, remembering it otherwise.
bool is_double_click_locked(Window& target, UINT down_message, WORD extra, POINT screen) {
    Core& state = the_core();
    uint32_t now = clock_ms();
    // The XBUTTON value goes in the high word because both extra buttons share WM_XBUTTONDOWN.
    // Without it, XBUTTON1 then XBUTTON2 would pair as a double click.
    UINT kind = down_message | static_cast<UINT>(extra) << 16;
    // Example: a first press at (10,10) at t=1000 and a second at (12,9) at t=1400, in the same
    // window with the same button, pair, provided the class has CS_DBLCLKS. Without that style
    // every press is remembered as a first press.
    bool double_click = (target.window_class && (target.window_class->style & CS_DBLCLKS)) &&
                        state.click_window == target.handle && state.click_message == kind &&
                        now - state.click_time <= kDoubleClickMs &&
                        std::abs(screen.x - state.click_point.x) <= kDoubleClickDistance &&
                        std::abs(screen.y - state.click_point.y) <= kDoubleClickDistance;
    if (double_click) {
        state.click_window = nullptr;  // a third press starts over
    } else {
        state.click_window = target.handle;
        state.click_message = kind;
        state.click_time = now;
        state.click_point = screen;
    }
    return double_click;
}

// Keys go to the backend's window if it is known, otherwise to the focus window. With neither, the
// caller drops the message.
HWND key_target_locked(HWND window) {
    Core& state = the_core();
    if (find_window_locked(window) != nullptr) return window;
    return find_window_locked(state.focus) != nullptr ? state.focus : nullptr;
}

// The function-local statics allocate the two ids once, on first use. `which` 0 gives the arrow
// cursor that every stock cursor shares; any other value gives the stock icon handle.
uintptr_t stock_handle(int which) {
    static const uintptr_t arrow = new_handle_id();
    static const uintptr_t application = new_handle_id();
    return which == 0 ? arrow : application;
}

// The bounds are inclusive at both ends.
bool is_stock_id(LPCSTR name, WORD first, WORD last) { return id_of(name) >= first && id_of(name) <= last; }

}  // namespace

//----------------------------------------------------------------------------
// Shared with the window code

namespace detail {

// The flag is cleared as the message is posted, so each TrackMouseEvent request yields at most one
// WM_MOUSELEAVE, and the window must ask again to get another.
void leave_locked(HWND window) {
    Window* record = find_window_locked(window);
    if (record == nullptr || !record->track_leave) return;
    record->track_leave = false;
    post_locked(window, WM_MOUSELEAVE, 0, 0);
}

void change_focus_locked(HWND window) {
    Core& state = the_core();
    Window* gaining = find_window_locked(window);
    // An unknown handle is treated as focus going nowhere.
    if (gaining == nullptr) window = nullptr;
    HWND previous = state.focus;
    // Returns early when focus is unchanged, so no activation messages are sent twice.
    if (previous == window) return;
    Window* losing = find_window_locked(previous);
    state.focus = window;
    if (losing != nullptr) {
        // True when focus goes nowhere or to a window with another owner; it is passed on with
        // WM_KILLFOCUS.
        bool leaves_thread = gaining == nullptr || gaining->owner != losing->owner;
        // Order of messages: the losing window gets WM_ACTIVATE(WA_INACTIVE) and then
        // WM_KILLFOCUS, before the gaining window gets WM_ACTIVATE and WM_SETFOCUS. The high word
        // flags a minimized window.
        post_locked(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, losing->minimized ? 1 : 0),
                    reinterpret_cast<LPARAM>(window));
        post_locked(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0, false, leaves_thread);
    }
    if (gaining == nullptr) {
        // The desktop will not tell us about keys released elsewhere.
        for (BYTE& key : state.async_keys) key &= 0x7F;
        state.scan_keys.fill(0);
        // Counted only when a window really lost focus. Backends can poll the count through
        // core::focus_losses.
        if (losing != nullptr) ++state.focus_losses;
        return;
    }
    post_locked(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, gaining->minimized ? 1 : 0),
                reinterpret_cast<LPARAM>(previous));
    post_locked(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

void set_minimized_locked(Window& window, bool minimized) {
    // Returns early when the state is unchanged, so repeated reports post no duplicate WM_SIZE.
    if (window.minimized == minimized) return;
    window.minimized = minimized;
    if (minimized) {
        post_locked(window.handle, WM_SIZE, SIZE_MINIMIZED, 0);
        // Minimizing the focus window moves focus to nothing, which also clears the held keys.
        if (the_core().focus == window.handle) change_focus_locked(nullptr);
        return;
    }
    // On restore, the client width and height are sent as 16-bit values, and the whole window is
    // then invalidated (null rectangle) so it gets repainted.
    post_locked(window.handle, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(window.client.right - window.client.left),
                           static_cast<WORD>(window.client.bottom - window.client.top)));
    invalidate_locked(window, nullptr, true);
}

}  // namespace detail

//----------------------------------------------------------------------------
// What backends report

namespace core {

void key_event(HWND window, UINT virtual_key, UINT scan_code, bool extended, bool down, WORD repeat) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    KeyState& keys = state.async_keys;
    // A zero virtual key means the backend gave only a scan code. The keypad mapping follows the
    // NumLock toggle bit: scan 0x47 gives VK_NUMPAD7 with NumLock on and VK_HOME with it off.
    if (virtual_key == 0) virtual_key = virtual_key_for_scan(scan_code, extended, (keys[VK_NUMLOCK] & 1) != 0);
    // KeyState is indexed by one byte, so unknown keys and keys above 0xFF are dropped before any
    // state changes.
    if (virtual_key == 0 || virtual_key > 0xFF) return;
    if (scan_code == 0) scan_code = scan_for_virtual_key(virtual_key);
    UINT generic = generic_key(virtual_key);
    UINT sided = sided_key(virtual_key, scan_code, extended);
    // Read before record_key so the message can tell a first press from an auto-repeat. For
    // modifiers the sided byte is checked, so pressing right Shift while left Shift is held is not
    // counted as a repeat.
    bool was_down = is_down(keys, sided != 0 ? sided : generic);
    // The modifier state before the event decides key-up messages: releasing Alt itself still
    // gives WM_SYSKEYUP, because Alt was down before.
    bool alt_before = is_down(keys, VK_MENU), control_before = is_down(keys, VK_CONTROL);
    record_key(keys, virtual_key, scan_code, extended, down);
    if (scan_code != 0 && scan_code < 0x80) {
        // Indexed by scan code, with bit 7 for extended keys: right Ctrl (0x1D, extended) lands at
        // 0x9D. The byte is 0x80 or 0 and has no toggle bit.
        BYTE& by_scan = state.scan_keys[scan_code | (extended ? 0x80u : 0u)];
        by_scan = down ? 0x80 : 0;
    }
    bool alt_after = is_down(keys, VK_MENU), control_after = is_down(keys, VK_CONTROL);

    HWND target = key_target_locked(window);
    // With no target the key is still recorded in the device state, so later messages see it held.
    if (target == nullptr) return;
    UINT message = 0;
    LPARAM l_param = 0;
    if (down) {
        // Alt without Ctrl (Ctrl+Alt is AltGr) and F10 make system keys.
        bool system = (alt_after && !control_after) || (generic == VK_F10 && !control_after);
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
        // The repeat count is at least 1. Bit 30 comes from was_down, so auto-repeated presses
        // carry it.
        l_param = key_l_param(std::max<WORD>(repeat, 1), scan_code, extended, system && alt_after, was_down, false);
    } else {
        bool system = (alt_before && !control_before) || (generic == VK_F10 && !control_before);
        message = system ? WM_SYSKEYUP : WM_KEYUP;
        // A release always has repeat 1, with both the previous-state bit and the transition bit
        // set.
        l_param = key_l_param(1, scan_code, extended, system && alt_after, true, true);
    }
    // wParam carries the generic key, so left and right Shift both arrive as VK_SHIFT. The side
    // shows only in the key state and the extended bit.
    post_locked(target, message, generic, l_param, true);
}

void char_event(HWND window, BYTE character, WORD repeat) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    HWND target = key_target_locked(window);
    // The character goes in wParam and the repeat count in lParam; no scan code is sent.
    if (target != nullptr) post_locked(target, WM_CHAR, character, std::max<WORD>(repeat, 1));
}

void mouse_moved(HWND window, POINT screen) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    Window* target = route_pointer_locked(window, screen);
    if (target != nullptr) {
        // A window holding capture can get a point left of or above its client area, which
        // pack_point sends as negative coordinates.
        post_locked(target->handle, WM_MOUSEMOVE, mouse_key_flags_locked(), client_point_param(*target, screen), true);
    }
}

void mouse_button(HWND window, MouseButton button, bool down, POINT screen) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    ButtonInfo info = button_info(button);
    // The button is recorded in the device key state before routing, even when no window ends up
    // getting the message.
    record_key(state.async_keys, info.virtual_key, 0, false, down);
    Window* target = route_pointer_locked(window, screen);
    if (target == nullptr) return;
    UINT message = info.up;
    if (down) {
        // Only presses are checked for a double click; a release is always the plain up message.
        message = is_double_click_locked(*target, info.down, info.extra, screen) ? info.double_click : info.down;
    }
    WPARAM w_param = mouse_key_flags_locked();
    // For the extra buttons, the XBUTTON value goes in the high word of wParam and the key flags
    // stay in the low word.
    if (info.extra != 0) w_param = MAKEWPARAM(static_cast<WORD>(w_param), info.extra);
    post_locked(target->handle, message, w_param, client_point_param(*target, screen), true);
}

void mouse_wheel(HWND window, int delta, bool horizontal, POINT screen) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    state.cursor = screen;
    // The wheel goes to the focus window, not the window under the pointer, and falls back to hit
    // testing only when no window has focus. Hover and capture are not touched.
    HWND target = state.focus;
    if (find_window_locked(target) == nullptr) {
        Window* under = window_under_locked(window, screen);
        target = under ? under->handle : nullptr;
    }
    if (target == nullptr) return;
    // Clamped to the int16 range before packing: a delta of 200000 becomes 32767.
    auto amount = static_cast<int16_t>(std::clamp(delta, -32768, 32767));
    WPARAM w_param = MAKEWPARAM(static_cast<WORD>(mouse_key_flags_locked()), static_cast<WORD>(amount));
    // Unlike the other mouse messages, lParam here holds screen coordinates.
    post_locked(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, w_param, pack_point(screen.x, screen.y), true);
}

void mouse_left(HWND window) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // Each field is cleared only if it names this window, so a report for a stale window leaves
    // the current hover alone.
    if (state.hover == window) state.hover = nullptr;
    if (state.cursor_window == window) state.cursor_window = nullptr;
    leave_locked(window);
}

void focus_changed(HWND window) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    change_focus_locked(window);
}

uint32_t display_changes() {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // The count only grows, so a reader can compare it with a value it kept to see whether the
    // display changed since then.
    return state.display_changes;
}

uint32_t focus_losses() {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    return state.focus_losses;
}

void scan_key_state(BYTE keys[256]) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // `keys` must hold as many bytes as scan_keys. Each index is a scan code, with 0x80 added for
    // extended keys.
    std::copy(state.scan_keys.begin(), state.scan_keys.end(), keys);
}

void minimized(HWND window, bool is_minimized) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_window_locked(window);
    // Reports for unknown windows are ignored.
    if (record != nullptr) set_minimized_locked(*record, is_minimized);
}

void close_requested(HWND window) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    post_locked(window, WM_CLOSE, 0, 0);
}

void invalidated(HWND window, const RECT& client_area) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_window_locked(window);
    if (record != nullptr) invalidate_locked(*record, &client_area, true);
}

void display_changed(int32_t width, int32_t height, int32_t bits_per_pixel) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // Counted once per call, however many windows there are.
    ++state.display_changes;
    LPARAM size = MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height));
    for (auto& [id, record] : state.windows) {
        // Every window gets the message, with the colour depth in wParam and the width and height
        // as 16-bit halves of lParam.
        post_locked(record->handle, WM_DISPLAYCHANGE, static_cast<WPARAM>(bits_per_pixel), size);
    }
}

POINT cursor_position() {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // Returns the last position recorded from events, ClipCursor and SetCursorPos, not a fresh
    // query of the backend.
    return state.cursor;
}

void set_keyboard_layout(const detail::KeyboardLayout* layout) {
    // The copy is made before taking the lock, so no allocation happens inside it. A null layout
    // removes the layout, and ToAscii then uses the built-in tables.
    auto copy = layout != nullptr ? std::make_unique<const detail::KeyboardLayout>(*layout) : nullptr;
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    state.layout = std::move(copy);
}

UINT virtual_key_from_scan(UINT scan_code, bool extended) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // Uses the same lookup as key_event, with the current NumLock toggle.
    return virtual_key_for_scan(scan_code, extended, (state.async_keys[VK_NUMLOCK] & 1) != 0);
}

}  // namespace core

//----------------------------------------------------------------------------
// Cursor, capture, confinement

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The backend's answer is used first. With no backend, or if its query fails, the last
    // position recorded in core is returned; a non-null point always gets TRUE.
    const Backend* serving = backend();
    POINT position{};
    if (serving != nullptr && serving->get_cursor_pos(&position)) {
        *point = position;
        return TRUE;
    }
    *point = core::cursor_position();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Read before the lock is taken.
    DesktopInfo desktop = desktop_info();
    POINT target{};
    {
        Core& state = the_core();
        std::lock_guard lock(state.mutex);
        // The clip rectangle applies while ClipCursor is active; otherwise the bounds are the
        // whole desktop.
        RECT bounds = state.clipped ? state.clip : RECT{0, 0, desktop.width, desktop.height};
        // Right and bottom edges are exclusive, hence the -1. std::max keeps clamp's lower bound
        // from passing its upper bound. On a 1920-wide desktop, x = 5000 becomes 1919.
        target.x = std::clamp<LONG>(x, bounds.left, std::max(bounds.left, bounds.right - 1));
        target.y = std::clamp<LONG>(y, bounds.top, std::max(bounds.top, bounds.bottom - 1));
        // The stored position is updated even without a backend, and the warp happens after the
        // lock is released.
        state.cursor = target;
    }
    const Backend* serving = backend();
    if (serving != nullptr) serving->warp_cursor(target);
    return TRUE;
}

HWND SetCapture(HWND window) {
    Core& state = the_core();
    HWND previous = nullptr;
    NativeWindow native = 0;
    {
        std::lock_guard lock(state.mutex);
        // Fails with ERROR_INVALID_WINDOW_HANDLE unless find_own_window_locked accepts the window.
        Window* record = find_own_window_locked(window);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        Window* holder = find_window_locked(state.capture);
        // The old holder is returned only if it has the same owner as the new one. Capture taken
        // from another owner is replaced, but null is returned.
        if (holder != nullptr && holder->owner == record->owner) previous = state.capture;
        state.capture = window;
        native = record->native;
    }
    const Backend* serving = backend();
    // The backend is called outside the lock and is skipped for a window with no native handle.
    if (serving != nullptr && native != 0) serving->capture_pointer(native);
    return previous;
}

BOOL ReleaseCapture() {
    Core& state = the_core();
    bool released = false;
    {
        std::lock_guard lock(state.mutex);
        Window* holder = find_window_locked(state.capture);
        // Only the owner of the capture window can release capture. A call from any other thread
        // changes nothing but still returns TRUE.
        if (holder != nullptr && holder->owner == std::this_thread::get_id()) {
            state.capture = nullptr;
            released = true;
        }
    }
    const Backend* serving = backend();
    if (released && serving != nullptr) serving->capture_pointer(0);
    return TRUE;
}

HWND GetCapture() {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    Window* holder = find_window_locked(state.capture);
    // Other threads see null even while capture is set.
    return holder != nullptr && holder->owner == std::this_thread::get_id() ? state.capture : nullptr;
}

BOOL ClipCursor(const RECT* rect) {
    const Backend* serving = backend();
    DesktopInfo desktop = desktop_info();
    Core& state = the_core();
    RECT clip{};
    NativeWindow owner = 0;
    bool warp = false;
    POINT cursor{};
    {
        std::lock_guard lock(state.mutex);
        if (rect == nullptr) {
            // Lifting the clip leaves the pointer where it is.
            state.clipped = false;
        } else {
            // Within the desktop, and never empty: a rectangle off the
            // desktop pins the pointer to the nearest pixel.
            LONG left = std::clamp<LONG>(std::min(rect->left, rect->right), 0, desktop.width - 1);
            LONG top = std::clamp<LONG>(std::min(rect->top, rect->bottom), 0, desktop.height - 1);
            LONG right = std::clamp<LONG>(std::max(rect->left, rect->right), left + 1, desktop.width);
            LONG bottom = std::clamp<LONG>(std::max(rect->top, rect->bottom), top + 1, desktop.height);
            clip = RECT{left, top, right, bottom};
            state.clipped = true;
            state.clip = clip;
            // Looks for a window whose client area exactly matches the clip and passes its native
            // handle to the backend. The last match wins, and 0 is passed if none matches.
            for (auto& [id, record] : state.windows) {
                const RECT& client = record->client;
                if (client.left == clip.left && client.top == clip.top && client.right == clip.right &&
                    client.bottom == clip.bottom) {
                    owner = record->native;
                }
            }
            // The pointer is pulled inside the clip, and the backend warps it only if it moved.
            cursor.x = std::clamp(state.cursor.x, clip.left, clip.right - 1);
            cursor.y = std::clamp(state.cursor.y, clip.top, clip.bottom - 1);
            warp = cursor.x != state.cursor.x || cursor.y != state.cursor.y;
            state.cursor = cursor;
        }
    }
    if (serving != nullptr) {
        // The backend gets the clamped rectangle, not the caller's.
        serving->clip_cursor(rect ? &clip : nullptr, owner);
        if (warp) serving->warp_cursor(cursor);
    }
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    Core& state = the_core();
    HCURSOR previous = nullptr;
    std::vector<NativeWindow> natives;
    {
        std::lock_guard lock(state.mutex);
        std::thread::id self = std::this_thread::get_id();
        ThreadInput& input = thread_input_locked(self);
        // Before the thread's first SetCursor, the previous cursor is reported as the stock arrow.
        previous = input.cursor_set ? input.cursor : handle_of<HCURSOR>(stock_handle(0));
        input.cursor = cursor;
        input.cursor_set = true;
        for (auto& [id, record] : state.windows) {
            // Collects only the calling thread's windows that have a native window.
            if (record->owner == self && record->native != 0) natives.push_back(record->native);
        }
    }
    watch_thread_exit();
    const Backend* serving = backend();
    if (serving != nullptr) {
        // The backend learns only whether a cursor is shown (non-null), not which one.
        for (NativeWindow native : natives) serving->set_cursor_visible(native, cursor != nullptr);
    }
    return previous;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Only the stock cursors (IDC_ARROW and its siblings); all show as the arrow.
    if (instance == nullptr && is_stock_id(name, 32512, 32651)) return handle_of<HCURSOR>(stock_handle(0));
    // Any instance handle, and any id outside the stock range, fails.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // The program carries no icon resources; the stock icons all exist.
    if (instance == nullptr && is_stock_id(name, 32512, 32518)) return handle_of<HICON>(stock_handle(1));
    // As with cursors, a stock id gives the one shared stock icon handle; anything else fails.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* request) {
    // cbSize must be at least 16 bytes.
    if (request == nullptr || request->cbSize < 16) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_window_locked(request->hwndTrack);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if ((request->dwFlags & TME_LEAVE) == 0) return TRUE;  // hover tracking: accepted, never reported
    // Cancelling just disarms; no message is posted.
    if (request->dwFlags & TME_CANCEL) {
        record->track_leave = false;
        return TRUE;
    }
    // Asked while the pointer is elsewhere: the leave is already due.
    if (state.hover != record->handle) {
        // The flag stays clear, so this request yields only this one message.
        post_locked(record->handle, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    // Armed until leave_locked posts one WM_MOUSELEAVE when the hover moves away or the backend
    // reports the pointer leaving.
    record->track_leave = true;
    return TRUE;
}

}  // namespace platform
