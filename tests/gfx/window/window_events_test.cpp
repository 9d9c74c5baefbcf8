// The window procedure on the virtual desktop: keys, characters, the close
// box, the mouse, focus and the switch between windowed and full screen.
#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

using namespace window_testing;
using platform::vdesk::key_down;
using platform::vdesk::key_repeat;
using platform::vdesk::key_up;
using platform::vdesk::tap_key;

// Scan codes the virtual desktop sends for Alt and Enter; the tests use them to make Alt+key
// chords.
constexpr unsigned kScanAlt = 0x38;
constexpr unsigned kScanEnter = 0x1C;
constexpr unsigned kScanUp = 0x48;  // with the 0xE0 prefix: cursor up

// Keeps the types from EVENT_KEY_PRESS to EVENT_KEY_REPEAT. The held-key test expects
// EVENT_KEY_RELEASE to fall inside that range, and drops everything else, such as mouse events.
std::vector<int32_t> key_event_types(const std::vector<gfx::ScreenEvent>& events) {
    std::vector<int32_t> types;
    for (const gfx::ScreenEvent& event : events) {
        if (event.type >= wl::EVENT_KEY_PRESS && event.type <= wl::EVENT_KEY_REPEAT) types.push_back(event.type);
    }
    return types;
}

// No extra helpers: every test uses the window layer fixture as it is.
class WindowEvents : public WindowLayerTest {};

//----------------------------------------------------------------------------
// Keys

TEST_F(WindowEvents, HeldCursorKeyGivesOnePressThreeRepeatsAndOneCodePerRepeat) {
    ASSERT_EQ(open(), 0);
    // The true argument sends the key with the extended prefix, which makes it cursor up rather
    // than keypad 8.
    key_down(kScanUp, true);
    for (int i = 0; i < 3; ++i) key_repeat(kScanUp, true);
    key_up(kScanUp, true);
    wait_for_event(wl::EVENT_KEY_RELEASE);
    using wl::EVENT_KEY_PRESS, wl::EVENT_KEY_REPEAT, wl::EVENT_KEY_RELEASE;
    EXPECT_EQ(key_event_types(events()), (std::vector<int32_t>{EVENT_KEY_PRESS, EVENT_KEY_REPEAT, EVENT_KEY_REPEAT,
                                                               EVENT_KEY_REPEAT, EVENT_KEY_RELEASE}));
    for (const gfx::ScreenEvent& event : events()) {
        // Every key event, including release and repeats, carries the scan code in data[0].
        EXPECT_EQ(event.data[0], 0x48) << "scan code of VK_UP";
        EXPECT_EQ(event.data[1], 0) << "an extended key has no character";
    }
    // Four codes: one for the press and one per repeat, none for the release. Each is 0x48FF, the
    // scan code in the high byte and 0xFF in the low byte.
    EXPECT_EQ(take_keys(), std::vector<int32_t>(4, 0x48FF));

    // One message carrying three auto-repeats pushes the code three times.
    forget_events();
    key_down(kScanUp, true);
    // A single repeat message with a count of 3 must give the same four codes as three separate
    // repeats.
    key_repeat(kScanUp, true, 3);
    key_up(kScanUp, true);
    wait_for_event(wl::EVENT_KEY_RELEASE);
    EXPECT_EQ(take_keys(), std::vector<int32_t>(4, 0x48FF));
}

TEST_F(WindowEvents, CharactersReachTheKeyBufferThroughWmCharOnly) {
    ASSERT_EQ(open(), 0);
    tap_key(0x1E);  // the a key
    gfx::ScreenEvent press = wait_for_event(wl::EVENT_KEY_PRESS);
    EXPECT_EQ(press.data[0], 0x1E);
    // The press event's data[1] holds the character the key produces, here 97.
    EXPECT_EQ(press.data[1], 97);
    wait_for_event(wl::EVENT_KEY_RELEASE);
    // Only the WM_CHAR pushes a code, so the press does not push 97 a second time.
    EXPECT_EQ(take_keys(), std::vector<int32_t>{97}) << "once, from WM_CHAR";

    key_down(0x2A);  // left shift
    tap_key(0x1E);
    key_up(0x2A);
    settle();
    // Shift changes the character to 65 but adds no code of its own.
    EXPECT_EQ(take_keys(), std::vector<int32_t>{65});

    // Characters arrive in code page 1252 and are kept in code page 437.
    platform::vdesk::type_character(0xE9, 2);  // e acute
    settle();
    // A repeat count of 2 on one character message pushes the converted character twice.
    EXPECT_EQ(take_keys(), (std::vector<int32_t>{0x82, 0x82}));
}

TEST_F(WindowEvents, TheCloseBoxLeavesTheCloseRequestAndKeepsTheWindow) {
    ASSERT_EQ(open(), 0);
    platform::HWND shown = window();
    platform::vdesk::close(shown);
    wait_for_event(wl::EVENT_WINDOW_CLOSE);
    // Pressing the close box pushes 0x6BFF into the key buffer and does not destroy the window.
    EXPECT_EQ(take_keys(), std::vector<int32_t>{0x6BFF});
    settle();
    EXPECT_TRUE(platform::IsWindow(shown));
    EXPECT_EQ(window(), shown);
}

TEST_F(WindowEvents, AltF4GivesTheCloseRequestWithoutEventsAndKeepsTheWindow) {
    ASSERT_EQ(open(), 0);
    platform::HWND shown = window();
    key_down(kScanAlt);
    tap_key(0x3E);  // F4
    key_up(kScanAlt);
    settle();
    EXPECT_EQ(take_keys(), std::vector<int32_t>{0x6BFF});
    // Unlike the close box, Alt+F4 posts no event at all, not even key events for Alt or F4.
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(platform::IsWindow(shown));
}

TEST_F(WindowEvents, F10AndALoneAltPostNothing) {
    ASSERT_EQ(open(), 0);
    tap_key(0x44);  // F10
    tap_key(kScanAlt);
    settle();
    // Neither key posts an event.
    EXPECT_TRUE(events().empty());
    // Only F10's extended code; Alt alone gives no key.
    EXPECT_EQ(take_keys(), std::vector<int32_t>{0x44FF});
}

TEST_F(WindowEvents, SixteenExtendedKeysLeaveTheLastFifteen) {
    struct Key {
        unsigned scan;
        bool extended;
        int32_t code;
    };
    // F1 to F10, the two keys at 0x57 and 0x58, then five extended keys. The codes for 0x57 and
    // 0x58 are not the scan code in the high byte with 0xFF, so the code comes from a lookup, not
    // from the scan code alone.
    const Key keys[16] = {
        {0x3B, false, 0x3BFF}, {0x3C, false, 0x3CFF}, {0x3D, false, 0x3DFF}, {0x3E, false, 0x3EFF},
        {0x3F, false, 0x3FFF}, {0x40, false, 0x40FF}, {0x41, false, 0x41FF}, {0x42, false, 0x42FF},
        {0x43, false, 0x43FF}, {0x57, false, 0x85FF}, {0x58, false, 0x86FF}, {0x48, true, 0x48FF},
        {0x50, true, 0x50FF},  {0x4B, true, 0x4BFF},  {0x4D, true, 0x4DFF},  {0x47, true, 0x47FF},
    };
    ASSERT_EQ(open(), 0);
    for (const Key& key : keys) tap_key(key.scan, key.extended);
    settle();
    std::vector<int32_t> expected;
    // The buffer holds the last 15 codes, so the first key, 0x3BFF, is dropped.
    for (int i = 1; i < 16; ++i) expected.push_back(keys[i].code);
    EXPECT_EQ(take_keys(), expected);
}

TEST_F(WindowEvents, KeysPressedWithAltGiveTheirAltCodes) {
    ASSERT_EQ(open(), 0);
    key_down(kScanAlt);
    tap_key(0x2D);  // X
    key_up(kScanAlt);
    gfx::ScreenEvent press = wait_for_event(wl::EVENT_KEY_PRESS);
    EXPECT_EQ(press.data[0], 0x2D);
    // With Alt held the press carries no character, and the pushed code is the scan code with
    // 0xFF.
    EXPECT_EQ(press.data[1], 0);
    EXPECT_EQ(take_keys(), std::vector<int32_t>{0x2DFF});
}

TEST_F(WindowEvents, AKeyWithoutACodePostsItsEventAndPushesNothing) {
    ASSERT_EQ(open(), 0);
    // The left Windows key is extended scan 0x5B; it posts press and release events but pushes no
    // code.
    tap_key(0x5B, true);  // the left Windows key
    gfx::ScreenEvent press = wait_for_event(wl::EVENT_KEY_PRESS);
    EXPECT_EQ(press.data[0], 0x5B);
    EXPECT_EQ(press.data[1], 0);
    wait_for_event(wl::EVENT_KEY_RELEASE);
    EXPECT_TRUE(take_keys().empty());
}

//----------------------------------------------------------------------------
// Mouse

TEST_F(WindowEvents, TheFirstMoveEntersWithoutDeltaAndLaterMovesCarryTheirs) {
    ASSERT_EQ(open(), 0);
    move_to_client(10, 10);
    gfx::ScreenEvent enter = wait_for_event(wl::EVENT_MOUSE_ENTER);
    EXPECT_EQ(enter.data[0], 10);
    EXPECT_EQ(enter.data[1], 10);
    // The first position seen gives a delta of 0, not the distance from some earlier point.
    EXPECT_EQ(enter.data[2], 0) << "no position seen before";
    EXPECT_EQ(enter.data[3], 0);
    move_to_client(15, 13);
    gfx::ScreenEvent move = wait_for_event(wl::EVENT_MOUSE_MOVE);
    // Data holds x, y, then the delta from the last position: 10,10 to 15,13 gives 5,3.
    EXPECT_EQ((std::vector<int32_t>{move.data[0], move.data[1], move.data[2], move.data[3]}),
              (std::vector<int32_t>{15, 13, 5, 3}));
    EXPECT_EQ(event_types(), (std::vector<int32_t>{wl::EVENT_MOUSE_ENTER, wl::EVENT_MOUSE_MOVE}));
}

TEST_F(WindowEvents, ComingBackIntoTheClientAreaGivesEnterInsteadOfMove) {
    ASSERT_EQ(open(), 0);
    move_to_client(10, 10);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    platform::vdesk::move_mouse(1000, 700);  // off the window
    wait_for_event(wl::EVENT_MOUSE_EXIT);
    forget_events();
    move_to_client(30, 40);
    gfx::ScreenEvent enter = wait_for_event(wl::EVENT_MOUSE_ENTER);
    // Re-entry posts EVENT_MOUSE_ENTER even though the move has a delta, and no EVENT_MOUSE_MOVE.
    EXPECT_NE(enter.data[2], 0) << "the move had a delta, and still reports the enter";
    EXPECT_EQ(event_types(), std::vector<int32_t>{wl::EVENT_MOUSE_ENTER});
}

TEST_F(WindowEvents, WithoutTrackMouseEventATimerReportsTheLeave) {
    // Installs the emulated tracking before open, so the window uses it from the start.
    wl::window_input().track_mouse_event = wl::emulated_track_mouse_event;
    ASSERT_EQ(open(), 0);
    move_to_client(10, 10);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    platform::vdesk::move_mouse(1000, 700);
    wait_for_event(wl::EVENT_MOUSE_EXIT);
    // Once the leave is reported, is_tracking goes back to 0, so the next entry starts tracking
    // again.
    EXPECT_FALSE(locked([] { return wl::window_input().is_tracking != 0; }));
}

TEST_F(WindowEvents, TheEmulatedTrackingStartsATimerOnlyForLeaveRequests) {
    ASSERT_EQ(open(), 0);
    // Hover only, leave plus hover, and null all return FALSE.
    platform::TRACKMOUSEEVENT hover{sizeof(platform::TRACKMOUSEEVENT), platform::TME_HOVER, window(), 0};
    EXPECT_EQ(wl::emulated_track_mouse_event(&hover), platform::FALSE);
    platform::TRACKMOUSEEVENT both{sizeof(platform::TRACKMOUSEEVENT), platform::TME_LEAVE | platform::TME_HOVER,
                                   window(), 0};
    EXPECT_EQ(wl::emulated_track_mouse_event(&both), platform::FALSE);
    EXPECT_EQ(wl::emulated_track_mouse_event(nullptr), platform::FALSE);
}

TEST_F(WindowEvents, TheCaptureStaysWhileAnyButtonIsHeld) {
    ASSERT_EQ(open(), 0);
    platform::HWND shown = window();
    move_to_client(50, 50);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    forget_events();
    platform::vdesk::press_button(1);  // left
    platform::vdesk::press_button(3);  // right
    // Desktop button 1 (left) gives button 1 and desktop button 3 (right) gives button 2.
    EXPECT_EQ(wait_for_event(wl::EVENT_MOUSE_BUTTON_PRESS).data[0], 1);
    EXPECT_EQ(wait_for_event(wl::EVENT_MOUSE_BUTTON_PRESS).data[0], 2);
    EXPECT_EQ(platform::vdesk::desktop_view().capture, shown);
    int32_t held = 0;
    EXPECT_EQ(wl::get_mouse(nullptr, nullptr, nullptr, &held, nullptr), 0);
    // The held mask is the OR of the pressed buttons: 1 | 2 = 3.
    EXPECT_EQ(held, 3);
    platform::vdesk::release_button(1);
    EXPECT_EQ(wait_for_event(wl::EVENT_MOUSE_BUTTON_RELEASE).data[0], 1);
    EXPECT_EQ(platform::vdesk::desktop_view().capture, shown) << "the right button is still down";
    platform::vdesk::release_button(3);
    EXPECT_EQ(wait_for_event(wl::EVENT_MOUSE_BUTTON_RELEASE).data[0], 2);
    EXPECT_EQ(platform::vdesk::desktop_view().capture, nullptr);
    EXPECT_EQ(event_types(), (std::vector<int32_t>{wl::EVENT_MOUSE_BUTTON_PRESS, wl::EVENT_MOUSE_BUTTON_PRESS,
                                                   wl::EVENT_MOUSE_BUTTON_RELEASE, wl::EVENT_MOUSE_BUTTON_RELEASE}));
}

TEST_F(WindowEvents, ButtonsReportTheirNumbersAndDoubleClicks) {
    struct Case {
        int desktop_button;
        int32_t button;
    } cases[] = {{1, 1}, {3, 2}, {2, 4}, {8, 8}, {9, 16}};
    ASSERT_EQ(open(), 0);
    move_to_client(50, 50);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    for (const Case& c : cases) {
        forget_events();
        // Two quick clicks: the second press comes as EVENT_MOUSE_DOUBLE_CLICK instead of a second
        // press.
        for (int click = 0; click < 2; ++click) {
            platform::vdesk::press_button(c.desktop_button);
            platform::vdesk::release_button(c.desktop_button);
        }
        settle();
        std::vector<int32_t> payloads;
        for (const gfx::ScreenEvent& event : events()) payloads.push_back(event.data[0]);
        EXPECT_EQ(event_types(), (std::vector<int32_t>{wl::EVENT_MOUSE_BUTTON_PRESS, wl::EVENT_MOUSE_BUTTON_RELEASE,
                                                       wl::EVENT_MOUSE_DOUBLE_CLICK, wl::EVENT_MOUSE_BUTTON_RELEASE}))
            << c.desktop_button;
        EXPECT_EQ(payloads, std::vector<int32_t>(4, c.button)) << c.desktop_button;
    }
}

TEST_F(WindowEvents, WheelsCountTheirSteps) {
    ASSERT_EQ(open(), 0);
    // The horizontal count is read first because it need not start at zero.
    int32_t hwheel_before = locked([] { return wl::window_input().hwheel; });
    platform::vdesk::scroll(1);
    platform::vdesk::scroll(1);
    platform::vdesk::scroll(-1);
    platform::vdesk::scroll(-1, true);
    settle();
    std::vector<std::vector<int32_t>> seen;
    for (const gfx::ScreenEvent& event : events()) seen.push_back({event.type, event.data[0]});
    // data[0] holds the running wheel count after each step, not the step: +1, +1, -1 give 1, 2,
    // 1. The horizontal scroll moves only the horizontal count.
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{wl::EVENT_MOUSE_WHEEL, 1},
                                                       {wl::EVENT_MOUSE_WHEEL, 2},
                                                       {wl::EVENT_MOUSE_WHEEL, 1},
                                                       {wl::EVENT_MOUSE_HWHEEL, hwheel_before - 1}}));
}

//----------------------------------------------------------------------------
// Focus

TEST_F(WindowEvents, LosingTheFocusForgetsKeysAndButtonsAndRedrawsEverything) {
    ASSERT_EQ(open(), 0);
    platform::HWND shown = window();
    move_to_client(50, 50);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    forget_events();
    key_down(0x1E);
    ASSERT_TRUE(eventually([&] { return screen_.key_states[0x1E] == 1; }));
    platform::vdesk::focus(nullptr);
    wait_for_event(wl::EVENT_WINDOW_LOST_FOCUS);
    // Losing focus clears the held key's state, and states are not sampled again until the window
    // is active.
    EXPECT_EQ(locked([&] { return screen_.key_states[0x1E]; }), 0) << "no key sampling while inactive";
    EXPECT_EQ(event_types(),
              (std::vector<int32_t>{wl::EVENT_KEY_PRESS, wl::EVENT_MOUSE_EXIT, wl::EVENT_WINDOW_LOST_FOCUS}));
    // Losing focus marks every row, so the next pass presents all kHeight rows.
    EXPECT_TRUE(eventually([] { return TestWindowDriver::last_dirty_rows == kHeight; }));
    forget_events();
    // The key is released while the window is inactive, so its release must not show up after
    // focus returns.
    key_up(0x1E);
    platform::vdesk::focus(shown);
    wait_for_event(wl::EVENT_WINDOW_GAINED_FOCUS);
    // The cursor is still over the client area: the activation enters.
    EXPECT_EQ(event_types(), (std::vector<int32_t>{wl::EVENT_WINDOW_GAINED_FOCUS, wl::EVENT_MOUSE_ENTER}));
}

TEST_F(WindowEvents, HidingTheCursorHidesItOverTheClientAreaOnly) {
    ASSERT_EQ(open(), 0);
    platform::HWND shown = window();
    move_to_client(50, 50);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    // A third argument of 0 hides the cursor over the client area and 1 shows it again.
    wl::set_mouse(-1, 0, 0, -1);
    ASSERT_TRUE(eventually([&] {
        platform::vdesk::WindowView view;
        return platform::vdesk::window_view(shown, &view) && !view.cursor_visible;
    }));
    wl::set_mouse(-1, 0, 1, -1);
    ASSERT_TRUE(eventually([&] {
        platform::vdesk::WindowView view;
        return platform::vdesk::window_view(shown, &view) && view.cursor_visible;
    }));
}

//----------------------------------------------------------------------------
// Windowed and full screen

TEST_F(WindowEvents, AltEnterOnANoSwitchWindowWhileTrackingOnlyPostsMouseExit) {
    // With WINDOW_NO_SWITCH, Alt+Enter still drops the mouse as if the window were switching: an
    // exit is posted but is_tracking stays 1.
    ASSERT_EQ(open(wl::WINDOW_NO_SWITCH), 0);
    platform::HWND shown = window();
    move_to_client(10, 10);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    forget_events();
    key_down(kScanAlt);
    tap_key(kScanEnter);
    key_up(kScanAlt);
    settle();
    EXPECT_EQ(event_types(), std::vector<int32_t>{wl::EVENT_MOUSE_EXIT});
    EXPECT_EQ(window(), shown);
    // No window was opened or closed, flags keep only WINDOW_NO_SWITCH, and Alt+Enter pushed no
    // key code.
    EXPECT_EQ(TestWindowDriver::opens, 1);
    EXPECT_EQ(TestWindowDriver::closes, 0);
    EXPECT_EQ(locked([] { return wl::window_state().flags; }), wl::WINDOW_NO_SWITCH);
    EXPECT_EQ(locked([] { return wl::window_input().is_tracking; }), 1);
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(WindowEvents, AltEnterSwitchesToFullScreenAndBack) {
    ASSERT_EQ(open(), 0);
    platform::HWND windowed = window();
    move_to_client(10, 10);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    forget_events();
    // Counted before the switch so that a palette applied after it can be seen.
    int applied = TestWindowDriver::palettes_applied;
    key_down(kScanAlt);
    tap_key(kScanEnter);
    key_up(kScanAlt);
    // The switch posts a mouse exit before closing the windowed window.
    wait_for_event(wl::EVENT_MOUSE_EXIT);
    ASSERT_TRUE(eventually([] { return (wl::window_state().flags & wl::WINDOW_FULL_SCREEN) != 0; }));
    EXPECT_NE(window(), windowed);
    EXPECT_FALSE(platform::IsWindow(windowed));
    // One close and a second open: the switch replaces the window instead of restyling it.
    EXPECT_EQ(TestWindowDriver::closes, 1);
    EXPECT_EQ(TestWindowDriver::opens, 2);
    EXPECT_TRUE(eventually([&] { return TestWindowDriver::palettes_applied > applied; })) << "palette sent again";
    EXPECT_TRUE(eventually([] { return TestWindowDriver::last_dirty_rows == kHeight; })) << "every row shown again";
    // The new full-screen window is active, so input and updates go on after the switch.
    EXPECT_EQ(locked([] { return wl::window_state().is_active; }), 1);

    // The maximise box asks for the same switch.
    platform::PostMessageA(window(), platform::WM_SIZE, platform::SIZE_MAXIMIZED, 0);
    ASSERT_TRUE(eventually([] { return (wl::window_state().flags & wl::WINDOW_FULL_SCREEN) == 0; }));
    EXPECT_EQ(TestWindowDriver::opens, 3);
}

TEST_F(WindowEvents, ASwitchThatCannotOpenFallsBackToThePreviousMode) {
    ASSERT_EQ(open(), 0);
    platform::HWND windowed = window();
    // The full-screen open now fails while windowed opens still succeed.
    TestWindowDriver::rule = OpenRule::kFailFullScreen;
    key_down(kScanAlt);
    tap_key(kScanEnter);
    key_up(kScanAlt);
    // Opens count up to 3: the first window, the failed full-screen attempt, and a new windowed
    // window.
    ASSERT_TRUE(eventually([] { return TestWindowDriver::opens == 3; }));
    settle();
    EXPECT_EQ(locked([] { return wl::window_state().flags & wl::WINDOW_FULL_SCREEN; }), 0);
    EXPECT_NE(window(), nullptr);
    EXPECT_NE(window(), windowed) << "a new windowed window";
    // Two closes: the first window and what the failed full-screen open left behind.
    EXPECT_EQ(TestWindowDriver::closes, 2);

    // When the way back fails too, the screen is left without a window, and
    // the layer goes on (and shuts down) without one.
    TestWindowDriver::rule = OpenRule::kFailAlways;
    platform::PostMessageA(window(), platform::WM_SIZE, platform::SIZE_MAXIMIZED, 0);
    // With every open failing, both the switch and the fallback fail, so opens reaches 5.
    ASSERT_TRUE(eventually([] { return TestWindowDriver::opens == 5; }));
    settle();
    EXPECT_EQ(window(), nullptr);
}

TEST_F(WindowEvents, WhileInactiveTheWindowDoesNotSwitch) {
    ASSERT_EQ(open(), 0);
    platform::vdesk::focus(nullptr);
    wait_for_event(wl::EVENT_WINDOW_LOST_FOCUS);
    // A maximise while inactive is ignored: no open happens and flags stay 0.
    platform::PostMessageA(window(), platform::WM_SIZE, platform::SIZE_MAXIMIZED, 0);
    settle();
    EXPECT_EQ(TestWindowDriver::opens, 1);
    EXPECT_EQ(locked([] { return wl::window_state().flags; }), 0);
}

//----------------------------------------------------------------------------
// Painting

TEST_F(WindowEvents, ExposingAndDisplayChangesRepaintAndRedrawEveryRow) {
    ASSERT_EQ(open(), 0);
    settle();
    // Counted after settle so that paints from start-up are not included.
    int paints = TestWindowDriver::paints;
    platform::vdesk::expose(window(), platform::RECT{0, 0, 10, 10});
    ASSERT_TRUE(eventually([&] { return TestWindowDriver::paints > paints; }));
    // Zeroed first so the full-redraw check cannot pass on a value left from start-up.
    TestWindowDriver::last_dirty_rows = 0;
    paints = TestWindowDriver::paints;
    // A display mode change repaints the window and makes the next pass present all kHeight rows.
    platform::vdesk::change_mode(platform::DisplayMode{800, 600, 16, 60});
    ASSERT_TRUE(eventually([&] { return TestWindowDriver::paints > paints; }));
    EXPECT_TRUE(eventually([] { return TestWindowDriver::last_dirty_rows == kHeight; }));
}

}  // namespace
