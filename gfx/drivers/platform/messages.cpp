// Message queues: posting, peeking, dispatching, sending across threads,
// translation into characters, default processing, registered messages,
// timers and painting.
//
// Order in which PeekMessageA looks, as on Windows: messages sent by other
// threads (run at once), then the queue of posted and input messages, then
// WM_PAINT for a window with an area to draw, then WM_TIMER for a timer that
// is due. WM_PAINT stays until the area is validated (BeginPaint); a due
// timer is rearmed from the moment it is taken.
#include <algorithm>
#include <cctype>

#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/keyboard.h"

namespace platform {

using namespace detail;

namespace {

// A range of 0 to 0 lets every message through, as in the message filters of PeekMessageA;
// otherwise both bounds count, so first 0x100 and last 0x109 accept both 0x100 and 0x109.
bool in_range(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A null window matches a message for any window, and also a posted message whose hwnd is null.
bool wanted(const MSG& msg, HWND window, UINT first, UINT last) {
    return (window == nullptr || msg.hwnd == window) && in_range(msg.message, first, last);
}

// Compares through a signed difference so that the millisecond clock may wrap: with now 5 and due
// 0xFFFFFFF0 the difference is 21, so the timer is due. This holds while the two are less than
// 2^31 ms apart.
bool is_due(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Runs the messages other threads sent to this thread's windows. Returns
// with the lock held again.
void run_sent_messages(std::unique_lock<std::mutex>& lock) {
    Core& state = the_core();
    std::thread::id self = std::this_thread::get_id();
    for (;;) {
        // Looked up again on each round, because the lock was let go while the previous procedure
        // ran.
        ThreadInput& input = thread_input_locked(self);
        if (input.sent.empty()) return;
        std::shared_ptr<SentMessage> sent = input.sent.front();
        input.sent.pop_front();
        Window* record = find_own_window_locked(sent->window);
        // A message whose window find_own_window_locked does not find, or one already marked done,
        // is finished without a call and keeps its result, so that its sender still wakes.
        if (record == nullptr || sent->done) {
            sent->done = true;
            state.sent_done.notify_all();
            continue;
        }
        // The procedure is read before unlocking, and the lock stays off during the call so that
        // the procedure can call back into the layer without blocking on the core mutex.
        WNDPROC procedure = record->procedure;
        lock.unlock();
        LRESULT result = procedure(sent->window, sent->message, sent->w_param, sent->l_param);
        lock.lock();
        sent->result = result;
        sent->done = true;
        // Every sender waiting on sent_done wakes, and each one checks only the done flag of its
        // own message.
        state.sent_done.notify_all();
    }
}

// Takes the first message in queue order that passes the filter. Key state is changed only when
// the message is removed, so peeking without PM_REMOVE and then removing it counts a key press
// once.
bool take_posted_locked(MSG* message, HWND window, UINT first, UINT last, bool remove) {
    ThreadInput& input = thread_input_locked(std::this_thread::get_id());
    auto found = std::find_if(input.posted.begin(), input.posted.end(),
                              [&](const QueuedMessage& queued) { return wanted(queued.msg, window, first, last); });
    if (found == input.posted.end()) return false;
    *message = found->msg;
    if (remove) {
        // Must come before the erase, which invalidates `found`.
        apply_input_to_keys(input.keys, *found);
        input.posted.erase(found);
    }
    return true;
}

// WM_PAINT is made up here and never queued. has_update is left set, so the same window is offered
// again until BeginPaint validates it. When several windows need painting, the order of
// state.windows decides which comes first.
bool take_paint_locked(MSG* message, HWND window, UINT first, UINT last) {
    if (!in_range(WM_PAINT, first, last)) return false;
    Core& state = the_core();
    std::thread::id self = std::this_thread::get_id();
    for (auto& [id, record] : state.windows) {
        if (record->owner != self || !record->has_update || !record->visible || record->destroying) continue;
        if (window != nullptr && record->handle != window) continue;
        *message = MSG{record->handle, WM_PAINT, 0, 0, clock_ms(), state.cursor};
        return true;
    }
    return false;
}

// Among the due timers of this thread it picks the one due earliest, using the same wrap-safe
// signed difference. The MSG's lParam carries the callback, which DispatchMessageA checks against
// the live timers before calling it.
bool take_timer_locked(MSG* message, HWND window, UINT first, UINT last, bool remove) {
    if (!in_range(WM_TIMER, first, last)) return false;
    Core& state = the_core();
    std::thread::id self = std::this_thread::get_id();
    uint32_t now = clock_ms();
    Timer* earliest = nullptr;
    for (Timer& timer : state.timers) {
        if (timer.owner != self || !is_due(now, timer.due)) continue;
        if (window != nullptr && timer.window != window) continue;
        if (earliest == nullptr || static_cast<int32_t>(timer.due - earliest->due) < 0) earliest = &timer;
    }
    if (earliest == nullptr) return false;
    *message =
        MSG{earliest->window, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->callback), now, state.cursor};
    // Rearmed from now, not from the old due time, so a late timer fires once instead of catching
    // up. Example: interval 100, due 1000, taken at 1250, next due 1350. Peeking without removal
    // leaves it due.
    if (remove) earliest->due = now + earliest->interval;
    return true;
}

// Takes the core mutex itself, so it must not be called while that mutex is held. Returns null for
// a window that find_own_window_locked rejects.
WNDPROC own_procedure(HWND window) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_own_window_locked(window);
    return record ? record->procedure : nullptr;
}

}  // namespace

//----------------------------------------------------------------------------
// Queues

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The window is checked before the backend is pumped, so a bad handle fails without side
    // effects.
    if (window != nullptr && own_procedure(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Events the backend has collected are turned into queued input before the queue is searched,
    // so this call can already see them.
    if (const Backend* serving = backend(); serving != nullptr && serving->pump_events != nullptr) {
        serving->pump_events();
    }
    watch_thread_exit();
    Core& state = the_core();
    std::unique_lock lock(state.mutex);
    // Sent messages run on every call, whatever the filter, and before any queue lookup.
    run_sent_messages(lock);
    // Only the PM_REMOVE bit is read. take_paint_locked ignores it, because paint requests go away
    // only through BeginPaint.
    bool take = (remove & PM_REMOVE) != 0;
    if (take_posted_locked(message, window, first, last, take)) return TRUE;
    if (take_paint_locked(message, window, first, last)) return TRUE;
    if (take_timer_locked(message, window, first, last, take)) return TRUE;
    return FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    // A null window passes this check and goes to post_locked as it is. A failure to post is
    // reported as a quota error.
    if (window != nullptr && find_window_locked(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!post_locked(window, message, w_param, l_param)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    Core& state = the_core();
    std::unique_lock lock(state.mutex);
    Window* record = find_window_locked(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // On the owner's thread the procedure is called directly, with the lock released first as in
    // run_sent_messages.
    if (record->owner == std::this_thread::get_id()) {
        WNDPROC procedure = record->procedure;
        lock.unlock();
        return procedure(window, message, w_param, l_param);
    }
    // Another thread's window: its thread runs the message at its next
    // PeekMessageA. Meanwhile this thread runs what is sent to it, so that
    // two threads sending to each other do not wait for ever.
    auto sent = std::make_shared<SentMessage>();
    *sent = SentMessage{window, message, w_param, l_param, 0, false};
    // Queued on the owning thread's `sent` list. The notify wakes that thread if it is itself
    // waiting in SendMessageA, so that it runs this message through run_sent_messages.
    thread_input_locked(record->owner).sent.push_back(sent);
    state.sent_done.notify_all();
    // The wait releases the lock. After each wake this thread first runs what was sent to it, then
    // waits again only if its own message is still not done.
    while (!sent->done) {
        run_sent_messages(lock);
        if (!sent->done) state.sent_done.wait(lock);
    }
    return sent->result;
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    UINT kind = message->message;
    if (kind != WM_KEYDOWN && kind != WM_SYSKEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYUP) return FALSE;
    // A key release counts as translated but posts nothing. Only a key press can yield a
    // character.
    if (kind == WM_KEYUP || kind == WM_SYSKEYUP) return TRUE;
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    const KeyState& keys = thread_input_locked(std::this_thread::get_id()).keys;
    // Bits 16 to 23 of lParam carry the scan code and bit 24 the extended flag, the layout of
    // key_l_param.
    const auto key_data = static_cast<uint32_t>(message->lParam);
    int typed = character_for_key(message->wParam & 0xFF, keys, state.layout.get(), (key_data >> 16) & 0xFF,
                                  (key_data >> 24) & 1);
    // The character goes to the front of the queue, so it is the next message taken, before
    // anything queued after the key. WM_SYSKEYDOWN gives WM_SYSCHAR. A wParam above 0xFF posts
    // nothing.
    if (typed >= 0 && message->wParam <= 0xFF) {
        post_front_locked(message->hwnd, kind == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(typed),
                          message->lParam);
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    if (message->message == WM_TIMER && message->lParam != 0) {
        // Only a callback of a live timer of this thread: a made-up MSG must
        // not make the layer call an arbitrary address.
        TIMERPROC callback = nullptr;
        {
            Core& state = the_core();
            std::lock_guard lock(state.mutex);
            for (const Timer& timer : state.timers) {
                // All four must match: a window, id and callback that fit a timer of another
                // thread still call nothing.
                if (timer.window == message->hwnd && timer.id == message->wParam &&
                    reinterpret_cast<LPARAM>(timer.callback) == message->lParam &&
                    timer.owner == std::this_thread::get_id()) {
                    callback = timer.callback;
                }
            }
        }
        // The callback's last argument is the current tick count. The result is 0 even when no
        // live timer matched.
        if (callback != nullptr) callback(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        return 0;
    }
    // A WM_TIMER with lParam 0 has no callback and goes to the window procedure like any other
    // message.
    WNDPROC procedure = own_procedure(message->hwnd);
    if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            // Validates the update area. Without this, a window whose procedure passes WM_PAINT on
            // would be offered WM_PAINT at every PeekMessageA.
            if (BeginPaint(window, &paint) != nullptr) EndPaint(window, &paint);
            return 0;
        }
        case WM_SETTEXT: return SetWindowTextA(window, reinterpret_cast<LPCSTR>(l_param));
        case WM_SETCURSOR: {
            // Only a hit in the client area uses the class cursor. Other areas, or a class with no
            // cursor, return FALSE.
            if (LOWORD(static_cast<uintptr_t>(l_param)) != HTCLIENT) return FALSE;
            HCURSOR cursor = nullptr;
            {
                Core& state = the_core();
                std::lock_guard lock(state.mutex);
                Window* record = find_window_locked(window);
                if (record != nullptr && record->window_class) cursor = record->window_class->cursor;
            }
            if (cursor == nullptr) return FALSE;
            SetCursor(cursor);
            return TRUE;
        }
        case WM_SYSKEYDOWN:
            // Alt+F4 asks the window to close; F10 and Alt open no menu here.
            if (w_param == VK_F4 && (l_param & KF_ALTDOWN_BIT) != 0) PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        default: return 0;
    }
}

//----------------------------------------------------------------------------
// Registered messages

namespace {

// Names are never removed. `next` counts up from kFirstRegisteredMessage and gives each new name
// its number.
struct AtomTable {
    std::mutex mutex;
    std::map<std::string, ATOM> atoms;  // by lower-case name
    UINT next = kFirstRegisteredMessage;
};

AtomTable& atom_table() {
    // Made on the heap and never freed, so the table can still be used during static destruction.
    static AtomTable& table = *new AtomTable;
    return table;
}

}  // namespace

namespace detail {

std::string lower_case(std::string_view text) {
    std::string lowered(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    for (char& letter : lowered) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return lowered;
}

// Names compare regardless of case, so "MyMsg" and "MYMSG" give the same number. An empty name or
// one longer than 255 gives 0. Once `next` passes 0xFFFF, new names give 0 while known ones are
// still found.
ATOM atom_for_name(std::string_view name) {
    if (name.empty() || name.size() > 255) return 0;
    AtomTable& table = atom_table();
    std::lock_guard lock(table.mutex);
    std::string key = lower_case(name);
    auto found = table.atoms.find(key);
    if (found != table.atoms.end()) return found->second;
    if (table.next > 0xFFFF) return 0;
    ATOM atom = static_cast<ATOM>(table.next++);
    table.atoms.emplace(std::move(key), atom);
    return atom;
}

}  // namespace detail

UINT RegisterWindowMessageA(LPCSTR name) {
    // Text that is_text rejects gives 0 with ERROR_INVALID_PARAMETER, the same as a name
    // atom_for_name refuses.
    ATOM atom = is_text(name) ? atom_for_name(name) : 0;
    if (atom == 0) SetLastError(ERROR_INVALID_PARAMETER);
    return atom;
}

//----------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback) {
    // As on Windows: at least 10 ms, at most 0x7FFFFFFF.
    UINT interval = std::clamp<UINT>(milliseconds, 10, 0x7FFFFFFF);
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    std::thread::id self = std::this_thread::get_id();
    // A window timer can only be set on a window found by find_own_window_locked.
    if (window != nullptr && find_own_window_locked(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto existing = std::find_if(state.timers.begin(), state.timers.end(), [&](const Timer& timer) {
        return timer.window == window && timer.id == id && timer.owner == self;
    });
    // A thread timer (null window) gets a fresh id from next_thread_timer_id, and the caller's id
    // is ignored, unless that id names an existing thread timer of this thread, which is then
    // replaced.
    if (window == nullptr && existing == state.timers.end()) id = state.next_thread_timer_id++;
    // The first firing is one interval from now. Replacing a timer also resets its interval,
    // callback and due time.
    Timer timer{window, id, interval, callback, clock_ms() + interval, self};
    if (existing != state.timers.end()) {
        *existing = timer;
    } else {
        state.timers.push_back(timer);
    }
    watch_thread_exit();
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    std::thread::id self = std::this_thread::get_id();
    auto found = std::find_if(state.timers.begin(), state.timers.end(), [&](const Timer& timer) {
        // A window timer matches whatever thread set it; a thread timer matches only for the
        // thread that owns it.
        return timer.window == window && timer.id == id && (window != nullptr || timer.owner == self);
    });
    if (found == state.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    state.timers.erase(found);
    return TRUE;
}

//----------------------------------------------------------------------------
// Painting

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    if (window == nullptr) {
        // A null window invalidates the whole area of every window.
        for (auto& [id, record] : state.windows) invalidate_locked(*record, nullptr, erase != FALSE);
        return TRUE;
    }
    Window* record = find_window_locked(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    invalidate_locked(*record, rect, erase != FALSE);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    Window* record = find_own_window_locked(window);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    // rcPaint is empty when nothing was pending. Clearing has_update is what makes
    // take_paint_locked stop offering WM_PAINT.
    paint->rcPaint = record->has_update ? record->update : RECT{};
    paint->fErase = record->erase ? TRUE : FALSE;
    record->has_update = false;
    record->erase = false;
    HDC device = handle_of<HDC>(new_handle_id());
    // The device context is recorded as a paint context of this window; EndPaint accepts only such
    // a context.
    state.device_contexts.emplace(id_of(device), DeviceContext{window, nullptr, true});
    paint->hdc = device;
    return device;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    auto found = state.device_contexts.find(id_of(paint->hdc));
    // EndPaint fails for an unknown handle, for a context that did not come from BeginPaint, or
    // for one made for another window.
    if (found == state.device_contexts.end() || !found->second.from_paint || found->second.window != window) {
        return FALSE;
    }
    state.device_contexts.erase(found);
    return TRUE;
}

}  // namespace platform
