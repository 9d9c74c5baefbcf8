// The core's shared state: handles, the backend choice, the clock, message
// queues and the window geometry that several source files need.
#include "gfx/drivers/platform/core.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

#include "gfx/drivers/platform/keyboard.h"

namespace platform::detail {

namespace {

// Past the special HWND values and MAKEINTRESOURCE-style numbers; a step of
// 16 keeps a handle from looking like a small integer plus an offset.
std::atomic<uintptr_t> next_id{0x10000};

// The backend chosen for the process.
struct BackendChoice {
    // Taken first also in replace_backend, which then locks Core::mutex inside it; any other path
    // that needs both locks must keep that order, or two threads could deadlock.
    std::mutex mutex;  // taken before Core::mutex when both are needed
    // Once true, backend() returns chosen without taking the mutex; it is stored with release only
    // after chosen is stored, so a reader that sees true also sees the matching pointer.
    std::atomic<bool> decided{false};
    // Stays null when no backend could connect; callers then fall back to their defaults.
    std::atomic<const Backend*> chosen{nullptr};
};

// The object is created on first use and held by a static reference, which has no destructor, so
// it stays usable while other statics and thread exits are being torn down.
BackendChoice& choice() {
    static BackendChoice& instance = *new BackendChoice;
    return instance;
}

// Gives null when DISPLAY is unset or empty, when no X11 backend exists, or when its connect
// fails; a null result is still a decision, and backend() does not probe again after it.
const Backend* probe_x11() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    const Backend* x11 = x11_backend();
    if (x11 == nullptr || x11->connect == nullptr || !x11->connect()) return nullptr;
    return x11;
}

void announce_modules(const Backend* chosen) {
    if (chosen != nullptr && chosen->register_modules != nullptr) chosen->register_modules();
}

// The 64-bit millisecond count is cut to 32 bits, so the value wraps about every 49.7 days (2^32
// ms); callers should compare times by difference.
uint32_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

constexpr size_t kQueueLimit = 10000;  // posted messages per thread, as Windows allows

// Only an input move for the same window with the same key flags matches, so moves made with
// different buttons held are never merged.
bool is_mouse_move(const QueuedMessage& queued, HWND window, WPARAM w_param) {
    return queued.input && queued.msg.message == WM_MOUSEMOVE && queued.msg.hwnd == window &&
           queued.msg.wParam == w_param;
}

// Limits of window sizes beyond the desktop: room for the widest frame.
constexpr int32_t kFrameAllowance = 64;
constexpr int32_t kSmallestDesktopLimit = 640;

// The upper bound is the desktop size, at least 640, plus 64: a 1920-wide desktop allows 0 to
// 1984, and a 320-wide one allows up to 704; negative sizes become 0.
int32_t limit_size(int64_t size, int32_t desktop_size) {
    int64_t largest = std::max(desktop_size, kSmallestDesktopLimit) + int64_t{kFrameAllowance};
    return static_cast<int32_t>(std::clamp<int64_t>(size, 0, largest));
}

// Needs Core::mutex held; window classes survive with their counts reset, while windows, queues,
// timers and input state are dropped.
void clear_state_locked(Core& state) {
    state.windows.clear();
    for (auto& [name, window_class] : state.classes) window_class->windows = 0;
    for (auto& [thread, input] : state.threads) {
        // Marks pending sends finished so their senders, waiting on sent_done, can return once
        // notified below.
        for (auto& sent : input->sent) sent->done = true;
    }
    state.threads.clear();
    state.timers.clear();
    state.device_contexts.clear();
    state.async_keys = {};
    state.layout.reset();  // a new desktop gives its own, or types US
    state.scan_keys = {};
    state.cursor = {};
    state.capture = state.focus = state.hover = state.cursor_window = state.click_window = nullptr;
    state.clipped = false;
    state.clip = {};
    state.sent_done.notify_all();
}

// Listeners of core::on_window_gone; set once each, read from any thread.
constexpr std::size_t kMostGoneListeners = 4;
// Zero-initialised, so every slot starts empty.
std::array<std::atomic<void (*)(HWND)>, kMostGoneListeners> gone_listeners{};

// Forgets the windows of a thread that has ended (Windows destroys them with
// the thread) and releases whoever waits for it.
void thread_ended() {
    // Native windows are collected under the lock but destroyed, and listeners told, only after it
    // is released, so those calls never run with Core::mutex held.
    Core& state = the_core();
    std::vector<NativeWindow> natives;
    std::vector<HWND> gone;
    {
        std::lock_guard lock(state.mutex);
        std::thread::id self = std::this_thread::get_id();
        std::vector<HWND> owned;
        for (auto& [id, window] : state.windows) {
            if (window->owner == self) owned.push_back(window->handle);
        }
        for (HWND window : owned) natives.push_back(forget_window_locked(window));
        gone = owned;
        // Timers owned by this thread go too, including those not tied to any of its windows.
        state.timers.erase(std::remove_if(state.timers.begin(), state.timers.end(),
                                          [self](const Timer& timer) { return timer.owner == self; }),
                           state.timers.end());
        auto input = state.threads.find(self);
        if (input != state.threads.end()) {
            for (auto& sent : input->second->sent) sent->done = true;
            state.threads.erase(input);
        }
        state.sent_done.notify_all();
    }
    // Reads the choice directly rather than through backend(), so a thread's exit never starts a
    // display probe.
    const Backend* serving = choice().chosen.load();
    for (NativeWindow native : natives) {
        if (native != 0 && serving != nullptr) serving->destroy_window(native);
    }
    for (HWND window : gone) tell_window_gone(window);
}

// Its destructor runs when a thread that called watch_thread_exit ends.
struct ThreadExitWatch {
    ~ThreadExitWatch() { thread_ended(); }
};

}  // namespace

// Atomic, so ids are unique across threads: 0x10000, 0x10010, 0x10020 and so on.
uintptr_t new_handle_id() { return next_id.fetch_add(16); }

// Empty slots hold null and are skipped.
void tell_window_gone(HWND window) {
    for (const auto& listener : gone_listeners) {
        if (auto gone = listener.load()) gone(window);
    }
}

Core& the_core() {
    static Core& instance = *new Core;
    return instance;
}

// Double-checked: the fast path needs only the acquire load; the second check under the mutex
// keeps two first callers from probing twice. Modules are announced only by the call that decides.
const Backend* backend() {
    BackendChoice& state = choice();
    if (state.decided.load(std::memory_order_acquire)) return state.chosen.load(std::memory_order_acquire);
    std::lock_guard lock(state.mutex);
    if (!state.decided.load()) {
        const Backend* chosen = probe_x11();
        state.chosen.store(chosen);
        state.decided.store(true, std::memory_order_release);
        announce_modules(chosen);
    }
    return state.chosen.load();
}

// Core state is cleared before the old backend disconnects, so no record keeps a native handle of
// the old connection. A failed connect leaves the process with no backend, yet still decided.
void replace_backend(const Backend* next) {
    BackendChoice& state = choice();
    std::lock_guard lock(state.mutex);
    const Backend* previous = state.chosen.load();
    {
        Core& core_state = the_core();
        std::lock_guard core_lock(core_state.mutex);
        clear_state_locked(core_state);
    }
    if (previous != nullptr && previous != next && previous->disconnect != nullptr) previous->disconnect();
    if (next != nullptr && next->connect != nullptr && !next->connect()) next = nullptr;
    state.chosen.store(next);
    state.decided.store(true, std::memory_order_release);
    if (next != previous) announce_modules(next);
}

// Used when there is no backend, when its query fails or when it reports a zero size: 640 by 480
// at 32 bits, with 8-bit red, green and blue masks, at 60 Hz.
DesktopInfo desktop_info() {
    DesktopInfo info;
    const Backend* serving = backend();
    if (serving != nullptr && serving->desktop_info(&info) && info.width > 0 && info.height > 0) return info;
    info = DesktopInfo{};
    info.width = 640;
    info.height = 480;
    info.bits_per_pixel = 32;
    info.red_mask = 0x00FF0000;
    info.green_mask = 0x0000FF00;
    info.blue_mask = 0x000000FF;
    info.refresh_hz = 60;
    return info;
}

uint32_t clock_ms() {
    // Only a backend already chosen: reading the clock must not open a display.
    const Backend* serving = choice().decided.load(std::memory_order_acquire) ? choice().chosen.load() : nullptr;
    // Falls back to CLOCK_MONOTONIC when no backend is chosen or it has no clock.
    if (serving != nullptr && serving->clock_ms != nullptr) return serving->clock_ms();
    return monotonic_ms();
}

// Needs Core::mutex held; the pointer is valid only while it stays held and the window is not
// forgotten.
Window* find_window_locked(HWND window) {
    auto found = the_core().windows.find(id_of(window));
    return found == the_core().windows.end() ? nullptr : found->second.get();
}

// Windows of other threads give null, as if they did not exist.
Window* find_own_window_locked(HWND window) {
    Window* record = find_window_locked(window);
    return record != nullptr && record->owner == std::this_thread::get_id() ? record : nullptr;
}

// Only the calling thread can be watched, as the watch is thread_local; a record made for another
// thread relies on that thread's own calls.
ThreadInput& thread_input_locked(std::thread::id thread) {
    // A thread's record must go when the thread does: a later thread may get its id.
    if (thread == std::this_thread::get_id()) watch_thread_exit();
    // The map's operator[] inserts an empty pointer for a new thread, filled just below.
    auto& slot = the_core().threads[thread];
    if (!slot) slot = std::make_shared<ThreadInput>();
    return *slot;
}

// Messages go to the queue of the window's owning thread, or of the caller when window is null;
// false means an unknown window or a full queue.
bool post_locked(HWND window, UINT message, WPARAM w_param, LPARAM l_param, bool input, bool clear_keys) {
    Core& state = the_core();
    std::thread::id target = std::this_thread::get_id();
    if (window != nullptr) {
        Window* record = find_window_locked(window);
        if (record == nullptr) return false;
        target = record->owner;
    }
    std::deque<QueuedMessage>& queue = thread_input_locked(target).posted;
    // Consecutive input moves collapse into the last one, which takes the new position, time and
    // cursor, so a fast mouse cannot flood the queue.
    if (message == WM_MOUSEMOVE && input && !queue.empty() && is_mouse_move(queue.back(), window, w_param)) {
        queue.back().msg.lParam = l_param;
        queue.back().msg.time = clock_ms();
        queue.back().msg.pt = state.cursor;
        return true;
    }
    // Checked after merging, so a merged move succeeds even on a full queue.
    if (queue.size() >= kQueueLimit) return false;
    QueuedMessage queued;
    queued.msg = MSG{window, message, w_param, l_param, clock_ms(), state.cursor};
    queued.input = input;
    queued.clear_keys = clear_keys;
    queue.push_back(queued);
    return true;
}

// Always the caller's own queue, whatever thread owns the window, and past the queue limit.
void post_front_locked(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    QueuedMessage queued;
    queued.msg = MSG{window, message, w_param, l_param, clock_ms(), the_core().cursor};
    thread_input_locked(std::this_thread::get_id()).posted.push_front(queued);
}

// The area is in client coordinates and clipped to the client size; the update region is kept as
// one bounding box. With a 100 by 50 client, {-10,10,30,200} clips to {0,10,30,50}, and joined
// with an existing {50,0,60,5} gives {0,0,60,50}.
void invalidate_locked(Window& window, const RECT* client_area, bool erase) {
    RECT whole{0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
    RECT area = client_area ? *client_area : whole;
    area.left = std::max(area.left, whole.left);
    area.top = std::max(area.top, whole.top);
    area.right = std::min(area.right, whole.right);
    area.bottom = std::min(area.bottom, whole.bottom);
    if (area.left >= area.right || area.top >= area.bottom) return;
    if (window.has_update) {
        window.update.left = std::min(window.update.left, area.left);
        window.update.top = std::min(window.update.top, area.top);
        window.update.right = std::max(window.update.right, area.right);
        window.update.bottom = std::max(window.update.bottom, area.bottom);
    } else {
        window.update = area;
        window.has_update = true;
    }
    // Erasing, once asked for, stays asked for until the update is cleared.
    window.erase = window.erase || erase;
}

// Returns the native handle, or 0 for an unknown window, so the caller can destroy it after
// unlocking. Timers, queued messages, pending sends, device contexts and the capture, focus and
// hover references to the window all go with it.
NativeWindow forget_window_locked(HWND window) {
    Core& state = the_core();
    auto found = state.windows.find(id_of(window));
    if (found == state.windows.end()) return 0;
    Window& record = *found->second;
    NativeWindow native = record.native;
    state.timers.erase(std::remove_if(state.timers.begin(), state.timers.end(),
                                      [window](const Timer& timer) { return timer.window == window; }),
                       state.timers.end());
    auto input = state.threads.find(record.owner);
    if (input != state.threads.end()) {
        auto& posted = input->second->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [window](const QueuedMessage& queued) { return queued.msg.hwnd == window; }),
                     posted.end());
        for (auto& sent : input->second->sent) {
            if (sent->window == window) sent->done = true;
        }
    }
    for (HWND* reference : {&state.capture, &state.focus, &state.hover, &state.cursor_window, &state.click_window}) {
        if (*reference == window) *reference = nullptr;
    }
    for (auto context = state.device_contexts.begin(); context != state.device_contexts.end();) {
        // erase returns the next iterator, so the loop stays valid while removing.
        context = context->second.window == window ? state.device_contexts.erase(context) : std::next(context);
    }
    if (record.window_class) --record.window_class->windows;
    state.windows.erase(found);
    state.sent_done.notify_all();
    return native;
}

// Right and bottom edges are outside, as for RECT elsewhere.
bool point_in(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Topmost windows beat all others; among the same kind, the highest z wins. Hidden, minimized and
// dying windows are never hit.
Window* window_at_locked(POINT point) {
    Window* best = nullptr;
    for (auto& [id, window] : the_core().windows) {
        if (!window->visible || window->minimized || window->destroying || !point_in(window->frame, point)) continue;
        bool topmost = (window->ex_style & WS_EX_TOPMOST) != 0;
        bool best_topmost = best != nullptr && (best->ex_style & WS_EX_TOPMOST) != 0;
        if (best == nullptr || topmost > best_topmost || (topmost == best_topmost && window->z > best->z)) {
            best = window.get();
        }
    }
    return best;
}

// next_z only grows, so the raised window is above every window raised before it.
void raise_locked(Window& window) { window.z = the_core().next_z++; }

RECT frame_insets(DWORD style, DWORD /*ex_style*/, bool menu) {
    // Classic metrics: a sizing frame of 4 pixels, a dialog frame of 3, a
    // thin border of 1, a caption and a menu bar of 19 each.
    LONG edge = (style & WS_THICKFRAME) ? 4 : (style & WS_DLGFRAME) ? 3 : (style & WS_BORDER) ? 1 : 0;
    // WS_CAPTION is two bits; both are needed for a caption, and child windows never get one.
    LONG caption = (style & WS_CAPTION) == WS_CAPTION && (style & WS_CHILD) == 0 ? 19 : 0;
    LONG menu_bar = menu && (style & WS_CHILD) == 0 ? 19 : 0;
    // A sizing frame with caption and menu gives {4,42,4,4}.
    return RECT{edge, edge + caption + menu_bar, edge, edge};
}

// With those insets, frame {0,0,200,100} gives client {4,42,196,96}; a frame too small,
// {0,0,6,30}, gives the empty {4,42,4,42} rather than negative sizes.
RECT client_from_frame(const RECT& frame, DWORD style, DWORD ex_style, bool menu) {
    RECT insets = frame_insets(style, ex_style, menu);
    RECT client{frame.left + insets.left, frame.top + insets.top, frame.right - insets.right,
                frame.bottom - insets.bottom};
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

// The inverse of client_from_frame, without its clamping.
RECT frame_from_client(const RECT& client, DWORD style, DWORD ex_style, bool menu) {
    RECT insets = frame_insets(style, ex_style, menu);
    return RECT{client.left - insets.left, client.top - insets.top, client.right + insets.right,
                client.bottom + insets.bottom};
}

int32_t limit_window_width(int64_t width) { return limit_size(width, desktop_info().width); }
int32_t limit_window_height(int64_t height) { return limit_size(height, desktop_info().height); }
// Coordinates are clamped to the signed 16-bit range, -32768 to 32767.
int32_t limit_coordinate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, -32768, 32767)); }

void apply_input_to_keys(KeyState& keys, const QueuedMessage& queued) {
    if (queued.clear_keys) {
        // Clears only bit 0x80 of each key; the other bits are kept.
        for (BYTE& key : keys) key &= 0x7F;
    }
    if (!queued.input) return;
    const MSG& msg = queued.msg;
    // The scan code is bits 16 to 23 of lParam: 0x001E0001 gives 0x1E.
    UINT scan = (static_cast<uint32_t>(msg.lParam) >> 16) & 0xFF;
    bool extended = (msg.lParam & KF_EXTENDED_BIT) != 0;
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: record_key(keys, msg.wParam & 0xFF, scan, extended, true); break;
        case WM_KEYUP:
        case WM_SYSKEYUP: record_key(keys, msg.wParam & 0xFF, scan, extended, false); break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: record_key(keys, VK_LBUTTON, 0, false, true); break;
        case WM_LBUTTONUP: record_key(keys, VK_LBUTTON, 0, false, false); break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: record_key(keys, VK_RBUTTON, 0, false, true); break;
        case WM_RBUTTONUP: record_key(keys, VK_RBUTTON, 0, false, false); break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: record_key(keys, VK_MBUTTON, 0, false, true); break;
        case WM_MBUTTONUP: record_key(keys, VK_MBUTTON, 0, false, false); break;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
        case WM_XBUTTONUP:
            // One case for all X-button messages: HIWORD(wParam) picks the button, and only the up
            // message releases it.
            record_key(keys, HIWORD(msg.wParam) == XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1, 0, false,
                       msg.message != WM_XBUTTONUP);
            break;
        default: break;
    }
}

WPARAM mouse_key_flags_locked() {
    const KeyState& keys = the_core().async_keys;
    WPARAM flags = 0;
    if (is_down(keys, VK_LBUTTON)) flags |= MK_LBUTTON;
    if (is_down(keys, VK_RBUTTON)) flags |= MK_RBUTTON;
    if (is_down(keys, VK_SHIFT)) flags |= MK_SHIFT;
    if (is_down(keys, VK_CONTROL)) flags |= MK_CONTROL;
    if (is_down(keys, VK_MBUTTON)) flags |= MK_MBUTTON;
    if (is_down(keys, VK_XBUTTON1)) flags |= MK_XBUTTON1;
    if (is_down(keys, VK_XBUTTON2)) flags |= MK_XBUTTON2;
    return flags;
}

// The first call on a thread constructs the watch; later calls do nothing new.
void watch_thread_exit() {
    thread_local ThreadExitWatch watch;
    (void)watch;
}

}  // namespace platform::detail

namespace platform::core {

void on_window_gone(void (*gone)(HWND window)) {
    for (auto& listener : detail::gone_listeners) {
        void (*expected)(HWND) = nullptr;
        // Returns once gone is found already stored, stored into an empty slot, or stored there by
        // another thread meanwhile; with all four slots holding other functions it is dropped.
        if (listener.load() == gone || listener.compare_exchange_strong(expected, gone) || expected == gone) return;
    }
}

}  // namespace platform::core
