// Critical sections, events, waits, threads, time, the version and the
// last-error code.
//
// Every waitable object (an event or a thread) lives in one table under one
// mutex with one condition variable: a change to any object wakes every
// waiter, who then checks its own objects. Waits are few and short-lived
// here, and one lock makes wait-all atomic without lock ordering.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gfx/drivers/platform/core.h"

namespace platform {

using namespace detail;

namespace {

// Emulates Windows-style events, waits, threads and critical sections on the standard library.
// Each event or thread is a Waitable record keyed by its handle id in the shared table, and
// critical sections wrap a recursive mutex. A wait looks up its handles once, keeps the records
// alive through shared pointers, and loops on the condition variable, calling try_satisfy after
// every wake. Setting an event or ending a thread marks its record signalled under the table lock
// and notifies all waiters, and a satisfied wait clears only auto-reset events. Failed handle
// lookups set ERROR_INVALID_HANDLE in a thread-local last-error code.
struct Waitable {
    enum Kind { kEvent, kThread };
    Kind kind = kEvent;
    bool manual_reset = false;
    bool signalled = false;
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};  // threads only
};

// The map holds shared pointers, so erasing a handle does not free a record that a waiter or a
// running thread still holds.
struct WaitTable {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<uintptr_t, std::shared_ptr<Waitable>> objects;
};

WaitTable& wait_table() {
    // The table is allocated and never destroyed, so detached threads still running during static
    // destruction can lock it.
    static WaitTable& table = *new WaitTable;
    return table;
}

// The pseudo-handle of GetCurrentThread, as on Windows.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(intptr_t{-2});

// The calling thread's record when _beginthread started it.
thread_local std::shared_ptr<Waitable> own_thread;
// Priority of a thread that _beginthread did not start, since such a thread has no record.
thread_local int own_priority = THREAD_PRIORITY_NORMAL;
// Thread-local, so each thread reads only its own code, starting at ERROR_SUCCESS.
thread_local DWORD last_error = ERROR_SUCCESS;

std::shared_ptr<Waitable> find_locked(WaitTable& table, HANDLE object) {
    auto found = table.objects.find(id_of(object));
    return found == table.objects.end() ? nullptr : found->second;
}

// Accepts -2 through 2 plus 15 and -15; for example, 3 is rejected.
bool valid_priority(int priority) { return (priority >= -2 && priority <= 2) || priority == 15 || priority == -15; }

// Consumes the signal of an auto-reset event that a wait has taken.
void consume(Waitable& object) {
    // Threads and manual-reset events stay signalled, so every later wait on them succeeds at
    // once.
    if (object.kind == Waitable::kEvent && !object.manual_reset) object.signalled = false;
}

// Index of the object that satisfies the wait, or -1; takes the signals.
int try_satisfy(std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all) {
    // Wait-all takes no signal unless every object is signalled. Under the single lock, no object
    // can change between the check and the consume.
    if (wait_all) {
        for (auto& object : objects) {
            if (!object->signalled) return -1;
        }
        for (auto& object : objects) consume(*object);
        return 0;
    }
    // Wait-any picks the lowest signalled index. With A unsignalled and B a signalled auto-reset
    // event, this returns 1 and clears B.
    for (size_t index = 0; index < objects.size(); ++index) {
        if (objects[index]->signalled) {
            consume(*objects[index]);
            return static_cast<int>(index);
        }
    }
    return -1;
}

struct ThreadStart {
    void (*start)(void*);
    void* argument;
    std::shared_ptr<Waitable> record;
};

void run_thread(ThreadStart start) {
    // Lets SetThreadPriority and GetThreadPriority on the current-thread handle reach this
    // thread's record.
    own_thread = start.record;
    start.start(start.argument);
    WaitTable& table = wait_table();
    std::lock_guard lock(table.mutex);
    // Set under the lock so that a waiter cannot check the record and then sleep past the
    // notification.
    start.record->signalled = true;
    table.changed.notify_all();
}

}  // namespace

//----------------------------------------------------------------------------
// Critical sections

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    // A recursive mutex lets the same thread enter again, as long as each entry is matched by a
    // leave. A null section is ignored.
    if (section != nullptr) section->lock = new std::recursive_mutex;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    if (section != nullptr && section->lock != nullptr) static_cast<std::recursive_mutex*>(section->lock)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section != nullptr && section->lock != nullptr) static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (section == nullptr) return;
    // Clearing the pointer makes later Enter and Leave calls do nothing. Deleting twice only
    // deletes null.
    delete static_cast<std::recursive_mutex*>(section->lock);
    section->lock = nullptr;
}

//----------------------------------------------------------------------------
// Events and waits

HANDLE CreateEventA(void* /*attributes*/, BOOL manual_reset, BOOL initially_set, LPCSTR /*name*/) {
    auto event = std::make_shared<Waitable>();
    event->kind = Waitable::kEvent;
    event->manual_reset = manual_reset != FALSE;
    event->signalled = initially_set != FALSE;
    WaitTable& table = wait_table();
    std::lock_guard lock(table.mutex);
    // The attributes and name are ignored, so named events are never shared between calls.
    HANDLE handle = handle_of<HANDLE>(new_handle_id());
    table.objects.emplace(id_of(handle), std::move(event));
    return handle;
}

namespace {

BOOL set_event_state(HANDLE event, bool signalled) {
    WaitTable& table = wait_table();
    std::lock_guard lock(table.mutex);
    std::shared_ptr<Waitable> object = find_locked(table, event);
    if (!object || object->kind != Waitable::kEvent) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->signalled = signalled;
    // Only setting can satisfy a waiter, so a reset wakes no one.
    if (signalled) table.changed.notify_all();
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return set_event_state(event, true); }
BOOL ResetEvent(HANDLE event) { return set_event_state(event, false); }

BOOL CloseHandle(HANDLE object) {
    WaitTable& table = wait_table();
    std::lock_guard lock(table.mutex);
    // Erasing drops only the table's reference. Waiters and a running thread keep their own
    // pointers and finish normally.
    if (table.objects.erase(id_of(object)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    // A single handle is a wait-any over one object, so success returns WAIT_OBJECT_0.
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds) {
    // Every handle is checked before any waiting begins, so one bad handle fails the whole call
    // without consuming any signal.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    WaitTable& table = wait_table();
    std::unique_lock lock(table.mutex);
    // The records, held so that a CloseHandle during the wait frees nothing under it.
    std::vector<std::shared_ptr<Waitable>> waited;
    for (DWORD index = 0; index < count; ++index) {
        std::shared_ptr<Waitable> object = find_locked(table, objects[index]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        waited.push_back(std::move(object));
    }
    // Computed even for INFINITE, but it is used only on the timed path. A timeout of 0 gives a
    // deadline that has already passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // The check runs again after every wake, so spurious wakeups and changes to unrelated
        // objects just loop.
        int index = try_satisfy(waited, wait_all != FALSE);
        if (index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        if (milliseconds == INFINITE) {
            table.changed.wait(lock);
        } else if (table.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last check on timeout, so a signal that arrived as the deadline passed still
            // wins. Wait-all returns WAIT_OBJECT_0 plus 0.
            index = try_satisfy(waited, wait_all != FALSE);
            return index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
        }
    }
}

//----------------------------------------------------------------------------
// Threads

uintptr_t _beginthread(void (*start)(void* argument), unsigned /*stack_size*/, void* argument) {
    if (start == nullptr) return static_cast<uintptr_t>(-1);
    auto record = std::make_shared<Waitable>();
    record->kind = Waitable::kThread;
    // Threads are never consumed, so every waiter sees the thread as ended.
    record->manual_reset = true;  // an ended thread stays signalled
    WaitTable& table = wait_table();
    HANDLE handle = handle_of<HANDLE>(new_handle_id());
    {
        std::lock_guard lock(table.mutex);
        // The record is registered before the thread starts, so a wait on the returned handle
        // works even if the thread ends at once.
        table.objects.emplace(id_of(handle), record);
    }
    try {
        std::thread(run_thread, ThreadStart{start, argument, record}).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(table.mutex);
        // If thread creation fails, the record is removed and -1 is returned, the same value used
        // for a null start.
        table.objects.erase(id_of(handle));
        return static_cast<uintptr_t>(-1);
    }
    return id_of(handle);
}

HANDLE GetCurrentThread() { return kCurrentThread; }

BOOL SetThreadPriority(HANDLE thread, int priority) {
    // Recorded only: raising a thread's priority needs rights a program does not have.
    if (!valid_priority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The pseudo-handle updates the thread-local value, plus the record when _beginthread started
    // this thread.
    if (thread == kCurrentThread) {
        own_priority = priority;
        if (own_thread) own_thread->priority = priority;
        return TRUE;
    }
    WaitTable& table = wait_table();
    std::lock_guard lock(table.mutex);
    std::shared_ptr<Waitable> object = find_locked(table, thread);
    // An event handle is rejected here, just like an unknown handle.
    if (!object || object->kind != Waitable::kThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    constexpr int kPriorityError = 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
    // The same rule as in SetThreadPriority: prefer the record, otherwise use the thread-local
    // value.
    if (thread == kCurrentThread) return own_thread ? own_thread->priority.load() : own_priority;
    WaitTable& table = wait_table();
    std::lock_guard lock(table.mutex);
    std::shared_ptr<Waitable> object = find_locked(table, thread);
    if (!object || object->kind != Waitable::kThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kPriorityError;
    }
    return object->priority;
}

void Sleep(DWORD milliseconds) {
    // Sleep(0) only yields the rest of the time slice.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // INFINITE never returns, sleeping one day at a time.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() { return clock_ms(); }

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must set dwOSVersionInfoSize to at least the struct's size first, or the call
    // fails with nothing written.
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    // Zero-filling leaves the service-pack string empty.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

}  // namespace platform
