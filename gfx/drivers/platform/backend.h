// Interface status: complete
//
// The internal interface between the platform layer's core (platform.h:
// classes, window records, message queues, timers, waits, modules, code pages,
// bitmap conversion) and a backend that owns the real (or virtual) desktop.
//
// Two halves:
//   - `Backend`: a table of functions a backend provides, one table per
//     backend, constant for the life of the process. The core calls it.
//   - namespace `platform::core`: the core's services that a backend calls to
//     turn what happened on its desktop into the messages a Windows program
//     would get (input, focus, close, expose, moves, display changes).
//
// Rules that hold for every slot unless its line says otherwise:
//   - The core never holds a lock of its own while it calls a slot, so a slot
//     may call any `core::` function or any platform.h function. A slot may be
//     called from any thread at any time (several threads at once), so a
//     backend guards its own state.
//   - A slot that fails undoes what it did, leaves no native object behind
//     and reports failure; the core then fails the public call that needed it
//     (a null HWND from CreateWindowExA, FALSE, DISP_CHANGE_FAILED...).
//   - Coordinates are desktop (screen) pixels unless a line says client
//     pixels. Rectangles are half-open: right and bottom are one past the
//     last pixel, as RECT is in platform.h.
//   - Text handed to a backend is UTF-8 (the core converts from code page
//     1252), NUL-terminated, and valid only during the call.
//   - An optional slot may be null; its line says what the core does then.
#pragma once

#include <cstdint>

#include "gfx/drivers/platform/keyboard.h"
#include "gfx/drivers/platform/platform.h"

namespace platform {

// A backend's own name for one of its windows (an X window id, an index...).
// 0 is no window. The core stores it in the window record and hands it back
// unchanged; it never interprets it.
using NativeWindow = uintptr_t;

// What the desktop shows. Masks say where each channel lies in a pixel as
// the display stores it (for 15 bits: 0x7C00, 0x03E0, 0x001F in red, green,
// blue order; for 32 bits in red-first order 0x00FF0000, 0x0000FF00,
// 0x000000FF, and the swapped order has red_mask 0x000000FF). All masks are 0
// for 8 bits (palette indices).
struct DesktopInfo {
    int32_t width = 0, height = 0;  // pixels
    int32_t bits_per_pixel = 0;     // 8, 15, 16, 24 or 32 (15 is 5-5-5 in 16-bit words)
    uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    int32_t refresh_hz = 0;  // 0 when the display does not say
};

// One display mode as EnumDisplaySettingsA reports it.
struct DisplayMode {
    int32_t width = 0, height = 0;  // pixels
    int32_t bits_per_pixel = 0;     // 8, 15, 16, 24 or 32
    int32_t refresh_hz = 0;         // 0 when unknown
};

// What CreateWindowExA asks of the backend. `frame` is the whole window
// (caption and borders included, as GetWindowRect reports it), `client` the
// client area inside it, both in desktop pixels; a backend that cannot draw
// the frame itself (a window manager does) places the client area at
// `client` and lets the frame fall where it may.
struct NativeWindowRequest {
    HWND window = nullptr;  // the core's handle: pass it back in core:: calls
    DWORD style = 0;        // WS_* as given (WS_VISIBLE included)
    DWORD ex_style = 0;     // WS_EX_*
    RECT frame{};
    RECT client{};
    const char* title = "";  // UTF-8
};

// Pixels for one window. The core converts every device-independent bitmap
// into one of two formats before it calls `present`:
//   - kRgb32: 32-bit pixels 0x??RRGGBB (the top byte means nothing: ignore it).
//   - kIndexed8: 8-bit palette indices, with `palette` giving the 256 colours
//     as 0x00RRGGBB (the colour table of the bitmap, or the selected palette).
//     An 8-bit desktop stores the indices as they are; any other desktop
//     shows palette[index].
// For kRgb32, `palette` is the palette selected into the device context
// (256 entries 0x00RRGGBB), or null when none was: an 8-bit desktop shows
// each pixel as the nearest of its entries; other desktops ignore it.
// Rows run top-down; `pitch` is the distance between rows in pixels (not
// bytes). The rectangle is in client pixels and already clipped to the
// client area by the core, and width and height are at least 1.
struct PresentRequest {
    enum Format { kRgb32, kIndexed8 };
    Format format = kRgb32;
    int32_t x = 0, y = 0, width = 0, height = 0;  // client pixels
    const void* pixels = nullptr;                 // row 0 is the top row of the rectangle
    int32_t pitch = 0;                            // pixels per row in `pixels`
    const uint32_t* palette = nullptr;            // 256 entries; see above
};

// Pixels already in the desktop's own format (DesktopInfo: bits per pixel
// and masks; 15 and 16 bits in 2-byte words, 24 bits in 3 bytes, 32 in 4, in
// the machine's byte order), as DirectDraw surfaces hold them. Rows run
// top-down, `pitch` is in bytes. The rectangle is in client pixels and
// already clipped to the client area by the caller; width and height are at
// least 1. On an 8-bit desktop the pixels are palette indices and `palette`
// (256 entries 0x00RRGGBB, or null to keep the one in force) becomes the
// colours the window shows them in.
struct NativePresentRequest {
    int32_t x = 0, y = 0, width = 0, height = 0;  // client pixels
    const uint8_t* pixels = nullptr;              // row 0 is the top row of the rectangle
    int32_t pitch = 0;                            // bytes per row in `pixels`
    const uint32_t* palette = nullptr;            // 8-bit desktops only; see above
    // The pixels lie in memory that create_native_pixels made (its token), or
    // 0 for any other memory.
    uintptr_t token = 0;
};

// Mouse buttons as backends report them.
enum class MouseButton { kLeft, kRight, kMiddle, kExtra1, kExtra2 };

struct Backend {
    const char* name;  // "x11", "virtual"

    //---- Connection
    // Opens the connection to the desktop and checks that it can serve
    // windows; false (everything closed again) when it cannot.
    // Core, once per process when it chooses the backend, on whichever thread
    // first needs the desktop; no other slot is called before it succeeds.
    bool (*connect)();
    // Closes the connection; windows still open are forgotten, not destroyed.
    // Core, when it gives the backend up for another (a test switching to
    // the virtual desktop), with no window of this backend left; never at
    // process exit, where threads may still use it. Safe after a failed
    // connect or without one.
    void (*disconnect)();
    // Optional: registers the modules this backend serves ("opengl32.dll"...)
    // with register_module(). Core, once, right after a successful connect.
    void (*register_modules)();

    //---- The desktop
    // Fills `info` with the current desktop; false when it cannot be read
    // (the core then reports 640 x 480 x 32 at 60 Hz). Any thread.
    bool (*desktop_info)(DesktopInfo* info);
    // Optional: milliseconds of the backend's clock (wraps at 2^32), for
    // GetTickCount, message times and timers. Null: the core uses the
    // monotonic clock. Any thread; must never go backwards. The one slot the
    // core calls with its lock held: it must neither call into the core nor
    // wait for anything a core:: caller may hold.
    uint32_t (*clock_ms)();

    //---- Windows (every slot below gets a window that create_window made and
    //---- destroy_window has not yet destroyed; the core makes sure of it)
    // Creates the native window, hidden or shown as WS_VISIBLE says; 0 on
    // failure. Core, inside CreateWindowExA, on the creating thread, after
    // the record exists (so core:: calls for request.window already work).
    NativeWindow (*create_window)(const NativeWindowRequest& request);
    // Destroys it; events still queued for it are dropped. Core, inside
    // DestroyWindow, on the owner thread, after WM_DESTROY. Cannot fail.
    void (*destroy_window)(NativeWindow window);
    // Shows or hides it; `minimized` shows it iconified. Core (ShowWindow,
    // SetWindowPos with SWP_SHOWWINDOW / SWP_HIDEWINDOW), any thread.
    void (*show_window)(NativeWindow window, bool visible, bool minimized);
    // Moves and sizes it (desktop pixels, as in NativeWindowRequest). Core
    // (SetWindowPos, SetWindowLongA style changes), any thread. The backend
    // need not report the move back through core::window_moved.
    void (*move_window)(NativeWindow window, const RECT& frame, const RECT& client);
    // Replaces the caption (UTF-8). Core (SetWindowTextA), any thread.
    void (*set_title)(NativeWindow window, const char* title);
    // New WS_* / WS_EX_* styles (SetWindowLongA GWL_STYLE / GWL_EXSTYLE):
    // decorations on or off. A move_window with the new rectangles follows.
    void (*set_style)(NativeWindow window, DWORD style, DWORD ex_style);
    // Keeps it above all other windows or not (HWND_TOPMOST / HWND_NOTOPMOST).
    void (*set_topmost)(NativeWindow window, bool topmost);
    // Raises it and asks for the keyboard focus (SetForegroundWindow); false
    // when refused. A backend reports the focus it gets through
    // core::focus_changed, at once or when the desktop grants it.
    bool (*focus_window)(NativeWindow window);
    // Colour key of a layered window (SetLayeredWindowAttributes with
    // LWA_COLORKEY): pixels whose colour is `key` (0x00RRGGBB, or the palette
    // index on an 8-bit desktop) are see-through; enabled false turns it off.
    // False when the desktop cannot shape windows.
    bool (*set_colour_key)(NativeWindow window, bool enabled, uint32_t key);
    // Puts pixels into the client area (SetDIBitsToDevice). Core, any
    // thread; false when nothing could be shown. See PresentRequest.
    bool (*present)(NativeWindow window, const PresentRequest& request);
    // Optional: draws attention to the window (FlashWindowEx); null: nothing.
    void (*flash_window)(NativeWindow window, DWORD flags, UINT count);

    //---- Pointer
    // Where the pointer is on the desktop; false when unknown. Any thread.
    bool (*get_cursor_pos)(POINT* point);
    // Moves the pointer (already limited to the desktop and to the clip
    // rectangle by the core); false when refused. The backend reports the
    // resulting motion like any other (core::mouse_moved) if its desktop
    // produces one. Any thread.
    bool (*warp_cursor)(POINT point);
    // Confines the pointer to `rect` (desktop pixels), or frees it when rect
    // is null. `owner` is the window whose client area the rectangle is
    // (0 when it belongs to none of ours): desktops that can confine only to
    // a window use it. Any thread.
    void (*clip_cursor)(const RECT* rect, NativeWindow owner);
    // Shows or hides the pointer while it is over this window (SetCursor).
    void (*set_cursor_visible)(NativeWindow window, bool visible);
    // Sends all pointer input to this window until released (SetCapture);
    // 0 releases (ReleaseCapture). Any thread.
    void (*capture_pointer)(NativeWindow window);
    // Optional: the topmost window at a desktop point, and whether it is one
    // of ours (`*ours` = the window) or something else (0). Null: the core
    // looks among its own windows in its own stacking order. Returns false
    // when the point is over no window at all.
    bool (*window_at)(POINT point, NativeWindow* ours);

    //---- Events
    // Reads every native event pending now, without blocking, and reports
    // each through core:: functions. Core, inside PeekMessageA, on the
    // calling thread, before it looks at the queue. Optional: null for a
    // backend that reports events as they happen.
    void (*pump_events)();

    //---- Display modes
    // The `index`th mode the display offers (0, 1, 2...); false past the
    // last. Any thread.
    bool (*enum_mode)(int32_t index, DisplayMode* mode);
    // The display's current mode; false when unknown.
    bool (*current_mode)(DisplayMode* mode);
    // Sets the mode (fields of 0 keep the current value), or only checks
    // that it could be set when `test_only`; DISP_CHANGE_SUCCESSFUL,
    // DISP_CHANGE_BADMODE (no such mode) or DISP_CHANGE_FAILED. The backend
    // reports every mode change, its own included, with core::display_changed.
    LONG (*set_mode)(const DisplayMode& mode, bool test_only);
    // Back to the mode the desktop had when the process connected; reports
    // the change as set_mode does. Harmless when nothing was changed.
    void (*restore_mode)();

    //---- DirectDraw and DirectInput (modules "ddraw.dll", "dinput.dll")
    // Optional: puts pixels in the desktop's format into the client area,
    // with no conversion (see NativePresentRequest); false when nothing
    // could be shown. DirectDraw surfaces, any thread. Null: the desktop
    // cannot show DirectDraw surfaces, and a DirectDraw object made on it
    // fails (DirectDrawCreate answers DDERR_NODIRECTDRAWHW).
    bool (*present_native)(NativeWindow window, const NativePresentRequest& request);
    // Optional: memory for width x height pixels in the desktop's format that
    // present_native shows without copying it (memory the display server
    // reads itself); null when none can be had. `*pitch` gets the bytes per
    // row and `*token` what identifies the memory to present_native and
    // destroy_native_pixels. Null slot: DirectDraw surfaces are plain memory.
    // Any thread; the memory stays valid until destroyed, also when the
    // backend is disconnected meanwhile.
    void* (*create_native_pixels)(int32_t width, int32_t height, int32_t* pitch, uintptr_t* token);
    // Frees what create_native_pixels made. Any thread.
    void (*destroy_native_pixels)(uintptr_t token);
    // Optional: the keys held down now by PC set-1 scan code, 0x80 added for
    // keys with the 0xE0 prefix: `keys[i]` bit 7 set while key i is down,
    // every other byte 0. False when the keyboard cannot be read. Null: the
    // core's own record of the key events the backend reported. The
    // DirectInput keyboard, any thread.
    bool (*read_keymap)(BYTE keys[256]);
};

// The x11 backend's table; null when this build or this machine has no X11
// support. Defined in gfx/drivers/platform/x11/x11_backend.cpp: the build
// compiles the x11 folder (every .cpp in it) once that file exists, and until
// then a fallback that returns null.
const Backend* x11_backend();
// The virtual desktop's table (gfx/drivers/platform/virtual/).
const Backend* virtual_backend();

//----------------------------------------------------------------------------
// Core services for backends
//
// Each function takes the HWND the core gave in NativeWindowRequest::window.
// A handle that is null, unknown or already destroyed is ignored (nothing
// happens, false where there is a result), so a backend may report late
// events for a window that has just gone. All of them may be called from any
// thread, with no lock of the backend held that a slot needs (the core may
// call slots from inside them). Messages they produce are posted to the
// window's thread in the order of the calls, and taken by its PeekMessageA.
namespace core {

// A key went down or up (auto-repeat: down again, with the key already
// down). `virtual_key`: VK_* as the key's symbol says, or 0 to take it from
// the scan code (US layout); the generic VK_SHIFT / VK_CONTROL / VK_MENU and
// the sided VK_L*/VK_R* forms are both accepted. `scan_code`: PC set-1 code
// without the 0xE0 prefix (for X11: key code - 8 on Linux, mapped for the
// keys that have the prefix); `extended`: the key has the 0xE0 prefix
// (right Ctrl and Alt, the cursor block, keypad Enter and /...).
// Updates the keyboard state (GetKeyboardState: bit 7 down, bit 0 toggled
// on each press; both the generic and the sided modifier bytes), then posts
// WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP when Alt is held
// without Ctrl or the key is F10, with the lParam layout of platform.h.
// `repeat` (1 or more) goes into the repeat count of a down message.
// A null window sends it to the window that has the keyboard focus.
void key_event(HWND window, UINT virtual_key, UINT scan_code, bool extended, bool down, WORD repeat = 1);
// A character typed that no key message carries (an input method, a paste):
// posts WM_CHAR with `character` in code page 1252, `repeat` times in one
// message. Null: the focus window.
void char_event(HWND window, BYTE character, WORD repeat = 1);
// The pointer moved to `screen`. The message goes to the capture window if
// there is one, else to `window` (null: the window under the point), and
// only while the point is in its client area unless it has the capture.
// Posts WM_MOUSEMOVE (client coordinates, MK_* from the state), preceded by
// WM_SETCURSOR when the pointer has just come over that window; a move
// replaces a WM_MOUSEMOVE still waiting at the end of the queue. Leaving a
// client area posts the WM_MOUSELEAVE that TrackMouseEvent asked for.
void mouse_moved(HWND window, POINT screen);
// A button went down or up at `screen`; routed like mouse_moved. Updates
// VK_LBUTTON... in the keyboard state and posts WM_?BUTTONDOWN / UP, or
// WM_?BUTTONDBLCLK for a second press within 500 ms and 2 pixels on a window
// whose class has CS_DBLCLKS.
void mouse_button(HWND window, MouseButton button, bool down, POINT screen);
// A wheel turned by `delta` (WHEEL_DELTA per notch, positive away from the
// user / to the right). Posts WM_MOUSEWHEEL or WM_MOUSEHWHEEL to the focus
// window, or to `window` when none of ours has the focus.
void mouse_wheel(HWND window, int delta, bool horizontal, POINT screen);
// The pointer left the window's client area (or the window). Posts
// WM_MOUSELEAVE once if TrackMouseEvent asked for it, and disarms it.
void mouse_left(HWND window);
// Keyboard focus moved to `window`, or away from all of ours (null). Posts
// WM_ACTIVATE (WA_INACTIVE) and WM_KILLFOCUS to the window that loses it and
// WM_ACTIVATE (WA_ACTIVE) and WM_SETFOCUS to the one that gains it; clears
// the down bits of the keyboard state when focus leaves (the backend will
// not see those keys come up). A report that changes nothing does nothing.
void focus_changed(HWND window);
// The desktop minimised or restored the window: posts WM_SIZE
// (SIZE_MINIMIZED / SIZE_RESTORED) and the WM_ACTIVATE of that state.
void minimized(HWND window, bool is_minimized);
// The user asked to close it (the close box): posts WM_CLOSE.
void close_requested(HWND window);
// Part of the client area must be drawn again (client pixels, clipped by
// the core); WM_PAINT follows when the window's queue is otherwise empty.
void invalidated(HWND window, const RECT& client_area);
// The desktop moved or sized the window; `client` is the client area in
// desktop pixels (the core derives the frame from the style). Posts
// WM_MOVING first when `by_user` (a drag), then WM_MOVE and WM_SIZE for what
// changed.
void window_moved(HWND window, const RECT& client, bool by_user);
// The display mode changed: posts WM_DISPLAYCHANGE (wParam bits per pixel,
// lParam MAKELPARAM(width, height)) to every window.
void display_changed(int32_t width, int32_t height, int32_t bits_per_pixel);
// How many display mode changes (display_changed reports) and how many
// losses of the keyboard focus to something that is not ours
// (focus_changed with no window of ours) the core has seen: DirectDraw
// compares them to tell when surfaces are lost.
uint32_t display_changes();
uint32_t focus_losses();
// The keys held down by scan code (see Backend::read_keymap), as the key
// events reported so far say; all up after a focus loss.
void scan_key_state(BYTE keys[256]);

// The pointer position the core believes in (from the last event, warp or
// get_cursor_pos), for backends that report motion relative to it.
POINT cursor_position();

// The virtual key of a PC set-1 scan code (US layout), 0 when none; with
// `extended`, the key with the 0xE0 prefix.
UINT virtual_key_from_scan(UINT scan_code, bool extended);
// The keyboard layout of the desktop, when it is not US: from now on
// TranslateMessage and ToAscii type its characters (copied; null goes back
// to US). A backend sets it when it connects and whenever the desktop's
// layout changes.
void set_keyboard_layout(const detail::KeyboardLayout* layout);
// The backend's native window of a handle, 0 when there is none (for
// modules a backend serves, such as a GL context on a window's surface).
NativeWindow native_window_of(HWND window);
// The HWND whose native window this is; null when none.
HWND window_of_native(NativeWindow window);
// For modules that keep something per window (a GL drawing surface): `gone`
// hears of every window the core forgets (DestroyWindow, or its thread
// ending), once the window is gone, on that thread, with no lock of the
// core held. A second registration of the same function changes nothing;
// there is room for a few.
void on_window_gone(void (*gone)(HWND window));

}  // namespace core

}  // namespace platform
