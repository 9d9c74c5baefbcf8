// The platform layer's own state, shared by its source files; not for users
// of the layer (they have platform.h) nor for backends (they have backend.h).
//
// One mutex, Core::mutex, guards everything here. The rules that keep it
// simple: functions named *_locked expect it held; nothing calls a backend
// slot, a window procedure or a timer callback while holding it; a window
// record is touched only through find_window_locked, which returns null for
// a handle that is unknown or already destroyed.
//
// Handles are numbers, never addresses: each object gets a fresh id from one
// counter and ids are never reused, so a stale or made-up handle finds
// nothing instead of someone else's object.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/platform.h"

namespace platform::detail {

//----------------------------------------------------------------------------
// Handles

// A fresh id: never 0, never one of the special HWND values, never reused.
uintptr_t new_handle_id();
inline uintptr_t id_of(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
template <typename Handle>
Handle handle_of(uintptr_t id) {
    return reinterpret_cast<Handle>(id);
}

//----------------------------------------------------------------------------
// Records

struct WindowClass {
    std::string name;  // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    HINSTANCE instance = nullptr;
    int windows = 0;  // live windows of the class (UnregisterClassA refuses while > 0)
};

struct Window {
    HWND handle = nullptr;
    std::thread::id owner;
    std::shared_ptr<WindowClass> window_class;
    WNDPROC procedure = nullptr;
    DWORD style = 0;  // without WS_VISIBLE / WS_MINIMIZE / WS_MAXIMIZE, kept in the flags below
    DWORD ex_style = 0;
    RECT frame{};       // desktop pixels
    RECT client{};      // desktop pixels
    std::string title;  // code page 1252
    LONG_PTR user_data = 0;
    HWND parent = nullptr;
    bool has_menu = false;
    NativeWindow native = 0;
    bool visible = false, minimized = false, maximized = false;
    uint64_t z = 0;           // stacking order among windows of the same topmost class; higher is nearer
    bool has_update = false;  // an area waits for WM_PAINT
    RECT update{};            // client pixels
    bool erase = false;
    bool track_leave = false;  // TrackMouseEvent(TME_LEAVE) armed
    bool destroying = false;   // DestroyWindow has begun
};

// A message in a thread's queue. `input` marks messages that came from the
// keyboard or the mouse: taking them off the queue updates the thread's key
// state, as the key state a Windows thread sees follows the input it has read.
struct QueuedMessage {
    MSG msg{};
    bool input = false;
    bool clear_keys = false;  // focus went away: forget the keys held down
};

// SendMessageA to a window of another thread, waiting for its result.
struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM w_param = 0;
    LPARAM l_param = 0;
    LRESULT result = 0;
    bool done = false;
};

// What the layer keeps per thread that has windows or messages.
struct ThreadInput {
    std::deque<QueuedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::array<BYTE, 256> keys{};  // the state GetKeyboardState reports on this thread
    HCURSOR cursor = nullptr;      // SetCursor
    bool cursor_set = false;
    bool ended = false;  // the thread has exited
};

struct Timer {
    HWND window = nullptr;  // null: a thread timer
    UINT_PTR id = 0;
    UINT interval = 0;  // milliseconds
    TIMERPROC callback = nullptr;
    uint32_t due = 0;  // clock_ms() at which it fires next
    std::thread::id owner;
};

struct DeviceContext {
    HWND window = nullptr;  // null: the desktop
    HPALETTE palette = nullptr;
    bool from_paint = false;  // BeginPaint's; EndPaint releases it
};

struct Palette {
    std::vector<PALETTEENTRY> entries;
};

struct Core {
    std::mutex mutex;
    std::condition_variable sent_done;  // a SentMessage finished, or its window or thread went away

    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
    std::unordered_map<std::thread::id, std::shared_ptr<ThreadInput>> threads;
    std::vector<Timer> timers;
    UINT_PTR next_thread_timer_id = 1;
    std::unordered_map<uintptr_t, DeviceContext> device_contexts;
    std::unordered_map<uintptr_t, Palette> palettes;

    // Input as the devices report it (not as any thread has read it yet).
    std::array<BYTE, 256> async_keys{};
    // The same keys by scan code, 0x80 added for the 0xE0 prefix (bit 7: down).
    std::array<BYTE, 256> scan_keys{};
    uint32_t display_changes = 0;  // display_changed reports
    uint32_t focus_losses = 0;     // focus moved to no window of ours
    POINT cursor{};
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND hover = nullptr;          // the window whose client area the pointer is over
    HWND cursor_window = nullptr;  // the window that got the last WM_SETCURSOR
    bool clipped = false;
    RECT clip{};
    // Double clicks: the last press.
    HWND click_window = nullptr;
    UINT click_message = 0;
    uint32_t click_time = 0;
    POINT click_point{};

    // The desktop's keyboard layout when a backend gave one; null: US.
    std::unique_ptr<const KeyboardLayout> layout;

    bool screen_saver_active = true;
    uint64_t next_z = 1;
};

// The one core state. Never destroyed: threads may still call in while the
// process exits.
Core& the_core();

//----------------------------------------------------------------------------
// The backend

// The backend serving this process, chosen at the first call (see
// platform.h); null when there is none.
const Backend* backend();
// The backend's desktop, or 640 x 480 x 32 at 60 Hz when it cannot say.
DesktopInfo desktop_info();
// Milliseconds of the layer's clock: the backend's, else the monotonic clock.
uint32_t clock_ms();
// Forgets every window, queue, timer and input state (not classes, atoms or
// modules) and makes `next` the backend. For use_virtual_desktop.
void replace_backend(const Backend* next);

//----------------------------------------------------------------------------
// Windows and queues (Core::mutex held)

Window* find_window_locked(HWND window);
// The window if it exists and belongs to the calling thread.
Window* find_own_window_locked(HWND window);
ThreadInput& thread_input_locked(std::thread::id thread);
// Queues a message for the window's thread (window null: the calling
// thread's own queue). False when the queue is full or the window is gone.
bool post_locked(HWND window, UINT message, WPARAM w_param, LPARAM l_param, bool input = false,
                 bool clear_keys = false);
// Posts to the front of the calling thread's queue (TranslateMessage).
void post_front_locked(HWND window, UINT message, WPARAM w_param, LPARAM l_param);
void invalidate_locked(Window& window, const RECT* client_area, bool erase);
// Removes every trace of a window that is going away (timers, queued
// messages, capture, focus, device contexts) and erases its record. Returns
// the native window for the caller to destroy outside the lock.
NativeWindow forget_window_locked(HWND window);
// The topmost visible window whose frame holds the point; null when none.
Window* window_at_locked(POINT point);
// Raises a window to the top of its band (topmost or not).
void raise_locked(Window& window);
bool point_in(const RECT& rect, POINT point);
RECT frame_insets(DWORD style, DWORD ex_style, bool menu);
// The client area for a frame, and the frame for a client area.
RECT client_from_frame(const RECT& frame, DWORD style, DWORD ex_style, bool menu);
RECT frame_from_client(const RECT& client, DWORD style, DWORD ex_style, bool menu);
// Limits a window size (pixels) to what the desktop allows, as Windows
// limits windows to the desktop plus their frame.
int32_t limit_window_width(int64_t width);
int32_t limit_window_height(int64_t height);
int32_t limit_coordinate(int64_t value);

// The thread's key state after a queued input message is taken.
void apply_input_to_keys(std::array<BYTE, 256>& keys, const QueuedMessage& message);
// Key and button state bits of mouse messages (MK_*), from the device state.
WPARAM mouse_key_flags_locked();

// Moves the keyboard focus (null: away from all windows), posting
// WM_ACTIVATE, WM_KILLFOCUS and WM_SETFOCUS as core::focus_changed says.
void change_focus_locked(HWND window);
// Minimises or restores a window's record, posting WM_SIZE and, when it
// loses the focus by it, the focus messages.
void set_minimized_locked(Window& window, bool minimized);
// The pointer left the window's client area: WM_MOUSELEAVE if armed.
void leave_locked(HWND window);

//----------------------------------------------------------------------------
// Text

// Whether a name argument is text (not null, not a number in its place,
// such as an atom or MAKEINTRESOURCE).
inline bool is_text(const char* name) { return id_of(name) >= 0x10000; }
std::string lower_case(std::string_view text);
// Code page 1252 text as UTF-8.
std::string utf8_from_ansi(std::string_view text);
// The atom of a name in the table that classes and registered messages
// share (0xC000 upwards, names without regard to case); 0 when the table is
// full or the name is empty or longer than 255 characters.
ATOM atom_for_name(std::string_view name);

// The functions "user32.dll" offers by name (null-terminated table).
const ModuleExport* user32_exports();
// A function of a registered module, loaded or not, as a system library
// finds the functions of another it stands on; null when either is missing.
FARPROC registered_export(const char* module, const char* name);

// The window whose client area a device context draws on; null for the
// desktop's and for a handle that names no device context.
HWND window_of_device_context(HDC device);
// Tells the on_window_gone listeners; no lock of the core held.
void tell_window_gone(HWND window);

// Calls for the thread-exit clean-up: registers the calling thread so that
// its windows are forgotten and waiting senders released when it ends.
void watch_thread_exit();

}  // namespace platform::detail
