// Message queues on the virtual desktop: posting across threads, dispatch,
// translation, registered messages, timers, painting, sending.
#include <atomic>
#include <string>
#include <thread>

#include "virtual_fixture.h"

namespace {

using namespace platform_testing;

using Messages = VirtualDesktopTest;

TEST_F(Messages, PostedFromAnotherThreadTheyReachTheOwnerInOrderAndOnlyThere) {
    HWND window = make_window();
    // Posting works from any thread but reading does not: this thread sees neither the window's
    // messages nor any of its own. lParam -index checks that negative values survive.
    std::thread poster([window] {
        for (UINT index = 0; index < 100; ++index)
            PostMessageA(window, WM_USER + index, index, -static_cast<LPARAM>(index));
        MSG message{};
        // Not this thread's window, and nothing queued for this thread.
        EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
        EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    });
    poster.join();
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), 100u);
    for (UINT index = 0; index < 100; ++index) {
        EXPECT_EQ(taken[index].hwnd, window);
        EXPECT_EQ(taken[index].message, WM_USER + index);
        EXPECT_EQ(taken[index].wParam, index);
        EXPECT_EQ(taken[index].lParam, -static_cast<LPARAM>(index));
    }
}

TEST_F(Messages, PostsFromSeveralThreadsWhileTheOwnerReadsAllArriveInEachThreadsOrder) {
    HWND window = make_window();
    constexpr UINT kPerThread = 500;
    std::vector<std::thread> posters;
    for (UINT thread = 0; thread < 3; ++thread) {
        // Three posters race the reading owner; a refused post is retried after yield, and their
        // mouse moves put input below WM_USER in the queue, which the reader skips.
        posters.emplace_back([window, thread] {
            for (UINT index = 0; index < kPerThread; ++index) {
                while (!PostMessageA(window, WM_USER + thread, index, 0)) std::this_thread::yield();
                vdesk::move_mouse(static_cast<int32_t>(index % 800), 0);  // input from elsewhere meanwhile
            }
        });
    }
    // next[t] is the wParam expected next from poster t, so order is checked within each poster
    // while posters may interleave.
    std::vector<UINT> next(3, 0);
    UINT received = 0;
    MSG message{};
    // Drains repeatedly until all 3 * 500 = 1500 posts are seen.
    EXPECT_TRUE(eventually([&] {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message < WM_USER) continue;
            UINT thread = message.message - WM_USER;
            EXPECT_EQ(message.wParam, next[thread]) << thread;
            next[thread] = static_cast<UINT>(message.wParam) + 1;
            ++received;
        }
        return received == 3 * kPerThread;
    }));
    for (std::thread& poster : posters) poster.join();
}

TEST_F(Messages, PeekFiltersByWindowAndRangeAndNoRemoveLeavesTheMessage) {
    HWND first = make_window();
    HWND second = make_window(200, 200);
    PostMessageA(first, WM_USER + 1, 0, 0);
    PostMessageA(second, WM_USER + 2, 0, 0);
    PostMessageA(nullptr, WM_USER + 3, 0, 0);  // a thread message
    MSG message{};
    // PM_NOREMOVE leaves second's message queued; the range WM_USER + 3 to itself then picks the
    // thread message, which has a null hwnd.
    ASSERT_TRUE(PeekMessageA(&message, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    // What remains comes out in posting order.
    std::vector<MSG> rest = take_all();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].message, WM_USER + 1);
    EXPECT_EQ(rest[1].message, WM_USER + 2);
}

TEST_F(Messages, DispatchRunsTheProcedureAndReturnsItsResult) {
    HWND window = make_window();
    // call_log().result sets what the test procedure returns, so the 1234 from DispatchMessageA
    // comes from the procedure.
    call_log().result = 1234;
    PostMessageA(window, WM_USER + 7, 11, 22);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&message), 1234);
    std::vector<Call> calls = call_log().snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, window);
    EXPECT_EQ(calls[0].message, WM_USER + 7);
    EXPECT_EQ(calls[0].w_param, 11u);
    EXPECT_EQ(calls[0].l_param, 22);
}

TEST_F(Messages, MessageTimeAndPointComeFromTheDesktop) {
    HWND window = make_window();
    vdesk::move_mouse(5, 6);
    take_all();
    vdesk::advance_clock(250);
    PostMessageA(window, WM_USER, 0, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    // The desktop clock reads 1250 after advance_clock(250), so it starts at 1000 here; pt is the
    // pointer position (5,6) set before posting.
    EXPECT_EQ(message.time, 1250u);
    EXPECT_EQ(GetTickCount(), 1250u);
    EXPECT_EQ(message.pt.x, 5);
    EXPECT_EQ(message.pt.y, 6);
}

TEST_F(Messages, ACloseThatReachesTheDefaultProcedureDestroysTheWindow) {
    HWND window = make_window();
    // close only posts WM_CLOSE; the window is destroyed when that message is dispatched and
    // reaches the default procedure, logged as WM_CLOSE then WM_DESTROY.
    vdesk::close(window);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    DispatchMessageA(&message);
    EXPECT_FALSE(IsWindow(window));
    std::vector<Call> calls = call_log().snapshot();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, WM_CLOSE);
    EXPECT_EQ(calls[1].message, WM_DESTROY);
    // Posting to a destroyed handle fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Messages, AltF4AsksToCloseWhileF10AndAltDoNothing) {
    HWND window = make_window();
    vdesk::focus(window);
    take_all();
    // Feeds each WM_SYSKEYDOWN to DefWindowProcA and counts the WM_CLOSE messages that result.
    auto defaults_of = [] {
        std::vector<MSG> closes;
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_CLOSE) closes.push_back(message);
            if (message.message == WM_SYSKEYDOWN)
                DefWindowProcA(message.hwnd, message.message, message.wParam, message.lParam);
        }
        return closes.size();
    };
    // F10 and a lone Alt are system keys but make no close request.
    vdesk::tap_key(0x44);  // F10
    vdesk::tap_key(0x38);  // Alt alone
    EXPECT_EQ(defaults_of(), 0u);
    vdesk::key_down(0x38);
    vdesk::tap_key(0x3E);  // F4
    vdesk::key_up(0x38);
    EXPECT_EQ(defaults_of(), 1u);
    EXPECT_TRUE(IsWindow(window));  // the close is a request, not a destruction
}

TEST_F(Messages, RegisteredMessagesGiveOneNumberPerNameWithoutRegardToCase) {
    UINT enter = RegisterWindowMessageA("QX WM_MOUSEENTER emulation");
    // Registered numbers lie from kFirstRegisteredMessage to 0xFFFF, and names are matched without
    // regard to case.
    EXPECT_GE(enter, kFirstRegisteredMessage);
    EXPECT_LE(enter, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("qx wm_mouseenter EMULATION"), enter);
    UINT other = RegisterWindowMessageA("another name");
    EXPECT_NE(other, enter);
    EXPECT_GE(other, kFirstRegisteredMessage);
    // Class names share the table, as atoms do.
    EXPECT_EQ(RegisterWindowMessageA(kClass), RegisterWindowMessageA("RIZOR PLATFORM TEST"));
    // Null, empty and names longer than 255 characters return 0; exactly 255 is accepted.
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(std::string(256, 'x').c_str()), 0u);
    EXPECT_GE(RegisterWindowMessageA(std::string(255, 'x').c_str()), kFirstRegisteredMessage);
}

//----------------------------------------------------------------------------
// Translation

struct Typing {
    const char* what;
    std::vector<std::pair<UINT, bool>> keys;  // scan code, down; all queued before any is read
    UINT message;                             // the character message expected
    WPARAM character;
};

class Translation : public VirtualDesktopTest, public ::testing::WithParamInterface<Typing> {};

TEST_P(Translation, TheCharacterFollowsTheKeyStateAsTheMessagesAreRead) {
    const Typing& typing = GetParam();
    HWND window = make_window();
    vdesk::focus(window);
    take_all();
    // Picks key_down or key_up per entry; every key message is queued before the first read.
    for (auto [scan, down] : typing.keys) (down ? vdesk::key_down : vdesk::key_up)(scan, false);
    std::vector<MSG> characters;
    MSG message{};
    // Each character is collected from a message that an earlier TranslateMessage in this loop
    // queued, so only one is expected per case.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_CHAR || message.message == WM_SYSCHAR) characters.push_back(message);
        TranslateMessage(&message);
    }
    ASSERT_EQ(characters.size(), 1u) << typing.what;
    EXPECT_EQ(characters[0].message, typing.message) << typing.what;
    EXPECT_EQ(characters[0].wParam, typing.character) << typing.what;
}

// "shift a, all released before reading" must still give 'A', so translation uses the state as of
// the message read. Caps Lock and Shift cancel to 'a', Alt+X gives WM_SYSCHAR, and Enter gives
// '\r'.
INSTANTIATE_TEST_SUITE_P(
    Keys, Translation,
    ::testing::Values(Typing{"a", {{0x1E, true}, {0x1E, false}}, WM_CHAR, 'a'},
                      Typing{"shift a, all released before reading",
                             {{0x2A, true}, {0x1E, true}, {0x1E, false}, {0x2A, false}},
                             WM_CHAR,
                             'A'},
                      Typing{"right shift 1", {{0x36, true}, {0x02, true}}, WM_CHAR, '!'},
                      Typing{"caps lock a", {{0x3A, true}, {0x3A, false}, {0x1E, true}}, WM_CHAR, 'A'},
                      Typing{
                          "caps lock shift a", {{0x3A, true}, {0x3A, false}, {0x2A, true}, {0x1E, true}}, WM_CHAR, 'a'},
                      Typing{"ctrl c", {{0x1D, true}, {0x2E, true}}, WM_CHAR, 0x03},
                      Typing{"alt x", {{0x38, true}, {0x2D, true}}, WM_SYSCHAR, 'x'},
                      Typing{"enter", {{0x1C, true}}, WM_CHAR, '\r'}, Typing{"escape", {{0x01, true}}, WM_CHAR, 0x1B},
                      Typing{"shift quote", {{0x2A, true}, {0x28, true}}, WM_CHAR, '"'}),
    [](const ::testing::TestParamInfo<Typing>& info) { return "case" + std::to_string(info.index); });

TEST_F(Messages, TranslateAnswersForKeyMessagesOnlyAndPutsTheCharacterNext) {
    HWND window = make_window();
    vdesk::focus(window);
    take_all();
    vdesk::key_down(0x1E);
    PostMessageA(window, WM_USER, 0, 0);
    MSG down{};
    ASSERT_TRUE(PeekMessageA(&down, window, 0, 0, PM_REMOVE));
    // TranslateMessage returns true for key messages; the WM_CHAR is queued ahead of the already
    // posted WM_USER and carries its key down's lParam.
    EXPECT_TRUE(TranslateMessage(&down));
    MSG next{};
    ASSERT_TRUE(PeekMessageA(&next, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(next.message, WM_CHAR);
    EXPECT_EQ(next.lParam, down.lParam);
    MSG user{};
    ASSERT_TRUE(PeekMessageA(&user, window, 0, 0, PM_REMOVE));
    // A non-key message or null returns false.
    EXPECT_FALSE(TranslateMessage(&user));
    EXPECT_FALSE(TranslateMessage(nullptr));
    // A key without a character (F1) makes none.
    vdesk::key_down(0x3B);
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), 1u);
    // F1 still counts as a key message, so true is returned, yet no character is queued.
    EXPECT_TRUE(TranslateMessage(&taken[0]));
    EXPECT_TRUE(take_all().empty());
}

//----------------------------------------------------------------------------
// Timers

TEST_F(Messages, AWindowTimerFiresWhenDueAndRearmsFromWhenItWasTaken) {
    HWND window = make_window();
    // A window timer returns the id it was given.
    EXPECT_EQ(SetTimer(window, 7, 100, nullptr), 7u);
    vdesk::advance_clock(99);
    EXPECT_TRUE(only(take_all(), WM_TIMER).empty());
    // Due at exactly 100 ms.
    vdesk::advance_clock(1);
    std::vector<MSG> timers = only(take_all(), WM_TIMER);
    ASSERT_EQ(timers.size(), 1u);  // one message however long it waited
    EXPECT_EQ(timers[0].hwnd, window);
    EXPECT_EQ(timers[0].wParam, 7u);
    EXPECT_EQ(timers[0].lParam, 0);
    // The timer rearms from when it was taken: next due at 200, so nothing at 199.
    vdesk::advance_clock(99);
    EXPECT_TRUE(only(take_all(), WM_TIMER).empty());
    // Jumping to 549 passes several due times but queues one WM_TIMER.
    vdesk::advance_clock(350);
    EXPECT_EQ(only(take_all(), WM_TIMER).size(), 1u);
    EXPECT_TRUE(KillTimer(window, 7));
    vdesk::advance_clock(1000);
    EXPECT_TRUE(only(take_all(), WM_TIMER).empty());
    // A second kill of the same id fails.
    EXPECT_FALSE(KillTimer(window, 7));
}

TEST_F(Messages, IntervalsBelowTenMillisecondsAreTen) {
    HWND window = make_window();
    // An interval of 0 is raised to 10, so nothing at 9 and one at 10.
    SetTimer(window, 1, 0, nullptr);
    vdesk::advance_clock(9);
    EXPECT_TRUE(only(take_all(), WM_TIMER).empty());
    vdesk::advance_clock(1);
    EXPECT_EQ(only(take_all(), WM_TIMER).size(), 1u);
}

// Filled by record_timer and cleared at the start of the test that uses it.
std::vector<std::pair<HWND, UINT_PTR>> timer_calls;
void record_timer(HWND window, UINT message, UINT_PTR id, DWORD /*time*/) {
    EXPECT_EQ(message, WM_TIMER);
    timer_calls.emplace_back(window, id);
}

TEST_F(Messages, DispatchCallsATimersCallbackInsteadOfTheProcedure) {
    HWND window = make_window();
    timer_calls.clear();
    // With a callback, dispatch calls record_timer instead of the window procedure, so the call
    // log stays empty.
    SetTimer(window, 2, 100, record_timer);
    vdesk::advance_clock(100);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
    DispatchMessageA(&message);
    ASSERT_EQ(timer_calls.size(), 1u);
    EXPECT_EQ(timer_calls[0], std::make_pair(window, UINT_PTR{2}));
    EXPECT_TRUE(call_log().snapshot().empty());
    // A message made up to look like a timer's calls nothing.
    MSG fake = message;
    // The callback runs only for a message whose lParam matches the timer's; 0x1234 does not, and
    // after KillTimer even the real message calls nothing.
    fake.lParam = 0x1234;
    DispatchMessageA(&fake);
    KillTimer(window, 2);
    DispatchMessageA(&message);
    EXPECT_EQ(timer_calls.size(), 1u);
}

TEST_F(Messages, ThreadTimersGetFreshNumbersAndComeWithoutAWindow) {
    // With no window and id 0, each call returns a fresh nonzero id; both fire with a null hwnd.
    UINT_PTR first = SetTimer(nullptr, 0, 50, nullptr);
    UINT_PTR second = SetTimer(nullptr, 0, 50, nullptr);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    vdesk::advance_clock(50);
    std::vector<MSG> timers = only(take_all(), WM_TIMER);
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].hwnd, nullptr);
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
}

TEST_F(Messages, TimersBelongToTheirThreadAndGoWithTheWindow) {
    HWND window = make_window();
    std::thread stranger([window] {
        // A thread may not set a timer on another thread's window, so 0 is returned.
        EXPECT_EQ(SetTimer(window, 3, 10, nullptr), 0u);  // not its window
    });
    stranger.join();
    SetTimer(window, 4, 10, nullptr);
    // Destroying the window drops its timer, so no WM_TIMER follows.
    DestroyWindow(window);
    vdesk::advance_clock(100);
    EXPECT_TRUE(only(take_all(), WM_TIMER).empty());
}

//----------------------------------------------------------------------------
// Painting

TEST_F(Messages, PaintStaysUntilValidatedAndTellsWhatToDraw) {
    HWND window = CreateWindowExA(0, kClass, "paint", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
    // Added to windows_ so the fixture tracks it like the windows from make_window.
    windows_.push_back(window);
    EXPECT_TRUE(only(take_all(), WM_PAINT).empty());  // hidden: nothing to paint
    ShowWindow(window, SW_SHOW);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE));  // still there
    PAINTSTRUCT paint{};
    // BeginPaint covers the whole 100 by 80 client area, and EndPaint validates it, so WM_PAINT is
    // gone.
    ASSERT_NE(BeginPaint(window, &paint), nullptr);
    EXPECT_EQ(paint.rcPaint.right, 100);
    EXPECT_EQ(paint.rcPaint.bottom, 80);
    EXPECT_TRUE(EndPaint(window, &paint));
    EXPECT_FALSE(PeekMessageA(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE));

    // Two exposures and an InvalidateRect merge into one WM_PAINT.
    vdesk::expose(window, RECT{10, 20, 30, 40});
    vdesk::expose(window, RECT{50, 5, 60, 15});
    InvalidateRect(window, nullptr, FALSE);
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    DispatchMessageA(&message);  // the default procedure validates
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));

    vdesk::expose(window, RECT{10, 20, 30, 40});
    // The paint rectangle bounds both exposures: left 10, top 5, bottom 40, and right 500 cut to
    // the client width 100; fErase is set.
    vdesk::expose(window, RECT{50, 5, 500, 15});  // beyond the client area: cut
    ASSERT_NE(BeginPaint(window, &paint), nullptr);
    EXPECT_EQ(paint.rcPaint.left, 10);
    EXPECT_EQ(paint.rcPaint.top, 5);
    EXPECT_EQ(paint.rcPaint.right, 100);
    EXPECT_EQ(paint.rcPaint.bottom, 40);
    EXPECT_TRUE(paint.fErase);
    EndPaint(window, &paint);
}

// Posted messages come first, then paint, then timers, regardless of when each became due.
TEST_F(Messages, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
    HWND window = make_window();
    SetTimer(window, 1, 10, nullptr);
    vdesk::advance_clock(10);
    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, WM_USER, 0, 0);
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].message, WM_USER);
    EXPECT_EQ(taken[1].message, WM_PAINT);
    EXPECT_EQ(taken[2].message, WM_TIMER);
}

//----------------------------------------------------------------------------
// Sending and threads

TEST_F(Messages, SendingToAnotherThreadsWindowWaitsForThatThreadToRunIt) {
    HWND window = make_window();
    call_log().result = 99;
    std::atomic<bool> answered{false};
    std::atomic<LRESULT> answer{0};
    // A send from a thread that does not own the window blocks until the owner runs the procedure
    // inside PeekMessageA; 99 is the procedure's result.
    std::thread sender([&] {
        answer = SendMessageA(window, WM_USER + 5, 1, 2);
        answered = true;
    });
    // The owner serves it from inside PeekMessageA.
    MSG message{};
    EXPECT_TRUE(eventually([&] {
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        return answered.load();
    }));
    sender.join();
    EXPECT_EQ(answer.load(), 99);
    std::vector<Call> calls = call_log().snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, WM_USER + 5);
    // On its own thread it is a plain call.
    EXPECT_EQ(SendMessageA(window, WM_USER + 6, 0, 0), 99);
}

TEST_F(Messages, ASenderIsReleasedWhenTheWindowGoes) {
    HWND window = make_window();
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
        answered = true;
    });
    // Destroying the window releases a waiting sender with 0.
    DestroyWindow(window);
    sender.join();
    EXPECT_TRUE(answered);
}

TEST_F(Messages, TheWindowsOfAThreadThatEndsGoWithIt) {
    HWND left_behind = nullptr;
    std::thread owner([&] {
        left_behind = CreateWindowExA(0, kClass, "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(IsWindow(left_behind));
    });
    owner.join();
    // A window left by a thread is destroyed when that thread ends.
    EXPECT_FALSE(IsWindow(left_behind));
}

TEST_F(Messages, OnlyTheOwnerMayDestroyAWindowOrDispatchToIt) {
    HWND window = make_window();
    std::thread stranger([window] {
        // A stranger's DestroyWindow fails with ERROR_ACCESS_DENIED, and its DispatchMessageA
        // returns 0 without calling the procedure.
        EXPECT_FALSE(DestroyWindow(window));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        MSG message{window, WM_USER, 0, 0, 0, {}};
        EXPECT_EQ(DispatchMessageA(&message), 0);
    });
    stranger.join();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(call_log().snapshot().empty());
}

TEST_F(Messages, AFullQueueRefusesMorePosts) {
    HWND window = make_window();
    int accepted = 0;
    while (accepted < 20000 && PostMessageA(window, WM_USER, 0, 0)) ++accepted;
    // The queue takes 10000 messages; the next post fails with ERROR_NOT_ENOUGH_QUOTA, and the
    // 20000 cap bounds the loop.
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(take_all().size(), 10000u);
}

TEST_F(Messages, BadArgumentsFailQuietly) {
    HWND window = make_window();
    HWND stale = make_window();
    DestroyWindow(stale);
    // Clears the calls logged for stale's destruction, so the final check sees only calls made
    // with the bad arguments.
    call_log().clear();
    MSG message{};
    // Each call with a null pointer, a destroyed or made-up handle, or an unknown timer id returns
    // 0 or false and never reaches the procedure.
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&message, stale, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&message, reinterpret_cast<HWND>(uintptr_t{0x1234}), 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    message = MSG{stale, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_EQ(SendMessageA(stale, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
    EXPECT_EQ(SetTimer(stale, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(window, 12345));
    EXPECT_EQ(BeginPaint(window, nullptr), nullptr);
    PAINTSTRUCT paint{};
    EXPECT_EQ(BeginPaint(stale, &paint), nullptr);
    EXPECT_FALSE(EndPaint(window, nullptr));
    EXPECT_FALSE(InvalidateRect(stale, nullptr, FALSE));
    EXPECT_TRUE(call_log().snapshot().empty());
}

}  // namespace
