// Start-up and shutdown of a window driver, the update pass, and the common
// driver operations, on the virtual desktop.
#include <cstring>
#include <string>

#include "window_fixture.h"

namespace {

using namespace window_testing;

// Passed to wl::set_window_pos for a coordinate that should stay as it is; the tests use it for x
// alone, for both, and never for y alone.
constexpr int32_t kKeep = INT32_MIN;  // 0x80000000: keep this coordinate

// Packs a frame corner the way wl::set_window_pos returns it: top in the high 16 bits and left in
// the low 16 bits, masked so a negative left cannot spill into top. With left -20 and top 40 it
// gives 40 << 16 | 0xFFEC.
int32_t packed_position(const platform::RECT& frame) {
    return static_cast<int32_t>(static_cast<uint32_t>(frame.top) << 16 | (static_cast<uint32_t>(frame.left) & 0xFFFF));
}

// If the query fails, active stays FALSE, so a failed call reads as "screen saver off".
bool screen_saver_active() {
    platform::BOOL active = platform::FALSE;
    platform::SystemParametersInfoA(platform::SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active != platform::FALSE;
}

// Registers a throwaway class with only a window procedure and a name. A zero result is read as
// "the name is taken", so any other registration failure also reads as registered.
bool class_registered(const char* name) {
    // Registering a name that exists fails; a fresh one is removed again.
    platform::WNDCLASSA probe{};
    probe.lpfnWndProc = platform::DefWindowProcA;
    probe.lpszClassName = name;
    if (platform::RegisterClassA(&probe) == 0) return true;
    // Passing nullptr as the instance matches the probe, which set no hInstance.
    platform::UnregisterClassA(name, nullptr);
    return false;
}

// Fixture that can also act like the graphics program holding the screen lock between frames.
class WindowDriver : public WindowLayerTest {
protected:
    // The program's hold on the lock across a frame, as screen_lock takes it.
    void hold_screen_lock() {
        // Takes the driver's lock first and only then sets the flag, so the update thread never
        // sees SCREEN_LOCKED without the lock being held. release_screen_lock undoes both in
        // reverse order.
        TestWindowDriver::table.lock();
        screen_.state.flags |= gfx::SCREEN_LOCKED;
    }
    void release_screen_lock() {
        screen_.state.flags &= ~gfx::SCREEN_LOCKED;
        TestWindowDriver::table.unlock();
    }
};

//----------------------------------------------------------------------------
// Start-up and shutdown

TEST_F(WindowDriver, StartUpOpensAnActiveWindowAndShutdownUndoesEverything) {
    // Precondition: the saver must be on before start-up, or turning it off and back on could not
    // be observed.
    ASSERT_TRUE(screen_saver_active());
    ASSERT_EQ(open(), 0);
    platform::HWND shown = window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(platform::IsWindow(shown));
    // The is_active flag is read under the driver lock because the update thread writes it.
    EXPECT_EQ(locked([] { return wl::window_state().is_active; }), 1);
    EXPECT_EQ(wl::window_state().os_version, 0x0501);
    EXPECT_NE(wl::window_input().enter_message, 0u);
    EXPECT_FALSE(screen_saver_active()) << "off while a screen is open";
    // The class name is "qxgfxclass_" followed by the title, as the class-name test checks for
    // titles of every length.
    EXPECT_TRUE(class_registered("qxgfxclass_window test"));
    platform::vdesk::WindowView view;
    ASSERT_TRUE(platform::vdesk::window_view(shown, &view));
    EXPECT_EQ(view.title, "window test");
    EXPECT_EQ(view.client.right - view.client.left, kWidth);
    EXPECT_EQ(view.client.bottom - view.client.top, kHeight);
    EXPECT_TRUE(view.focused);

    // Shutdown must destroy the window, clear the open handle, turn the saver back on and
    // unregister the class; each check below covers one of these.
    EXPECT_EQ(wl::stop_window_driver(), 0);
    EXPECT_FALSE(platform::IsWindow(shown)) << "the update thread destroyed its window";
    EXPECT_EQ(TestWindowDriver::closes, 1);
    EXPECT_EQ(wl::open_window_handle(), nullptr);
    EXPECT_TRUE(screen_saver_active());
    EXPECT_FALSE(class_registered("qxgfxclass_window test"));
    // A second stop returns 0 and calls no close, so closes stays at 1.
    EXPECT_EQ(wl::stop_window_driver(), 0) << "a second exit does nothing";
    EXPECT_EQ(TestWindowDriver::closes, 1);
}

TEST_F(WindowDriver, AThreadThatCannotOpenItsWindowFailsStartUpAtOnce) {
    // With every open failing, init reports -1 after exactly one attempt, not after a timeout or
    // retries.
    TestWindowDriver::rule = OpenRule::kFailAlways;
    EXPECT_EQ(TestWindowDriver::table.init("failing", kWidth, kHeight, 8, 0, 0), -1);
    EXPECT_EQ(TestWindowDriver::opens, 1);
    // The failed open is still closed once, so a close follows every open, even one that failed.
    EXPECT_EQ(TestWindowDriver::closes, 1) << "what the failed open made is torn down";
    EXPECT_EQ(wl::open_window_handle(), nullptr);
    // The graphics core calls exit after every failed init; twice is harmless.
    TestWindowDriver::table.exit();
    TestWindowDriver::table.exit();
    // Even after a failed start, exit restores the screen saver and leaves the class unregistered.
    EXPECT_TRUE(screen_saver_active());
    EXPECT_FALSE(class_registered("qxgfxclass_failing"));
    EXPECT_EQ(TestWindowDriver::closes, 1);
}

TEST_F(WindowDriver, ExitWithoutAnyInitDoesNothing) {
    // Clears the layer state first, so stop sees a driver that was never started.
    wl::clear_window_state();
    EXPECT_EQ(wl::stop_window_driver(), 0);
    EXPECT_EQ(wl::open_window_handle(), nullptr);
}

TEST_F(WindowDriver, ExitReleasesALockTheProgramHolds) {
    ASSERT_EQ(open(), 0);
    // Sets SCREEN_LOCKED and takes the driver lock, as the program does between frames.
    hold_screen_lock();
    // The update thread needs the lock to end its pass: exit must not wait
    // for it while holding it.
    TestWindowDriver::table.exit();
    // Exit must clear both the program's lock flag and the automatic one; otherwise the graphics
    // core would still consider the screen locked after shutdown.
    EXPECT_EQ(screen_.state.flags & (gfx::SCREEN_LOCKED | gfx::SCREEN_AUTO_LOCKED), 0u);
    EXPECT_EQ(wl::open_window_handle(), nullptr);
}

TEST_F(WindowDriver, AnAlwaysOnTopWindowIsMadeTopmost) {
    // The same open and stop sequence runs with and without the flag, so only the flag can account
    // for view.topmost.
    for (int32_t flags : {0, wl::WINDOW_ALWAYS_ON_TOP}) {
        ASSERT_EQ(open(flags), 0);
        platform::vdesk::WindowView view;
        ASSERT_TRUE(platform::vdesk::window_view(window(), &view));
        EXPECT_EQ(view.topmost, flags != 0);
        wl::stop_window_driver();
    }
}

TEST_F(WindowDriver, TheClassNameTakesAtMost128CharactersOfTheTitle) {
    // The lengths sit around the 128 limit: empty, one, and one below, at and above it, plus 200.
    for (std::size_t length : {0u, 1u, 127u, 128u, 129u, 200u}) {
        std::string title;
        // Cycles through 'a' to 'z' so each title is unique at its length, and a cut in the wrong
        // place would show in the comparison.
        for (std::size_t i = 0; i < length; ++i) title += static_cast<char>('a' + i % 26);
        ASSERT_EQ(open(0, title.c_str()), 0) << length;
        // For a 200-character title this gives "qxgfxclass_" plus the first 128 characters, and
        // the registered class must match it exactly.
        std::string expected = "qxgfxclass_" + title.substr(0, 128);
        EXPECT_EQ(std::string(wl::window_state().class_name), expected) << length;
        EXPECT_TRUE(class_registered(expected.c_str())) << length;
        platform::vdesk::WindowView view;
        ASSERT_TRUE(platform::vdesk::window_view(window(), &view));
        EXPECT_EQ(view.title, title) << "the caption is not cut";
        wl::stop_window_driver();
    }
}

TEST_F(WindowDriver, StartUpWithTheOpenGLFlagStartsNoThreadAndTakesNoLock) {
    // The OpenGL driver serves its window from the program thread.
    wl::clear_window_state();
    // The OpenGL flag makes start-up skip the update thread and the window opener. opens stays 0
    // and no update thread handle is recorded.
    ASSERT_EQ(wl::start_window_driver("gl", kWidth, kHeight, 32, 0, wl::WINDOW_OPENGL), 0);
    EXPECT_EQ(wl::window_input().update_thread_handle, nullptr);
    // The class style is exactly CS_DBLCLKS in OpenGL mode.
    EXPECT_EQ(wl::window_state().window_class.style, platform::CS_DBLCLKS);
    wl::lock();  // nothing to take; must not touch a lock that does not exist
    wl::unlock();
    EXPECT_EQ(TestWindowDriver::opens, 0);
    EXPECT_EQ(wl::stop_window_driver(), 0);
}

//----------------------------------------------------------------------------
// The update pass

TEST_F(WindowDriver, APassPresentsChangedRowsAndClearsTheirMarks) {
    ASSERT_EQ(open(), 0);
    // Waits for the first full pass so its row count does not mix with the one measured below.
    settle();
    TestWindowDriver::last_dirty_rows = 0;
    wl::lock();
    // Marks rows 20 to 26 under the lock so the update thread cannot run a pass with only some of
    // them marked.
    std::memset(screen_.dirty_rows.data() + 20, 1, 7);
    wl::unlock();
    ASSERT_TRUE(eventually([] { return TestWindowDriver::last_dirty_rows == 7; }));
    // Rows 20 and 26 are the first and last marked rows; both are cleared once the pass presents
    // them.
    EXPECT_TRUE(eventually([&] { return screen_.dirty_rows[20] == 0 && screen_.dirty_rows[26] == 0; }));
}

TEST_F(WindowDriver, SetPaletteStagesAnEntryForTheNextPass) {
    ASSERT_EQ(open(), 0);
    // The count is taken before staging because open may already have applied a palette.
    int applied = TestWindowDriver::palettes_applied;
    wl::set_palette(5, 10, 20, 30);
    wl::set_palette(256, 1, 2, 3);  // outside the palette: ignored
    wl::set_palette(-1, 1, 2, 3);
    // Three calls give exactly one application: the two out-of-range indices stage nothing and do
    // not trigger a pass of their own.
    ASSERT_TRUE(eventually([&] { return TestWindowDriver::palettes_applied == applied + 1; }));
    platform::PALETTEENTRY entry = locked([] { return wl::window_state().palette[5]; });
    EXPECT_EQ(entry.peRed, 10);
    EXPECT_EQ(entry.peGreen, 20);
    EXPECT_EQ(entry.peBlue, 30);
    // Every staged entry gets PC_NOCOLLAPSE, whatever the caller passed.
    EXPECT_EQ(entry.peFlags, platform::PC_NOCOLLAPSE);
    // The pass clears palette_changed once it has applied the staged palette.
    EXPECT_EQ(locked([] { return wl::window_state().palette_changed; }), 0);
}

TEST_F(WindowDriver, KeyStatesFollowTheKeyboardThroughTheScanTable) {
    ASSERT_EQ(open(), 0);
    // key_states is indexed by scan code, not by virtual key.
    auto key_state = [this](int scan) { return screen_.key_states[scan]; };
    platform::vdesk::key_down(0x1E);
    EXPECT_TRUE(eventually([&] { return key_state(0x1E) == 1; }));
    platform::vdesk::key_up(0x1E);
    EXPECT_TRUE(eventually([&] { return key_state(0x1E) == 0; }));
    // Both shift keys stand for VK_SHIFT: either one shows in both entries.
    platform::vdesk::key_down(0x36);  // right shift
    EXPECT_TRUE(eventually([&] { return key_state(0x2A) == 1 && key_state(0x36) == 1; }));
    platform::vdesk::key_up(0x36);
    // With num lock on, the keypad 8 is VK_NUMPAD8, the second key of 0x48.
    platform::vdesk::tap_key(0x45);
    platform::vdesk::key_down(0x48);
    EXPECT_TRUE(eventually([&] { return key_state(0x48) == 1 && key_state(0x2A) == 0; }));
    platform::vdesk::key_up(0x48);
    EXPECT_TRUE(eventually([&] { return key_state(0x48) == 0; }));
}

TEST(VkScanTable, HoldsTheEightySixKeysInOrderAndEndsWithZero) {
    // The table has kVkScanEntries entries plus a terminating zero scancode.
    const wl::VkScanEntry* table = wl::vk_scan_table;
    EXPECT_EQ(table[wl::kVkScanEntries].scancode, 0);
    for (int i = 0; i < wl::kVkScanEntries; ++i) {
        EXPECT_NE(table[i].scancode, 0) << i;
        EXPECT_LT(table[i].scancode, gfx::kKeyStateCount) << i;
        if (i > 0) {
            // Strictly ascending scancodes mean no two entries share a key-state slot.
            EXPECT_GT(table[i].scancode, table[i - 1].scancode) << i;
        }
    }
    struct Case {
        // Virtual key looked up, and the scancode expected for it.
        uint32_t virtual_key;
        uint8_t scancode;
    } cases[] = {
        {platform::VK_ESCAPE, 0x01},
        {'A', 0x1E},
        {platform::VK_SHIFT, 0x2A},
        {platform::VK_SUBTRACT, 0x0C},
        {platform::VK_NUMPAD8, 0x48},
        {platform::VK_UP, 0x48},
        {platform::VK_DIVIDE, 0x35},
        {platform::VK_APPS, 0x5D},
        {platform::VK_F12, 0x58},
        {platform::VK_LSHIFT, 0},
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wl::scancode_of_virtual_key(c.virtual_key), c.scancode) << c.virtual_key;
}

//----------------------------------------------------------------------------
// Mouse

TEST_F(WindowDriver, GetMouseAnswersOnlyWhileActiveAndInside) {
    ASSERT_EQ(open(), 0);
    // Sentinel -7 in every output shows whether get_mouse wrote anything.
    int32_t x = -7, y = -7, wheel = -7, buttons = -7, clip = -7;
    // get_mouse returns -1 until the cursor has entered the client area, and writes nothing.
    EXPECT_EQ(wl::get_mouse(&x, &y, &wheel, &buttons, &clip), -1) << "no cursor over the window yet";
    EXPECT_EQ(x, -7);
    move_to_client(12, 34);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    EXPECT_EQ(wl::get_mouse(&x, &y, &wheel, &buttons, &clip), 0);
    // On success all five values are written: client position, wheel 0, no buttons, no clip.
    EXPECT_EQ((std::vector<int32_t>{x, y, wheel, buttons, clip}), (std::vector<int32_t>{12, 34, 0, 0, 0}));

    platform::vdesk::focus(nullptr);
    wait_for_event(wl::EVENT_WINDOW_LOST_FOCUS);
    x = y = wheel = buttons = clip = -7;
    // Losing focus alone makes get_mouse fail, even though the cursor never left the client area.
    EXPECT_EQ(wl::get_mouse(&x, &y, &wheel, &buttons, &clip), -1);
    EXPECT_EQ((std::vector<int32_t>{x, y, wheel, buttons, clip}), (std::vector<int32_t>(5, -7))) << "nothing written";

    platform::vdesk::focus(window());
    wait_for_event(wl::EVENT_WINDOW_GAINED_FOCUS);
    EXPECT_EQ(wl::get_mouse(&x, &y, &wheel, &buttons, &clip), 0);
    platform::vdesk::move_mouse(1000, 700);  // outside
    wait_for_event(wl::EVENT_MOUSE_EXIT);
    x = -7;
    EXPECT_EQ(wl::get_mouse(&x, &y, &wheel, &buttons, &clip), -1);
    EXPECT_EQ(x, -7);
}

TEST_F(WindowDriver, SetMouseWithNothingToDoChangesNothing) {
    ASSERT_EQ(open(), 0);
    move_to_client(12, 34);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    settle();
    platform::vdesk::DesktopView before = platform::vdesk::desktop_view();
    // Both -1 values for the third and fourth arguments leave the cursor and the clip as they are.
    // x is -1, so no warp happens even though y is 5.
    wl::set_mouse(-1, 5, -1, -1);
    settle();
    platform::vdesk::DesktopView after = platform::vdesk::desktop_view();
    EXPECT_EQ(after.warps, before.warps);
    EXPECT_EQ(after.cursor.x, before.cursor.x);
    EXPECT_EQ(after.cursor.y, before.cursor.y);
    EXPECT_EQ(after.clipped, before.clipped);
    int32_t x = 0, y = 0, clip = -1;
    // get_mouse accepts null for outputs the caller does not want.
    EXPECT_EQ(wl::get_mouse(&x, &y, nullptr, nullptr, &clip), 0);
    EXPECT_EQ((std::vector<int32_t>{x, y, clip}), (std::vector<int32_t>{12, 34, 0}));
    EXPECT_EQ(locked([] { return wl::window_input().cursor_visible; }), 1);
}

TEST_F(WindowDriver, SetMouseLimitsTheCursorButReportsThePositionAsGiven) {
    ASSERT_EQ(open(), 0);
    move_to_client(12, 34);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    // Client origin in screen coordinates, used to turn client positions into desktop ones.
    platform::POINT origin = client_origin();
    int32_t x = 0, y = 0;
    // Held lock: the move's own mouse message cannot come in between.
    wl::lock();
    // x = 5000 is clamped to the last column (origin.x + kWidth - 1) and y = -3 to the top row.
    // get_mouse still returns the unclamped 5000, -3.
    wl::set_mouse(5000, -3, -1, -1);
    EXPECT_EQ(wl::get_mouse(&x, &y, nullptr, nullptr, nullptr), 0);
    wl::unlock();
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{5000, -3}));
    platform::POINT cursor = platform::vdesk::desktop_view().cursor;
    EXPECT_EQ(cursor.x, origin.x + kWidth - 1);
    EXPECT_EQ(cursor.y, origin.y);
    // The next mouse message reports where the cursor really is.
    EXPECT_TRUE(
        eventually([&] { return wl::get_mouse(&x, &y, nullptr, nullptr, nullptr) == 0 && x == kWidth - 1 && y == 0; }));
}

TEST_F(WindowDriver, SetMouseInFullScreenTakesScreenPositions) {
    // In full screen the arguments are taken as screen positions with no client offset, so 30, 40
    // lands on the desktop at 30, 40.
    ASSERT_EQ(open(wl::WINDOW_FULL_SCREEN), 0);
    wl::set_mouse(30, 40, -1, -1);
    platform::POINT cursor = platform::vdesk::desktop_view().cursor;
    EXPECT_EQ(cursor.x, 30);
    EXPECT_EQ(cursor.y, 40);
}

TEST_F(WindowDriver, SetMouseConfinesTheCursorToTheClientArea) {
    ASSERT_EQ(open(), 0);
    move_to_client(12, 34);
    wait_for_event(wl::EVENT_MOUSE_ENTER);
    platform::POINT origin = client_origin();
    // A fourth argument of 1 clips to the client rectangle, whose right and bottom edges are
    // origin plus kWidth and kHeight.
    wl::set_mouse(-1, 0, -1, 1);
    platform::vdesk::DesktopView view = platform::vdesk::desktop_view();
    ASSERT_TRUE(view.clipped);
    EXPECT_EQ((std::vector<int32_t>{view.clip.left, view.clip.top, view.clip.right, view.clip.bottom}),
              (std::vector<int32_t>{origin.x, origin.y, origin.x + kWidth, origin.y + kHeight}));
    int32_t clip = 0;
    EXPECT_EQ(wl::get_mouse(nullptr, nullptr, nullptr, nullptr, &clip), 0);
    EXPECT_EQ(clip, 1);
    wl::set_mouse(-1, 0, -1, 0);
    EXPECT_FALSE(platform::vdesk::desktop_view().clipped);

    // Moving the window frees the cursor; the next activation confines it again.
    wl::set_mouse(-1, 0, -1, 1);
    // WM_MOVING is posted directly instead of dragging the window, and that alone releases the
    // clip.
    platform::PostMessageA(window(), platform::WM_MOVING, 0, 0);
    ASSERT_TRUE(eventually([] { return !platform::vdesk::desktop_view().clipped; }));
    // Clears events seen so far, so the waits below match only the focus changes that follow.
    forget_events();
    platform::vdesk::focus(nullptr);
    wait_for_event(wl::EVENT_WINDOW_LOST_FOCUS);
    platform::vdesk::focus(window());
    wait_for_event(wl::EVENT_WINDOW_GAINED_FOCUS);
    EXPECT_TRUE(eventually([] { return platform::vdesk::desktop_view().clipped; }));

    wl::stop_window_driver();
    // The clip is checked without waiting, so stop must have released it before it returned.
    EXPECT_FALSE(platform::vdesk::desktop_view().clipped) << "shutdown frees the cursor";
}

//----------------------------------------------------------------------------
// Caption and position

TEST_F(WindowDriver, SetWindowTitleWorksWhileTheProgramHoldsTheLock) {
    ASSERT_EQ(open(), 0);
    // Calls set_window_title while the program holds the lock. The call must not block on it, and
    // the flag must be set again afterwards.
    hold_screen_lock();
    wl::set_window_title("renamed");
    EXPECT_TRUE(screen_.state.flags & gfx::SCREEN_LOCKED) << "held again after the call";
    release_screen_lock();
    platform::vdesk::WindowView view;
    ASSERT_TRUE(platform::vdesk::window_view(window(), &view));
    EXPECT_EQ(view.title, "renamed");
}

TEST_F(WindowDriver, SetWindowPosMovesTheFrameAndReturnsThePreviousCorner) {
    ASSERT_EQ(open(), 0);
    platform::RECT start{};
    ASSERT_TRUE(platform::GetWindowRect(window(), &start));
    // Builds a condition that passes once the frame sits at the given corner with its width
    // unchanged, so a move cannot turn into a resize unnoticed.
    auto frame_at = [&](int32_t left, int32_t top) {
        return [&, left, top] {
            platform::RECT frame{};
            return platform::GetWindowRect(window(), &frame) && frame.left == left && frame.top == top &&
                   frame.right - frame.left == start.right - start.left;
        };
    };
    // With both coordinates kept, the call returns the current corner and moves nothing.
    EXPECT_EQ(wl::set_window_pos(kKeep, kKeep), packed_position(start)) << "nothing moves";
    EXPECT_TRUE(eventually(frame_at(start.left, start.top)));
    EXPECT_EQ(wl::set_window_pos(50, kKeep), packed_position(start));
    ASSERT_TRUE(eventually(frame_at(50, start.top)));
    // The return is the corner before this call: left 50 from the previous move, with the top
    // still at start.top.
    EXPECT_EQ(wl::set_window_pos(-20, 40), packed_position(platform::RECT{50, start.top, 0, 0}));
    ASSERT_TRUE(eventually(frame_at(-20, 40)));
    EXPECT_EQ(wl::set_window_pos(kKeep, kKeep), 40 << 16 | 0xFFEC) << "a negative left edge keeps 16 bits";
}

TEST_F(WindowDriver, SetWindowPosLeavesAFullScreenWindowAlone) {
    ASSERT_EQ(open(wl::WINDOW_FULL_SCREEN), 0);
    platform::RECT before{};
    ASSERT_TRUE(platform::GetWindowRect(window(), &before));
    // In full screen set_window_pos returns 0 instead of a corner and does not move the frame.
    EXPECT_EQ(wl::set_window_pos(50, 60), 0);
    EXPECT_EQ(wl::set_window_pos(kKeep, kKeep), 0);
    settle();
    platform::RECT after{};
    ASSERT_TRUE(platform::GetWindowRect(window(), &after));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

//----------------------------------------------------------------------------
// Retrace wait and desktop

TEST(WaitVsync, SleepsAFrameOfTheRefreshRateOr16Ms) {
    struct Case {
        int32_t refresh_rate, sleep_ms;
    } cases[] = {{0, 16}, {60, 16}, {75, 13}, {100, 10}, {-5, 16}, {1000, 1}, {2000, 0}};
    for (const Case& c : cases) EXPECT_EQ(wl::vsync_sleep_ms(c.refresh_rate), c.sleep_ms) << c.refresh_rate;
}

TEST(DesktopInfo, ReportsTheDesktopsSizeDepthAndRate) {
    platform::VirtualDesktopConfig config;
    config.width = 1280;
    config.height = 1024;
    config.bits_per_pixel = 16;
    config.refresh_hz = 75;
    // Switches the desktop to a known mode so all four values can be checked.
    ASSERT_TRUE(platform::use_virtual_desktop(config));
    int32_t width = 0, height = 0, depth = 0, refresh = 0;
    wl::get_desktop_info(&width, &height, &depth, &refresh);
    EXPECT_EQ((std::vector<int32_t>{width, height, depth, refresh}), (std::vector<int32_t>{1280, 1024, 16, 75}));
    // All four outputs may be null.
    wl::get_desktop_info(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
