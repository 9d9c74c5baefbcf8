// The virtual desktop: an in-process desktop that serves the platform layer
// (platform.h) for tests and headless runs. Windows have rectangles, styles,
// a caption, focus and pixel memory in the desktop's format; nothing is
// shown anywhere. Input is injected through the functions below and arrives
// as the messages a Windows program would get; what windows show and how
// they stand can be read back.
//
// Everything happens at the moment of the call: an injected event is in the
// window's queue when the function returns, and with a manual clock not even
// time moves by itself, so a test that injects, peeks and reads back gives
// the same result on every machine.
//
// Threads: every function may be called from any thread. use_virtual_desktop
// replaces the whole state, so call it while no other thread uses the layer
// (in a test's set-up).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/platform.h"

namespace platform {

struct VirtualDesktopConfig {
    int32_t width = 800, height = 600;  // pixels, 1 to 16384
    // 8 (palette indices), 15 (5-5-5), 16 (5-6-5), 24 or 32.
    int32_t bits_per_pixel = 32;
    // Red in the low bits and blue in the high ones (0x00BBGGRR at 32 bits)
    // instead of the usual red-high order.
    bool blue_high = false;
    int32_t refresh_hz = 60;  // what VREFRESH reports; 0 for "unknown"
    // The clock (GetTickCount, message times, timers) moves only through
    // vdesk::advance_clock, starting at clock_start_ms.
    bool manual_clock = false;
    uint32_t clock_start_ms = 0;
    // The modes EnumDisplaySettingsA lists, in order; empty: the desktop's
    // own mode only. The desktop's mode need not be among them.
    std::vector<DisplayMode> modes;
    // ChangeDisplaySettingsA fails (DISP_CHANGE_FAILED) for every mode.
    bool refuse_mode_changes = false;
    // Layered windows can take a colour key.
    bool can_shape = true;
};

// Makes the virtual desktop serve this process, fresh as `config` says.
// Every window, queue, timer, capture, clip and key state of the layer is
// forgotten (window classes, registered messages and modules stay). False,
// changing nothing, when the config is out of range.
bool use_virtual_desktop(const VirtualDesktopConfig& config = {});

namespace vdesk {

//----------------------------------------------------------------------------
// Input. Keys go to the window with the focus, pointer events to the window
// under the pointer (or the one with the capture), as on a real desktop.

// A key by PC set-1 scan code (`extended`: with the 0xE0 prefix): down, an
// auto-repeat of `count` presses carried in one message, up, or both.
void key_down(UINT scan_code, bool extended = false);
void key_repeat(UINT scan_code, bool extended = false, WORD count = 1);
void key_up(UINT scan_code, bool extended = false);
void tap_key(UINT scan_code, bool extended = false);
// A character (code page 1252) typed without a key, as an input method
// sends it: WM_CHAR with the repeat count.
void type_character(BYTE character, WORD repeat = 1);

// Moves the pointer to a desktop point, held inside the desktop and the
// ClipCursor rectangle as a real pointer is.
void move_mouse(int32_t x, int32_t y);
// Buttons as X11 numbers them: 1 left, 2 middle, 3 right, 8 and 9 the extra
// buttons (WM_XBUTTON* with XBUTTON1 / XBUTTON2); 4 to 7 are wheel notches
// (up, down, left, right) on press and nothing on release. Others: nothing.
void press_button(int button);
void release_button(int button);
// Wheel notches (WHEEL_DELTA each): positive away from the user or right.
void scroll(int notches, bool horizontal = false);
// The pointer comes over the window at client point (x, y), the window
// being the one on top there whatever the stacking says (as when a
// window manager raised it).
void enter_window(HWND window, int32_t x, int32_t y);
// The pointer went onto something that is not ours, without moving here.
void pointer_left(HWND window);

// The desktop gives the focus to the window (null: to another program).
void focus(HWND window);
// The user minimises or restores it (restoring also gives it the focus).
void minimize(HWND window, bool minimized);
// The user clicks the close box.
void close(HWND window);
// Part of the client area was uncovered (client pixels).
void expose(HWND window, const RECT& area);
// The user drags the window so that its client area starts at (x, y).
void drag_window(HWND window, int32_t x, int32_t y);
// Something else changed the display mode (fields of 0 keep the current
// value); windows get WM_DISPLAYCHANGE and their pixels are cleared.
void change_mode(const DisplayMode& mode);

// The manual clock (see VirtualDesktopConfig::manual_clock).
void advance_clock(uint32_t milliseconds);
uint32_t clock();

//----------------------------------------------------------------------------
// Read-back

struct WindowView {
    std::string title;  // UTF-8
    RECT frame{}, client{};
    DWORD style = 0, ex_style = 0;  // as created or last set
    bool visible = false, minimized = false, topmost = false;
    bool cursor_visible = true;  // SetCursor(null) hides it over the window
    bool keyed = false;          // a colour key is set
    uint32_t colour_key = 0;     // 0x00RRGGBB
    bool focused = false, captured = false;
    int32_t presents = 0;  // SetDIBitsToDevice calls that reached the window
    int32_t flashes = 0;   // FlashWindowEx calls
};
// The window's state; false when there is no such window.
bool window_view(HWND window, WindowView* view);

// The client area's pixels as the desktop stores them, row after row from
// the top, one value per pixel: the palette index (8 bits), the 16-bit word
// (15 and 16 bits), or the 24 or 32 bits of the pixel in the desktop's
// channel order. Empty when there is no such window.
std::vector<uint32_t> window_pixels(HWND window);
// One pixel of it; 0 outside the client area or for no window.
uint32_t window_pixel(HWND window, int32_t x, int32_t y);
// A colour 0x00RRGGBB as the desktop would store it (8 bits: the nearest
// entry of the desktop's palette).
uint32_t desktop_pixel(uint32_t rgb);

struct DesktopView {
    DisplayMode mode;
    POINT cursor{};
    bool clipped = false;
    RECT clip{};
    HWND capture = nullptr;
    HWND focus = nullptr;
    int32_t mode_changes = 0;             // successful ChangeDisplaySettingsA, restores and change_mode
    int32_t warps = 0;                    // SetCursorPos calls that reached the desktop
    std::array<uint32_t, 256> palette{};  // an 8-bit desktop's colours, 0x00RRGGBB
};
DesktopView desktop_view();

// Registers "user32.dll" again with its usual functions, after a test
// unregistered it to play a system that lacks them.
void restore_user32();

// Registers "opengl32.dll" again as the desktop serves it (OSMesa, when
// libOSMesa is there; none otherwise), after a test put its own module in
// its place. True when the desktop has OpenGL.
bool restore_opengl32();

}  // namespace vdesk

}  // namespace platform
