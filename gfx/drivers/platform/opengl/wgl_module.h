// The "opengl32.dll" module of the platform layer: the WGL calls (contexts,
// the current context per thread, wglGetProcAddress, the extension string,
// wglChoosePixelFormatARB) and the pixel-format calls that gdi32 hands on,
// written once over a small table of what a backend's OpenGL provides (GLX
// on x11, OSMesa on the virtual desktop).
//
// The module keeps, behind one mutex: the backend's pixel formats, the
// format each window took, and the contexts with the thread each is current
// on. A backend's slots are called with that mutex held, so a backend needs
// no lock of its own for what the module serialises (it may call platform.h
// functions, which never call back into the module).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/wgl.h"

namespace platform::opengl {

// One pixel format in WGL terms. Colour bits count the alpha bits too, as
// Windows drivers report 32 for 8-8-8-8 formats.
struct PixelFormat {
    int color_bits = 0;
    int red_bits = 0, red_shift = 0, green_bits = 0, green_shift = 0, blue_bits = 0, blue_shift = 0;
    int alpha_bits = 0, alpha_shift = 0;
    int accum_bits = 0, accum_red_bits = 0, accum_green_bits = 0, accum_blue_bits = 0, accum_alpha_bits = 0;
    int depth_bits = 0, stencil_bits = 0;
    int samples = 0;  // 0: no multisample buffer
    bool double_buffer = true;
    bool accelerated = true;  // WGL_FULL_ACCELERATION_ARB, else WGL_NO_ACCELERATION_ARB
    uintptr_t native = 0;     // the backend's own name for it
};

// What a backend's OpenGL does for the module. Every slot is called with the
// module's mutex held, on the thread that made the WGL call.
struct GlBackend {
    // The pixel formats, in the order they are numbered (from 1); asked once,
    // at the first call that needs them. None: every format call fails.
    std::vector<PixelFormat> (*load_formats)();
    // Gives the window a drawing surface of the format; false when it cannot.
    // Called once per window.
    bool (*set_window_format)(HWND window, const PixelFormat& format);
    // Frees what set_window_format made for a window that is gone.
    void (*forget_window)(HWND window);
    // A new rendering context for the format; 0 when none can be made.
    uintptr_t (*create_context)(const PixelFormat& format);
    // Deletes a context that is current nowhere.
    void (*delete_context)(uintptr_t context);
    // Makes the context current on the calling thread, drawing on the
    // window's surface; context 0 (window null) makes none current.
    bool (*make_current)(uintptr_t context, HWND window);
    // Shows what was drawn on the window's surface.
    bool (*swap_buffers)(HWND window);
    // A GL entry point by name; null when the backend has none.
    FARPROC (*get_proc)(const char* name);
};

// Registers "opengl32.dll" served by `backend`. The extension string names
// WGL_ARB_multisample when some format has samples (formats with samples
// are real multisample buffers). A later registration replaces an earlier
// one (its contexts are forgotten).
void register_gl_module(const GlBackend& backend);

// The GL 1.1 entry points that the module offers by name through
// GetProcAddress, ended by null.
extern const char* const kGl11Names[];

//----------------------------------------------------------------------------
// Format choice, shared by the module's calls and open to tests

// ChoosePixelFormat's rule: the closest format to the descriptor, 1-based;
// 0 when none fits (colour-index requests, no formats).
int choose_by_descriptor(const std::vector<PixelFormat>& formats, const PIXELFORMATDESCRIPTOR& wanted);

// wglChoosePixelFormatARB's rule: the 1-based numbers of the formats that
// meet every attribute (pairs ended by 0; booleans, acceleration and pixel
// type exactly, sizes as minimums), best first. False for an attribute it
// does not know.
bool choose_by_attributes(const std::vector<PixelFormat>& formats, const int* attributes, std::vector<int>* chosen);

// The descriptor DescribePixelFormat gives for a format.
PIXELFORMATDESCRIPTOR describe(const PixelFormat& format);

}  // namespace platform::opengl
