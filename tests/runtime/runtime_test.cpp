#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "console/console.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/lock.h"
#include "runtime/runtime.h"
#include "runtime/text_view.h"

namespace {

// A full end and start zeroes the globals; the context blocks that other
// tests of this process use are carried over so they stay reachable.
void restart_runtime_keeping_contexts(const std::function<void()>& between = [] {}) {
    rt::ContextSlots contexts = rt::globals().contexts;
    rt::runtime_end();
    between();
    rt::runtime_start();
    EXPECT_EQ(rt::globals().contexts.slot[rt::kErrorSlot], nullptr);
    rt::globals().contexts = contexts;
}

TEST(RuntimeLifecycle, OnlyTheOutermostStartAndEndDoWork) {
    ASSERT_EQ(rt::runtime_nesting(), 1) << "the static initializer ran before main";
    rt::globals().dialect = 2;

    EXPECT_EQ(rt::runtime_start(), 1);  // nested: counts, zeroes nothing
    EXPECT_EQ(rt::globals().dialect, 2);
    rt::runtime_end();
    EXPECT_EQ(rt::runtime_nesting(), 1);

    restart_runtime_keeping_contexts([] { EXPECT_EQ(rt::runtime_nesting(), 0); });
    EXPECT_EQ(rt::globals().dialect, 0) << "a fresh start zeroes the globals";
    EXPECT_EQ(rt::runtime_nesting(), 1);
}

int g_closed_files[3];
void record_close(rt::FileHandle& handle) { g_closed_files[handle.column] += 1; }
constexpr rt::FileOps kRecordingOps{nullptr, record_close};

TEST(RuntimeLifecycle, EndClosesEveryOpenFileOnlyWhenFilesWereOpened) {
    auto& globals = rt::globals();
    globals.files[0] = {&kRecordingOps, 0, 0, nullptr, nullptr};
    globals.files[253] = {&kRecordingOps, 1, 0, nullptr, nullptr};
    globals.files[7] = {nullptr, 2, 0, nullptr, nullptr};  // no operations: not a handle

    globals.files_opened = 0;
    restart_runtime_keeping_contexts();
    EXPECT_EQ(g_closed_files[0], 0) << "no file was opened: nothing to close";

    globals.files[0] = {&kRecordingOps, 0, 0, nullptr, nullptr};
    globals.files[253] = {&kRecordingOps, 1, 0, nullptr, nullptr};
    globals.files_opened = 1;
    rt::runtime_start();  // nested: the next end must not close yet
    rt::runtime_end();
    EXPECT_EQ(g_closed_files[0], 0);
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
    rt::runtime_set_args(0, nullptr, 0);
}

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
    auto* state = static_cast<rt::ErrorState*>(rt::context_get(rt::kErrorSlot, sizeof(rt::ErrorState)));
    EXPECT_EQ(state->last_error, 1) << "the code lives in the second word of slot 0";
    rt::set_error(0);
}

TEST(ContextSlots, AllocateZeroFilledOnceAndFreeOnRequest) {
    auto* block = static_cast<uint8_t*>(rt::context_get(2, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
    block[0] = 9;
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
    rt::RuntimeLock lock = rt::lock_create();
    ASSERT_NE(lock, nullptr);
    rt::lock_acquire(lock);
    bool acquired_in_thread = false;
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
    char* name = rt::exe_file_name(buffer, 127);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_STREQ(name, "rizor_tests");
    EXPECT_EQ(name[-1], '/');
}

TEST(ExeFileName, CutsThePathToTheBufferSize) {
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    char* name = rt::exe_file_name(buffer, 2);
    EXPECT_STREQ(buffer, "/");
    EXPECT_EQ(name, buffer + 1);
    // A path with no slash at all comes back as the buffer itself.
    name = rt::exe_file_name(buffer, 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(name, buffer);
}

TEST(HookDispatch, WithoutAScreenEveryDispatcherRunsTheConsoleVersion) {
    for (int slot = 0; slot < rt::kHookSlotCount; ++slot) EXPECT_FALSE(rt::hook_slot_filled(slot)) << slot;
    int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 5;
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
    EXPECT_EQ(rt::select_pages(5, 0), -1) << "page numbers above 4 never reach the slot";
    EXPECT_EQ(rt::select_pages(0, 5), -1);
    EXPECT_EQ(g_slot_calls, 1);
    int32_t x = 0, y = 0;
    EXPECT_EQ(rt::read_mouse_state(&x, &y, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    rt::hooks() = rt::RuntimeHooks{};
}

TEST(TextView, ValidatesRowsAndPacksTheResult) {
    rt::mark_text_view_unset();
    EXPECT_EQ(rt::set_text_view(5, 3), 0);
    EXPECT_EQ(rt::set_text_view(0, 0), 1 + 25 * 65536) << "the console answers 25 rows";
    EXPECT_EQ(rt::set_text_view(0, 26), 0);
    EXPECT_EQ(rt::set_text_view(3, 10), 3 + 10 * 65536);
    EXPECT_EQ(rt::text_view_top(), 2);
    EXPECT_EQ(rt::text_view_bottom(), 9);
    EXPECT_EQ(rt::set_text_view(-1, 12), 3 + 12 * 65536) << "a negative row keeps the current one";
    rt::mark_text_view_unset();
    EXPECT_EQ(rt::text_view_top(), 0);
    EXPECT_EQ(rt::text_view_bottom(), 24);
}

TEST(TextView, InvalidCursorPositionsOnlyApplyTheVisibility) {
    rt::set_text_view(0, 0);
    int32_t packed = rt::move_text_cursor(3, 7, -1);
    EXPECT_EQ(packed & 0xFFFF, 7 | 3 << 8);
    EXPECT_EQ(console::output().column, 6);
    packed = rt::move_text_cursor(30, 90, -1);
    EXPECT_EQ(packed & 0xFFFF, 7 | 3 << 8) << "the cursor stays";
    EXPECT_EQ(rt::get_error(), 0);
}

TEST(TextGrid, QueryPacksAndChangeResetsTheView) {
    EXPECT_EQ(rt::set_text_grid(0, 0), 80 | 25 << 16);
    EXPECT_EQ(rt::set_text_grid(80, 25), 0);
    EXPECT_EQ(console::output().width, 80);
    int32_t top = 0, bottom = 0;
    rt::get_text_view(&top, &bottom);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 25);
    console::output().column = 12;
    rt::clear_text(0);
    EXPECT_EQ(console::output().column, 0);
}

}  // namespace
