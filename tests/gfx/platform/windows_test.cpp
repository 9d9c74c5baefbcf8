// Windows on the virtual desktop: classes, geometry, placement, styles,
// captions, hit testing, and what bad arguments do.
#include <climits>
#include <string>

#include "virtual_fixture.h"

namespace {

using namespace platform_testing;

using Windows = VirtualDesktopTest;

struct FrameCase {
    DWORD style;
    BOOL menu;
    RECT expected;  // AdjustWindowRect of (0, 0, 400, 300)
};

// Each expected rectangle is the 400 by 300 client grown by the style's frame on each side.
// WS_BORDER adds 1 on every side. A caption with the system menu adds 3 per side and 22 on top.
// WS_OVERLAPPEDWINDOW's sizing frame adds 4 per side and 23 on top, and a menu bar adds 19 more on
// top, so its top becomes -42. The minimise and maximise boxes and the clipping bits change
// nothing.
TEST(WindowFrames, AdjustWindowRectAddsTheFrameOfEachStyle) {
    const FrameCase cases[] = {
        {WS_POPUP, FALSE, {0, 0, 400, 300}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 401, 301}},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, {-3, -22, 403, 303}},                   // 0x00CA0000
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, FALSE, {-3, -22, 403, 303}},  // 0x00CB0000
        {WS_OVERLAPPEDWINDOW, FALSE, {-4, -23, 404, 304}},
        {WS_OVERLAPPEDWINDOW, TRUE, {-4, -42, 404, 304}},
        {WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, FALSE, {0, 0, 400, 300}},
    };
    for (const FrameCase& frame : cases) {
        RECT rect{0, 0, 400, 300};
        ASSERT_TRUE(AdjustWindowRect(&rect, frame.style, frame.menu));
        EXPECT_EQ(rect.left, frame.expected.left) << std::hex << frame.style;
        EXPECT_EQ(rect.top, frame.expected.top) << std::hex << frame.style;
        EXPECT_EQ(rect.right, frame.expected.right) << std::hex << frame.style;
        EXPECT_EQ(rect.bottom, frame.expected.bottom) << std::hex << frame.style;
    }
    // At the limits of int the outer edges stay at INT_MIN and INT_MAX instead of wrapping, and
    // the call still reports success.
    RECT extreme{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_TRUE(AdjustWindowRect(&extreme, WS_OVERLAPPEDWINDOW, TRUE));
    EXPECT_EQ(extreme.left, INT_MIN);
    EXPECT_EQ(extreme.right, INT_MAX);
    // A null rectangle is refused with FALSE.
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_POPUP, FALSE));
}

TEST_F(Windows, TheClientAreaIsTheFrameLessWhatAdjustWindowRectAdds) {
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    RECT outer{0, 0, 320, 200};
    // The 320 by 200 client becomes the frame (-3, -22, 323, 203), so the window is made 326 by
    // 225.
    AdjustWindowRect(&outer, style, FALSE);
    HWND window = make_window(40, 30, outer.right - outer.left, outer.bottom - outer.top, style);
    RECT client{}, frame{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right, 40 + 326);
    EXPECT_EQ(frame.bottom, 30 + 225);
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(window, &origin));
    // The client origin is the frame's corner plus the left and top frame widths: 40 + 3 and 30 +
    // 22.
    EXPECT_EQ(origin.x, 43);
    EXPECT_EQ(origin.y, 52);
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.client.left, 43);
    EXPECT_EQ(view.client.right, 43 + 320);
    EXPECT_EQ(view.frame.bottom, 30 + 225);
    // The desktop keeps pixels for the client area only, 320 × 200 = 64000 of them, none for the
    // frame.
    EXPECT_EQ(vdesk::window_pixels(window).size(), 320u * 200u);
}

TEST_F(Windows, MapWindowPointsMovesBetweenClientAreasAndReportsTheOffset) {
    HWND first = make_window(10, 20, 100, 100, WS_POPUP | WS_VISIBLE);
    HWND second = make_window(300, 5, 100, 100, WS_POPUP | WS_VISIBLE);
    POINT points[2] = {{1, 2}, {-3, -4}};
    // The frameless popups have client origins (10, 20) and (300, 5), so each point moves by (10 −
    // 300, 20 − 5) = (−290, 15). The return value packs that same offset as two signed 16-bit
    // halves, x in the low word and y in the high word.
    int offset = MapWindowPoints(first, second, points, 2);
    EXPECT_EQ(points[0].x, 1 - 290);
    EXPECT_EQ(points[0].y, 2 + 15);
    EXPECT_EQ(points[1].x, -3 - 290);
    EXPECT_EQ(static_cast<int16_t>(LOWORD(static_cast<uint32_t>(offset))), -290);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(static_cast<uint32_t>(offset))), 15);
    // To and from the desktop.
    POINT corner[2] = {{0, 0}, {100, 100}};
    // HWND_DESKTOP stands for screen coordinates. Mapping there adds the client origin (10, 20),
    // and mapping back takes it off again.
    MapWindowPoints(first, HWND_DESKTOP, corner, 2);
    EXPECT_EQ(corner[0].x, 10);
    EXPECT_EQ(corner[1].y, 120);
    MapWindowPoints(HWND_DESKTOP, first, corner, 2);
    EXPECT_EQ(corner[0].x, 0);
    EXPECT_EQ(corner[1].y, 100);
    POINT huge{INT_MAX, INT_MIN};
    // x is already INT_MAX, and adding 10 holds it there rather than wrapping. y has room and
    // moves by 20.
    MapWindowPoints(first, HWND_DESKTOP, &huge, 1);
    EXPECT_EQ(huge.x, INT_MAX);
    EXPECT_EQ(huge.y, INT_MIN + 20);
    // A null point array maps nothing and returns 0.
    EXPECT_EQ(MapWindowPoints(first, second, nullptr, 1), 0);
}

// Later windows lie above earlier ones, and a WS_EX_TOPMOST window lies above all plain ones.
// Hidden and minimised windows are skipped, and a point on no window gives null.
TEST_F(Windows, WindowFromPointFindsTheTopmostShownWindow) {
    HWND below = make_window(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND above = make_window(100, 100, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND pinned = make_window(150, 150, 20, 20, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), below);
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), above);
    EXPECT_EQ(WindowFromPoint(POINT{160, 160}), pinned);
    EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
    // Raising a plain window puts it over the other plain one but not over the topmost one.
    SetForegroundWindow(below);  // raises it
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), below);
    EXPECT_EQ(WindowFromPoint(POINT{160, 160}), pinned);  // still above every plain window
    ShowWindow(below, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), above);
    ShowWindow(above, SW_MINIMIZE);
    // With below hidden and above minimised, no shown window covers (120, 120).
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{INT_MIN, INT_MAX}), nullptr);
}

TEST_F(Windows, SetWindowPosMovesSizesAndReportsWhatChanged) {
    HWND window = make_window(10, 10, 100, 100, WS_POPUP | WS_VISIBLE);
    // Only the position changes here, so exactly one WM_MOVE comes and no WM_SIZE. Its lParam is
    // the client origin, which for a frameless popup is the frame's corner (30, 40).
    ASSERT_TRUE(SetWindowPos(window, nullptr, 30, 40, 0, 0,
                             SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOZORDER | SWP_NOSIZE));
    std::vector<MSG> taken = take_all();
    ASSERT_EQ(only(taken, WM_MOVE).size(), 1u);
    EXPECT_EQ(only(taken, WM_MOVE)[0].lParam, MAKELPARAM(30, 40));
    EXPECT_TRUE(only(taken, WM_SIZE).empty());
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 30);
    // SWP_NOSIZE kept the 100-pixel width: 30 + 100 = 130.
    EXPECT_EQ(frame.right, 130);

    // SWP_NOMOVE keeps the corner, so only WM_SIZE comes, with SIZE_RESTORED and the new client
    // size 64 by 32 packed into lParam.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 64, 32, SWP_NOMOVE | SWP_NOZORDER));
    taken = take_all();
    EXPECT_TRUE(only(taken, WM_MOVE).empty());
    ASSERT_EQ(only(taken, WM_SIZE).size(), 1u);
    EXPECT_EQ(only(taken, WM_SIZE)[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(only(taken, WM_SIZE)[0].lParam, MAKELPARAM(64, 32));
    EXPECT_EQ(only(taken, WM_PAINT).size(), 1u);  // a new size is drawn again

    // The desktop's view and pixel store follow the new size at once: 64 × 32 = 2048 pixels.
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.client.right - view.client.left, 64);
    EXPECT_EQ(vdesk::window_pixels(window).size(), 64u * 32u);

    // Unchanged: nothing to report.
    SetWindowPos(window, nullptr, 30, 40, 64, 32, SWP_NOZORDER);
    // Passing the current position and size again yields no message at all.
    EXPECT_TRUE(take_all().empty());
}

TEST_F(Windows, TopmostIsAStyleAndReachesTheDesktop) {
    HWND window = make_window();
    // SWP_NOSENDCHANGING does not stop the change. HWND_TOPMOST still sets WS_EX_TOPMOST in the
    // window's extended style, and the desktop's view shows it.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOSENDCHANGING);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_TRUE(view.topmost);
    // HWND_NOTOPMOST clears the flag in the desktop's view as well.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_FALSE(view.topmost);
}

TEST_F(Windows, ExtremePositionsAndSizesAreHeldToWhatADesktopAllows) {
    // (INT_MIN itself is CW_USEDEFAULT.)
    HWND window = CreateWindowExA(0, kClass, "huge", WS_POPUP, INT_MIN + 1, INT_MAX, INT_MAX, INT_MAX, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    windows_.push_back(window);
    RECT frame{};
    GetWindowRect(window, &frame);
    // Positions are held to the signed 16-bit range: INT_MIN + 1 becomes -32768 and INT_MAX
    // becomes 32767. The INT_MAX size is cut down to the 800 by 600 desktop plus at most 128 on
    // each axis.
    EXPECT_EQ(frame.left, -32768);
    EXPECT_EQ(frame.top, 32767);
    // At least the desktop, at most the desktop and a frame's worth.
    EXPECT_GE(frame.right - frame.left, 800);
    EXPECT_LE(frame.right - frame.left, 800 + 128);
    EXPECT_GE(frame.bottom - frame.top, 600);
    EXPECT_LE(frame.bottom - frame.top, 600 + 128);
    // Negative sizes become zero. The window keeps its corner but has no width, so it has no
    // client pixels and its client rectangle is empty.
    EXPECT_TRUE(SetWindowPos(window, nullptr, INT_MAX, INT_MIN, -5, -5, SWP_NOZORDER));
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 32767);
    EXPECT_EQ(frame.top, -32768);
    EXPECT_EQ(frame.right, frame.left);
    EXPECT_TRUE(vdesk::window_pixels(window).empty());
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.client.right, view.client.left);
}

TEST_F(Windows, DefaultPlacementGivesAWindowOnTheDesktop) {
    // CW_USEDEFAULT is given as x and as width, so the zero y and height are not used. The test
    // only asks that the chosen frame has some width and lies on the 800 by 600 desktop.
    HWND window = CreateWindowExA(0, kClass, "default", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                  nullptr, nullptr, nullptr, nullptr);
    windows_.push_back(window);
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_GE(frame.left, 0);
    EXPECT_GT(frame.right - frame.left, 0);
    EXPECT_LE(frame.right, 800);
    EXPECT_LE(frame.bottom, 600);
}

TEST_F(Windows, StyleBitsFollowTheWindowsState) {
    HWND window = make_window(0, 0, 100, 100, WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE);
    // ShowWindow returns the previous visibility, so FALSE means the window was hidden; the call
    // itself sets WS_VISIBLE.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));  // was hidden
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(ShowWindow(window, SW_MINIMIZE));
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZE);
    // Minimising may send more than one WM_SIZE, so only the last one is checked for
    // SIZE_MINIMIZED.
    std::vector<MSG> taken = take_all();
    ASSERT_FALSE(only(taken, WM_SIZE).empty());
    EXPECT_EQ(only(taken, WM_SIZE).back().wParam, SIZE_MINIMIZED);
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZE);
    EXPECT_EQ(only(take_all(), WM_SIZE).back().wParam, SIZE_RESTORED);
    // A maximised window's client area spans the desktop's full width of 800.
    ShowWindow(window, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZE);
    taken = take_all();
    ASSERT_FALSE(only(taken, WM_SIZE).empty());
    EXPECT_EQ(only(taken, WM_SIZE).back().wParam, SIZE_MAXIMIZED);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800);
}

TEST_F(Windows, NewStylesTakeEffectWithAFrameChange) {
    HWND window = make_window(0, 0, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // SetWindowLongA returns the old style. WS_VISIBLE stays set afterwards although the new value
    // lacks it, since it follows the window's shown state and not the caller's value.
    LONG old_style = SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    EXPECT_EQ(static_cast<DWORD>(old_style), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.style & ~WS_VISIBLE, WS_POPUP);
    // A frame-change call with no move, size or z-order change. After it, the popup style's empty
    // frame leaves the client covering the whole 400 by 300 window.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
}

// Answers WM_USER with 77, so a SendMessageA result of 77 shows that this procedure, not the one
// it replaced, ran.
LRESULT replacement_procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_USER ? 77 : 0; }

TEST_F(Windows, WindowLongsKeepUserDataAndTheProcedure) {
    HWND window = make_window();
    // Each setter returns the previous value: 0 before anything was stored, then 42.
    EXPECT_EQ(SetWindowLongA(window, GWL_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 42);
    EXPECT_EQ(SetWindowLongPtrA(window, GWL_USERDATA, -7), 42);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_USERDATA), -7);
    // A LONG cannot carry the procedure's address.
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), 0);
    // The failure is marked by ERROR_INVALID_INDEX, since 0 alone could be a stored value.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // The pointer-sized setter can hold the address, and returns the procedure the window had
    // until now, recording_procedure.
    LONG_PTR old = SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&replacement_procedure));
    EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(&recording_procedure));
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 77);
    EXPECT_EQ(SetWindowLongPtrA(window, GWL_WNDPROC, 0), 0);  // refused: null
    // An index that names no window long fails the same way as GWL_WNDPROC through a LONG.
    EXPECT_EQ(GetWindowLongA(window, 12345), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(Windows, CaptionsReachTheDesktopAsUtf8FromAnyThread) {
    HWND window = make_window();
    // The caption is given as ANSI bytes. The desktop's view holds the same characters re-encoded
    // as UTF-8, with each non-ASCII byte becoming a multi-byte sequence.
    ASSERT_TRUE(SetWindowTextA(window, "caf\xE9 \x80"));
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.title, "caf\xC3\xA9 \xE2\x82\xAC");
    // A caption set from a second thread also reaches the desktop's view; it is read only after
    // join, so the call has finished.
    std::thread other([window] { EXPECT_TRUE(SetWindowTextA(window, "from elsewhere")); });
    other.join();
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.title, "from elsewhere");
    // A title of 2^20 bytes is kept whole, not cut to some limit.
    std::string long_title(1 << 20, 'x');
    EXPECT_TRUE(SetWindowTextA(window, long_title.c_str()));
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.title.size(), long_title.size());
    // A null title succeeds and leaves an empty caption.
    EXPECT_TRUE(SetWindowTextA(window, nullptr));
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.title, "");
}

//----------------------------------------------------------------------------
// Classes

TEST_F(Windows, ClassesAreFoundByNameWithoutRegardToCaseOrByAtom) {
    // The class is looked up by name without regard to case, or by the atom RegisterClassA
    // returns, passed through MAKEINTRESOURCEA.
    WNDCLASSA description{};
    description.lpfnWndProc = recording_procedure;
    description.lpszClassName = "Rizor Atom Class";
    ATOM atom = RegisterClassA(&description);
    ASSERT_NE(atom, 0);
    // Registering the same name again fails with ERROR_CLASS_ALREADY_EXISTS and returns atom 0.
    EXPECT_EQ(RegisterClassA(&description), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    HWND by_name = CreateWindowExA(0, "RIZOR ATOM CLASS", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND by_atom =
        CreateWindowExA(0, MAKEINTRESOURCEA(atom), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(by_name, nullptr);
    EXPECT_NE(by_atom, nullptr);
    // A class cannot be unregistered while windows of it exist. Once both are destroyed it can be,
    // but only once; after that, neither unregistering it nor creating a window of it finds it.
    EXPECT_FALSE(UnregisterClassA("rizor atom class", nullptr));  // still has windows
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(by_name);
    DestroyWindow(by_atom);
    EXPECT_TRUE(UnregisterClassA("rizor atom class", nullptr));
    EXPECT_FALSE(UnregisterClassA("rizor atom class", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    EXPECT_EQ(CreateWindowExA(0, "Rizor Atom Class", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(Windows, ALongClassNameStillRegisters) {
    // 11 + 128 = 139 characters still register. Each refused registration below returns atom 0:
    // 300 characters, a null name, a null procedure and a null description.
    std::string name = "qxgfxclass_" + std::string(128, 't');
    WNDCLASSA description{};
    description.lpfnWndProc = recording_procedure;
    description.lpszClassName = name.c_str();
    EXPECT_NE(RegisterClassA(&description), 0);
    EXPECT_TRUE(UnregisterClassA(name.c_str(), nullptr));
    std::string too_long(300, 'n');
    description.lpszClassName = too_long.c_str();
    EXPECT_EQ(RegisterClassA(&description), 0);
    description.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassA(&description), 0);
    description.lpszClassName = "no procedure";
    description.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassA(&description), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

// Checks that the width and the create parameter given to CreateWindowExA arrive in the
// CREATESTRUCTA, then answers WM_CREATE with -1, which makes CreateWindowExA return null. Every
// other message goes to DefWindowProcA.
LRESULT refusing_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(l_param);
        EXPECT_EQ(create->cx, 30);
        EXPECT_EQ(create->lpCreateParams, reinterpret_cast<void*>(0x55));
        return -1;
    }
    return DefWindowProcA(window, message, w_param, l_param);
}

TEST_F(Windows, AWindowWhoseCreateFailsIsNotCreated) {
    WNDCLASSA description{};
    description.lpfnWndProc = refusing_procedure;
    description.lpszClassName = "rizor refusing";
    RegisterClassA(&description);
    HWND window = CreateWindowExA(0, "rizor refusing", "", WS_POPUP, 0, 0, 30, 30, nullptr, nullptr, nullptr,
                                  reinterpret_cast<void*>(0x55));
    // The refused window never came to exist, so the class has no windows and unregisters.
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(UnregisterClassA("rizor refusing", nullptr));
}

//----------------------------------------------------------------------------
// Bad handles

TEST_F(Windows, NullMadeUpAndDestroyedHandlesFailEverywhere) {
    // A destroyed handle, a made-up value and the HWND_TOPMOST pseudo-handle must each fail
    // wherever null does.
    HWND stale = make_window();
    DestroyWindow(stale);
    for (HWND bad : {static_cast<HWND>(nullptr), stale, reinterpret_cast<HWND>(uintptr_t{0xDEADBEE0}), HWND_TOPMOST}) {
        RECT rect{};
        POINT point{};
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_FALSE(DestroyWindow(bad));
        EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
        EXPECT_FALSE(SetWindowPos(bad, nullptr, 0, 0, 1, 1, 0));
        EXPECT_FALSE(SetWindowTextA(bad, "x"));
        EXPECT_EQ(SetWindowLongA(bad, GWL_USERDATA, 1), 0);
        EXPECT_EQ(GetWindowLongA(bad, GWL_STYLE), 0);
        EXPECT_FALSE(GetClientRect(bad, &rect));
        EXPECT_FALSE(GetWindowRect(bad, &rect));
        EXPECT_FALSE(ClientToScreen(bad, &point));
        EXPECT_FALSE(SetForegroundWindow(bad));
        // Null has its own meaning for these two calls: the thread's queue for PostMessageA and
        // the screen for GetDC. So the stale handle is passed in its place.
        EXPECT_FALSE(PostMessageA(bad == nullptr ? stale : bad, WM_USER, 0, 0));
        EXPECT_EQ(GetDC(bad == nullptr ? stale : bad), nullptr);
        EXPECT_EQ(SetCapture(bad), nullptr);
        EXPECT_FALSE(FlashWindowEx(nullptr));
    }
    HWND window = make_window();
    // A live window is refused too when the output pointer is null.
    EXPECT_FALSE(GetClientRect(window, nullptr));
    EXPECT_FALSE(GetWindowRect(window, nullptr));
    EXPECT_FALSE(ClientToScreen(window, nullptr));
    // A null class name and atom 1, which this test never registered, give no window. A null title
    // still gives one.
    EXPECT_EQ(CreateWindowExA(0, nullptr, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, MAKEINTRESOURCEA(1), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    HWND untitled = CreateWindowExA(0, kClass, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(untitled, nullptr);
    windows_.push_back(untitled);
}

}  // namespace
