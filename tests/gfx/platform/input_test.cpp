// Input on the virtual desktop: key messages and their lParam, the key
// state, the US layout, the pointer, buttons, wheels, capture, confinement,
// leave tracking, focus and window state changes.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/drivers/platform/backend.h"
#include "virtual_fixture.h"

namespace {

using namespace platform_testing;

using Input = VirtualDesktopTest;

//----------------------------------------------------------------------------
// Key messages

struct KeyAction {
    // Set-1 scan code of the key; with extended set it names the E0-prefixed key, so 0x1D alone is
    // the left Ctrl and 0x1D extended the right Ctrl, as the cases below expect.
    UINT scan;
    bool extended;
    int kind;  // 1 down, 0 up, n > 1 an auto-repeat carrying n presses
};

struct KeyCase {
    const char* what;
    std::vector<KeyAction> actions;
    UINT message;  // of the last message the actions produce
    WPARAM virtual_key;
    // Expected lParam as a 32-bit value in the Windows keystroke layout: bits 0-15 repeat count,
    // 16-23 scan code, bit 24 extended, bit 29 Alt held, bit 30 key already down, bit 31 key going
    // up.
    uint32_t l_param;
};

class KeyMessages : public VirtualDesktopTest, public ::testing::WithParamInterface<KeyCase> {};

// Each action yields exactly one message, so the count check catches a key that is swallowed or
// doubled; only the last message is then compared with the case.
TEST_P(KeyMessages, CarryTheVirtualKeyAndTheWindowsLParamLayout) {
    const KeyCase& key = GetParam();
    HWND window = make_window();
    vdesk::focus(window);
    // Drains the activation and focus messages that focusing produced, so the count below covers
    // the key actions alone.
    take_all();
    for (const KeyAction& action : key.actions) {
        if (action.kind == 1) vdesk::key_down(action.scan, action.extended);
        if (action.kind == 0) vdesk::key_up(action.scan, action.extended);
        // A repeat passes its count as the repeat field, narrowed to a WORD; the kind 3 case
        // expects 0x0003 in the low word of lParam.
        if (action.kind > 1) vdesk::key_repeat(action.scan, action.extended, static_cast<WORD>(action.kind));
    }
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), key.actions.size()) << key.what;
    const MSG& last = taken.back();
    EXPECT_EQ(last.hwnd, window) << key.what;
    EXPECT_EQ(last.message, key.message) << key.what;
    EXPECT_EQ(last.wParam, key.virtual_key) << key.what;
    EXPECT_EQ(static_cast<uint32_t>(last.lParam), key.l_param) << key.what << std::hex << " got " << last.lParam;
    // LPARAM is pointer-wide; a value like 0xC01E0001 has bit 31 set and must come back positive
    // rather than sign-extended from a 32-bit int.
    EXPECT_GE(last.lParam, 0) << "the lParam is the 32-bit value, not sign-extended";
}

// Worked readings: 0x401E0003 is repeat 3, scan 0x1E, with bit 30 set because the key was already
// down. 0xE03E0001 for Alt+F4 released has bits 31, 30 and 29, since F4 goes up while Alt is held.
// F10 is a system key without bit 29 because Alt is not down. Ctrl+Alt+X comes back as a plain
// WM_KEYDOWN without bit 29. Keypad 7 gives VK_HOME until Num Lock is tapped, then VK_NUMPAD7.
INSTANTIATE_TEST_SUITE_P(
    Layout, KeyMessages,
    ::testing::Values(
        KeyCase{"a down", {{0x1E, false, 1}}, WM_KEYDOWN, 'A', 0x001E0001},
        KeyCase{
            "a held, three repeats in one message", {{0x1E, false, 1}, {0x1E, false, 3}}, WM_KEYDOWN, 'A', 0x401E0003},
        KeyCase{"a up", {{0x1E, false, 1}, {0x1E, false, 0}}, WM_KEYUP, 'A', 0xC01E0001},
        KeyCase{"right ctrl", {{0x1D, true, 1}}, WM_KEYDOWN, VK_CONTROL, 0x011D0001},
        KeyCase{"right shift", {{0x36, false, 1}}, WM_KEYDOWN, VK_SHIFT, 0x00360001},
        KeyCase{"alt alone", {{0x38, false, 1}}, WM_SYSKEYDOWN, VK_MENU, 0x20380001},
        KeyCase{"alt released", {{0x38, false, 1}, {0x38, false, 0}}, WM_SYSKEYUP, VK_MENU, 0xC0380001},
        KeyCase{"alt enter", {{0x38, false, 1}, {0x1C, false, 1}}, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001},
        KeyCase{
            "alt f4 released", {{0x38, false, 1}, {0x3E, false, 1}, {0x3E, false, 0}}, WM_SYSKEYUP, VK_F4, 0xE03E0001},
        KeyCase{"f10", {{0x44, false, 1}}, WM_SYSKEYDOWN, VK_F10, 0x00440001},
        KeyCase{"f10 released", {{0x44, false, 1}, {0x44, false, 0}}, WM_SYSKEYUP, VK_F10, 0xC0440001},
        KeyCase{"ctrl alt x", {{0x1D, false, 1}, {0x38, false, 1}, {0x2D, false, 1}}, WM_KEYDOWN, 'X', 0x002D0001},
        KeyCase{"keypad 7, num lock off", {{0x47, false, 1}}, WM_KEYDOWN, VK_HOME, 0x00470001},
        KeyCase{"keypad 7, num lock on",
                {{0x45, false, 1}, {0x45, false, 0}, {0x47, false, 1}},
                WM_KEYDOWN,
                VK_NUMPAD7,
                0x00470001},
        KeyCase{"home of the cursor block", {{0x47, true, 1}}, WM_KEYDOWN, VK_HOME, 0x01470001},
        KeyCase{"keypad enter", {{0x1C, true, 1}}, WM_KEYDOWN, VK_RETURN, 0x011C0001},
        KeyCase{"escape", {{0x01, false, 1}}, WM_KEYDOWN, VK_ESCAPE, 0x00010001}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "case" + std::to_string(info.index); });

// Scan codes the layout maps to no virtual key, including one wider than a byte, are dropped
// before queueing instead of being posted with a zero wParam.
TEST_F(Input, AKeyWithNoVirtualKeyPostsNothing) {
    HWND window = make_window();
    vdesk::focus(window);
    take_all();
    vdesk::tap_key(0x00);
    vdesk::tap_key(0x7F);
    vdesk::tap_key(0xFFFF);
    EXPECT_TRUE(take_all().empty());
}

// Without a focus window key input is discarded rather than sent to some window. Each tap is a
// down and an up, hence two messages; type_character posts a single ready WM_CHAR whose second
// argument lands in lParam as given.
TEST_F(Input, KeysGoToTheFocusWindowAndNowhereWithoutOne) {
    HWND first = make_window();
    HWND second = make_window(500, 300, 100, 100);
    vdesk::tap_key(0x1E);
    EXPECT_TRUE(take_all().empty());
    vdesk::focus(second);
    take_all();
    vdesk::tap_key(0x1E);
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hwnd, second);
    vdesk::focus(first);
    take_all();
    vdesk::type_character(0xE9, 2);
    taken = take_all();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, first);
    EXPECT_EQ(taken[0].message, WM_CHAR);
    EXPECT_EQ(taken[0].wParam, 0xE9u);
    EXPECT_EQ(taken[0].lParam, 2);
}

// The key state table changes as messages are taken off the queue, not when input arrives. The
// high bit 0x80 means down and the low bit 0x01 means toggled on, as for Caps Lock.
TEST_F(Input, TheKeyStateFollowsTheMessagesTheThreadHasTaken) {
    HWND window = make_window();
    vdesk::focus(window);
    take_all();
    BYTE keys[256];
    vdesk::key_down(0x1D, true);  // right ctrl
    vdesk::tap_key(0x3A);         // caps lock
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_EQ(keys[VK_CONTROL] & 0x80, 0) << "nothing read yet";
    MSG message{};
    // Removes only the Ctrl down; the Caps Lock down and up stay queued until take_all, which is
    // why the Caps Lock check comes after it.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_CONTROL] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_RCONTROL] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_LCONTROL] & 0x80, 0);
    take_all();
    GetKeyboardState(keys);
    // After both Caps Lock messages the key is up (no 0x80) but toggled on, so the byte is exactly
    // 0x01.
    EXPECT_EQ(keys[VK_CAPITAL], 0x01) << "up, toggled on";
    vdesk::key_down(0x1D, false);  // left ctrl too, then the right one goes up
    vdesk::key_up(0x1D, true);
    take_all();
    GetKeyboardState(keys);
    // VK_CONTROL covers both sides, so it stays down while either Ctrl is held, even though
    // VK_RCONTROL is now up.
    EXPECT_EQ(keys[VK_CONTROL] & 0x80, 0x80) << "the left one is still down";
    EXPECT_EQ(keys[VK_RCONTROL] & 0x80, 0);
    // Focus leaving for another program: no key stays down.
    vdesk::focus(nullptr);
    take_all();
    GetKeyboardState(keys);
    // Losing focus clears every held key but keeps toggles, so Caps Lock is still 0x01 below.
    EXPECT_EQ(keys[VK_CONTROL] & 0x80, 0);
    EXPECT_EQ(keys[VK_LCONTROL] & 0x80, 0);
    EXPECT_EQ(keys[VK_CAPITAL], 0x01);
    // A null buffer makes the call fail instead of writing anywhere.
    EXPECT_FALSE(GetKeyboardState(nullptr));
}

//----------------------------------------------------------------------------
// The US layout

TEST(KeyboardLayout, MapVirtualKeyTranslatesBetweenScanCodesKeysAndCharacters) {
    // code is a virtual key or a scan code depending on type; an expected 0 means no mapping
    // exists.
    struct Mapping {
        UINT code, type, expected;
    };
    // MAPVK_VSC_TO_VK reports the side-neutral keys, so 0x36 and 0x1D give VK_SHIFT and
    // VK_CONTROL. MAPVK_VK_TO_CHAR gives the unshifted character, capital for letters, and 0 for
    // keys such as F1. Type 7, a key past 0xFF and 0xFFFFFFFF give 0.
    const Mapping mappings[] = {
        {'A', MAPVK_VK_TO_VSC, 0x1E},
        {VK_LEFT, MAPVK_VK_TO_VSC, 0x4B},
        {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
        {VK_RSHIFT, MAPVK_VK_TO_VSC, 0x36},
        {VK_RCONTROL, MAPVK_VK_TO_VSC, 0x1D},
        {VK_F12, MAPVK_VK_TO_VSC, 0x58},
        {VK_NUMPAD0, MAPVK_VK_TO_VSC, 0x52},
        {0x1E, MAPVK_VSC_TO_VK, 'A'},
        {0x36, MAPVK_VSC_TO_VK, VK_SHIFT},
        {0x1D, MAPVK_VSC_TO_VK, VK_CONTROL},
        {0x38, MAPVK_VSC_TO_VK, VK_MENU},
        {0x47, MAPVK_VSC_TO_VK, VK_HOME},
        {0x56, MAPVK_VSC_TO_VK, VK_OEM_102},
        {'A', MAPVK_VK_TO_CHAR, 'A'},
        {VK_OEM_2, MAPVK_VK_TO_CHAR, '/'},
        {'1', MAPVK_VK_TO_CHAR, '1'},
        {VK_SPACE, MAPVK_VK_TO_CHAR, ' '},
        {VK_F1, MAPVK_VK_TO_CHAR, 0},
        {0x1E, 7, 0},
        {0x100, MAPVK_VK_TO_VSC, 0},
        {0xFFFFFFFF, MAPVK_VSC_TO_VK, 0},
    };
    for (const Mapping& mapping : mappings) {
        EXPECT_EQ(MapVirtualKeyA(mapping.code, mapping.type), mapping.expected)
            << std::hex << mapping.code << " type " << mapping.type;
    }
    // Scan code -> key -> scan code comes back, but for the right shift,
    // whose key is the shared VK_SHIFT.
    for (UINT scan = 1; scan < 0x80; ++scan) {
        // Scan codes with no key are skipped; 0x36 is skipped because VK_SHIFT maps back to 0x2A,
        // the left Shift, as the table above shows.
        UINT key = MapVirtualKeyA(scan, MAPVK_VSC_TO_VK);
        if (key == 0 || scan == 0x36) continue;
        EXPECT_EQ(MapVirtualKeyA(key, MAPVK_VK_TO_VSC), scan) << std::hex << scan;
    }
}

TEST(KeyboardLayout, ToAsciiTypesWhatTheUsLayoutTypes) {
    struct Typed {
        UINT key;
        std::vector<BYTE> held;  // virtual keys down (VK_CAPITAL: toggled)
        int expected;            // -1: no character
    };
    // Ctrl with a letter gives its control code, the letter minus 0x40: 'A' gives 0x01 and 'Z'
    // gives 0x1A. Ctrl+Alt gives nothing on the US layout while Alt alone still types the letter.
    // Ctrl+Shift+2 gives NUL and Ctrl+[ gives ESC, 0x1B.
    const Typed cases[] = {
        {'A', {}, 'a'},
        {'A', {VK_SHIFT}, 'A'},
        {'A', {VK_RSHIFT}, 'A'},
        {'A', {VK_CAPITAL}, 'A'},
        {'A', {VK_CAPITAL, VK_SHIFT}, 'a'},
        {'A', {VK_CONTROL}, 0x01},
        {'Z', {VK_LCONTROL}, 0x1A},
        {'A', {VK_CONTROL, VK_MENU}, -1},
        {'A', {VK_MENU}, 'a'},
        {'2', {VK_CONTROL, VK_SHIFT}, 0x00},
        {'2', {VK_SHIFT}, '@'},
        {VK_OEM_4, {VK_CONTROL}, 0x1B},
        {VK_OEM_3, {VK_SHIFT}, '~'},
        {VK_OEM_102, {}, '\\'},
        {VK_NUMPAD5, {}, '5'},
        {VK_DECIMAL, {}, '.'},
        {VK_RETURN, {VK_CONTROL}, '\n'},
        {VK_BACK, {}, 0x08},
        {VK_F1, {}, -1},
        {VK_SHIFT, {VK_SHIFT}, -1},
        {VK_CAPITAL, {}, -1},
    };
    for (const Typed& typed : cases) {
        BYTE keys[256] = {};
        // Toggled keys store 0x01 and held keys 0x80, the same bits GetKeyboardState uses.
        for (BYTE held : typed.held) keys[held] = held == VK_CAPITAL ? 0x01 : 0x80;
        // Starts at 0xFFFF so a written character is distinguishable; out is only checked when a
        // character is expected.
        WORD out = 0xFFFF;
        // The scan code is looked up from the key, so each case passes a matching pair.
        int result = ToAscii(typed.key, MapVirtualKeyA(typed.key, MAPVK_VK_TO_VSC), keys, &out, 0);
        if (typed.expected < 0) {
            EXPECT_EQ(result, 0) << std::hex << typed.key;
        } else {
            EXPECT_EQ(result, 1) << std::hex << typed.key;
            EXPECT_EQ(out, typed.expected) << std::hex << typed.key;
        }
    }
    BYTE keys[256] = {};
    WORD out = 0;
    // Bit 15 of the scan code marks a release: 0x1E | 0x8000 is 0x801E.
    EXPECT_EQ(ToAscii('A', 0x1E | 0x8000, keys, &out, 0), 0) << "a key going up types nothing";
    // A null key state, a null output and a virtual key past 0xFF each return 0.
    EXPECT_EQ(ToAscii('A', 0x1E, nullptr, &out, 0), 0);
    EXPECT_EQ(ToAscii('A', 0x1E, keys, nullptr, 0), 0);
    EXPECT_EQ(ToAscii(0x1234, 0x1E, keys, &out, 0), 0);
}

// A desktop whose layout is not US (here a German one, in part) types its
// own characters through TranslateMessage and ToAscii; keys it does not
// name keep the US characters, Ctrl keeps the control codes, and a desktop
// without a layout types US again.
TEST_F(Input, ADesktopLayoutTypesItsOwnCharacters) {
    // Indexed by scan code; an entry left default keeps the US character, as scan 0x1E typing 'a'
    // shows below.
    detail::KeyboardLayout german{};
    german[0x1A] = {0xFC, 0xDC, -1, -1, true};  // the key right of P: u and U with diaeresis
    // Per the cases below, the third value is what Ctrl+Alt types and the fourth what
    // Ctrl+Alt+Shift types, -1 meaning none; for 0x1A the true flag lets Caps Lock choose the
    // second value, as the ToAscii check at the end shows.
    german[0x10] = {'q', 'Q', '@', -1, true};
    german[0x03] = {'2', '"', 0xB2, -1, false};  // superscript two with AltGr
    // Reset to nullptr at the end of the test, which also checks that the US characters return.
    core::set_keyboard_layout(&german);
    HWND window = make_window();
    vdesk::focus(window);
    take_all();
    struct Typed {
        const char* name;
        std::vector<UINT> held;  // scan codes held before the key
        UINT scan;
        int expected;  // WM_CHAR after the key; -1 for none
    };
    // The left Shift, Ctrl and Alt scan codes; Ctrl and Alt held together act as AltGr in these
    // cases.
    constexpr UINT kShift = 0x2A, kCtrl = 0x1D, kAlt = 0x38;
    // Ctrl alone keeps the control code of the US letter, so Ctrl+Q gives 0x11 whatever the layout
    // entry says.
    const Typed cases[] = {
        {"u umlaut", {}, 0x1A, 0xFC},
        {"shift u umlaut", {kShift}, 0x1A, 0xDC},
        {"altgr q", {kCtrl, kAlt}, 0x10, '@'},
        {"ctrl q: the control code", {kCtrl}, 0x10, 0x11},
        {"shift 2", {kShift}, 0x03, '"'},
        {"altgr 2", {kCtrl, kAlt}, 0x03, 0xB2},
        {"a key the layout leaves alone", {}, 0x1E, 'a'},
        {"no character on that level", {kCtrl, kAlt, kShift}, 0x10, -1},
    };
    for (const Typed& typed : cases) {
        SCOPED_TRACE(typed.name);
        // Modifiers are released before anything is read, so the characters depend on the key
        // state as each message is taken, not on the live state.
        for (UINT held : typed.held) vdesk::key_down(held);
        vdesk::tap_key(typed.scan);
        for (UINT held : typed.held) vdesk::key_up(held);
        std::vector<int> characters;
        MSG message{};
        // TranslateMessage queues the character right behind its key message, so this same loop
        // picks it up.
        while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            if (message.message == WM_CHAR || message.message == WM_SYSCHAR) {
                characters.push_back(static_cast<int>(message.wParam));
            }
        }
        EXPECT_EQ(characters, typed.expected < 0 ? std::vector<int>{} : std::vector<int>{typed.expected});
    }
    BYTE keys[256] = {};
    keys[VK_CAPITAL] = 0x01;
    WORD out = 0;
    // VK_OEM_4 is the US key on scan 0x1A, the key the German entry replaces; with Caps Lock
    // toggled it gives the capital 0xDC.
    ASSERT_EQ(ToAscii(VK_OEM_4, 0x1A, keys, &out, 0), 1);
    EXPECT_EQ(out, 0xDC) << "CapsLock makes the capital";
    core::set_keyboard_layout(nullptr);
    keys[VK_CAPITAL] = 0;
    // With no layout installed the same pair gives the US '['.
    ASSERT_EQ(ToAscii(VK_OEM_4, 0x1A, keys, &out, 0), 1);
    EXPECT_EQ(out, '[') << "back on the US layout";
}

//----------------------------------------------------------------------------
// The pointer

class Pointer : public VirtualDesktopTest {
protected:
    // A frameless popup at desktop (100,100), 200 by 100, so its client origin is its top-left
    // corner and client coordinates are desktop ones minus 100.
    void SetUp() override {
        VirtualDesktopTest::SetUp();
        window_ = make_window(100, 100, 200, 100, WS_POPUP | WS_VISIBLE);
    }
    HWND window_ = nullptr;
};

TEST_F(Pointer, MovesOverTheClientAreaGiveClientCoordinatesAndCoalesce) {
    // Desktop (150,120) minus the origin (100,100) is client (50,20); the first move over a window
    // also sends WM_SETCURSOR with HTCLIENT in the low word of lParam.
    vdesk::move_mouse(150, 120);
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_SETCURSOR);  // coming over the window
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(taken[0].lParam)), HTCLIENT);
    EXPECT_EQ(taken[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(taken[1].lParam, MAKELPARAM(50, 20));
    EXPECT_EQ(taken[1].wParam, 0u);
    vdesk::move_mouse(151, 120);
    vdesk::move_mouse(160, 130);  // not read in between: one message, the last place
    taken = take_all();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].lParam, MAKELPARAM(60, 30));
    // (10,10) is over no window of the program, so nothing is posted, but the cursor position
    // still follows.
    vdesk::move_mouse(10, 10);
    EXPECT_TRUE(take_all().empty());
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 10);
    EXPECT_EQ(cursor.y, 10);
}

TEST_F(Pointer, EnteringAWindowTheDesktopPutsOnTopReachesThatWindow) {
    // Created later at the same place, so it stacks above window_; enter_window names window_
    // explicitly and its move goes there in client coordinates (5,6).
    HWND covering = make_window(100, 100, 200, 100, WS_POPUP | WS_VISIBLE);  // above window_ by stacking
    vdesk::enter_window(window_, 5, 6);
    std::vector<MSG> moves = only(take_all(), WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, window_);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(5, 6));
    vdesk::move_mouse(106, 107);  // no word from the desktop: the stacking decides
    moves = only(take_all(), WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, covering);
}

TEST_F(Pointer, TheFrameOfAWindowIsNotItsClientArea) {
    // With WS_OVERLAPPEDWINDOW the client area starts below the caption and inside the border:
    // desktop (450,330) becomes client (46,7), putting the client origin at (404,323), so y 305
    // lies on the caption and posts no client move.
    HWND framed = make_window(400, 300, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    vdesk::move_mouse(450, 305);  // on the caption
    EXPECT_TRUE(take_all().empty());
    vdesk::move_mouse(450, 330);
    std::vector<MSG> moves = only(take_all(), WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, framed);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(46, 7));
}

TEST_F(Pointer, TheCaptureTakesMovesOutsideWithSignedCoordinates) {
    vdesk::move_mouse(150, 120);
    take_all();
    // SetCapture returns the previous capture, none here; the capture belongs to this thread, so
    // the other thread below sees none.
    EXPECT_EQ(SetCapture(window_), nullptr);
    EXPECT_EQ(GetCapture(), window_);
    EXPECT_EQ(vdesk::desktop_view().capture, window_);
    std::thread other([] { EXPECT_EQ(GetCapture(), nullptr); });
    other.join();
    // Captured moves outside the window still reach it: (40,30) minus (100,100) is (-60,-70), read
    // back as the signed 16-bit halves of lParam.
    vdesk::move_mouse(40, 30);
    std::vector<MSG> moves = only(take_all(), WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(moves[0].lParam))), -60);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(moves[0].lParam))), -70);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(vdesk::desktop_view().capture, nullptr);
    // After release, (41,30) is over no window of the program, so nothing is posted.
    vdesk::move_mouse(41, 30);
    EXPECT_TRUE(take_all().empty());
}

// button numbers 1 left, 2 middle, 3 right, 8 and 9 the extra buttons; flag is the MK_ bit in the
// low word of wParam while down, extra the XBUTTON number in the high word.
struct ButtonCase {
    int button;
    UINT down, up;
    WPARAM flag;
    WORD extra;
};

TEST_F(Pointer, ButtonsGiveTheirMessagesFlagsAndExtraButtonNumbers) {
    const ButtonCase cases[] = {
        {1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {2, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0},
        {3, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0},
        {8, WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON1, XBUTTON1},
        {9, WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON2, XBUTTON2},
    };
    vdesk::move_mouse(110, 105);
    take_all();
    for (const ButtonCase& button : cases) {
        vdesk::press_button(button.button);
        vdesk::release_button(button.button);
        vdesk::advance_clock(1000);  // no double clicks here
        std::vector<MSG> taken = take_all();
        ASSERT_EQ(taken.size(), 2u) << button.button;
        EXPECT_EQ(taken[0].message, button.down) << button.button;
        EXPECT_EQ(LOWORD(taken[0].wParam), button.flag) << button.button;
        EXPECT_EQ(HIWORD(taken[0].wParam), button.extra) << button.button;
        // (110,105) minus the window origin (100,100) is client (10,5).
        EXPECT_EQ(taken[0].lParam, MAKELPARAM(10, 5)) << button.button;
        EXPECT_EQ(taken[1].message, button.up) << button.button;
        // The up message no longer carries the button's own flag since it is released, yet the
        // extra-button number stays in the high word.
        EXPECT_EQ(LOWORD(taken[1].wParam), 0u) << button.button;
        EXPECT_EQ(HIWORD(taken[1].wParam), button.extra) << button.button;
    }
    // Numbers 0, 10 and -1 name no button and post nothing.
    vdesk::press_button(0);
    vdesk::press_button(10);
    vdesk::press_button(-1);
    EXPECT_TRUE(take_all().empty());
}

TEST_F(Pointer, HeldKeysAndButtonsShowInTheFlags) {
    vdesk::move_mouse(110, 105);
    // Left Shift 0x2A, left Ctrl 0x1D and the right button held give MK_SHIFT | MK_CONTROL |
    // MK_RBUTTON on the next move.
    vdesk::key_down(0x2A);
    vdesk::key_down(0x1D);
    vdesk::press_button(3);
    vdesk::move_mouse(111, 105);
    std::vector<MSG> moves = only(take_all(), WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().wParam, MK_SHIFT | MK_CONTROL | MK_RBUTTON);
    BYTE keys[256];
    GetKeyboardState(keys);
    // Mouse buttons are part of the key state too, set once their messages are taken.
    EXPECT_EQ(keys[VK_RBUTTON] & 0x80, 0x80);
}

TEST_F(Pointer, ASecondPressSoonAndCloseIsADoubleClickOnClassesThatAskForIt) {
    // Only windows of kDoubleClickClass receive WM_LBUTTONDBLCLK; the popup from SetUp does not.
    HWND clicks = make_window(400, 100, 100, 100, WS_POPUP | WS_VISIBLE, 0, kDoubleClickClass);
    auto press_release = [] {
        vdesk::press_button(1);
        vdesk::release_button(1);
    };
    auto downs = [this] {
        std::vector<UINT> kinds;
        for (const MSG& message : take_all()) {
            if (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONDBLCLK)
                kinds.push_back(message.message);
        }
        return kinds;
    };
    vdesk::move_mouse(450, 150);
    press_release();
    // 500 ms apart still counts as soon, so the second press becomes a double click.
    vdesk::advance_clock(500);
    press_release();
    press_release();  // a third press starts over
    EXPECT_EQ(downs(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
    // 501 ms is past the limit, so this press is a plain down; together with the 500 case this
    // pins the limit at 500 ms.
    vdesk::advance_clock(501);
    press_release();
    EXPECT_EQ(downs(), (std::vector<UINT>{WM_LBUTTONDOWN}));
    // A move of 3 pixels from the first press already counts as too far for a double click.
    vdesk::move_mouse(453, 150);  // too far
    press_release();
    EXPECT_EQ(downs(), (std::vector<UINT>{WM_LBUTTONDOWN}));
    vdesk::move_mouse(150, 150);  // the plain class never gets them
    press_release();
    press_release();
    EXPECT_EQ(downs(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    (void)clicks;
}

TEST_F(Pointer, WheelsGoToTheFocusWindowWithTheDeltaAndDesktopCoordinates) {
    HWND other = make_window(400, 100, 100, 100, WS_POPUP | WS_VISIBLE);
    vdesk::move_mouse(450, 150);
    // Wheel messages carry desktop coordinates in lParam, not client ones, so (450,150) comes back
    // unchanged.
    vdesk::scroll(1);  // no focus of ours: the window under the pointer
    std::vector<MSG> wheels = only(take_all(), WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].hwnd, other);
    // One notch is WHEEL_DELTA, 120, as the signed high word of wParam.
    EXPECT_EQ(static_cast<int16_t>(HIWORD(wheels[0].wParam)), WHEEL_DELTA);
    EXPECT_EQ(wheels[0].lParam, MAKELPARAM(450, 150));
    vdesk::focus(window_);
    take_all();
    vdesk::scroll(-2);
    // Buttons 4 and 7 each act as one wheel notch: 4 a WM_MOUSEWHEEL of +120, 7 a WM_MOUSEHWHEEL
    // of +120.
    vdesk::press_button(4);
    vdesk::press_button(7);
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].hwnd, window_);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(taken[0].wParam)), -2 * WHEEL_DELTA);
    EXPECT_EQ(taken[1].message, WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(taken[1].wParam)), WHEEL_DELTA);
    EXPECT_EQ(taken[2].message, WM_MOUSEHWHEEL);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(taken[2].wParam)), WHEEL_DELTA);
    // INT_MAX notches clamp to the largest int16, 32767, instead of wrapping.
    vdesk::scroll(INT_MAX);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(take_all().at(0).wParam)), 32767);
}

TEST_F(Pointer, LeaveTrackingReportsLeavingOnceAndAtOnceWhenAlreadyOutside) {
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, 0};
    ASSERT_TRUE(TrackMouseEvent(&request));  // the pointer is elsewhere
    // Leave tracking requested while the pointer is already outside posts WM_MOUSELEAVE right
    // away.
    EXPECT_EQ(only(take_all(), WM_MOUSELEAVE).size(), 1u);

    vdesk::move_mouse(150, 120);
    take_all();
    request.cbSize = 16;  // as callers built for 32-bit pointers give it
    ASSERT_TRUE(TrackMouseEvent(&request));
    EXPECT_TRUE(take_all().empty());
    // Leave tracking is one-shot: only the first exit after arming posts, and coming back in does
    // not arm it again.
    vdesk::move_mouse(160, 120);
    vdesk::move_mouse(500, 500);
    vdesk::move_mouse(150, 120);
    vdesk::move_mouse(500, 500);  // not armed again
    std::vector<MSG> leaves = only(take_all(), WM_MOUSELEAVE);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].hwnd, window_);

    vdesk::move_mouse(150, 120);
    TrackMouseEvent(&request);
    // pointer_left reports the pointer gone even though no move crossed the window edge.
    vdesk::pointer_left(window_);  // onto another program's window
    EXPECT_EQ(only(take_all(), WM_MOUSELEAVE).size(), 1u);

    vdesk::move_mouse(150, 120);
    TrackMouseEvent(&request);
    // TME_CANCEL with TME_LEAVE withdraws the pending request, so the exit below posts nothing.
    request.dwFlags = TME_LEAVE | TME_CANCEL;
    TrackMouseEvent(&request);
    vdesk::move_mouse(500, 500);
    EXPECT_TRUE(only(take_all(), WM_MOUSELEAVE).empty());

    // A size of 8 is neither the full structure nor 16 and fails, as does a null request.
    request.cbSize = 8;
    EXPECT_FALSE(TrackMouseEvent(&request));
    EXPECT_FALSE(TrackMouseEvent(nullptr));
}

TEST_F(Pointer, ClippingHoldsThePointerInsideTheRectangle) {
    vdesk::move_mouse(50, 50);
    // The clip excludes its right and bottom edges: with {100,100,200,150} the pointer reaches at
    // most x 199 and y 149. Setting the clip moves a pointer outside it to the nearest inside
    // point, (50,50) to (100,100).
    RECT clip{100, 100, 200, 150};
    ASSERT_TRUE(ClipCursor(&clip));
    vdesk::DesktopView view = vdesk::desktop_view();
    ASSERT_TRUE(view.clipped);
    EXPECT_EQ(view.clip.left, 100);
    EXPECT_EQ(view.clip.bottom, 150);
    EXPECT_EQ(view.cursor.x, 100) << "moved inside when the clip begins";
    EXPECT_EQ(view.cursor.y, 100);
    vdesk::move_mouse(0, 1000);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 100);
    EXPECT_EQ(cursor.y, 149);
    // SetCursorPos is clamped by the clip too: (5000,-5000) becomes (199,100).
    SetCursorPos(5000, -5000);
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 199);
    EXPECT_EQ(cursor.y, 100);
    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_FALSE(vdesk::desktop_view().clipped);
    vdesk::move_mouse(0, 1000);
    GetCursorPos(&cursor);
    // Without a clip the bound is the desktop, 600 high, so y is at most 599.
    EXPECT_EQ(cursor.y, 599);

    RECT beyond{2000, 2000, 700, 500};  // reversed, and past the desktop
    // The corners are put in order, {700,500,2000,2000}, then cut to the 800 by 600 desktop,
    // giving right 800 and bottom 600.
    ClipCursor(&beyond);
    view = vdesk::desktop_view();
    EXPECT_EQ(view.clip.left, 700);
    EXPECT_EQ(view.clip.top, 500);
    EXPECT_EQ(view.clip.right, 800);
    EXPECT_EQ(view.clip.bottom, 600);
    RECT outside{-50, -50, -10, -10};
    // A clip wholly off the desktop shrinks to a strip one pixel wide at the nearest edge: left 0,
    // right 1, pointer x 0.
    ClipCursor(&outside);
    view = vdesk::desktop_view();
    EXPECT_EQ(view.clip.left, 0);
    EXPECT_EQ(view.clip.right, 1);
    EXPECT_EQ(view.cursor.x, 0);
    ClipCursor(nullptr);
}

TEST_F(Pointer, SetCursorPosStaysOnTheDesktopAndMovesTheMouse) {
    // INT_MIN and INT_MAX clamp to the desktop corner (0,599) without overflowing.
    ASSERT_TRUE(SetCursorPos(INT_MIN, INT_MAX));
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 0);
    EXPECT_EQ(cursor.y, 599);
    // A warp posts a move to the window under it, like real input: desktop (150,110) is client
    // (50,10).
    ASSERT_TRUE(SetCursorPos(150, 110));
    std::vector<MSG> moves = only(take_all(), WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(50, 10));
    // Both SetCursorPos calls in this test count as warps.
    EXPECT_EQ(vdesk::desktop_view().warps, 2);
    EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(Pointer, SetCursorHidesAndShowsThePointerOverTheThreadsWindows) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // SetCursor returns the previous cursor, the arrow at first; null hides the pointer over this
    // thread's window and the arrow shows it again.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window_, &view));
    EXPECT_FALSE(view.cursor_visible);
    EXPECT_EQ(SetCursor(arrow), nullptr);
    ASSERT_TRUE(vdesk::window_view(window_, &view));
    EXPECT_TRUE(view.cursor_visible);
    // The default procedure gives the client area the class cursor.
    SetCursor(nullptr);
    // DefWindowProcA answers WM_SETCURSOR with HTCLIENT by setting the class cursor and returning
    // nonzero, so the pointer shows again.
    EXPECT_TRUE(DefWindowProcA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, 0)));
    ASSERT_TRUE(vdesk::window_view(window_, &view));
    EXPECT_TRUE(view.cursor_visible);
}

TEST(Resources, OnlyTheStockCursorsAndIconsExist) {
    // Only stock ids loaded with a null module succeed; a module handle, a string name such as
    // "arrow" or a null name fails, and a named icon sets ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "QX_PROGRAM_ICON"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, "arrow"), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, nullptr), nullptr);
}

//----------------------------------------------------------------------------
// Focus and window state

struct Expected {
    // One expected message: target window, id and wParam; lParam is not compared here.
    HWND window;
    UINT message;
    WPARAM w_param;
};

// ASSERT_EQ returns from this void helper on a count mismatch, so no element is indexed out of
// range; the rest compare in order, each tagged with its index.
void expect_messages(const std::vector<MSG>& taken, const std::vector<Expected>& expected) {
    ASSERT_EQ(taken.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(taken[index].hwnd, expected[index].window) << index;
        EXPECT_EQ(taken[index].message, expected[index].message) << index;
        EXPECT_EQ(taken[index].wParam, expected[index].w_param) << index;
    }
}

TEST_F(Input, FocusMovesWithActivationMessagesOnBothSides) {
    HWND first = make_window();
    HWND second = make_window(500, 300, 100, 100);
    vdesk::focus(first);
    // Focusing sends WM_ACTIVATE with WA_ACTIVE, then WM_SETFOCUS whose wParam is the window that
    // lost focus, none here.
    expect_messages(take_all(), {{first, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)}, {first, WM_SETFOCUS, 0}});
    ASSERT_TRUE(SetForegroundWindow(second));
    // On a switch the old window is deactivated and loses focus before the new one gains them, and
    // WM_KILLFOCUS and WM_SETFOCUS each name the other window.
    expect_messages(take_all(), {{first, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)},
                                 {first, WM_KILLFOCUS, reinterpret_cast<WPARAM>(second)},
                                 {second, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)},
                                 {second, WM_SETFOCUS, reinterpret_cast<WPARAM>(first)}});
    EXPECT_EQ(GetForegroundWindow(), second);
    EXPECT_EQ(vdesk::desktop_view().focus, second);
    // Focusing the window that already has focus sends nothing.
    vdesk::focus(second);
    EXPECT_TRUE(take_all().empty());
    // Focus moving to no window deactivates the last one and names no successor.
    vdesk::focus(nullptr);
    expect_messages(take_all(), {{second, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)}, {second, WM_KILLFOCUS, 0}});
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Input, MinimisingDeactivatesAndRestoringActivates) {
    HWND window = make_window(0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
    vdesk::focus(window);
    take_all();
    // Minimising sends WM_SIZE with SIZE_MINIMIZED, then WM_ACTIVATE whose high word 1 marks the
    // window minimised, then WM_KILLFOCUS.
    vdesk::minimize(window, true);
    expect_messages(take_all(), {{window, WM_SIZE, SIZE_MINIMIZED},
                                 {window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1)},
                                 {window, WM_KILLFOCUS, 0}});
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_TRUE(view.minimized);
    // Restoring reverses the order and adds WM_PAINT; WM_SIZE carries the client size 300 by 200.
    vdesk::minimize(window, false);
    std::vector<MSG> taken = take_all();
    expect_messages(taken, {{window, WM_SIZE, SIZE_RESTORED},
                            {window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)},
                            {window, WM_SETFOCUS, 0},
                            {window, WM_PAINT, 0}});
    EXPECT_EQ(taken[0].lParam, MAKELPARAM(300, 200));
}

TEST_F(Input, ADisplayChangeReachesEveryWindowAndTheDesktopMetrics) {
    HWND first = make_window();
    HWND second = make_window(500, 300, 100, 100);
    // WM_DISPLAYCHANGE carries the bit depth, 16, in wParam and 640 by 480 in lParam, and the
    // system metrics follow the new size.
    vdesk::change_mode(DisplayMode{640, 480, 16, 75});
    std::vector<MSG> changes = only(take_all(), WM_DISPLAYCHANGE);
    ASSERT_EQ(changes.size(), 2u);
    // The order across windows is not fixed, so either order is accepted.
    EXPECT_TRUE((changes[0].hwnd == first && changes[1].hwnd == second) ||
                (changes[0].hwnd == second && changes[1].hwnd == first));
    EXPECT_EQ(changes[0].wParam, 16u);
    EXPECT_EQ(changes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
}

TEST_F(Input, ADragMovesTheWindowAndSaysSoFirst) {
    HWND window = make_window(10, 10, 100, 100, WS_POPUP | WS_VISIBLE);
    // WM_MOVING comes before WM_MOVE, whose lParam is the new position (200,150); the 100-high
    // frame then ends at 250.
    vdesk::drag_window(window, 200, 150);
    std::vector<MSG> taken = take_all();
    ASSERT_GE(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_MOVING);
    EXPECT_EQ(taken[1].message, WM_MOVE);
    EXPECT_EQ(taken[1].lParam, MAKELPARAM(200, 150));
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 200);
    EXPECT_EQ(frame.bottom, 250);
}

}  // namespace
