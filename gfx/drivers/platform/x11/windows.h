// The x11 backend's windows: creation with the meaning of the Windows styles,
// placement, captions, focus, colour-key shapes and presentation of pixels.
#pragma once

#include <string>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/x11/connection.h"

namespace platform::x11 {

// The window slots (see backend.h for their contracts).
NativeWindow create_window(const NativeWindowRequest& request);
void destroy_window(NativeWindow window);
void show_window(NativeWindow window, bool visible, bool minimized);
void move_window(NativeWindow window, const RECT& frame, const RECT& client);
void set_title(NativeWindow window, const char* title);
void set_style(NativeWindow window, DWORD style, DWORD ex_style);
void set_topmost(NativeWindow window, bool topmost);
bool focus_window(NativeWindow window);
bool set_colour_key(NativeWindow window, bool enabled, uint32_t key);
bool present(NativeWindow window, const PresentRequest& request);
bool present_native(NativeWindow window, const NativePresentRequest& request);
void* create_native_pixels(int32_t width, int32_t height, int32_t* pitch, uintptr_t* token);
void destroy_native_pixels(uintptr_t token);
void flash_window(NativeWindow window, DWORD flags, UINT count);

// Frees what the backend holds for every window (images, colormaps) without
// destroying them on the server, and forgets them. Display lock held; makes
// no X call once the connection is lost.
void release_all_windows(Connection& c);

// Gives the keyboard focus to a mapped window (no window manager does it).
// Display lock held.
void take_focus(Connection& c, WindowData& w);

// Makes an 8-bit window's colormap the one the screen shows, where no
// window manager does that. Display lock held.
void install_colormap(const Connection& c, const WindowData& w);

// Tells the core that the window was minimised or restored, once per change.
// Display lock held.
void report_minimized(Session& session, WindowData& w, bool minimized);

// The text of a WM_NAME property: Latin-1, with '?' for what it cannot hold.
std::string latin1_from_utf8(const char* text);

}  // namespace platform::x11
