// "opengl32.dll" on X11, over GLX 1.3 from libGL.so.1 (opened with dlopen
// when the backend connects; without it the module is not there). The
// server is asked for GLX only when a program first uses the module (GLX
// then loads its driver); on a server without GLX 1.3 there are no pixel
// formats and every format call fails.
//
// Pixel formats are the screen's GLX frame-buffer configurations that draw
// to windows in RGBA on a TrueColor visual of the screen's own depth (other
// depths would need a window that the server and a compositor treat apart
// from its parent). Their sizes map one to one: buffer size to colour bits,
// red, green, blue and alpha sizes with the shifts of the visual's masks,
// depth, stencil, accumulation sizes, sample buffers and samples; a
// GLX_SLOW_CONFIG caveat is WGL_NO_ACCELERATION_ARB.
//
// An X window's visual is fixed when it is created, while a Windows program
// sets the pixel format of a window it already has. So the format gets a
// window of its own: a child with the configuration's visual that fills the
// client area, follows its size at every make-current and swap, and takes
// no input (pointer events pass to the window beneath, keys go to the
// focus window as before). GL draws and swaps on the child.
//
// Every GLX call is made in a backend Session, so it holds the display lock
// as the backend's own Xlib calls do.
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "gfx/drivers/platform/opengl/wgl_module.h"
#include "gfx/drivers/platform/x11/connection.h"

namespace platform::x11 {

namespace {

using opengl::PixelFormat;

// GLX's own names, as its header gives them.
using GLXFBConfig = struct GlxFbConfigRecord*;
using GLXContext = struct GlxContextRecord*;
using GLXWindow = XID;
constexpr int GLX_BUFFER_SIZE = 2, GLX_LEVEL = 3, GLX_DOUBLEBUFFER = 5, GLX_STEREO = 6, GLX_RED_SIZE = 8,
              GLX_GREEN_SIZE = 9, GLX_BLUE_SIZE = 10, GLX_ALPHA_SIZE = 11, GLX_DEPTH_SIZE = 12, GLX_STENCIL_SIZE = 13,
              GLX_ACCUM_RED_SIZE = 14, GLX_ACCUM_GREEN_SIZE = 15, GLX_ACCUM_BLUE_SIZE = 16, GLX_ACCUM_ALPHA_SIZE = 17,
              GLX_CONFIG_CAVEAT = 0x20, GLX_SLOW_CONFIG = 0x8001, GLX_DRAWABLE_TYPE = 0x8010, GLX_RENDER_TYPE = 0x8011,
              GLX_X_RENDERABLE = 0x8012, GLX_VISUAL_ID = 0x800B, GLX_WINDOW_BIT = 0x1, GLX_RGBA_BIT = 0x1,
              GLX_RGBA_TYPE = 0x8014, GLX_SAMPLE_BUFFERS = 100000, GLX_SAMPLES = 100001;

struct Glx {
    Bool (*glXQueryVersion)(Display*, int*, int*) = nullptr;
    const char* (*glXQueryExtensionsString)(Display*, int) = nullptr;
    GLXFBConfig* (*glXGetFBConfigs)(Display*, int, int*) = nullptr;
    int (*glXGetFBConfigAttrib)(Display*, GLXFBConfig, int, int*) = nullptr;
    XVisualInfo* (*glXGetVisualFromFBConfig)(Display*, GLXFBConfig) = nullptr;
    GLXContext (*glXCreateNewContext)(Display*, GLXFBConfig, int, GLXContext, Bool) = nullptr;
    Bool (*glXMakeContextCurrent)(Display*, XID, XID, GLXContext) = nullptr;
    void (*glXDestroyContext)(Display*, GLXContext) = nullptr;
    void (*glXSwapBuffers)(Display*, XID) = nullptr;
    GLXWindow (*glXCreateWindow)(Display*, GLXFBConfig, Window, const int*) = nullptr;
    void (*glXDestroyWindow)(Display*, GLXWindow) = nullptr;
    FARPROC (*glXGetProcAddressARB)(const unsigned char*) = nullptr;
    void* library = nullptr;
};

template <typename Function>
bool resolve(void* library, const char* name, Function* slot) {
    *slot = reinterpret_cast<Function>(dlsym(library, name));
    return *slot != nullptr;
}

// libGL, loaded once and kept; null without it or without a function.
const Glx* glx() {
    static const Glx* loaded = []() -> const Glx* {
        void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        auto* t = new Glx;
        t->library = library;
        bool all = resolve(library, "glXQueryVersion", &t->glXQueryVersion) &&
                   resolve(library, "glXQueryExtensionsString", &t->glXQueryExtensionsString) &&
                   resolve(library, "glXGetFBConfigs", &t->glXGetFBConfigs) &&
                   resolve(library, "glXGetFBConfigAttrib", &t->glXGetFBConfigAttrib) &&
                   resolve(library, "glXGetVisualFromFBConfig", &t->glXGetVisualFromFBConfig) &&
                   resolve(library, "glXCreateNewContext", &t->glXCreateNewContext) &&
                   resolve(library, "glXMakeContextCurrent", &t->glXMakeContextCurrent) &&
                   resolve(library, "glXDestroyContext", &t->glXDestroyContext) &&
                   resolve(library, "glXSwapBuffers", &t->glXSwapBuffers) &&
                   resolve(library, "glXCreateWindow", &t->glXCreateWindow) &&
                   resolve(library, "glXDestroyWindow", &t->glXDestroyWindow) &&
                   resolve(library, "glXGetProcAddressARB", &t->glXGetProcAddressARB);
        if (all) return t;
        delete t;
        return nullptr;
    }();
    return loaded;
}

// The child window that carries a window's pixel format.
struct GlxSurface {
    Window child = 0;
    Colormap colormap = 0;
    GLXWindow drawable = 0;
    int32_t width = 0, height = 0;
};

// Guarded by the module's mutex (every slot runs under it).
std::map<HWND, GlxSurface>& surfaces() {
    static auto& map = *new std::map<HWND, GlxSurface>;
    return map;
}

RECT client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return RECT{0, 0, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)};
}

// The child follows the client area; called without the display lock (the
// client area comes from the core, which may ask the backend).
void fit_to_window(HWND window, GlxSurface& surface) {
    RECT size = client_size(window);
    if (size.right == surface.width && size.bottom == surface.height) return;
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return;
    surface.width = size.right;
    surface.height = size.bottom;
    c->x->XMoveResizeWindow(c->display, surface.child, 0, 0, static_cast<unsigned>(surface.width),
                            static_cast<unsigned>(surface.height));
}

int attribute(const Connection& c, GLXFBConfig config, int name) {
    int value = 0;
    glx()->glXGetFBConfigAttrib(c.display, config, name, &value);
    return value;
}

int lowest_bit(unsigned long mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

bool set_window_format(HWND window, const PixelFormat& format) {
    const NativeWindow parent = core::native_window_of(window);
    RECT size = client_size(window);
    GlxSurface surface;
    {
        Session session;
        Connection* c = session.live();
        if (c == nullptr || parent == 0) return false;
        auto config = reinterpret_cast<GLXFBConfig>(format.native);
        XVisualInfo* visual = glx()->glXGetVisualFromFBConfig(c->display, config);
        if (visual == nullptr) return false;
        ErrorTrap trap(*c);
        surface.colormap = c->x->XCreateColormap(c->display, c->root, visual->visual, AllocNone);
        XSetWindowAttributes attributes{};
        attributes.colormap = surface.colormap;
        attributes.border_pixel = 0;
        attributes.background_pixmap = None;
        surface.width = size.right;
        surface.height = size.bottom;
        surface.child = c->x->XCreateWindow(c->display, parent, 0, 0, static_cast<unsigned>(surface.width),
                                            static_cast<unsigned>(surface.height), 0, visual->depth, InputOutput,
                                            visual->visual, CWColormap | CWBorderPixel | CWBackPixmap, &attributes);
        c->x->XFree(visual);
        if (surface.child != 0) surface.drawable = glx()->glXCreateWindow(c->display, config, surface.child, nullptr);
        if (trap.failed() || surface.child == 0 || surface.drawable == 0) {
            if (surface.drawable != 0) glx()->glXDestroyWindow(c->display, surface.drawable);
            if (surface.child != 0) c->x->XDestroyWindow(c->display, surface.child);
            c->x->XFreeColormap(c->display, surface.colormap);
            return false;
        }
        c->x->XMapWindow(c->display, surface.child);
        c->flush();
    }
    surfaces()[window] = surface;
    return true;
}

// The parent is gone, and its child with it on the server, which may have
// let the GLX window go too: an error for that is expected and kept quiet.
void forget_window(HWND window) {
    auto found = surfaces().find(window);
    if (found == surfaces().end()) return;
    Session session;
    if (Connection* c = session.live()) {
        ErrorTrap trap(*c);
        glx()->glXDestroyWindow(c->display, found->second.drawable);
        c->x->XFreeColormap(c->display, found->second.colormap);
        trap.failed();
    }
    surfaces().erase(found);
}

uintptr_t create_context(const PixelFormat& format) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return 0;
    ErrorTrap trap(*c);
    GLXContext context = glx()->glXCreateNewContext(c->display, reinterpret_cast<GLXFBConfig>(format.native),
                                                    GLX_RGBA_TYPE, nullptr, True);
    if (trap.failed() && context != nullptr) {
        glx()->glXDestroyContext(c->display, context);
        return 0;
    }
    return reinterpret_cast<uintptr_t>(context);
}

void delete_context(uintptr_t context) {
    Session session;
    if (Connection* c = session.live()) glx()->glXDestroyContext(c->display, reinterpret_cast<GLXContext>(context));
}

bool make_current(uintptr_t context, HWND window) {
    GlxSurface* surface = nullptr;
    if (context != 0) {
        auto found = surfaces().find(window);
        if (found == surfaces().end()) return false;
        surface = &found->second;
        fit_to_window(window, *surface);
    }
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return context == 0;
    const XID drawable = surface != nullptr ? surface->drawable : None;
    return glx()->glXMakeContextCurrent(c->display, drawable, drawable, reinterpret_cast<GLXContext>(context)) != False;
}

bool swap_buffers(HWND window) {
    auto found = surfaces().find(window);
    if (found == surfaces().end()) return false;
    {
        Session session;
        Connection* c = session.live();
        if (c == nullptr) return false;
        glx()->glXSwapBuffers(c->display, found->second.drawable);
        c->flush();
    }
    fit_to_window(window, found->second);
    return true;
}

// GL 1.1 from the library itself; later functions through GLX, which may
// hand out a dispatch stub for a name no driver implements (the program
// checks the extension string first, as on Windows).
FARPROC get_proc(const char* name) {
    if (auto own = reinterpret_cast<FARPROC>(dlsym(glx()->library, name))) return own;
    return glx()->glXGetProcAddressARB(reinterpret_cast<const unsigned char*>(name));
}

// The configurations a window of this screen can take, as pixel formats.
std::vector<PixelFormat> window_formats(const Connection& c) {
    std::vector<PixelFormat> formats;
    int count = 0;
    GLXFBConfig* configs = glx()->glXGetFBConfigs(c.display, c.screen, &count);
    for (int i = 0; configs != nullptr && i < count; ++i) {
        GLXFBConfig config = configs[i];
        if (!attribute(c, config, GLX_X_RENDERABLE) || !(attribute(c, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) ||
            !(attribute(c, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) || attribute(c, config, GLX_VISUAL_ID) == 0 ||
            attribute(c, config, GLX_STEREO) || attribute(c, config, GLX_LEVEL) != 0) {
            continue;
        }
        XVisualInfo* visual = glx()->glXGetVisualFromFBConfig(c.display, config);
        if (visual == nullptr) continue;
        const bool usable = visual->depth == c.depth && visual->c_class == TrueColor;
        PixelFormat f;
        f.red_shift = lowest_bit(visual->red_mask);
        f.green_shift = lowest_bit(visual->green_mask);
        f.blue_shift = lowest_bit(visual->blue_mask);
        c.x->XFree(visual);
        if (!usable) continue;
        f.color_bits = attribute(c, config, GLX_BUFFER_SIZE);
        f.red_bits = attribute(c, config, GLX_RED_SIZE);
        f.green_bits = attribute(c, config, GLX_GREEN_SIZE);
        f.blue_bits = attribute(c, config, GLX_BLUE_SIZE);
        f.alpha_bits = attribute(c, config, GLX_ALPHA_SIZE);
        f.alpha_shift = f.alpha_bits > 0 ? f.red_bits + f.green_bits + f.blue_bits : 0;
        f.accum_red_bits = attribute(c, config, GLX_ACCUM_RED_SIZE);
        f.accum_green_bits = attribute(c, config, GLX_ACCUM_GREEN_SIZE);
        f.accum_blue_bits = attribute(c, config, GLX_ACCUM_BLUE_SIZE);
        f.accum_alpha_bits = attribute(c, config, GLX_ACCUM_ALPHA_SIZE);
        f.accum_bits = f.accum_red_bits + f.accum_green_bits + f.accum_blue_bits + f.accum_alpha_bits;
        f.depth_bits = attribute(c, config, GLX_DEPTH_SIZE);
        f.stencil_bits = attribute(c, config, GLX_STENCIL_SIZE);
        f.samples = attribute(c, config, GLX_SAMPLE_BUFFERS) > 0 ? attribute(c, config, GLX_SAMPLES) : 0;
        f.double_buffer = attribute(c, config, GLX_DOUBLEBUFFER) != 0;
        f.accelerated = attribute(c, config, GLX_CONFIG_CAVEAT) != GLX_SLOW_CONFIG;
        f.native = reinterpret_cast<uintptr_t>(config);
        formats.push_back(f);
    }
    // The configurations stay valid for the display's life; only the list goes.
    if (configs != nullptr) c.x->XFree(configs);
    return formats;
}

// None on a server without GLX 1.3.
std::vector<PixelFormat> load_formats() {
    Session session;
    Connection* c = session.live();
    int major = 0, minor = 0;
    if (c == nullptr || !glx()->glXQueryVersion(c->display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        return {};
    }
    return window_formats(*c);
}

constexpr opengl::GlBackend kGlxBackend{
    load_formats,   set_window_format, forget_window, create_context,
    delete_context, make_current,      swap_buffers,  get_proc,
};

}  // namespace

void register_glx_module() {
    if (glx() == nullptr) {
        unregister_module("opengl32.dll");  // whatever another desktop left there
        return;
    }
    opengl::register_gl_module(kGlxBackend);
}

}  // namespace platform::x11
