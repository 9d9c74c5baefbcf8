// The "OpenGL" display driver: serves screens opened with the OpenGL window
// flag, and only those. It makes the program window with an OpenGL
// rendering context current on the program's thread; the program draws with
// GL and presents with flip (SwapBuffers). No update thread, no converter,
// no palette; lock and unlock do nothing; the window's messages and the key
// states are served when the program calls poll_events.
//
// "opengl32.dll" is loaded at init (LoadLibraryA), so programs start without
// OpenGL; a throw-away probe window checks for "GL_EXT_bgra" (the texture
// routines upload BGRA) and finds wglChoosePixelFormatARB, which then
// chooses the format from the attribute requests (gl_routines.h), with
// multisampling lowered two samples at a time when the platform offers
// fewer; ChoosePixelFormat with the descriptor is the fallback.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/core/display_driver.h"
#include "gfx/drivers/gl/gl_routines.h"

namespace gfx {

extern const DisplayDriver gl_driver;

namespace gl {

// The slots of the driver table.
int gl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags);
void gl_exit();
void gl_flip();
void gl_poll_events();
// Display modes of exactly `depth` bits as (width << 16) | height;
// malloc'ed (the caller frees it), null when none.
int32_t* gl_fetch_modes(int32_t depth, int32_t* count);

// The thirteen requests, in GlAttribute order.
using GlAttributes = std::array<int32_t, GL_ATTRIBUTE_COUNT>;

// Fills the zero requests with the defaults for a screen of `screen_depth`
// bits and these screen flags.
void fill_attribute_defaults(GlAttributes& attributes, int32_t screen_depth, int32_t flags);

// The wglChoosePixelFormatARB list for the requests, ended by 0.
std::vector<int32_t> attribute_list(const GlAttributes& attributes);

// Whether `name` is in the space-separated `list` as a whole word.
bool has_word(const char* list, const char* name);

// What the driver chose at its last successful init; for tests.
struct GlChoice {
    std::vector<int32_t> attribute_list;  // as last passed to wglChoosePixelFormatARB (samples lowered)
    int format = 0;
    bool chose_by_attributes = false;  // false: ChoosePixelFormat with the descriptor
    bool multisample_enabled = false;
};
GlChoice gl_choice();

}  // namespace gl

}  // namespace gfx
