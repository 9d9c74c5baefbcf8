// Critical sections, events, waits, threads and the small kernel services.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "gfx/drivers/platform/platform.h"

namespace {

using namespace platform;

// Blocks its thread until told to go, so tests decide when it ends.
struct Gate {
    // Manual-reset and initially unset, so one SetEvent releases the waiting thread and keeps
    // releasing it; the Gate must outlive any thread waiting on it.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Gate() { CloseHandle(go); }
};

// Has the void* signature _beginthread takes, receiving the Gate as its argument.
void wait_at_gate(void* gate) { WaitForSingleObject(static_cast<Gate*>(gate)->go, INFINITE); }

// The auto-reset event starts set, and the first zero-timeout wait consumes its signal; the manual
// one stays set until ResetEvent.
TEST(Events, AnAutoResetEventReleasesOneWaitAndAManualOneStaysSet) {
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_TRUE(CloseHandle(manual));
    // Closed handles name nothing: SetEvent fails with ERROR_INVALID_HANDLE, and closing again
    // fails.
    EXPECT_FALSE(SetEvent(automatic));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(manual));
}

TEST(Events, ASetFromAnotherThreadEndsAnEndlessWait) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The setter may run before or after the wait begins; an auto-reset event keeps its signal
    // until it is consumed, so either order ends the wait.
    std::thread setter([event] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(event);
}

TEST(Waits, ATimeoutReturnsWithoutTheObject) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    HANDLE both[2] = {event, event};
    // The same handle twice in a wait-all is expected to time out like the single wait, not to
    // fail as an error.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Waits, WaitAnyReportsTheLowestSignalledObjectAndTakesOnlyItsSignal) {
    HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE second = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE third = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE objects[3] = {first, second, third};
    // first is unset, so the lowest signalled index is 1; only second's signal is consumed,
    // leaving third for the next call to report as 2, after which all three are clear and the wait
    // times out.
    EXPECT_EQ(WaitForMultipleObjects(3, objects, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, objects, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, objects, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE object : objects) CloseHandle(object);
}

TEST(Waits, WaitAllTakesEverySignalAtOnceOrNone) {
    HANDLE first = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE second = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE objects[2] = {first, second};
    // Wait-all fails because second is unset, and first keeps its signal, as the next line checks.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "a failed wait-all leaves the signals";
    // The check above consumed first's auto-reset signal, so it is set again before the real
    // wait-all.
    SetEvent(first);
    std::thread setter([second] { SetEvent(second); });
    // The wait-all succeeds only when second is set from the other thread, then consumes both
    // signals at once, as the two checks below show.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(Waits, BadArgumentsFail) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE many[65];
    for (HANDLE& object : many) object = event;
    // Counts of 0 and 65 are rejected with ERROR_INVALID_PARAMETER; 65 is one over the Windows
    // limit of 64.
    EXPECT_EQ(WaitForMultipleObjects(0, many, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(65, many, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x4242}), INFINITE), WAIT_FAILED);
    // GetCurrentThread's handle cannot be waited on here, so the wait fails.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_FAILED);
    CloseHandle(event);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED) << "a closed handle names nothing";
}

TEST(Threads, AThreadHandleIsSignalledWhenTheThreadEndsAndStaysValidUntilClosed) {
    Gate gate;
    // _beginthread returns the thread handle as a uintptr_t, or -1 on failure, which a null start
    // routine also produces.
    uintptr_t started = _beginthread(wait_at_gate, 0, &gate);
    ASSERT_NE(started, static_cast<uintptr_t>(-1));
    auto thread = reinterpret_cast<HANDLE>(started);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(gate.go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The handle of an ended thread stays signalled, so repeated waits succeed until CloseHandle.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(_beginthread(nullptr, 0, nullptr), static_cast<uintptr_t>(-1));
}

// The start-up handshake of the window layer: wait for "started" or for the
// thread's end, whichever comes first.
struct Handshake {
    // Auto-reset and initially unset, so only handshake_thread can signal it.
    HANDLE started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    bool succeed = false;
};

void handshake_thread(void* argument) {
    auto* handshake = static_cast<Handshake*>(argument);
    if (handshake->succeed) SetEvent(handshake->started);
}

TEST(Threads, WaitAnyOnAnEventAndAThreadTellsWhichCameFirst) {
    // Both outcomes run: when succeed is set, the event is signalled before the thread ends and
    // reports index 0; otherwise the thread ends without setting it and reports index 1.
    for (bool succeed : {true, false}) {
        Handshake handshake;
        handshake.succeed = succeed;
        auto thread = reinterpret_cast<HANDLE>(_beginthread(handshake_thread, 0, &handshake));
        HANDLE objects[2] = {handshake.started, thread};
        DWORD result = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
        if (succeed) {
            // The event is set before the thread ends, so it is index 0 unless
            // the thread has ended too, which still reports the event first.
            EXPECT_EQ(result, WAIT_OBJECT_0);
        } else {
            EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
        }
        // Waiting for the thread to end before closing keeps the stack-held Handshake alive for as
        // long as the thread might touch it.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(handshake.started);
    }
}

TEST(Threads, PrioritiesAreRecordedPerThread) {
    Gate gate;
    auto thread = reinterpret_cast<HANDLE>(_beginthread(wait_at_gate, 0, &gate));
    // A new thread starts at THREAD_PRIORITY_NORMAL; values outside the accepted set, such as 7,
    // fail with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetEvent(gate.go);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // Once the handle is closed it names no thread, so setting a priority through it fails.
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));

    // Inside another thread GetCurrentThread names that thread, so its raised priority leaves the
    // main thread's priority at normal.
    std::thread other([] {
        EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    });
    other.join();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(CriticalSections, NestOnOneThreadAndExcludeTheOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The section is now held twice by this thread; the other thread can enter only after both
    // leaves.
    EnterCriticalSection(&section);  // re-entered: no deadlock
    std::atomic<bool> entered{false};
    int shared = 0;
    std::thread other([&] {
        EnterCriticalSection(&section);
        entered = true;
        shared += 1;
        LeaveCriticalSection(&section);
    });
    // Written while the section is held, so the other thread adds to 10 and the result is 11.
    shared = 10;
    LeaveCriticalSection(&section);
    // After one of the two leaves the section is still held, so the other thread cannot have
    // entered yet.
    EXPECT_FALSE(entered.load()) << "still held once";
    LeaveCriticalSection(&section);
    other.join();
    EXPECT_EQ(shared, 11);
    DeleteCriticalSection(&section);
    // DeleteCriticalSection nulls the lock field, after which Enter and Leave on the section, and
    // calls with null, do nothing.
    EXPECT_EQ(section.lock, nullptr);
    // Null and deleted sections are ignored.
    EnterCriticalSection(&section);
    LeaveCriticalSection(&section);
    EnterCriticalSection(nullptr);
    DeleteCriticalSection(nullptr);
}

// GetVersionExA reports 5.1 with platform id 2, but only when dwOSVersionInfoSize equals
// sizeof(OSVERSIONINFOA); a size of 100 or a null pointer fails.
TEST(Kernel, TheVersionIsFivePointOne) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwPlatformId, 2u);
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_FALSE(GetVersionExA(nullptr));
}

// Each thread has its own last error: a new thread starts at ERROR_SUCCESS, and its
// SetLastError(5) leaves the main thread's 1234 unchanged.
TEST(Kernel, TheLastErrorBelongsToEachThread) {
    SetLastError(1234);
    std::thread other([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(5);
    });
    other.join();
    EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
