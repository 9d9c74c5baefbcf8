// gdi32's OpenGL calls: pixel formats and SwapBuffers on a window's device
// context. As on Windows they belong to whatever "opengl32.dll" is
// installed, so each one hands the call on to that module's own entry point.
#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/wgl.h"

namespace platform {

namespace {

// The module's entry point, or null (ERROR_MOD_NOT_FOUND set) without one.
template <typename Function>
Function opengl32(const char* name) {
    auto found = reinterpret_cast<Function>(detail::registered_export("opengl32.dll", name));
    if (found == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    return found;
}

}  // namespace

int ChoosePixelFormat(HDC device, const PIXELFORMATDESCRIPTOR* descriptor) {
    auto choose = opengl32<PFNWGLCHOOSEPIXELFORMATPROC>("wglChoosePixelFormat");
    return choose ? choose(device, descriptor) : 0;
}

BOOL SetPixelFormat(HDC device, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
    auto set = opengl32<PFNWGLSETPIXELFORMATPROC>("wglSetPixelFormat");
    return set ? set(device, format, descriptor) : FALSE;
}

int DescribePixelFormat(HDC device, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor) {
    auto describe = opengl32<PFNWGLDESCRIBEPIXELFORMATPROC>("wglDescribePixelFormat");
    return describe ? describe(device, format, size, descriptor) : 0;
}

int GetPixelFormat(HDC device) {
    auto get = opengl32<PFNWGLGETPIXELFORMATPROC>("wglGetPixelFormat");
    return get ? get(device) : 0;
}

BOOL SwapBuffers(HDC device) {
    auto swap = opengl32<PFNWGLSWAPBUFFERSPROC>("wglSwapBuffers");
    return swap ? swap(device) : FALSE;
}

}  // namespace platform
