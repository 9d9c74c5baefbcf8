#include "gfx/drivers/window/window_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gfx/core/display_driver.h"
#include "gfx/core/screen_state.h"
#include "gfx/drivers/window/window_events.h"
#include "gfx/drivers/window/window_state.h"

namespace gfx::window_layer {

namespace {

using namespace platform;

constexpr int32_t kKeepCoordinate = INT32_MIN;  // 0x80000000
constexpr int32_t kUnknownRateSleepMs = 16;
constexpr UINT kMovePositionOnly = SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOZORDER | SWP_NOSIZE;  // 0x4205
static_assert(kMovePositionOnly == 0x4205);

// The screen lock exists only while an update thread shares the records;
// without one (OpenGL) the program thread owns them and takes nothing.
class SharedRecordsLock {
public:
    SharedRecordsLock() { lock(); }
    ~SharedRecordsLock() { unlock(); }
    SharedRecordsLock(const SharedRecordsLock&) = delete;
    SharedRecordsLock& operator=(const SharedRecordsLock&) = delete;
};

// True when the program thread holds the screen lock for a frame or a
// drawing operation.
bool program_holds_screen_lock() {
    const ScreenState* screen = current_screen();
    return screen && (screen->flags & SCREEN_LOCKED);
}

// Runs a platform call that the window's thread may have to serve under the
// screen lock, with the program's own hold on the lock lifted meanwhile.
template <typename Call>
void call_without_program_lock(Call call) {
    bool lifted = program_holds_screen_lock();
    if (lifted) unlock();
    call();
    if (lifted) lock();
}

//----------------------------------------------------------------------------
// Start-up steps

void record_os_version(WindowState& state) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;  // 148
    if (GetVersionExA(&version)) {
        state.os_version = static_cast<int32_t>((version.dwMajorVersion & 0xFF) << 8 | (version.dwMinorVersion & 0xFF));
    }
}

template <typename Function>
Function find_in_user32(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<Function>(GetProcAddress(user32, name));
}

// The optional functions; a TrackMouseEvent already chosen (or put in place
// by an embedding program) is kept.
void find_optional_functions(WindowInput& input) {
    input.monitor_from_point = find_in_user32<decltype(input.monitor_from_point)>("MonitorFromPoint");
    input.monitor_from_window = find_in_user32<decltype(input.monitor_from_window)>("MonitorFromWindow");
    if (input.track_mouse_event) return;
    input.track_mouse_event = find_in_user32<decltype(input.track_mouse_event)>("TrackMouseEvent");
    if (input.track_mouse_event == nullptr) input.track_mouse_event = emulated_track_mouse_event;
}

HMONITOR monitor_under_cursor(const WindowInput& input) {
    if (input.monitor_from_point == nullptr) return nullptr;
    POINT cursor{};
    GetCursorPos(&cursor);
    return input.monitor_from_point(cursor, MONITOR_DEFAULTTONEAREST);
}

void turn_screen_saver_off(WindowInput& input) {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    input.saved_screensaver = active;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0);
}

// "qxgfxclass_" and as much of the title as fits the field with its
// terminator: at most 128 characters.
void make_class_name(WindowState& state, const char* title) {
    std::snprintf(state.class_name, sizeof state.class_name, "qxgfxclass_%s", title);
}

HICON program_icon(HINSTANCE instance) {
    HICON icon = LoadIconA(instance, "QX_PROGRAM_ICON");
    return icon ? icon : LoadIconA(nullptr, IDI_APPLICATION);
}

void register_window_class(WindowState& state) {
    WNDCLASSA& window_class = state.window_class;
    window_class = WNDCLASSA{};
    window_class.style = (state.flags & WINDOW_OPENGL) ? CS_DBLCLKS : CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = handle_window_message;
    window_class.hInstance = state.instance;
    window_class.hIcon = program_icon(state.instance);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.lpszClassName = state.class_name;
    // A failure shows later, as a window that cannot be made.
    RegisterClassA(&window_class);
}

// Starts the driver's update thread and waits until it has opened the window
// (its signal) or ended without doing so.
int start_update_thread(WindowState& state, WindowInput& input) {
    InitializeCriticalSection(&input.lock);
    input.lock_ready = 1;
    HANDLE started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    uintptr_t thread_id =
        started && state.thread_proc ? _beginthread(state.thread_proc, 0, started) : static_cast<uintptr_t>(-1);
    if (thread_id == static_cast<uintptr_t>(-1)) {
        // No thread will ever take the lock: it goes now, and shutdown finds
        // no thread to wait for.
        if (started) CloseHandle(started);
        input.lock_ready = 0;
        DeleteCriticalSection(&input.lock);
        return -1;
    }
    HANDLE thread = reinterpret_cast<HANDLE>(thread_id);
    const HANDLE waited[2] = {started, thread};
    DWORD woken = WaitForMultipleObjects(2, waited, FALSE, INFINITE);
    CloseHandle(started);
    input.update_thread_handle = thread;
    if (woken != WAIT_OBJECT_0) return -1;
    SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    return 0;
}

//----------------------------------------------------------------------------
// Mouse steps

void move_cursor(const WindowState& state, WindowInput& input, int32_t x, int32_t y) {
    POINT target{std::min(x, std::max(state.width - 1, 0)), std::clamp(y, 0, std::max(state.height - 1, 0))};
    if (!(state.flags & WINDOW_FULL_SCREEN)) ClientToScreen(state.window, &target);
    SetCursorPos(target.x, target.y);
    input.mouse_x = x;
    input.mouse_y = y;
}

// The cursor's shape belongs to the window's thread: it changes it when the
// posted WM_SETCURSOR arrives.
void change_cursor_visibility(const WindowState& state, WindowInput& input, int32_t cursor) {
    if (cursor < 0) return;
    int32_t visible = cursor > 0 ? 1 : 0;
    if (input.cursor_visible == visible) return;
    input.cursor_visible = visible;
    PostMessageA(state.window, WM_SETCURSOR, 0, 0);
}

void change_cursor_clip(WindowState& state, int32_t clip) {
    if (clip == 0) {
        state.cursor_clipped = 0;
        ClipCursor(nullptr);
    } else if (clip > 0) {
        state.cursor_clipped = 1;
        clip_cursor_to_client();
    }
}

}  // namespace

//----------------------------------------------------------------------------
// Start-up and shutdown

int start_window_driver(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                        int32_t flags) {
    WindowState& state = window_state();
    WindowInput& input = window_input();
    if (title == nullptr) title = "";
    record_os_version(state);
    find_optional_functions(input);
    state.monitor = monitor_under_cursor(input);
    input.cursor_visible = 1;
    input.last_screen_x = kNoScreenPosition;
    state.cursor_clipped = 0;
    // A new window has no leave tracking armed and has seen no cursor yet,
    // whatever the previous screen's window last reported.
    input.is_tracking = 0;
    input.mouse_inside = 0;
    input.enter_message = RegisterWindowMessageA(kEnterMessageName);
    turn_screen_saver_off(input);
    state.instance = GetModuleHandleA(nullptr);
    make_class_name(state, title);
    state.title = title;
    state.flags = flags;
    state.width = width;
    state.height = height;
    state.depth = depth;
    state.refresh_rate = refresh_rate;
    register_window_class(state);
    input.wheel = 0;
    input.buttons = 0;
    set_window_open(true);
    if (flags & WINDOW_OPENGL) {
        input.update_thread_handle = nullptr;
        return 0;
    }
    return start_update_thread(state, input);
}

int stop_window_driver() {
    if (!window_is_open()) return 0;
    set_window_open(false);
    WindowState& state = window_state();
    WindowInput& input = window_input();
    ScreenState* screen = current_screen();
    if (screen && (screen->flags & SCREEN_LOCKED)) {
        // The flags are the lock holder's: cleared before the lock goes.
        screen->flags &= ~(SCREEN_LOCKED | SCREEN_AUTO_LOCKED);
        if (screen->driver && screen->driver->unlock) screen->driver->unlock();
    }
    if (HANDLE thread = input.update_thread_handle) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        input.update_thread_handle = nullptr;
        input.lock_ready = 0;
        DeleteCriticalSection(&input.lock);
    }
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(input.saved_screensaver), nullptr, 0);
    UnregisterClassA(state.class_name, state.instance);
    if (state.cursor_clipped) {
        ClipCursor(nullptr);
        state.cursor_clipped = 0;
    }
    return 0;
}

void window_driver_exit() { stop_window_driver(); }

//----------------------------------------------------------------------------
// Driver operations

void lock() {
    if (window_input().lock_ready) EnterCriticalSection(&window_input().lock);
}

void unlock() {
    if (window_input().lock_ready) LeaveCriticalSection(&window_input().lock);
}

void set_palette(int32_t index, int32_t red, int32_t green, int32_t blue) {
    if (index < 0 || index >= kPaletteSize) return;
    SharedRecordsLock guard;
    WindowState& state = window_state();
    state.palette[index] =
        PALETTEENTRY{static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue), PC_NOCOLLAPSE};
    state.palette_changed = 1;
}

int32_t vsync_sleep_ms(int32_t refresh_rate) { return refresh_rate > 0 ? 1000 / refresh_rate : kUnknownRateSleepMs; }

// The rate is the driver's open_window's to write, on the update thread (a
// display switch opens anew): it is read under the lock, and the sleep is
// taken without it.
void wait_vsync() {
    int32_t refresh_rate = 0;
    {
        SharedRecordsLock guard;
        if (const ScreenState* screen = current_screen()) refresh_rate = screen->refresh_rate;
    }
    Sleep(static_cast<DWORD>(vsync_sleep_ms(refresh_rate)));
}

int get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
    SharedRecordsLock guard;
    const WindowState& state = window_state();
    const WindowInput& input = window_input();
    if (!state.is_active || !input.mouse_inside) return -1;
    if (x) *x = input.mouse_x;
    if (y) *y = input.mouse_y;
    if (wheel) *wheel = input.wheel;
    if (buttons) *buttons = input.buttons;
    if (clip) *clip = state.cursor_clipped;
    return 0;
}

void set_mouse(int32_t x, int32_t y, int32_t cursor, int32_t clip) {
    SharedRecordsLock guard;
    WindowState& state = window_state();
    WindowInput& input = window_input();
    if (x >= 0) move_cursor(state, input, x, y);
    change_cursor_visibility(state, input, cursor);
    change_cursor_clip(state, clip);
}

void set_window_title(const char* text) {
    HWND window;
    {
        SharedRecordsLock guard;
        window = window_state().window;
    }
    if (window == nullptr) return;
    call_without_program_lock([&] { SetWindowTextA(window, text ? text : ""); });
}

int32_t set_window_pos(int32_t x, int32_t y) {
    HWND window;
    int32_t flags;
    {
        SharedRecordsLock guard;
        window = window_state().window;
        flags = window_state().flags;
    }
    RECT rect{};
    if ((flags & WINDOW_FULL_SCREEN) || window == nullptr || !GetWindowRect(window, &rect)) return 0;
    int new_x = x == kKeepCoordinate ? rect.left : x;
    int new_y = y == kKeepCoordinate ? rect.top : y;
    call_without_program_lock([&] {
        SetWindowPos(window, nullptr, new_x, new_y, rect.right - rect.left, rect.bottom - rect.top, kMovePositionOnly);
    });
    return static_cast<int32_t>(static_cast<uint32_t>(rect.top) << 16 | (static_cast<uint32_t>(rect.left) & 0xFFFF));
}

void get_desktop_info(int32_t* width, int32_t* height, int32_t* depth, int32_t* refresh) {
    HDC desktop = GetDC(nullptr);
    int values[4] = {GetDeviceCaps(desktop, HORZRES), GetDeviceCaps(desktop, VERTRES),
                     GetDeviceCaps(desktop, BITSPIXEL), GetDeviceCaps(desktop, VREFRESH)};
    ReleaseDC(nullptr, desktop);
    if (width) *width = values[0];
    if (height) *height = values[1];
    if (depth) *depth = values[2];
    if (refresh) *refresh = values[3];
}

bool change_to_full_screen(const WindowState& state) {
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmPelsWidth = static_cast<DWORD>(state.width);
    mode.dmPelsHeight = static_cast<DWORD>(state.height);
    mode.dmBitsPerPel = static_cast<DWORD>(state.depth);
    mode.dmDisplayFrequency = static_cast<DWORD>(state.refresh_rate);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

int32_t* display_modes_matching(bool (*matches)(int64_t bits_per_pixel, int32_t depth), int32_t depth, int32_t* count) {
    int32_t* modes = nullptr;
    int32_t taken = 0;
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (!matches(mode.dmBitsPerPel, depth)) continue;
        auto* grown = static_cast<int32_t*>(std::realloc(modes, sizeof(int32_t) * static_cast<std::size_t>(taken + 1)));
        if (grown == nullptr) break;  // what was found so far
        modes = grown;
        modes[taken++] = static_cast<int32_t>(mode.dmPelsWidth << 16 | (mode.dmPelsHeight & 0xFFFF));
    }
    if (count) *count = taken;
    if (taken == 0) {
        std::free(modes);
        return nullptr;
    }
    return modes;
}

}  // namespace gfx::window_layer
