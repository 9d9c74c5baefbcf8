// "opengl32.dll" on the virtual desktop, over OSMesa (libOSMesa, opened with
// dlopen): Mesa renders into memory of our own, one surface per window that
// took a pixel format, and SwapBuffers puts that surface into the window's
// pixels (SetDIBitsToDevice), where tests read back what GL drew.
//
// Formats: 8-8-8-8 BGRA colour with depth 0, 16 or 24 bits and, with 24,
// optionally 8 stencil bits; double-buffered (the surface is the back
// buffer, the window the front). No accumulation buffers and no
// multisampling. Without libOSMesa the module is not there at all.
#include "gfx/drivers/platform/virtual/osmesa.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include "gfx/drivers/platform/opengl/wgl_module.h"
#include "gfx/drivers/platform/platform.h"

namespace platform {

namespace {

using opengl::PixelFormat;

// OSMesa's own names, as its header gives them.
using OSMesaContext = struct osmesa_context*;
constexpr GLenum OSMESA_BGRA = 0x1;
constexpr GLint OSMESA_Y_UP = 0x11;

struct OsMesa {
    OSMesaContext (*OSMesaCreateContextExt)(GLenum format, GLint depth_bits, GLint stencil_bits, GLint accum_bits,
                                            OSMesaContext share) = nullptr;
    void (*OSMesaDestroyContext)(OSMesaContext context) = nullptr;
    GLboolean (*OSMesaMakeCurrent)(OSMesaContext context, void* buffer, GLenum type, GLsizei width,
                                   GLsizei height) = nullptr;
    void (*OSMesaPixelStore)(GLint name, GLint value) = nullptr;
    FARPROC (*OSMesaGetProcAddress)(const char* name) = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function* slot) {
    *slot = reinterpret_cast<Function>(dlsym(library, name));
    return *slot != nullptr;
}

// The library, loaded at the first registration and kept; null without it.
const OsMesa* osmesa() {
    static const OsMesa* loaded = []() -> const OsMesa* {
        void* library = dlopen("libOSMesa.so.8", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libOSMesa.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        auto* table = new OsMesa;
        bool all = resolve(library, "OSMesaCreateContextExt", &table->OSMesaCreateContextExt) &&
                   resolve(library, "OSMesaDestroyContext", &table->OSMesaDestroyContext) &&
                   resolve(library, "OSMesaMakeCurrent", &table->OSMesaMakeCurrent) &&
                   resolve(library, "OSMesaPixelStore", &table->OSMesaPixelStore) &&
                   resolve(library, "OSMesaGetProcAddress", &table->OSMesaGetProcAddress);
        if (all) return table;
        delete table;
        return nullptr;
    }();
    return loaded;
}

// A window's back buffer: 32-bit pixels, rows from the top.
struct Surface {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::thread::id bound_on;  // the thread drawing into it; default: none
};

// Guarded by the module's mutex (every slot runs under it).
std::map<HWND, Surface>& surfaces() {
    static auto& map = *new std::map<HWND, Surface>;
    return map;
}

struct Current {
    OSMesaContext context = nullptr;
    HWND window = nullptr;
};
thread_local Current t_current;

RECT client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return RECT{0, 0, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)};
}

// Follows the window's client area, unless another thread draws into the
// surface (its pixels must stay where that thread's context has them).
void fit_to_window(HWND window, Surface& surface) {
    RECT size = client_size(window);
    if (size.right == surface.width && size.bottom == surface.height) return;
    if (surface.bound_on != std::thread::id() && surface.bound_on != std::this_thread::get_id()) return;
    surface.width = size.right;
    surface.height = size.bottom;
    surface.pixels.assign(static_cast<std::size_t>(surface.width) * static_cast<std::size_t>(surface.height), 0);
}

bool bind(OSMesaContext context, Surface& surface) {
    if (!osmesa()->OSMesaMakeCurrent(context, surface.pixels.data(), GL_UNSIGNED_BYTE, surface.width, surface.height)) {
        return false;
    }
    osmesa()->OSMesaPixelStore(OSMESA_Y_UP, 0);  // row 0 is the top, as windows count
    surface.bound_on = std::this_thread::get_id();
    return true;
}

void unbind_current() {
    if (t_current.context == nullptr) return;
    osmesa()->OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    auto found = surfaces().find(t_current.window);
    if (found != surfaces().end()) found->second.bound_on = std::thread::id();
    t_current = Current{};
}

bool set_window_format(HWND window, const PixelFormat& /*format*/) {
    Surface& surface = surfaces()[window];
    fit_to_window(window, surface);
    return true;
}

void forget_window(HWND window) { surfaces().erase(window); }

uintptr_t create_context(const PixelFormat& format) {
    return reinterpret_cast<uintptr_t>(
        osmesa()->OSMesaCreateContextExt(OSMESA_BGRA, format.depth_bits, format.stencil_bits, 0, nullptr));
}

void delete_context(uintptr_t context) { osmesa()->OSMesaDestroyContext(reinterpret_cast<OSMesaContext>(context)); }

bool make_current(uintptr_t context, HWND window) {
    unbind_current();
    if (context == 0) return true;
    auto found = surfaces().find(window);
    if (found == surfaces().end()) return false;
    fit_to_window(window, found->second);
    auto* mesa = reinterpret_cast<OSMesaContext>(context);
    if (!bind(mesa, found->second)) return false;
    t_current = Current{mesa, window};
    return true;
}

bool swap_buffers(HWND window) {
    auto found = surfaces().find(window);
    if (found == surfaces().end()) return false;
    Surface& surface = found->second;
    const bool drawing_here = t_current.window == window && t_current.context != nullptr;
    if (drawing_here) {
        if (auto finish = reinterpret_cast<PFNGLFINISHPROC>(osmesa()->OSMesaGetProcAddress("glFinish"))) finish();
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = surface.width;
    info.bmiHeader.biHeight = -surface.height;  // top-down, as the surface holds its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC device = GetDC(window);
    int shown =
        SetDIBitsToDevice(device, 0, 0, static_cast<DWORD>(surface.width), static_cast<DWORD>(surface.height), 0, 0, 0,
                          static_cast<UINT>(surface.height), surface.pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(window, device);
    // A window that changed size gets a surface of its new size for the next frame.
    const int32_t width = surface.width, height = surface.height;
    fit_to_window(window, surface);
    if (drawing_here && (surface.width != width || surface.height != height)) bind(t_current.context, surface);
    return shown > 0;
}

FARPROC get_proc(const char* name) { return osmesa()->OSMesaGetProcAddress(name); }

std::vector<PixelFormat> osmesa_formats() {
    std::vector<PixelFormat> formats;
    const int depth_and_stencil[][2] = {{24, 8}, {24, 0}, {16, 0}, {0, 0}};
    for (const auto& [depth, stencil] : depth_and_stencil) {
        PixelFormat f;
        f.color_bits = 32;
        f.red_bits = f.green_bits = f.blue_bits = f.alpha_bits = 8;
        f.red_shift = 16;
        f.green_shift = 8;
        f.blue_shift = 0;
        f.alpha_shift = 24;
        f.depth_bits = depth;
        f.stencil_bits = stencil;
        formats.push_back(f);
    }
    return formats;
}

constexpr opengl::GlBackend kOsMesaBackend{
    osmesa_formats, set_window_format, forget_window, create_context,
    delete_context, make_current,      swap_buffers,  get_proc,
};

}  // namespace

bool register_osmesa_module() {
    if (osmesa() == nullptr) {
        unregister_module("opengl32.dll");
        return false;
    }
    opengl::register_gl_module(kOsMesaBackend);
    return true;
}

}  // namespace platform
