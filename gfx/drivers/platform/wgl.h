// OpenGL as a Windows program sees it: the GL types and constants that the
// OpenGL driver and its library routines use (what <GL/gl.h> and
// <GL/glext.h> give), the WGL extension constants (what <GL/wglext.h>
// gives), and the pointer types of the "opengl32.dll" functions that a
// program looks up by name.
//
// The functions themselves are not declared: "opengl32.dll" is loaded at
// run time (LoadLibraryA) and every entry point, WGL or GL, is found with
// GetProcAddress or wglGetProcAddress, so a program starts on a machine
// without OpenGL. On Windows the pointers carry the APIENTRY (stdcall)
// convention; on this platform they are plain function pointers, which is
// what APIENTRY expands to here.
#pragma once

#include <cstdint>

#include "gfx/drivers/platform/platform.h"

#define APIENTRY

namespace platform {

//----------------------------------------------------------------------------
// GL types

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLbyte = signed char;
using GLshort = short;
using GLint = int;
using GLsizei = int;
using GLubyte = unsigned char;
using GLushort = unsigned short;
using GLuint = unsigned int;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLclampd = double;
using GLvoid = void;
using FLOAT = float;

//----------------------------------------------------------------------------
// GL constants

inline constexpr GLboolean GL_FALSE = 0;
// GL_TRUE and GL_FALSE are the two values that GLboolean results such as glIsEnabled and
// glGetBooleanv report, and the values glDepthMask takes.
inline constexpr GLboolean GL_TRUE = 1;
// glGetError returns GL_NO_ERROR once no error flag is set, so a caller that wants to clear every
// pending error calls it until this value comes back.
inline constexpr GLenum GL_NO_ERROR = 0;
// Primitive modes for glBegin: GL_QUADS uses four vertices per quad and GL_TRIANGLES three per
// triangle.
inline constexpr GLenum GL_QUADS = 0x0007;
inline constexpr GLenum GL_TRIANGLES = 0x0004;
// Colour buffers that glReadBuffer selects and that a GL_READ_BUFFER query reports.
inline constexpr GLenum GL_FRONT = 0x0404;
inline constexpr GLenum GL_BACK = 0x0405;
// Capabilities for glEnable, glDisable and glIsEnabled.
inline constexpr GLenum GL_CULL_FACE = 0x0B44;
inline constexpr GLenum GL_LIGHTING = 0x0B50;
// A query name for glGetIntegerv that answers GL_FLAT or GL_SMOOTH, the values glShadeModel sets.
inline constexpr GLenum GL_SHADE_MODEL = 0x0B54;
inline constexpr GLenum GL_DEPTH_TEST = 0x0B71;
// Query names for glGet*: the depth write mask is a boolean set by glDepthMask, GL_VIEWPORT gives
// four integers (x, y, width, height), and the two matrices give sixteen floats in column-major
// order.
inline constexpr GLenum GL_DEPTH_WRITEMASK = 0x0B72;
inline constexpr GLenum GL_MATRIX_MODE = 0x0BA0;
inline constexpr GLenum GL_VIEWPORT = 0x0BA2;
inline constexpr GLenum GL_MODELVIEW_MATRIX = 0x0BA6;
inline constexpr GLenum GL_PROJECTION_MATRIX = 0x0BA7;
// Blending is a capability switched with glEnable and glDisable.
inline constexpr GLenum GL_BLEND = 0x0BE2;
inline constexpr GLenum GL_READ_BUFFER = 0x0C02;
// Four floats, the colour that glClearColor set and glClear uses.
inline constexpr GLenum GL_COLOR_CLEAR_VALUE = 0x0C22;
// Row alignment in bytes for rows read by glTexImage2D (unpack) and rows written by glReadPixels
// (pack). With the default of 4, a GL_RGB row of 5 pixels (15 bytes) takes 16 bytes unless the
// alignment is set to 1.
inline constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
inline constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
// The texture target for glBindTexture and glTexImage2D; the three names after it are queries for
// glGetTexLevelParameteriv.
inline constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
inline constexpr GLenum GL_TEXTURE_WIDTH = 0x1000;
inline constexpr GLenum GL_TEXTURE_HEIGHT = 0x1001;
inline constexpr GLenum GL_TEXTURE_INTERNAL_FORMAT = 0x1003;
// Each colour component is one byte.
inline constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
// Matrix stacks for glMatrixMode; GL_MATRIX_MODE reports the current one.
inline constexpr GLenum GL_MODELVIEW = 0x1700;
inline constexpr GLenum GL_PROJECTION = 0x1701;
// Pixel formats: three bytes per pixel for GL_RGB, four for GL_RGBA.
inline constexpr GLenum GL_RGB = 0x1907;
inline constexpr GLenum GL_RGBA = 0x1908;
inline constexpr GLenum GL_FLAT = 0x1D00;
inline constexpr GLenum GL_SMOOTH = 0x1D01;
// Names for glGetString; GL_EXTENSIONS answers a list of extension names separated by spaces.
inline constexpr GLenum GL_VENDOR = 0x1F00;
inline constexpr GLenum GL_RENDERER = 0x1F01;
inline constexpr GLenum GL_VERSION = 0x1F02;
inline constexpr GLenum GL_EXTENSIONS = 0x1F03;
// Filters for GL_TEXTURE_MAG_FILTER and GL_TEXTURE_MIN_FILTER, set with glTexParameteri.
inline constexpr GLenum GL_NEAREST = 0x2600;
inline constexpr GLenum GL_LINEAR = 0x2601;
inline constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
// Wrap modes per texture coordinate; GL_CLAMP is the value given to them.
inline constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
inline constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
inline constexpr GLenum GL_CLAMP = 0x2900;
// Asks glGetIntegerv for the texture name bound to GL_TEXTURE_2D.
inline constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
// A pixel format whose bytes lie in memory as blue, green, red, alpha.
inline constexpr GLenum GL_BGRA_EXT = 0x80E1;
// Multisampling is a capability; the two query names report whether the framebuffer has sample
// buffers and how many samples it uses.
inline constexpr GLenum GL_MULTISAMPLE_ARB = 0x809D;
inline constexpr GLenum GL_SAMPLE_BUFFERS_ARB = 0x80A8;
inline constexpr GLenum GL_SAMPLES_ARB = 0x80A9;
// Bits ORed together into the mask glClear takes.
inline constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
inline constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x00000400;
inline constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;

//----------------------------------------------------------------------------
// WGL_ARB_pixel_format and WGL_ARB_multisample

inline constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
// Attribute names for the integer list of wglChoosePixelFormatARB, written as name/value pairs
// ending with 0; boolean attributes take 1 or 0.
inline constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
inline constexpr int WGL_DRAW_TO_BITMAP_ARB = 0x2002;
// Takes one of the three acceleration values that follow WGL_AUX_BUFFERS_ARB.
inline constexpr int WGL_ACCELERATION_ARB = 0x2003;
inline constexpr int WGL_SUPPORT_GDI_ARB = 0x200F;
inline constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
inline constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
inline constexpr int WGL_STEREO_ARB = 0x2012;
// Takes WGL_TYPE_RGBA_ARB for RGBA pixels.
inline constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
// For RGBA pixels this is the size of the colour buffer not counting alpha; the per-channel counts
// follow.
inline constexpr int WGL_COLOR_BITS_ARB = 0x2014;
inline constexpr int WGL_RED_BITS_ARB = 0x2015;
// Each shift is the bit position of that channel's lowest bit inside a pixel.
inline constexpr int WGL_RED_SHIFT_ARB = 0x2016;
inline constexpr int WGL_GREEN_BITS_ARB = 0x2017;
inline constexpr int WGL_GREEN_SHIFT_ARB = 0x2018;
inline constexpr int WGL_BLUE_BITS_ARB = 0x2019;
inline constexpr int WGL_BLUE_SHIFT_ARB = 0x201A;
inline constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
inline constexpr int WGL_ALPHA_SHIFT_ARB = 0x201C;
// Sizes of the accumulation buffer, as a total and per channel.
inline constexpr int WGL_ACCUM_BITS_ARB = 0x201D;
inline constexpr int WGL_ACCUM_RED_BITS_ARB = 0x201E;
inline constexpr int WGL_ACCUM_GREEN_BITS_ARB = 0x201F;
inline constexpr int WGL_ACCUM_BLUE_BITS_ARB = 0x2020;
inline constexpr int WGL_ACCUM_ALPHA_BITS_ARB = 0x2021;
// Bits of the depth and stencil buffers and the number of auxiliary buffers.
inline constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
inline constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
inline constexpr int WGL_AUX_BUFFERS_ARB = 0x2024;
// Values of WGL_ACCELERATION_ARB: no acceleration, the generic implementation, or a full driver.
inline constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
inline constexpr int WGL_GENERIC_ACCELERATION_ARB = 0x2026;
inline constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
inline constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
// WGL_ARB_multisample attributes: whether the format has a sample buffer and how many samples it
// takes.
inline constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
inline constexpr int WGL_SAMPLES_ARB = 0x2042;

//----------------------------------------------------------------------------
// Pointer types of the "opengl32.dll" functions

using PFNWGLCREATECONTEXTPROC = HGLRC(APIENTRY*)(HDC device);
using PFNWGLMAKECURRENTPROC = BOOL(APIENTRY*)(HDC device, HGLRC context);
using PFNWGLDELETECONTEXTPROC = BOOL(APIENTRY*)(HGLRC context);
using PFNWGLGETPROCADDRESSPROC = PROC(APIENTRY*)(LPCSTR name);
using PFNWGLGETCURRENTCONTEXTPROC = HGLRC(APIENTRY*)();
using PFNWGLGETCURRENTDCPROC = HDC(APIENTRY*)();
using PFNWGLGETEXTENSIONSSTRINGARBPROC = const char*(APIENTRY*)(HDC device);
using PFNWGLGETEXTENSIONSSTRINGEXTPROC = const char*(APIENTRY*)();
using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL(APIENTRY*)(HDC device, const int* int_attributes,
                                                       const FLOAT* float_attributes, UINT max_formats, int* formats,
                                                       UINT* format_count);
// What gdi32's pixel-format calls and SwapBuffers hand on to the module.
using PFNWGLCHOOSEPIXELFORMATPROC = int(APIENTRY*)(HDC device, const PIXELFORMATDESCRIPTOR* descriptor);
using PFNWGLSETPIXELFORMATPROC = BOOL(APIENTRY*)(HDC device, int format, const PIXELFORMATDESCRIPTOR* descriptor);
using PFNWGLDESCRIBEPIXELFORMATPROC = int(APIENTRY*)(HDC device, int format, UINT size,
                                                     PIXELFORMATDESCRIPTOR* descriptor);
using PFNWGLGETPIXELFORMATPROC = int(APIENTRY*)(HDC device);
using PFNWGLSWAPBUFFERSPROC = BOOL(APIENTRY*)(HDC device);

using PFNGLENABLEPROC = void(APIENTRY*)(GLenum capability);
using PFNGLDISABLEPROC = void(APIENTRY*)(GLenum capability);
using PFNGLGETSTRINGPROC = const GLubyte*(APIENTRY*)(GLenum name);
using PFNGLVIEWPORTPROC = void(APIENTRY*)(GLint x, GLint y, GLsizei width, GLsizei height);
using PFNGLMATRIXMODEPROC = void(APIENTRY*)(GLenum mode);
using PFNGLLOADIDENTITYPROC = void(APIENTRY*)();
using PFNGLORTHOPROC = void(APIENTRY*)(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
                                       GLdouble far);
using PFNGLSHADEMODELPROC = void(APIENTRY*)(GLenum mode);
using PFNGLDEPTHMASKPROC = void(APIENTRY*)(GLboolean flag);
using PFNGLCLEARCOLORPROC = void(APIENTRY*)(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
using PFNGLCLEARPROC = void(APIENTRY*)(GLbitfield mask);
using PFNGLGENTEXTURESPROC = void(APIENTRY*)(GLsizei count, GLuint* textures);
using PFNGLDELETETEXTURESPROC = void(APIENTRY*)(GLsizei count, const GLuint* textures);
using PFNGLBINDTEXTUREPROC = void(APIENTRY*)(GLenum target, GLuint texture);
using PFNGLTEXIMAGE2DPROC = void(APIENTRY*)(GLenum target, GLint level, GLint internal_format, GLsizei width,
                                            GLsizei height, GLint border, GLenum format, GLenum type,
                                            const GLvoid* pixels);
using PFNGLTEXPARAMETERIPROC = void(APIENTRY*)(GLenum target, GLenum name, GLint value);
using PFNGLGETERRORPROC = GLenum(APIENTRY*)();
using PFNGLREADPIXELSPROC = void(APIENTRY*)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                            GLvoid* pixels);
using PFNGLGETTEXIMAGEPROC = void(APIENTRY*)(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);
using PFNGLPIXELSTOREIPROC = void(APIENTRY*)(GLenum name, GLint value);
using PFNGLBEGINPROC = void(APIENTRY*)(GLenum mode);
using PFNGLENDPROC = void(APIENTRY*)();
using PFNGLTEXCOORD2FPROC = void(APIENTRY*)(GLfloat s, GLfloat t);
using PFNGLVERTEX2FPROC = void(APIENTRY*)(GLfloat x, GLfloat y);
using PFNGLCOLOR4UBPROC = void(APIENTRY*)(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
using PFNGLFINISHPROC = void(APIENTRY*)();
using PFNGLGETINTEGERVPROC = void(APIENTRY*)(GLenum name, GLint* values);
using PFNGLGETFLOATVPROC = void(APIENTRY*)(GLenum name, GLfloat* values);
using PFNGLGETBOOLEANVPROC = void(APIENTRY*)(GLenum name, GLboolean* values);
using PFNGLISENABLEDPROC = GLboolean(APIENTRY*)(GLenum capability);
using PFNGLGETTEXLEVELPARAMETERIVPROC = void(APIENTRY*)(GLenum target, GLint level, GLenum name, GLint* values);

}  // namespace platform
