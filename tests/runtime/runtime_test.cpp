/*
 * Covers the runtime's process-wide state: nested start and end counting, closing files at the
 * final end, arguments and exit, the error code kept in a context slot, the context slots, the
 * lock, the executable name, and the dispatchers that send screen, key and mouse calls to a filled
 * hook slot, else to the installed console backend, else to the runtime's own fallback. Tests
 * share one global block, so fixtures restore hooks, backend and text view afterwards, and full
 * restarts go through a helper that carries the context slots across. Many results are packed
 * integers with the low 16 bits first.
 */
#include "runtime/runtime.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "runtime/console_backend.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/keys.h"
#include "runtime/lock.h"
#include "runtime/print.h"
#include "runtime/strings.h"
#include "runtime/text_view.h"
#include "runtime/timer.h"

namespace {

// A full end and start zeroes the globals; the context blocks that other
// tests of this process use are carried over so they stay reachable.
void restart_runtime_keeping_contexts(const std::function<void()>& between = [] {}) {
    // Copied before runtime_end, because the fresh start below zeroes the whole slot table.
    rt::ContextSlots contexts = rt::globals().contexts;
    rt::runtime_end();
    between();
    rt::runtime_start();
    // Proves the start really zeroed the globals, context slots included.
    EXPECT_EQ(rt::globals().contexts.slot[rt::kErrorSlot], nullptr);
    // Without this the blocks allocated earlier, such as the error state, would be unreachable and
    // a later context_get would hand out a new zeroed block.
    rt::globals().contexts = contexts;
}

TEST(RuntimeLifecycle, OnlyTheOutermostStartAndEndDoWork) {
    // Nesting is already 1 because a static initializer started the runtime.
    ASSERT_EQ(rt::runtime_nesting(), 1) << "the static initializer ran before main";
    rt::globals().dialect = 2;

    // A nested start returns 1 here and leaves the dialect at 2: only the outermost start zeroes
    // the globals.
    EXPECT_EQ(rt::runtime_start(), 1);  // nested: counts, zeroes nothing
    EXPECT_EQ(rt::globals().dialect, 2);
    rt::runtime_end();
    EXPECT_EQ(rt::runtime_nesting(), 1);

    // Between the end and the start inside the helper, nesting has dropped to 0.
    restart_runtime_keeping_contexts([] { EXPECT_EQ(rt::runtime_nesting(), 0); });
    EXPECT_EQ(rt::globals().dialect, 0) << "a fresh start zeroes the globals";
    EXPECT_EQ(rt::runtime_nesting(), 1);
}

// Counts closes per handle; the handles below store 0, 1 or 2 in their column field so
// record_close can tell them apart.
int g_closed_files[3];
void record_close(rt::FileHandle& handle) { g_closed_files[handle.column] += 1; }
constexpr rt::FileOps kRecordingOps{nullptr, record_close};

TEST(RuntimeLifecycle, EndClosesEveryOpenFileOnlyWhenFilesWereOpened) {
    auto& globals = rt::globals();
    globals.files[0] = {&kRecordingOps, 0, 0, nullptr, nullptr};
    globals.files[253] = {&kRecordingOps, 1, 0, nullptr, nullptr};
    // The entry at index 7 has column 2 but no operations, so its count must stay 0.
    globals.files[7] = {nullptr, 2, 0, nullptr, nullptr};  // no operations: not a handle

    // With files_opened at 0 the final end skips closing, even though two entries have a close
    // operation.
    globals.files_opened = 0;
    restart_runtime_keeping_contexts();
    EXPECT_EQ(g_closed_files[0], 0) << "no file was opened: nothing to close";

    globals.files[0] = {&kRecordingOps, 0, 0, nullptr, nullptr};
    globals.files[253] = {&kRecordingOps, 1, 0, nullptr, nullptr};
    globals.files_opened = 1;
    // The nested start raises the count, so the end that follows is not the final one and closes
    // nothing.
    rt::runtime_start();  // nested: the next end must not close yet
    rt::runtime_end();
    EXPECT_EQ(g_closed_files[0], 0);
    // Checked between the final end and the new start: each entry with operations was closed once,
    // its operations cleared, and files_opened reset.
    restart_runtime_keeping_contexts([&] {
        EXPECT_EQ(g_closed_files[0], 1);
        EXPECT_EQ(g_closed_files[1], 1);
        EXPECT_EQ(g_closed_files[2], 0);
        EXPECT_EQ(globals.files[0].ops, nullptr);
        EXPECT_EQ(globals.files_opened, 0);
    });
}

TEST(RuntimeLifecycle, SetArgsStoresArgumentsAndDialect) {
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    rt::runtime_set_args(1, argv, 1);
    EXPECT_EQ(rt::globals().arg_count, 1);
    EXPECT_EQ(rt::globals().arg_vector, argv);
    EXPECT_EQ(rt::globals().dialect, 1);
    // Put back to no arguments and dialect 0 so later tests start from the same values.
    rt::runtime_set_args(0, nullptr, 0);
}

// The atexit handler's text on stderr shows that runtime_exit(7) leaves through the normal exit
// list, not an immediate termination.
TEST(RuntimeLifecycle, ExitEndsTheProcessWithTheStatusThroughTheExitList) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit list ran", stderr); });
            rt::runtime_exit(7);
        },
        testing::ExitedWithCode(7), "exit list ran");
}

TEST(ErrorState, SetErrorStoresAndReturnsTheCode) {
    EXPECT_EQ(rt::set_error(0), 0);
    EXPECT_EQ(rt::get_error(), 0);
    EXPECT_EQ(rt::set_error(1), 1);
    EXPECT_EQ(rt::get_error(), 1);
    // The error code is read back through the same slot that set_error uses, with the state's size
    // as the request.
    auto* state = static_cast<rt::ErrorState*>(rt::context_get(rt::kErrorSlot, sizeof(rt::ErrorState)));
    EXPECT_EQ(state->last_error, 1) << "the code lives in the second word of slot 0";
    rt::set_error(0);
}

// A block comes back zero-filled on its first request, the same pointer on later ones, and null
// for slot numbers 5 and -1.
TEST(ContextSlots, AllocateZeroFilledOnceAndFreeOnRequest) {
    auto* block = static_cast<uint8_t*>(rt::context_get(2, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
    block[0] = 9;
    // The block is not zeroed again on a second request; the 9 written above stays.
    EXPECT_EQ(rt::context_get(2, 64), block) << "the same block on later requests";
    rt::context_free(2);
    EXPECT_EQ(rt::globals().contexts.slot[2], nullptr);
    EXPECT_EQ(rt::context_get(5, 8), nullptr);
    EXPECT_EQ(rt::context_get(-1, 8), nullptr);
    rt::context_free(9);  // out of range: nothing happens
}

TEST(RuntimeLock, NullLockOperationsDoNothing) {
    rt::lock_acquire(nullptr);
    rt::lock_release(nullptr);
    rt::lock_destroy(nullptr);
}

TEST(RuntimeLock, IsBinaryAndMayBeReleasedByAnotherThread) {
    // The lock acts as a binary semaphore: it may be released by a thread that never acquired it,
    // and extra releases do not add up.
    rt::RuntimeLock lock = rt::lock_create();
    ASSERT_NE(lock, nullptr);
    rt::lock_acquire(lock);
    bool acquired_in_thread = false;
    // The waiter blocks on the acquire until the main thread's release below, so the join only
    // returns after it got the lock.
    std::thread waiter([&] {
        rt::lock_acquire(lock);  // waits until the main thread releases
        acquired_in_thread = true;
    });
    rt::lock_release(lock);
    waiter.join();
    EXPECT_TRUE(acquired_in_thread);
    // Taken by the waiter; released here by another thread. Two releases stay
    // at the maximum count of 1: one acquire succeeds, then the lock is taken.
    rt::lock_release(lock);
    rt::lock_release(lock);
    rt::lock_acquire(lock);
    rt::lock_release(lock);
    rt::lock_destroy(lock);
}

TEST(ExeFileName, ReturnsTheNameAfterTheLastSlash) {
    char buffer[128];
    // The buffer receives the full path, beginning with '/', and the result points just past the
    // last slash.
    char* name = rt::exe_file_name(buffer, 127);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_STREQ(name, "rizor_tests");
    EXPECT_EQ(name[-1], '/');
}

TEST(ExeFileName, CutsThePathToTheBufferSize) {
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 2 keeps only the first character, so the name after that slash is empty.
    char* name = rt::exe_file_name(buffer, 2);
    EXPECT_STREQ(buffer, "/");
    EXPECT_EQ(name, buffer + 1);
    // A path with no slash at all comes back as the buffer itself.
    name = rt::exe_file_name(buffer, 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(name, buffer);
}

TEST(HookDispatch, WithoutAScreenEveryDispatcherRunsTheConsoleVersion) {
    // No graphics hooks are set, so each dispatcher must fall through to the console backend.
    for (int slot = 0; slot < rt::kHookSlotCount; ++slot) EXPECT_FALSE(rt::hook_slot_filled(slot)) << slot;
    int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 5;
    // Without a pointer the call fails with 1, sets error 1 and writes -1 to each of the four
    // outputs; clip is not checked.
    EXPECT_EQ(rt::read_mouse_state(&x, &y, &wheel, &buttons, &clip), 1);
    EXPECT_EQ(rt::get_error(), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(wheel, -1);
    EXPECT_EQ(buttons, -1);
    EXPECT_EQ(rt::set_mouse_state(1, 2, 1, 0), 1);
    EXPECT_EQ(rt::select_pages(0, 0), 0);
}

int32_t g_slot_calls;
// Packs both arguments into the result so the test can see exactly what reached the slot.
int32_t recording_set_pages(int32_t work, int32_t visible) {
    ++g_slot_calls;
    return work + 256 * visible;
}
int32_t recording_read_mouse(int32_t* x, int32_t* y, int32_t*, int32_t*, int32_t*) {
    *x = 10;
    *y = 20;
    return 0;
}

TEST(HookDispatch, AFilledSlotGetsTheArgumentsAndGivesTheResult) {
    rt::hooks().set_pages = recording_set_pages;
    rt::hooks().read_mouse = recording_read_mouse;
    g_slot_calls = 0;
    EXPECT_EQ(rt::select_pages(3, 4), 3 + 256 * 4);
    // The check happens before the slot is called, so g_slot_calls stays at 1 after both rejected
    // calls.
    EXPECT_EQ(rt::select_pages(5, 0), -1) << "page numbers above 4 never reach the slot";
    EXPECT_EQ(rt::select_pages(0, 5), -1);
    EXPECT_EQ(g_slot_calls, 1);
    int32_t x = 0, y = 0;
    // The hook writes only x and y, so the three remaining pointers may be null.
    EXPECT_EQ(rt::read_mouse_state(&x, &y, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // Empties every slot so later tests see no hooks.
    rt::hooks() = rt::RuntimeHooks{};
}

//----------------------------------------------------------------------------
// The console backend: the hook first, then the console's version, then the
// runtime's own, else nothing

enum class Side { hook, console };

// Every operation a recorder ran, as "hook <slot>" or "console <slot>".
std::vector<std::string> g_calls;
// Counts of calls to the backend's reset, output set-up and input poll, in that order.
int g_console_resets, g_console_output_set_ups, g_console_polls;

// Appends "hook <slot>" or "console <slot>" to g_calls.
void record_call(Side side, const char* slot) {
    g_calls.push_back(std::string(side == Side::hook ? "hook " : "console ") + slot);
}

// Recorders for every slot a dispatcher of the runtime uses; `side` tells the
// graphics library's hooks from the console's versions.
template <Side side>
constexpr rt::RuntimeHooks recorders() {
    // Each lambda captures nothing and so converts to the slot's function pointer; the comma
    // operator records the call and then yields the slot's result. The template parameter gives
    // each side its own set of lambdas.
    rt::RuntimeHooks r{};
    r.read_key_text = [] { return record_call(side, "read_key_text"), rt::str_empty(); };
    r.wait_key = [] { return record_call(side, "wait_key"), int32_t{'k'}; };
    r.key_pending = [] { return record_call(side, "key_pending"), int32_t{1}; };
    r.clear_screen = [](int32_t) { record_call(side, "clear_screen"); };
    r.set_cursor = [](int32_t, int32_t, int32_t) { return record_call(side, "set_cursor"), int32_t{0}; };
    r.set_text_size = [](int32_t, int32_t) { return record_call(side, "set_text_size"), int32_t{0}; };
    r.get_text_size = [](int32_t* columns, int32_t* rows) {
        record_call(side, "get_text_size");
        if (columns) *columns = 80;
        if (rows) *rows = 25;
    };
    r.read_mouse = [](int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {
        return record_call(side, "read_mouse"), int32_t{0};
    };
    r.move_mouse = [](int32_t, int32_t, int32_t, int32_t) { return record_call(side, "move_mouse"), int32_t{0}; };
    r.view_changed = [] { record_call(side, "view_changed"); };
    r.sleep_ms = [](int32_t) { record_call(side, "sleep_ms"); };
    r.set_pages = [](int32_t, int32_t) { return record_call(side, "set_pages"), int32_t{0}; };
    return r;
}

// The console's twelve recorders, then the three counting callbacks in the order reset_state,
// ensure_output_initialised, poll_input.
constexpr rt::ConsoleBackend kRecordingConsole{recorders<Side::console>(), [] { ++g_console_resets; },
                                               [] { ++g_console_output_set_ups; }, [] { ++g_console_polls; }};

// A console that leaves the key and sleep slots to the runtime's key ring.
constexpr rt::RuntimeHooks without_key_slots(rt::RuntimeHooks operations) {
    // Nulling these four makes the dispatchers fall back to the runtime's key ring and sleep.
    operations.read_key_text = nullptr;
    operations.wait_key = nullptr;
    operations.key_pending = nullptr;
    operations.sleep_ms = nullptr;
    return operations;
}
constexpr rt::ConsoleBackend kConsoleWithoutKeys{
    without_key_slots(recorders<Side::console>()), kRecordingConsole.reset_state,
    kRecordingConsole.ensure_output_initialised, kRecordingConsole.poll_input};

// Whether `slot` ran on `side`, and nothing ran on the other side.
testing::AssertionResult ran_only_on(Side side, const std::string& slot) {
    // Fails on the first call recorded for the other side, otherwise passes once the expected call
    // appears anywhere in g_calls.
    std::string expected = (side == Side::hook ? "hook " : "console ") + slot;
    bool ran = false;
    for (const std::string& call : g_calls) {
        if (call == expected) ran = true;
        // rfind with position 0 only matches at the start, so this tests for a prefix.
        if (call.rfind(side == Side::hook ? "console " : "hook ", 0) == 0) {
            return testing::AssertionFailure() << call << " ran, where " << expected << " was due";
        }
    }
    if (!ran) return testing::AssertionFailure() << expected << " did not run";
    return testing::AssertionSuccess();
}

void drain_console_keys() {
    // Takes keys until the ring reports KEY_NONE, then calls console_key_arrived, so each test
    // starts from an empty ring.
    while (rt::console_key_take() != rt::KEY_NONE) {}
    rt::console_key_arrived();
}

std::string text_of(rt::StringDescriptor* text) {
    // The mask strips flag bits from the length; a null data pointer stands for the empty string.
    std::string bytes = text->data ? std::string(text->data, text->length & rt::STR_LENGTH_MASK) : "";
    // Released after copying so that tests using text_of leave the temporary pool as they found
    // it.
    rt::str_temp_release(text);
    return bytes;
}

class ConsoleBackendSwap : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_console_resets = g_console_output_set_ups = g_console_polls = 0;
        // Keeps the previous backend so TearDown can put it back.
        installed_ = rt::use_console_backend(&kRecordingConsole);
    }
    void TearDown() override {
        // Hooks are cleared before the old backend returns so no recorder outlives the test.
        rt::hooks() = rt::RuntimeHooks{};
        rt::mark_text_view_unset();
        rt::use_console_backend(installed_);
    }
    const rt::ConsoleBackend* installed_ = nullptr;
};

struct DispatchCase {
    const char* slot;
    void (*call)();
};

// Pairs each dispatcher with the slot name its call must reach; the arguments are arbitrary but
// within range.
const DispatchCase kDispatchers[] = {
    {"read_key_text", [] { text_of(rt::key_text()); }},
    {"wait_key", [] { rt::key_wait(); }},
    {"key_pending", [] { rt::key_waiting(); }},
    {"clear_screen", [] { rt::clear_text(0); }},
    {"set_cursor", [] { rt::move_text_cursor(0, 0, -1); }},
    {"set_text_size", [] { rt::set_text_grid(0, 0); }},
    {"get_text_size", [] { rt::text_grid_size(nullptr, nullptr); }},
    {"read_mouse", [] { rt::read_mouse_state(nullptr, nullptr, nullptr, nullptr, nullptr); }},
    {"move_mouse", [] { rt::set_mouse_state(1, 2, 1, 0); }},
    {"view_changed", [] { rt::set_text_view(1, 1, false); }},
    {"sleep_ms", [] { rt::sleep_for(0); }},
    {"set_pages", [] { rt::select_pages(0, 0); }},
};

TEST_F(ConsoleBackendSwap, EveryDispatcherRunsTheHookWhenSetElseTheConsolesVersion) {
    for (const DispatchCase& dispatcher : kDispatchers) {
        // First with no hooks: only the console's version may run.
        rt::hooks() = rt::RuntimeHooks{};
        g_calls.clear();
        dispatcher.call();
        EXPECT_TRUE(ran_only_on(Side::console, dispatcher.slot));

        // Then with every hook filled: only the hook may run, never the console's version as well.
        rt::hooks() = recorders<Side::hook>();
        g_calls.clear();
        dispatcher.call();
        EXPECT_TRUE(ran_only_on(Side::hook, dispatcher.slot));
    }
}

TEST_F(ConsoleBackendSwap, KeySlotsTheConsoleLeavesOpenUseTheRuntimesKeyRing) {
    rt::use_console_backend(&kConsoleWithoutKeys);
    drain_console_keys();
    g_console_polls = 0;
    // An empty ring gives 0, and the backend's poll runs once before the ring is read.
    EXPECT_EQ(rt::key_waiting(), 0);
    EXPECT_EQ(g_console_polls, 1) << "the console is asked for input before the ring is looked at";
    rt::console_key_push('q', rt::KeyEventRecord{});
    EXPECT_EQ(rt::key_waiting(), 1);
    EXPECT_EQ(text_of(rt::key_text()), "q");
    rt::console_key_push('r', rt::KeyEventRecord{});
    // sleep_for(-1) would otherwise wait for a key; here one arrived after the last take.
    rt::sleep_for(-1);  // a key has arrived since the last take: returns at once
    EXPECT_EQ(rt::key_wait(), 'r');
    // None of the recorders ran, since the four key and sleep slots are null on this console.
    EXPECT_EQ(g_calls, std::vector<std::string>{});
}

TEST_F(ConsoleBackendSwap, TheRuntimeAsksTheConsoleToSetUpOutputAndToResetAtStart) {
    // Asking for the handle of file number 0 must first set up the console's output.
    rt::file_handle(0);
    EXPECT_EQ(g_console_output_set_ups, 1) << "before file number 0 is handed out";
    for (void (*call)() : {+[] { rt::clear_text(0); }, +[] { rt::set_text_grid(0, 0); },
                           +[] { rt::move_text_cursor(0, 0, -1); }, +[] { rt::select_pages(0, 0); }}) {
        g_console_output_set_ups = 0;
        call();
        EXPECT_EQ(g_console_output_set_ups, 1);
    }

    // A nested start and end do not count as a new start, so reset_state stays unused.
    rt::runtime_start();  // nested: no reset
    rt::runtime_end();
    EXPECT_EQ(g_console_resets, 0);
    restart_runtime_keeping_contexts();
    EXPECT_EQ(g_console_resets, 1);
    // The real console's output handle was zeroed with the globals: a start
    // with it installed sets it up afresh.
    rt::use_console_backend(installed_);
    // Restarting with the real backend sets its output up again for the tests that follow.
    restart_runtime_keeping_contexts();
}

TEST(ConsoleBackend, InstallingOneReturnsThePreviousAndNullMeansNoConsole) {
    // Returns the backend that was installed before, which is put back at the end.
    const rt::ConsoleBackend* installed = rt::use_console_backend(&kRecordingConsole);
    EXPECT_EQ(&rt::console_backend(), &kRecordingConsole);
    EXPECT_EQ(rt::use_console_backend(nullptr), &kRecordingConsole);
    // Installing null selects a distinct no-console backend, and installing the old one returns
    // that no-console backend as the previous one.
    const rt::ConsoleBackend& no_console = rt::console_backend();
    EXPECT_NE(&no_console, installed);
    EXPECT_EQ(rt::use_console_backend(installed), &no_console);
    EXPECT_EQ(&rt::console_backend(), installed);
}

// Without a console, on a fresh start: no handle for file number 0, and
// answers that leave nothing unset.
class NoConsole : public testing::Test {
protected:
    void SetUp() override {
        // The fresh start after installing null means file number 0 gets no handle.
        installed_ = rt::use_console_backend(nullptr);
        restart_runtime_keeping_contexts();
    }
    void TearDown() override {
        rt::mark_text_view_unset();
        rt::use_console_backend(installed_);
        // Restarting after reinstalling brings file number 0 back for later tests.
        restart_runtime_keeping_contexts();
    }
    const rt::ConsoleBackend* installed_ = nullptr;
};

TEST_F(NoConsole, TheDispatchersDoTheSafeMinimum) {
    int32_t x = 7, y = 7, wheel = 7, buttons = 7;
    // The outputs start at 7 so that a value left unwritten would show; all four must become -1.
    EXPECT_EQ(rt::read_mouse_state(&x, &y, &wheel, &buttons, nullptr), 1);
    EXPECT_EQ(x & y & wheel & buttons, -1) << "no pointer: every output -1";
    EXPECT_EQ(rt::set_mouse_state(1, 2, 1, 0), 1);
    // Page 0 fails with 1 because there is no page to select, while page 5 is rejected with -1 as
    // out of range before any backend is asked.
    EXPECT_EQ(rt::select_pages(0, 0), 1) << "no page to select";
    EXPECT_EQ(rt::select_pages(5, 0), -1);

    int32_t columns = 7, rows = 7;
    // The grid size outputs start at 7 and must come back as 0, so nothing is left unset.
    rt::text_grid_size(&columns, &rows);
    EXPECT_EQ(columns, 0) << "no grid";
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(rt::set_text_grid(0, 0), 0);
    EXPECT_EQ(rt::move_text_cursor(0, 0, -1), 0);
    rt::clear_text(0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(rt::file_handle(0), nullptr);
    // Without a handle for file number 0 the print fails with 1 and nothing reaches standard
    // output.
    EXPECT_EQ(rt::print_cstr(0, "lost", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(NoConsole, KeysThatTheProgramPushesStillArrive) {
    drain_console_keys();
    EXPECT_EQ(rt::key_waiting(), 0);
    // An empty ring gives the empty string, and sleep_for(0) returns at once without a console.
    EXPECT_EQ(text_of(rt::key_text()), "");
    rt::sleep_for(0);
    rt::console_key_push('z', rt::KeyEventRecord{});
    EXPECT_EQ(rt::key_wait(), 'z');
}

TEST(TextView, ValidatesRowsAndPacksTheResult) {
    rt::mark_text_view_unset();
    // Fails with 0 because the top row 5 lies below the bottom row 3.
    EXPECT_EQ(rt::set_text_view(5, 3), 0);
    // Rows 0, 0 only query the view: top 1 in the low 16 bits, bottom 25 times 65536 in the high
    // ones.
    EXPECT_EQ(rt::set_text_view(0, 0), 1 + 25 * 65536) << "the console answers 25 rows";
    // Row 26 is past the console's 25 rows, so the view is refused.
    EXPECT_EQ(rt::set_text_view(0, 26), 0);
    EXPECT_EQ(rt::set_text_view(3, 10), 3 + 10 * 65536);
    // The view was set with rows counted from 1, while text_view_top and text_view_bottom count
    // from 0: 3 and 10 read back as 2 and 9.
    EXPECT_EQ(rt::text_view_top(), 2);
    EXPECT_EQ(rt::text_view_bottom(), 9);
    EXPECT_EQ(rt::set_text_view(-1, 12), 3 + 12 * 65536) << "a negative row keeps the current one";
    rt::mark_text_view_unset();
    // An unset view reads back as the whole 25-row screen, rows 0 to 24.
    EXPECT_EQ(rt::text_view_top(), 0);
    EXPECT_EQ(rt::text_view_bottom(), 24);
}

TEST(TextView, InvalidCursorPositionsOnlyApplyTheVisibility) {
    rt::set_text_view(0, 0);
    // The low 16 bits pack column 7 and row 3 times 256, while the console's own column counts
    // from 0 and reads 6.
    int32_t packed = rt::move_text_cursor(3, 7, -1);
    EXPECT_EQ(packed & 0xFFFF, 7 | 3 << 8);
    EXPECT_EQ(console::output().column, 6);
    // Row 30 and column 90 are off the 80 by 25 grid, so the position is ignored without an error
    // and only the visibility argument applies.
    packed = rt::move_text_cursor(30, 90, -1);
    EXPECT_EQ(packed & 0xFFFF, 7 | 3 << 8) << "the cursor stays";
    EXPECT_EQ(rt::get_error(), 0);
}

TEST(TextGrid, QueryPacksAndChangeResetsTheView) {
    // Sizes 0, 0 only query: 80 columns in the low half and 25 rows in the high half.
    EXPECT_EQ(rt::set_text_grid(0, 0), 80 | 25 << 16);
    // Setting the grid returns 0, updates the console width and resets the view to rows 1 to 25.
    EXPECT_EQ(rt::set_text_grid(80, 25), 0);
    EXPECT_EQ(console::output().width, 80);
    int32_t top = 0, bottom = 0;
    rt::get_text_view(&top, &bottom);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 25);
    console::output().column = 12;
    // Clearing the screen also puts the console's column back to 0.
    rt::clear_text(0);
    EXPECT_EQ(console::output().column, 0);
}

}  // namespace
