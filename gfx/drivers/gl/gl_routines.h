// OpenGL screens: the library's routines for programs that open a screen
// with SCREEN_OPENGL_WINDOW (gfx/screen/screen.h) and draw with OpenGL.
//
// Such a screen is served by the "OpenGL" driver: its window has an OpenGL
// rendering context current on the thread that opened the screen, and the
// software framebuffer is not shown. The program draws with GL, presents
// each frame with page_copy(-1, -1) (the driver's flip, which also runs the
// window's messages: keys, mouse, the close box) and may draw its frames
// with the library into an image and show them through a texture:
//
//     screen_res(640, 480, 32, 1, SCREEN_OPENGL_WINDOW, 0);
//     gl_setup_2d();
//     uint32_t texture = gl_load_texture(0, pixels, 640, 480, 640 * 4);
//     ... draw a quad with texture coordinates up to 640 / gl_texture_size(640) ...
//     page_copy(-1, -1);
//
// Every routine works only on the thread that opened the OpenGL screen,
// while it is open; elsewhere it fails as said below and calls no GL.
#pragma once

#include <cstdint>

namespace gfx {

// A GL entry point (extensions and GL 1.2 and later through the platform's
// wglGetProcAddress; the GL 1.1 functions, which Windows offers only from
// the library itself, from there); null without an open OpenGL screen or
// when there is no such function.
void* gl_get_proc_address(const char* name);

// The 2D set-up for drawing in window pixels: viewport over the whole
// window, an orthographic projection with (0, 0) at the top-left pixel and y
// growing downwards (offset by -0.325 so that pixel centres fall between
// sample points and integer coordinates hit one pixel each), identity
// model-view, flat shading, no depth test and no depth writes, and the
// window cleared to opaque black. 0, or -1 without an OpenGL screen.
int32_t gl_setup_2d();

// The next power of two at or above `size` (1 for sizes below 1, 0 above 2^30).
int32_t gl_texture_size(int32_t size);

// Loads a 32-bit picture (pixels 0xAARRGGBB, as 32-bit screens and images
// hold them, `pitch` bytes from row to row, rows from the top) into texture
// `texture`, or into a new one when it is 0, and leaves it bound. The
// texture is gl_texture_size(width) x gl_texture_size(height), internal
// format GL_RGBA, filtered to the nearest texel; the picture fills its
// top-left corner and the rest is transparent black. Returns the texture
// name, 0 on failure (no OpenGL screen, no pixels, sizes below 1 or above
// 2^30, a pitch shorter than a row).
uint32_t gl_load_texture(uint32_t texture, const void* pixels, int32_t width, int32_t height, int32_t pitch);

// Deletes a texture that gl_load_texture made (0 is ignored).
void gl_delete_texture(uint32_t texture);

// The pixel-format requests of OpenGL screens, 0 for the driver's choice;
// they apply from the next opening on and are kept across screens (the
// defaults the driver fills in at an opening stay too).
enum GlAttribute : int32_t {
    GL_ATTRIBUTE_COLOR_BITS,
    GL_ATTRIBUTE_RED_BITS,
    GL_ATTRIBUTE_GREEN_BITS,
    GL_ATTRIBUTE_BLUE_BITS,
    GL_ATTRIBUTE_ALPHA_BITS,
    GL_ATTRIBUTE_DEPTH_BITS,
    GL_ATTRIBUTE_STENCIL_BITS,
    GL_ATTRIBUTE_ACCUM_BITS,
    GL_ATTRIBUTE_ACCUM_RED_BITS,
    GL_ATTRIBUTE_ACCUM_GREEN_BITS,
    GL_ATTRIBUTE_ACCUM_BLUE_BITS,
    GL_ATTRIBUTE_ACCUM_ALPHA_BITS,
    GL_ATTRIBUTE_SAMPLES,
    GL_ATTRIBUTE_COUNT
};
// Sets one; an attribute outside the list, or a value below 0, is ignored.
void gl_set_attribute(int32_t attribute, int32_t value);
int32_t gl_get_attribute(int32_t attribute);  // 0 outside the list

// Screen-flag bits that OpenGL screens read besides SCREEN_OPENGL_WINDOW.
inline constexpr int32_t SCREEN_GL_STENCIL = 0x10000;       // a stencil buffer (8 bits unless asked)
inline constexpr int32_t SCREEN_GL_ACCUMULATION = 0x20000;  // an accumulation buffer (32 bits unless asked)
inline constexpr int32_t SCREEN_GL_MULTISAMPLE = 0x40000;   // multisampling (4 samples unless asked)

}  // namespace gfx
