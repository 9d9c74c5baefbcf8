/*
 * Provides an "opengl32.dll" module on top of a GlBackend. register_gl_module resets the module
 * state and registers a null-terminated export table of the wgl functions, plus each GL 1.1 entry
 * point the backend can resolve, so programs reach them through LoadLibraryA and GetProcAddress.
 * Pixel formats and the extension string are asked of the backend at the first need and numbered
 * from 1. A window gets its format once through wglSetPixelFormat, which context creation, making
 * current and buffer swaps then require. Contexts are kept by handle id with the thread they are
 * current on, mirrored by a thread_local, all under one mutex; gone windows give back their
 * surfaces once nothing current draws into them.
 */
#include "gfx/drivers/platform/opengl/wgl_module.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "gfx/drivers/platform/core.h"

namespace platform::opengl {

// Ends with null. Only the names the backend's get_proc resolves are exported.
const char* const kGl11Names[] = {"glAccum",
                                  "glAlphaFunc",
                                  "glBegin",
                                  "glBindTexture",
                                  "glBlendFunc",
                                  "glCallList",
                                  "glClear",
                                  "glClearAccum",
                                  "glClearColor",
                                  "glClearDepth",
                                  "glClearStencil",
                                  "glColor3f",
                                  "glColor3ub",
                                  "glColor4f",
                                  "glColor4ub",
                                  "glColorMask",
                                  "glCopyTexImage2D",
                                  "glCopyTexSubImage2D",
                                  "glCullFace",
                                  "glDeleteLists",
                                  "glDeleteTextures",
                                  "glDepthFunc",
                                  "glDepthMask",
                                  "glDisable",
                                  "glDisableClientState",
                                  "glDrawArrays",
                                  "glDrawBuffer",
                                  "glDrawElements",
                                  "glDrawPixels",
                                  "glEnable",
                                  "glEnableClientState",
                                  "glEnd",
                                  "glEndList",
                                  "glFinish",
                                  "glFlush",
                                  "glFrontFace",
                                  "glFrustum",
                                  "glGenLists",
                                  "glGenTextures",
                                  "glGetBooleanv",
                                  "glGetDoublev",
                                  "glGetError",
                                  "glGetFloatv",
                                  "glGetIntegerv",
                                  "glGetString",
                                  "glGetTexImage",
                                  "glGetTexLevelParameteriv",
                                  "glGetTexParameteriv",
                                  "glHint",
                                  "glIsEnabled",
                                  "glIsTexture",
                                  "glLineWidth",
                                  "glLoadIdentity",
                                  "glLoadMatrixf",
                                  "glMatrixMode",
                                  "glMultMatrixf",
                                  "glNewList",
                                  "glNormal3f",
                                  "glOrtho",
                                  "glPixelStorei",
                                  "glPointSize",
                                  "glPolygonMode",
                                  "glPopAttrib",
                                  "glPopMatrix",
                                  "glPushAttrib",
                                  "glPushMatrix",
                                  "glReadBuffer",
                                  "glReadPixels",
                                  "glRectf",
                                  "glRotatef",
                                  "glScalef",
                                  "glScissor",
                                  "glShadeModel",
                                  "glStencilFunc",
                                  "glStencilMask",
                                  "glStencilOp",
                                  "glTexCoord2f",
                                  "glTexCoord2i",
                                  "glTexCoordPointer",
                                  "glTexEnvi",
                                  "glTexImage2D",
                                  "glTexParameterf",
                                  "glTexParameteri",
                                  "glTexSubImage2D",
                                  "glTranslatef",
                                  "glVertex2f",
                                  "glVertex2i",
                                  "glVertex3f",
                                  "glVertexPointer",
                                  "glViewport",
                                  "glColorPointer",
                                  "glNormalPointer",
                                  nullptr};

namespace {

//----------------------------------------------------------------------------
// The module's state

struct Context {
    // The backend's own context, passed back to make_current and delete_context.
    uintptr_t native = 0;
    int format = 0;              // 1-based
    std::thread::id current_on;  // default: current nowhere
    HWND window = nullptr;       // drawn on while current
};

struct ModuleState {
    std::mutex mutex;
    const GlBackend* backend = nullptr;
    // Set before load_formats runs, so the load happens at most once per registration, even if the
    // backend returns no formats.
    bool loaded = false;  // the backend's formats were asked for (once, at the first need)
    std::vector<PixelFormat> formats;
    // 0 is never stored here; format_of_locked uses 0 for a window with no format.
    std::map<HWND, int> window_formats;  // 1-based
    std::map<uintptr_t, Context> contexts;
    std::string extensions;  // the WGL extension string
};

ModuleState& module_state() {
    static ModuleState& state = *new ModuleState;
    return state;
}

// What this thread has current: the context's handle id and the device
// context it was made current with.
struct ThreadCurrent {
    uintptr_t context = 0;
    HDC device = nullptr;
};
// This thread's side of Context::current_on: it is set and cleared together with it in
// wgl_make_current and release_current_locked.
thread_local ThreadCurrent t_current;

// The formats and the extension string, asked of the backend at the first
// call that needs them: registering the module costs the backend nothing
// (GLX loads its driver only when a program uses OpenGL).
const std::vector<PixelFormat>& formats_locked(ModuleState& state) {
    if (state.loaded) return state.formats;
    state.loaded = true;
    state.formats = state.backend->load_formats();
    state.extensions = "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format ";
    const bool multisample =
        std::any_of(state.formats.begin(), state.formats.end(), [](const PixelFormat& f) { return f.samples > 0; });
    if (multisample) state.extensions += "WGL_ARB_multisample ";
    return state.formats;
}

bool valid_format(ModuleState& state, int format) {
    // Also forces the formats to load. With 3 formats, only 1 to 3 pass.
    return format >= 1 && format <= static_cast<int>(formats_locked(state).size());
}

// The window of a device context that draws on one; error set otherwise.
HWND window_of(HDC device) {
    HWND window = detail::window_of_device_context(device);
    if (window == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return window;
}

int format_of_locked(const ModuleState& state, HWND window) {
    auto found = state.window_formats.find(window);
    return found == state.window_formats.end() ? 0 : found->second;
}

// Whether a context is current on some thread with `window` as its surface:
// the surface must stay while that thread may still draw into it.
bool drawn_into_locked(const ModuleState& state, HWND window) {
    return std::any_of(state.contexts.begin(), state.contexts.end(), [window](const auto& entry) {
        // A default std::thread::id means the context is current nowhere.
        return entry.second.window == window && entry.second.current_on != std::thread::id();
    });
}

// Windows that are gone give their surfaces back, once no context draws
// into them.
void forget_gone_windows_locked(ModuleState& state) {
    for (auto entry = state.window_formats.begin(); entry != state.window_formats.end();) {
        // An entry stays while IsWindow still knows the window, or while a current context draws
        // into it. The erase returns the next iterator, so the loop continues safely.
        if (IsWindow(entry->first) || drawn_into_locked(state, entry->first)) {
            ++entry;
            continue;
        }
        if (state.backend->forget_window) state.backend->forget_window(entry->first);
        entry = state.window_formats.erase(entry);
    }
}

// The core's news of a window gone: its surface goes now, not at the next
// SetPixelFormat, which may never come.
void window_gone(HWND /*window*/) {
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    // Every gone window is swept, not only the one reported; before any registration there is
    // nothing to sweep.
    if (state.backend != nullptr) forget_gone_windows_locked(state);
}

void release_current_locked(ModuleState& state) {
    // t_current is cleared even when its context is no longer in the map, for example after a new
    // registration cleared the map.
    auto found = state.contexts.find(t_current.context);
    if (found != state.contexts.end()) {
        state.backend->make_current(0, nullptr);
        found->second.current_on = std::thread::id();
        found->second.window = nullptr;
    }
    t_current = ThreadCurrent{};
}

//----------------------------------------------------------------------------
// Format matching

struct Request {
    int attribute;
    int value;
};

// A format's value of a WGL attribute; false for attributes not known here.
bool attribute_value(const PixelFormat& f, int attribute, int* value) {
    switch (attribute) {
        case WGL_DRAW_TO_WINDOW_ARB:
        case WGL_SUPPORT_OPENGL_ARB: *value = 1; return true;
        case WGL_DRAW_TO_BITMAP_ARB:
        case WGL_SUPPORT_GDI_ARB:
        case WGL_STEREO_ARB:
        case WGL_AUX_BUFFERS_ARB: *value = 0; return true;
        case WGL_DOUBLE_BUFFER_ARB: *value = f.double_buffer ? 1 : 0; return true;
        case WGL_ACCELERATION_ARB:
            *value = f.accelerated ? WGL_FULL_ACCELERATION_ARB : WGL_NO_ACCELERATION_ARB;
            return true;
        case WGL_PIXEL_TYPE_ARB: *value = WGL_TYPE_RGBA_ARB; return true;
        case WGL_COLOR_BITS_ARB: *value = f.color_bits; return true;
        case WGL_RED_BITS_ARB: *value = f.red_bits; return true;
        case WGL_RED_SHIFT_ARB: *value = f.red_shift; return true;
        case WGL_GREEN_BITS_ARB: *value = f.green_bits; return true;
        case WGL_GREEN_SHIFT_ARB: *value = f.green_shift; return true;
        case WGL_BLUE_BITS_ARB: *value = f.blue_bits; return true;
        case WGL_BLUE_SHIFT_ARB: *value = f.blue_shift; return true;
        case WGL_ALPHA_BITS_ARB: *value = f.alpha_bits; return true;
        case WGL_ALPHA_SHIFT_ARB: *value = f.alpha_shift; return true;
        case WGL_ACCUM_BITS_ARB: *value = f.accum_bits; return true;
        case WGL_ACCUM_RED_BITS_ARB: *value = f.accum_red_bits; return true;
        case WGL_ACCUM_GREEN_BITS_ARB: *value = f.accum_green_bits; return true;
        case WGL_ACCUM_BLUE_BITS_ARB: *value = f.accum_blue_bits; return true;
        case WGL_ACCUM_ALPHA_BITS_ARB: *value = f.accum_alpha_bits; return true;
        case WGL_DEPTH_BITS_ARB: *value = f.depth_bits; return true;
        case WGL_STENCIL_BITS_ARB: *value = f.stencil_bits; return true;
        case WGL_SAMPLE_BUFFERS_ARB: *value = f.samples > 0 ? 1 : 0; return true;
        case WGL_SAMPLES_ARB: *value = f.samples; return true;
        default: return false;
    }
}

// These attributes must be equal. Every other attribute is a minimum.
bool matched_exactly(int attribute) {
    switch (attribute) {
        case WGL_DRAW_TO_WINDOW_ARB:
        case WGL_DRAW_TO_BITMAP_ARB:
        case WGL_ACCELERATION_ARB:
        case WGL_SUPPORT_GDI_ARB:
        case WGL_SUPPORT_OPENGL_ARB:
        case WGL_DOUBLE_BUFFER_ARB:
        case WGL_STEREO_ARB:
        case WGL_PIXEL_TYPE_ARB:
        case WGL_RED_SHIFT_ARB:
        case WGL_GREEN_SHIFT_ARB:
        case WGL_BLUE_SHIFT_ARB:
        case WGL_ALPHA_SHIFT_ARB: return true;
        default: return false;
    }
}

// excess(24, 16) is 8 and excess(16, 24) is 0; shortfall(16, 24) is 8.
int excess(int have, int wanted) { return std::max(have - wanted, 0); }
int shortfall(int have, int wanted) { return std::max(wanted - have, 0); }

}  // namespace

bool choose_by_attributes(const std::vector<PixelFormat>& formats, const int* attributes, std::vector<int>* chosen) {
    std::vector<Request> requests;
    for (const int* pair = attributes; pair != nullptr && pair[0] != 0; pair += 2) {
        int ignored = 0;
        // A default PixelFormat is used only to learn whether the attribute is known. Failing here
        // returns before `chosen` is cleared, so it is left as it was.
        if (!attribute_value(PixelFormat{}, pair[0], &ignored)) return false;
        requests.push_back({pair[0], pair[1]});
    }
    // When an attribute is given twice, the later value wins; an attribute not given counts as 0.
    auto wanted = [&](int attribute) {
        int value = 0;
        for (const Request& request : requests) {
            if (request.attribute == attribute) value = request.value;
        }
        return value;
    };
    chosen->clear();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        bool fits = true;
        for (const Request& request : requests) {
            int value = 0;
            attribute_value(formats[i], request.attribute, &value);
            fits = fits && (matched_exactly(request.attribute) ? value == request.value : value >= request.value);
        }
        // Numbers are 1-based, as the formats are elsewhere in the module.
        if (fits) chosen->push_back(static_cast<int>(i) + 1);
    }
    // Best first: the fewest samples, then the least to spare of each size.
    auto key = [&](int number) {
        // Tuples compare left to right, and the final number makes the order total. Example: depth
        // 16 is asked; two formats match with 0 samples and equal colour, with depths 24 and 16.
        // Excess depth is 8 against 0, so the depth-16 format comes first.
        const PixelFormat& f = formats[static_cast<std::size_t>(number - 1)];
        return std::make_tuple(
            f.samples, excess(f.color_bits, wanted(WGL_COLOR_BITS_ARB)),
            excess(f.depth_bits, wanted(WGL_DEPTH_BITS_ARB)), excess(f.stencil_bits, wanted(WGL_STENCIL_BITS_ARB)),
            excess(f.accum_bits, wanted(WGL_ACCUM_BITS_ARB)), excess(f.alpha_bits, wanted(WGL_ALPHA_BITS_ARB)), number);
    };
    std::sort(chosen->begin(), chosen->end(), [&](int a, int b) { return key(a) < key(b); });
    return true;
}

int choose_by_descriptor(const std::vector<PixelFormat>& formats, const PIXELFORMATDESCRIPTOR& wanted) {
    // Only RGBA is offered, so any other pixel type gives 0.
    if (wanted.iPixelType != PFD_TYPE_RGBA) return 0;
    const bool any_buffering = (wanted.dwFlags & PFD_DOUBLEBUFFER_DONTCARE) != 0;
    const bool double_buffer = (wanted.dwFlags & PFD_DOUBLEBUFFER) != 0;
    // With depth "don't care" the wanted depth is 0, so no format lacks depth, and any depth
    // counts as excess, which favours shallower formats.
    const int depth = (wanted.dwFlags & PFD_DEPTH_DONTCARE) ? 0 : wanted.cDepthBits;
    // Lacking something asked for weighs more than having too much; a
    // format that double-buffers against the request is still taken when
    // it is all there is.
    auto key = [&](std::size_t i) {
        const PixelFormat& f = formats[i];
        // A buffering mismatch weighs most, then multisampling, then each shortfall, then each
        // excess. Example: 24 colour and 24 depth asked. Format A has 32 colour and 24 depth: no
        // shortfall, colour excess 8. Format B has 16 and 16: shortfalls of 8 and 8. A wins.
        return std::make_tuple(!any_buffering && f.double_buffer != double_buffer, f.samples > 0,
                               shortfall(f.color_bits, wanted.cColorBits), shortfall(f.depth_bits, depth),
                               shortfall(f.stencil_bits, wanted.cStencilBits),
                               shortfall(f.alpha_bits, wanted.cAlphaBits), shortfall(f.accum_bits, wanted.cAccumBits),
                               excess(f.color_bits, wanted.cColorBits), excess(f.depth_bits, depth),
                               excess(f.stencil_bits, wanted.cStencilBits), excess(f.alpha_bits, wanted.cAlphaBits),
                               excess(f.accum_bits, wanted.cAccumBits), i);
    };
    // With at least one format, some format is always returned, however poorly it fits.
    if (formats.empty()) return 0;
    std::size_t best = 0;
    for (std::size_t i = 1; i < formats.size(); ++i) {
        if (key(i) < key(best)) best = i;
    }
    return static_cast<int>(best) + 1;
}

PIXELFORMATDESCRIPTOR describe(const PixelFormat& f) {
    PIXELFORMATDESCRIPTOR d{};
    d.nSize = sizeof d;
    d.nVersion = 1;
    // A format without acceleration is marked PFD_GENERIC_FORMAT.
    d.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (f.double_buffer ? PFD_DOUBLEBUFFER : 0) |
                (f.accelerated ? 0 : PFD_GENERIC_FORMAT);
    d.iPixelType = PFD_TYPE_RGBA;
    // Every size is clamped to 0 to 255 to fit the descriptor's byte fields.
    auto byte = [](int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); };
    d.cColorBits = byte(f.color_bits);
    d.cRedBits = byte(f.red_bits);
    d.cRedShift = byte(f.red_shift);
    d.cGreenBits = byte(f.green_bits);
    d.cGreenShift = byte(f.green_shift);
    d.cBlueBits = byte(f.blue_bits);
    d.cBlueShift = byte(f.blue_shift);
    d.cAlphaBits = byte(f.alpha_bits);
    d.cAlphaShift = byte(f.alpha_shift);
    d.cAccumBits = byte(f.accum_bits);
    d.cAccumRedBits = byte(f.accum_red_bits);
    d.cAccumGreenBits = byte(f.accum_green_bits);
    d.cAccumBlueBits = byte(f.accum_blue_bits);
    d.cAccumAlphaBits = byte(f.accum_alpha_bits);
    d.cDepthBits = byte(f.depth_bits);
    d.cStencilBits = byte(f.stencil_bits);
    d.iLayerType = PFD_MAIN_PLANE;
    return d;
}

namespace {

//----------------------------------------------------------------------------
// The module's functions

int APIENTRY wgl_choose_pixel_format(HDC device, const PIXELFORMATDESCRIPTOR* descriptor) {
    // The device context must draw on a window, even though choosing a format depends only on the
    // descriptor.
    if (window_of(device) == nullptr) return 0;
    if (descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    int chosen = choose_by_descriptor(formats_locked(state), *descriptor);
    if (chosen == 0) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return chosen;
}

BOOL APIENTRY wgl_set_pixel_format(HDC device, int format, const PIXELFORMATDESCRIPTOR* /*descriptor*/) {
    HWND window = window_of(device);
    if (window == nullptr) return FALSE;
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    // Entries of gone windows are dropped first, so the check below sees only live windows and
    // drawn-into surfaces.
    forget_gone_windows_locked(state);
    int current = format_of_locked(state, window);
    if (!valid_format(state, format) || (current != 0 && current != format)) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // Setting the same format again succeeds without calling the backend; a different format fails
    // above.
    if (current == format) return TRUE;  // set before: a window keeps its first format
    // The backend is asked before anything is recorded, so if it fails the window still has no
    // format.
    if (!state.backend->set_window_format(window, formats_locked(state)[static_cast<std::size_t>(format - 1)])) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    state.window_formats[window] = format;
    return TRUE;
}

int APIENTRY wgl_describe_pixel_format(HDC device, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor) {
    // A device context that does not draw on a window is accepted when GetDeviceCaps reports a
    // pixel depth for it.
    if (detail::window_of_device_context(device) == nullptr && GetDeviceCaps(device, BITSPIXEL) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    const int count = static_cast<int>(formats_locked(state).size());
    // With a null descriptor only the count is returned, and the format number is not checked.
    if (descriptor == nullptr) return count;
    if (!valid_format(state, format) || size < sizeof(PIXELFORMATDESCRIPTOR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *descriptor = describe(formats_locked(state)[static_cast<std::size_t>(format - 1)]);
    // The count of formats is returned, not the format described.
    return count;
}

int APIENTRY wgl_get_pixel_format(HDC device) {
    HWND window = window_of(device);
    if (window == nullptr) return 0;
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    return format_of_locked(state, window);
}

BOOL APIENTRY wgl_swap_buffers(HDC device) {
    HWND window = window_of(device);
    if (window == nullptr) return FALSE;
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    if (format_of_locked(state, window) == 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    return state.backend->swap_buffers(window) ? TRUE : FALSE;
}

HGLRC APIENTRY wgl_create_context(HDC device) {
    HWND window = window_of(device);
    if (window == nullptr) return nullptr;
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    int format = format_of_locked(state, window);
    if (format == 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    // The context takes the window's format, and wgl_make_current later accepts it only on a
    // window with that same format.
    uintptr_t native = state.backend->create_context(formats_locked(state)[static_cast<std::size_t>(format - 1)]);
    if (native == 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    uintptr_t id = detail::new_handle_id();
    // New contexts are current nowhere.
    state.contexts[id] = Context{native, format, {}, nullptr};
    return detail::handle_of<HGLRC>(id);
}

BOOL APIENTRY wgl_make_current(HDC device, HGLRC context) {
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    // A null context releases whatever this thread has current, ignoring `device`. The sweep
    // follows because the released surface may belong to a window that is gone.
    if (context == nullptr) {
        release_current_locked(state);
        forget_gone_windows_locked(state);
        return TRUE;
    }
    auto found = state.contexts.find(detail::id_of(context));
    if (found == state.contexts.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Context& wanted = found->second;
    const std::thread::id me = std::this_thread::get_id();
    // A context current on another thread cannot be taken. Calling again with the context already
    // current here is allowed.
    if (wanted.current_on != std::thread::id() && wanted.current_on != me) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    HWND window = window_of(device);
    if (window == nullptr) return FALSE;
    if (format_of_locked(state, window) != wanted.format) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // Switching to another context releases the old one first. Making the same context current
    // again does not release it.
    if (t_current.context != 0 && t_current.context != found->first) release_current_locked(state);
    // On failure this thread ends up with nothing current, since any other context was already
    // released.
    if (!state.backend->make_current(wanted.native, window)) {
        t_current = ThreadCurrent{};
        wanted.current_on = std::thread::id();
        return FALSE;
    }
    wanted.current_on = me;
    wanted.window = window;
    t_current = ThreadCurrent{found->first, device};
    return TRUE;
}

BOOL APIENTRY wgl_delete_context(HGLRC context) {
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    auto found = state.contexts.find(detail::id_of(context));
    if (found == state.contexts.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting a context current on this thread releases it first. A context current on another
    // thread cannot be deleted.
    if (found->second.current_on != std::thread::id()) {
        if (found->second.current_on != std::this_thread::get_id()) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        release_current_locked(state);
    }
    state.backend->delete_context(found->second.native);
    state.contexts.erase(found);
    // The deleted context may have been the last thing holding a gone window's surface.
    forget_gone_windows_locked(state);
    return TRUE;
}

// Both answers come from this thread's t_current and take no lock.
HGLRC APIENTRY wgl_get_current_context() { return detail::handle_of<HGLRC>(t_current.context); }
HDC APIENTRY wgl_get_current_dc() { return t_current.device; }

// The string stays as it is until the module is registered again.
const char* APIENTRY wgl_get_extensions_string_ext() {
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    // Called only for its side effect of filling the extension string on first use.
    formats_locked(state);
    return state.extensions.c_str();
}
// The device is ignored; the answer is the same string for every device.
const char* APIENTRY wgl_get_extensions_string_arb(HDC /*device*/) { return wgl_get_extensions_string_ext(); }

BOOL APIENTRY wgl_choose_pixel_format_arb(HDC device, const int* int_attributes, const FLOAT* float_attributes,
                                          UINT max_formats, int* formats, UINT* format_count) {
    if (window_of(device) == nullptr) return FALSE;
    // A null format array is allowed only when max_formats is 0, for a call that just counts.
    if (format_count == nullptr || (max_formats > 0 && formats == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The float list carries the same attributes; every one used here is a
    // whole number.
    std::vector<int> attributes;
    for (const int* pair = int_attributes; pair != nullptr && pair[0] != 0; pair += 2) {
        attributes.insert(attributes.end(), {pair[0], pair[1]});
    }
    // Float values are truncated to int, so 1.5 counts as 1. Both lists are merged into one
    // zero-terminated list, with the int pairs first.
    for (const FLOAT* pair = float_attributes; pair != nullptr && pair[0] != 0; pair += 2) {
        attributes.insert(attributes.end(), {static_cast<int>(pair[0]), static_cast<int>(pair[1])});
    }
    attributes.push_back(0);
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    std::vector<int> chosen;
    if (!choose_by_attributes(formats_locked(state), attributes.data(), &chosen)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // format_count gets the number copied, which is at most max_formats, not the total number of
    // matches.
    UINT given = std::min(static_cast<UINT>(chosen.size()), max_formats);
    std::copy_n(chosen.begin(), given, formats);
    *format_count = given;
    return TRUE;
}

// Only with a context current, as on Windows; the WGL extension functions
// first, then whatever the backend's GL has by that name.
PROC APIENTRY wgl_get_proc_address(LPCSTR name) {
    if (t_current.context == 0 || !detail::is_text(name)) return nullptr;
    static const ModuleExport kExtensions[] = {
        {"wglGetExtensionsStringARB", reinterpret_cast<FARPROC>(&wgl_get_extensions_string_arb)},
        {"wglGetExtensionsStringEXT", reinterpret_cast<FARPROC>(&wgl_get_extensions_string_ext)},
        {"wglChoosePixelFormatARB", reinterpret_cast<FARPROC>(&wgl_choose_pixel_format_arb)},
    };
    for (const ModuleExport& entry : kExtensions) {
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    }
    // Any other name starting with "wgl" gives null without asking the backend.
    if (std::strncmp(name, "wgl", 3) == 0) return nullptr;
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    return state.backend ? state.backend->get_proc(name) : nullptr;
}

// No terminating entry: register_gl_module copies these entries into a longer table, which it then
// ends with null.
const ModuleExport kWglExports[] = {
    {"wglCreateContext", reinterpret_cast<FARPROC>(&wgl_create_context)},
    {"wglMakeCurrent", reinterpret_cast<FARPROC>(&wgl_make_current)},
    {"wglDeleteContext", reinterpret_cast<FARPROC>(&wgl_delete_context)},
    {"wglGetProcAddress", reinterpret_cast<FARPROC>(&wgl_get_proc_address)},
    {"wglGetCurrentContext", reinterpret_cast<FARPROC>(&wgl_get_current_context)},
    {"wglGetCurrentDC", reinterpret_cast<FARPROC>(&wgl_get_current_dc)},
    {"wglChoosePixelFormat", reinterpret_cast<FARPROC>(&wgl_choose_pixel_format)},
    {"wglSetPixelFormat", reinterpret_cast<FARPROC>(&wgl_set_pixel_format)},
    {"wglDescribePixelFormat", reinterpret_cast<FARPROC>(&wgl_describe_pixel_format)},
    {"wglGetPixelFormat", reinterpret_cast<FARPROC>(&wgl_get_pixel_format)},
    {"wglSwapBuffers", reinterpret_cast<FARPROC>(&wgl_swap_buffers)},
};

// Export tables stay for the life of the process: a registration that
// replaces one never leaves the module table pointing at freed memory.
std::deque<std::vector<ModuleExport>>& export_tables() {
    // A deque keeps earlier tables where they are while new ones are appended, so pointers to them
    // stay valid.
    static auto& tables = *new std::deque<std::vector<ModuleExport>>;
    return tables;
}

}  // namespace

void register_gl_module(const GlBackend& backend) {
    std::vector<ModuleExport> exports(std::begin(kWglExports), std::end(kWglExports));
    for (const char* const* name = kGl11Names; *name != nullptr; ++name) {
        // A GL 1.1 function the backend does not resolve is left out, so GetProcAddress on
        // "opengl32.dll" returns null for it.
        if (FARPROC address = backend.get_proc(*name)) exports.push_back({*name, address});
    }
    exports.push_back({nullptr, nullptr});
    ModuleState& state = module_state();
    {
        std::lock_guard lock(state.mutex);
        // A new registration drops every context and window format and forces the formats and
        // extension string to load again from the new backend.
        state.backend = &backend;
        state.loaded = false;
        state.formats.clear();
        state.window_formats.clear();
        state.contexts.clear();
        state.extensions.clear();
        export_tables().push_back(std::move(exports));
    }
    // Hooks window_gone, so surfaces of gone windows are swept when the core reports a window
    // gone, and not only at the next call here.
    core::on_window_gone(window_gone);
    // The module table keeps only a pointer, which points into the table just appended to
    // export_tables.
    register_module("opengl32.dll", export_tables().back().data());
}

}  // namespace platform::opengl
