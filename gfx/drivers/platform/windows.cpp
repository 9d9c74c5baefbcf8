// Window classes and windows: creation, destruction, placement, styles,
// geometry queries and the foreground window.
//
// Windows are top-level: a parent given to CreateWindowExA is recorded but
// places nothing, and every rectangle is in desktop pixels. Sizes are limited
// to the desktop plus a frame and positions to 16-bit coordinates (what
// WM_MOVE can carry), so no input makes a window of unbounded size.
#include <algorithm>
#include <cstring>
#include <limits>

#include "gfx/drivers/platform/core.h"

namespace platform {

using namespace detail;

namespace {

// The window's record, or null with ERROR_INVALID_WINDOW_HANDLE set for a
// handle that names no window (any more). Under the core's mutex.
Window* window_or_error_locked(HWND window) {
    // Sets the error without returning one, so callers only have to check for null.
    Window* record = find_window_locked(window);
    if (record == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

// A name that is not text is an atom, looked up by scanning every class. Text is looked up by its
// lower-case form, so class names match whatever their case. Returns null for a null name or no
// match; the caller holds the mutex.
std::shared_ptr<WindowClass> find_class_locked(LPCSTR name) {
    Core& state = the_core();
    if (name == nullptr) return nullptr;
    if (!is_text(name)) {
        for (auto& [key, window_class] : state.classes) {
            if (window_class->atom == id_of(name)) return window_class;
        }
        return nullptr;
    }
    auto found = state.classes.find(lower_case(name));
    return found == state.classes.end() ? nullptr : found->second;
}

// Clamps a 64-bit result into LONG so that sums near the ends pin rather than wrap, e.g.
// 2147483600 + 100 gives 2147483647.
LONG saturate(int64_t value) {
    return static_cast<LONG>(
        std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Each coordinate is cut to signed 16 bits, the width WM_MOVE carries: -5 goes into its word as
// 0xFFFB and a receiver that reads the word as signed gets -5 back.
LPARAM pack_point(LONG x, LONG y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

// Client width in the low word and height in the high word, as WM_SIZE carries them.
LPARAM client_size_param(const Window& window) {
    return MAKELPARAM(static_cast<WORD>(window.client.right - window.client.left),
                      static_cast<WORD>(window.client.bottom - window.client.top));
}

// The state style bits are worked out from the record's flags rather than stored, so a GWL_STYLE
// read always matches the current visibility and minimised or maximised state.
DWORD state_style_bits(const Window& window) {
    DWORD bits = 0;
    if (window.visible) bits |= WS_VISIBLE;
    if (window.minimized) bits |= WS_MINIMIZE;
    if (window.maximized) bits |= WS_MAXIMIZE;
    return bits;
}

// Masked out of every style the layer stores; these states live in the record's flags instead.
constexpr DWORD kStateStyles = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;

// Posts WM_MOVE and WM_SIZE for what changed between two client areas.
void announce_geometry_locked(Window& window, const RECT& before, WPARAM size_kind) {
    // WM_MOVE goes only when the client's top-left changed and WM_SIZE only when its size changed;
    // just a size change invalidates the whole client area, so a pure move repaints nothing.
    const RECT& after = window.client;
    if (after.left != before.left || after.top != before.top) {
        post_locked(window.handle, WM_MOVE, 0, pack_point(after.left, after.top));
    }
    if (after.right - after.left != before.right - before.left ||
        after.bottom - after.top != before.bottom - before.top) {
        post_locked(window.handle, WM_SIZE, size_kind, client_size_param(window));
        invalidate_locked(window, nullptr, true);
    }
}

// Where a window goes when CreateWindowExA leaves the choice to the layer.
RECT default_frame(int x, int y, int width, int height, DWORD style, const DesktopInfo& desktop) {
    // An x of CW_USEDEFAULT chooses both x and y, and a width of CW_USEDEFAULT chooses both width
    // and height. Popups go to (0, 0) with no size; other windows go an eighth of the desktop in,
    // three quarters as large: on 800x600 that is (100, 75) and 600x450. Every result then passes
    // through the coordinate and size limits.
    bool popup = (style & WS_POPUP) != 0;
    if (x == CW_USEDEFAULT) {
        x = popup ? 0 : desktop.width / 8;
        y = popup ? 0 : desktop.height / 8;
    }
    if (width == CW_USEDEFAULT) {
        width = popup ? 0 : desktop.width * 3 / 4;
        height = popup ? 0 : desktop.height * 3 / 4;
    }
    LONG left = limit_coordinate(x), top = limit_coordinate(y);
    return RECT{left, top, left + limit_window_width(width), top + limit_window_height(height)};
}

}  // namespace

//----------------------------------------------------------------------------
// Classes

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    // A class needs a procedure and a text name; an atom given as the name is refused.
    if (window_class == nullptr || window_class->lpfnWndProc == nullptr || !is_text(window_class->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string_view name = window_class->lpszClassName;
    ATOM atom = atom_for_name(name);
    // A zero atom means the name cannot be given one.
    if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    // The map is keyed by the lower-case name, so registering "Main" after "MAIN" fails with
    // ERROR_CLASS_ALREADY_EXISTS.
    std::string key = lower_case(name);
    if (state.classes.count(key) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Shared so that each window created from the class holds it through its record.
    auto record = std::make_shared<WindowClass>();
    record->name = std::string(name);
    record->atom = atom;
    record->style = window_class->style;
    record->procedure = window_class->lpfnWndProc;
    record->cursor = window_class->hCursor;
    record->icon = window_class->hIcon;
    record->instance = window_class->hInstance;
    state.classes.emplace(std::move(key), std::move(record));
    return atom;
}

// The instance is ignored; the class is found by name or by atom as find_class_locked allows.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE /*instance*/) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    std::shared_ptr<WindowClass> record = find_class_locked(class_name);
    if (!record) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class stays while any window made from it exists.
    if (record->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Erases by the stored name in lower case, which also works when the caller gave an atom.
    state.classes.erase(lower_case(record->name));
    return TRUE;
}

//----------------------------------------------------------------------------
// Creation and destruction

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // Without a backend nothing is recorded and creation fails at once.
    const Backend* serving = backend();
    if (serving == nullptr) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return nullptr;
    }
    // The desktop size and the default frame are worked out before the mutex is taken.
    DesktopInfo desktop = desktop_info();
    RECT frame = default_frame(x, y, width, height, style, desktop);
    std::string title = is_text(window_name) ? std::string(window_name) : std::string();

    Core& state = the_core();
    HWND handle = nullptr;
    WNDPROC procedure = nullptr;
    NativeWindowRequest request;
    {
        // The record is entered before the backend makes its native window, so the handle is
        // already known to the core while create_window runs.
        std::lock_guard lock(state.mutex);
        std::shared_ptr<WindowClass> window_class = find_class_locked(class_name);
        if (!window_class) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        auto record = std::make_unique<Window>();
        handle = handle_of<HWND>(new_handle_id());
        record->handle = handle;
        record->owner = std::this_thread::get_id();
        record->window_class = window_class;
        record->procedure = procedure = window_class->procedure;
        // The state bits are kept out of the stored style; the visible and minimised flags below
        // carry them.
        record->style = style & ~kStateStyles;
        record->ex_style = ex_style;
        record->has_menu = menu != nullptr;
        record->frame = frame;
        record->client = client_from_frame(frame, style, ex_style, record->has_menu);
        record->title = title;
        record->parent = parent;
        record->visible = (style & WS_VISIBLE) != 0;
        record->minimized = (style & WS_MINIMIZE) != 0;
        // Each new window takes the next stacking number, so it starts above every window created
        // before it.
        record->z = state.next_z++;
        // A window created visible starts with its whole client area invalid so that it gets its
        // first paint.
        if (record->visible) invalidate_locked(*record, nullptr, true);
        request = NativeWindowRequest{handle, style, ex_style, record->frame, record->client, nullptr};
        ++window_class->windows;
        state.windows.emplace(id_of(handle), std::move(record));
    }
    watch_thread_exit();

    // The request's title points into utf8_title, which has to live until create_window returns.
    std::string utf8_title = utf8_from_ansi(title);
    request.title = utf8_title.c_str();
    // The backend is called with the mutex released; core services such as window_moved take the
    // same mutex.
    NativeWindow native = serving->create_window(request);
    {
        std::lock_guard lock(state.mutex);
        Window* record = find_window_locked(handle);
        // A failed native window, or a record that disappeared meanwhile, leaves no record behind
        // and the call fails with ERROR_NOT_ENOUGH_MEMORY.
        if (native == 0 || record == nullptr) {
            forget_window_locked(handle);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            native = 0;
        } else {
            record->native = native;
        }
    }
    if (native == 0) return nullptr;
    if (!IsWindow(handle)) {  // gone while the backend created it (its thread ended)
        serving->destroy_window(native);
        return nullptr;
    }

    // The fields follow CREATESTRUCTA's order: create parameter, instance, menu, parent, height,
    // width, y, x, style, name, class and extended style. The sizes are the frame's, not the
    // client's, and the caller's name pointer is passed as it came, null included.
    CREATESTRUCTA create{param,
                         instance,
                         menu,
                         parent,
                         frame.bottom - frame.top,
                         frame.right - frame.left,
                         frame.top,
                         frame.left,
                         static_cast<LONG>(style),
                         window_name,
                         class_name,
                         ex_style};
    // WM_CREATE is sent straight to the procedure, not queued, with the mutex released. A result
    // of -1 destroys the window and creation fails.
    if (procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // WM_SIZE and then WM_MOVE are queued behind anything the WM_CREATE handler posted, and only
    // while the window still exists, since the handler may have destroyed it.
    std::lock_guard lock(state.mutex);
    if (Window* record = find_window_locked(handle)) {
        post_locked(handle, WM_SIZE, SIZE_RESTORED, client_size_param(*record));
        post_locked(handle, WM_MOVE, 0, pack_point(record->client.left, record->client.top));
    }
    return handle;
}

// Only the thread that created a window may destroy it; any other thread gets ERROR_ACCESS_DENIED.
BOOL DestroyWindow(HWND window) {
    Core& state = the_core();
    WNDPROC procedure = nullptr;
    {
        std::lock_guard lock(state.mutex);
        Window* record = window_or_error_locked(window);
        if (record == nullptr) return FALSE;
        if (record->owner != std::this_thread::get_id()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The destroying flag stops a second WM_DESTROY when the handler calls DestroyWindow
        // again.
        if (record->destroying) return TRUE;  // DestroyWindow from inside its own WM_DESTROY
        record->destroying = true;
        procedure = record->procedure;
    }
    // WM_DESTROY is sent with the mutex released while the record still exists, so the handler can
    // still query its window.
    procedure(window, WM_DESTROY, 0, 0);
    // The focus goes with the window; the desktop tells who has it next.
    NativeWindow native = 0;
    bool had_capture = false;
    {
        std::lock_guard lock(state.mutex);
        // Whether the window held the capture has to be read before the record is forgotten.
        had_capture = state.capture == window;
        native = forget_window_locked(window);
    }
    const Backend* serving = backend();
    if (serving != nullptr && native != 0) {
        // The capture is released before the native window is destroyed.
        if (had_capture) serving->capture_pointer(0);
        serving->destroy_window(native);
    }
    tell_window_gone(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    return find_window_locked(window) != nullptr ? TRUE : FALSE;
}

//----------------------------------------------------------------------------
// Showing and placing

BOOL ShowWindow(HWND window, int command) {
    // The result is the visibility from before the call, whatever the command did.
    const Backend* serving = backend();
    DesktopInfo desktop = desktop_info();
    Core& state = the_core();
    NativeWindow native = 0;
    bool was_visible = false, visible = false, minimized = false, moved = false, activate = false;
    RECT frame{}, client{};
    {
        std::lock_guard lock(state.mutex);
        Window* record = window_or_error_locked(window);
        if (record == nullptr) return FALSE;
        was_visible = record->visible;
        switch (command) {
            case SW_HIDE:
                record->visible = false;
                // Hiding the window that has the focus leaves no window with the focus.
                if (state.focus == window) change_focus_locked(nullptr);
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            // All three minimise commands show the window and minimise it; none of them activates
            // it.
            case 7:  // SW_SHOWMINNOACTIVE
                record->visible = true;
                set_minimized_locked(*record, true);
                break;
            case SW_SHOWMAXIMIZED: {
                record->visible = true;
                if (record->minimized) set_minimized_locked(*record, false);
                RECT before = record->client;
                // The frame hangs over the desktop's edges so that the client
                // area and the caption fill it, as a maximised window does.
                LONG edge = frame_insets(record->style, record->ex_style, false).left;
                record->maximized = true;
                record->frame = RECT{-edge, -edge, desktop.width + edge, desktop.height + edge};
                record->client = client_from_frame(record->frame, record->style, record->ex_style, record->has_menu);
                // WM_MOVE goes only if the client's origin moved; WM_SIZE with SIZE_MAXIMIZED and
                // a full repaint always follow.
                if (record->client.left != before.left || record->client.top != before.top) {
                    post_locked(window, WM_MOVE, 0, pack_point(record->client.left, record->client.top));
                }
                post_locked(window, WM_SIZE, SIZE_MAXIMIZED, client_size_param(*record));
                invalidate_locked(*record, nullptr, true);
                // A maximised window is moved on the backend and gets the focus.
                moved = activate = true;
                break;
            }
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                record->visible = true;
                // Restoring activates only a window that was minimised; the frame is left as it
                // is.
                if (record->minimized) {
                    set_minimized_locked(*record, false);
                    activate = true;
                }
                break;
            case SW_SHOW:
            case 4:  // SW_SHOWNOACTIVATE
            case 8:  // SW_SHOWNA
                // These commands only show the window and never activate it.
                record->visible = true;
                break;
            // An unknown command sets ERROR_INVALID_PARAMETER and changes nothing, but still
            // returns the earlier visibility.
            default: SetLastError(ERROR_INVALID_PARAMETER); return was_visible ? TRUE : FALSE;
        }
        // A window that was hidden and is now shown gets a full repaint.
        if (record->visible && !was_visible) invalidate_locked(*record, nullptr, true);
        native = record->native;
        visible = record->visible;
        minimized = record->minimized;
        frame = record->frame;
        client = record->client;
    }
    // The backend gets the values copied under the mutex, in the order move, show, focus.
    if (serving != nullptr && native != 0) {
        if (moved) serving->move_window(native, frame, client);
        serving->show_window(native, visible, minimized);
        if (activate) serving->focus_window(native);
    }
    return was_visible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    const Backend* serving = backend();
    // The requested size passes through the limits up front; SWP_NOSIZE discards it.
    RECT size_limit{0, 0, limit_window_width(width), limit_window_height(height)};
    Core& state = the_core();
    NativeWindow native = 0;
    bool geometry_changed = false, topmost_changed = false, visibility_changed = false;
    bool topmost = false, visible = false, minimized = false;
    RECT frame{}, client{};
    {
        std::lock_guard lock(state.mutex);
        Window* record = window_or_error_locked(window);
        if (record == nullptr) return FALSE;
        RECT before_frame = record->frame, before_client = record->client;
        RECT next = record->frame;
        // A move keeps the frame's size; a resize then measures from the new top-left.
        if ((flags & SWP_NOMOVE) == 0) {
            LONG left = limit_coordinate(x), top = limit_coordinate(y);
            next = RECT{left, top, left + (next.right - next.left), top + (next.bottom - next.top)};
        }
        if ((flags & SWP_NOSIZE) == 0) {
            next.right = next.left + size_limit.right;
            next.bottom = next.top + size_limit.bottom;
        }
        record->frame = next;
        // The client area is recomputed when the window moved or was resized, or for
        // SWP_FRAMECHANGED alone, which picks up a style set through SetWindowLong. Only a resize
        // clears the maximised state.
        if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) || (flags & SWP_FRAMECHANGED)) {
            record->client = client_from_frame(next, record->style, record->ex_style, record->has_menu);
            if ((flags & SWP_NOSIZE) == 0) record->maximized = false;
        }
        // The rectangles are compared byte for byte; SWP_FRAMECHANGED counts as a change even when
        // nothing moved.
        geometry_changed = (flags & SWP_FRAMECHANGED) || std::memcmp(&before_frame, &record->frame, sizeof(RECT)) ||
                           std::memcmp(&before_client, &record->client, sizeof(RECT));
        announce_geometry_locked(*record, before_client, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);

        // Any insert_after other than HWND_BOTTOM raises the window to the top, a window handle
        // included. HWND_BOTTOM sets its stacking number to 0.
        if ((flags & SWP_NOZORDER) == 0) {
            bool was_topmost = (record->ex_style & WS_EX_TOPMOST) != 0;
            if (insert_after == HWND_TOPMOST) record->ex_style |= WS_EX_TOPMOST;
            if (insert_after == HWND_NOTOPMOST) record->ex_style &= ~WS_EX_TOPMOST;
            if (insert_after == HWND_BOTTOM) {
                record->z = 0;
            } else {
                raise_locked(*record);
            }
            topmost_changed = was_topmost != ((record->ex_style & WS_EX_TOPMOST) != 0);
        }
        bool was_visible = record->visible;
        if (flags & SWP_SHOWWINDOW) record->visible = true;
        // Hiding the focused window takes its focus away, as SW_HIDE does.
        if (flags & SWP_HIDEWINDOW) {
            record->visible = false;
            if (state.focus == window) change_focus_locked(nullptr);
        }
        visibility_changed = was_visible != record->visible;
        if (record->visible && !was_visible) invalidate_locked(*record, nullptr, true);
        native = record->native;
        topmost = (record->ex_style & WS_EX_TOPMOST) != 0;
        visible = record->visible;
        minimized = record->minimized;
        frame = record->frame;
        client = record->client;
    }
    // The backend hears only about what changed, after the mutex is released.
    if (serving != nullptr && native != 0) {
        if (geometry_changed) serving->move_window(native, frame, client);
        if (topmost_changed) serving->set_topmost(native, topmost);
        if (visibility_changed) serving->show_window(native, visible, minimized);
    }
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    Core& state = the_core();
    NativeWindow native = 0;
    // The title is kept in the code page; only the backend gets UTF-8.
    std::string title = is_text(text) ? std::string(text) : std::string();
    {
        std::lock_guard lock(state.mutex);
        Window* record = window_or_error_locked(window);
        if (record == nullptr) return FALSE;
        record->title = title;
        native = record->native;
    }
    const Backend* serving = backend();
    if (serving != nullptr && native != 0) serving->set_title(native, utf8_from_ansi(title).c_str());
    return TRUE;
}

//----------------------------------------------------------------------------
// Window data

namespace {

// GetWindowLong* / SetWindowLong*: one place for both widths.
bool read_window_long(HWND window, int index, LONG_PTR* value) {
    // GWL_STYLE reports the stored style together with the current state bits. Unknown indexes
    // fail with ERROR_INVALID_INDEX.
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    Window* record = window_or_error_locked(window);
    if (record == nullptr) return false;
    switch (index) {
        case GWL_STYLE: *value = static_cast<LONG>(record->style | state_style_bits(*record)); return true;
        case GWL_EXSTYLE: *value = static_cast<LONG>(record->ex_style); return true;
        case GWL_USERDATA: *value = record->user_data; return true;
        case GWL_WNDPROC: *value = reinterpret_cast<LONG_PTR>(record->procedure); return true;
        default: SetLastError(ERROR_INVALID_INDEX); return false;
    }
}

// The old value comes back through `previous`. A style written with WS_VISIBLE or WS_MINIMIZE
// neither shows nor minimises the window, because those bits are stripped; the backend gets the
// new style with the current state bits added. Only GWL_STYLE and GWL_EXSTYLE reach the backend.
bool write_window_long(HWND window, int index, LONG_PTR value, LONG_PTR* previous) {
    Core& state = the_core();
    NativeWindow native = 0;
    DWORD style = 0, ex_style = 0;
    bool restyled = false, topmost_changed = false;
    {
        std::lock_guard lock(state.mutex);
        Window* record = window_or_error_locked(window);
        if (record == nullptr) return false;
        switch (index) {
            case GWL_STYLE:
                *previous = static_cast<LONG>(record->style | state_style_bits(*record));
                record->style = static_cast<DWORD>(value) & ~kStateStyles;
                restyled = true;
                break;
            case GWL_EXSTYLE:
                *previous = static_cast<LONG>(record->ex_style);
                // The topmost state changed if the old and new extended styles differ in that bit.
                topmost_changed = ((record->ex_style ^ static_cast<DWORD>(value)) & WS_EX_TOPMOST) != 0;
                record->ex_style = static_cast<DWORD>(value);
                restyled = true;
                break;
            case GWL_USERDATA:
                *previous = record->user_data;
                record->user_data = value;
                break;
            case GWL_WNDPROC:
                // A null procedure is refused because the layer calls the stored procedure
                // directly.
                if (value == 0) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return false;
                }
                *previous = reinterpret_cast<LONG_PTR>(record->procedure);
                record->procedure = reinterpret_cast<WNDPROC>(value);
                break;
            default: SetLastError(ERROR_INVALID_INDEX); return false;
        }
        native = record->native;
        style = record->style | state_style_bits(*record);
        ex_style = record->ex_style;
    }
    const Backend* serving = backend();
    if (serving != nullptr && native != 0 && restyled) {
        serving->set_style(native, style, ex_style);
        if (topmost_changed) serving->set_topmost(native, (ex_style & WS_EX_TOPMOST) != 0);
    }
    return true;
}

}  // namespace

LONG SetWindowLongA(HWND window, int index, LONG value) {
    // Failure returns 0, which a caller can tell from an old value of 0 only by GetLastError.
    if (index == GWL_WNDPROC) {  // a LONG cannot hold an address here
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR previous = 0;
    return write_window_long(window, index, value, &previous) ? static_cast<LONG>(previous) : 0;
}

LONG GetWindowLongA(HWND window, int index) {
    if (index == GWL_WNDPROC) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR value = 0;
    return read_window_long(window, index, &value) ? static_cast<LONG>(value) : 0;
}

// The pointer-width forms also accept GWL_WNDPROC.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    LONG_PTR previous = 0;
    return write_window_long(window, index, value, &previous) ? previous : 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    LONG_PTR value = 0;
    return read_window_long(window, index, &value) ? value : 0;
}

//----------------------------------------------------------------------------
// Geometry

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    // The rectangle grows by the frame's insets for this style with no extended style, each edge
    // saturated to LONG.
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT insets = frame_insets(style, 0, menu != FALSE);
    rect->left = saturate(int64_t{rect->left} - insets.left);
    rect->top = saturate(int64_t{rect->top} - insets.top);
    rect->right = saturate(int64_t{rect->right} + insets.right);
    rect->bottom = saturate(int64_t{rect->bottom} + insets.bottom);
    return TRUE;
}

namespace {

// Both rectangles are copied under a single lock, so they always come from the same moment.
bool read_rects(HWND window, RECT* frame, RECT* client) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    Window* record = window_or_error_locked(window);
    if (record == nullptr) return false;
    *frame = record->frame;
    *client = record->client;
    return true;
}

}  // namespace

// The client rectangle always starts at (0, 0) and only carries the size.
BOOL GetClientRect(HWND window, RECT* rect) {
    RECT frame{}, client{};
    if (rect == nullptr || !read_rects(window, &frame, &client)) return FALSE;
    *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    RECT frame{}, client{};
    if (rect == nullptr || !read_rects(window, &frame, &client)) return FALSE;
    *rect = frame;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    RECT frame{}, client{};
    if (point == nullptr || !read_rects(window, &frame, &client)) return FALSE;
    // Client points become desktop points by adding the client area's top-left.
    point->x = saturate(int64_t{point->x} + client.left);
    point->y = saturate(int64_t{point->y} + client.top);
    return TRUE;
}

// A null handle stands for the desktop, whose client offset stays at (0, 0). The return value
// packs dx in its low word and dy in its high word: from a client at (100, 50) to one at (30, 20),
// dx is 70 and dy is 30, giving 0x001E0046.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    RECT frame{}, from_client{}, to_client{};
    if ((from != nullptr && !read_rects(from, &frame, &from_client)) ||
        (to != nullptr && !read_rects(to, &frame, &to_client))) {
        return 0;
    }
    if (points == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared so that a return of 0 for a zero offset can be told from failure.
    SetLastError(ERROR_SUCCESS);  // 0 is also a valid offset
    int64_t dx = int64_t{from_client.left} - to_client.left;
    int64_t dy = int64_t{from_client.top} - to_client.top;
    for (UINT index = 0; index < count; ++index) {
        // Adding to the 64-bit offset makes the sum 64-bit, so saturate clamps it rather than
        // letting it wrap.
        points[index].x = saturate(points[index].x + dx);
        points[index].y = saturate(points[index].y + dy);
    }
    return static_cast<int>((static_cast<uint32_t>(dx) & 0xFFFF) | (static_cast<uint32_t>(dy) & 0xFFFF) << 16);
}

HWND WindowFromPoint(POINT point) {
    const Backend* serving = backend();
    // When the backend can answer which native window is at the point, its answer overrides the
    // core's stacking order; a native window with no record gives null.
    if (serving != nullptr && serving->window_at != nullptr) {
        NativeWindow ours = 0;
        if (!serving->window_at(point, &ours) || ours == 0) return nullptr;
        return core::window_of_native(ours);
    }
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    // Without that service the core's own stacking decides.
    Window* found = window_at_locked(point);
    return found ? found->handle : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
    Core& state = the_core();
    NativeWindow native = 0;
    {
        std::lock_guard lock(state.mutex);
        Window* record = window_or_error_locked(window);
        if (record == nullptr) return FALSE;
        // The window is raised in the core whatever the backend does; the result is only the
        // backend's answer to focus_window.
        raise_locked(*record);
        native = record->native;
    }
    const Backend* serving = backend();
    return serving != nullptr && native != 0 && serving->focus_window(native) ? TRUE : FALSE;
}

HWND GetForegroundWindow() {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    // The focus the core records, not the window raised last.
    return state.focus;
}

int GetSystemMetrics(int index) {
    // Only the screen size is known; every other metric is 0.
    switch (index) {
        case SM_CXSCREEN: return desktop_info().width;
        case SM_CYSCREEN: return desktop_info().height;
        default: return 0;
    }
}

//----------------------------------------------------------------------------
// Backend services about window geometry

namespace core {

void window_moved(HWND window, const RECT& client, bool by_user) {
    // The reported client area passes through the same limits as creation, before the mutex is
    // taken.
    RECT limited{limit_coordinate(client.left), limit_coordinate(client.top), 0, 0};
    limited.right = limited.left + limit_window_width(int64_t{client.right} - client.left);
    limited.bottom = limited.top + limit_window_height(int64_t{client.bottom} - client.top);
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_window_locked(window);
    if (record == nullptr) return;
    // A move by the user posts WM_MOVING with zero parameters ahead of any WM_MOVE or WM_SIZE.
    if (by_user) post_locked(window, WM_MOVING, 0, 0);
    RECT before = record->client;
    record->client = limited;
    // The frame is worked out from the client area here, the reverse of what creation and
    // SetWindowPos do.
    record->frame = frame_from_client(limited, record->style, record->ex_style, record->has_menu);
    announce_geometry_locked(*record, before, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

NativeWindow native_window_of(HWND window) {
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_window_locked(window);
    // 0 when the handle names no window or it has no native window yet.
    return record ? record->native : 0;
}

HWND window_of_native(NativeWindow native) {
    if (native == 0) return nullptr;
    Core& state = detail::the_core();
    std::lock_guard lock(state.mutex);
    // A linear search over every window; a native of 0 never matches because it returns null
    // first.
    for (auto& [id, record] : state.windows) {
        if (record->native == native) return record->handle;
    }
    return nullptr;
}

}  // namespace core

}  // namespace platform
