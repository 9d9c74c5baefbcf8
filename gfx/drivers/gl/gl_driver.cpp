/*
 * Drives an OpenGL screen through one main window on the program thread, without an update thread.
 * gl_init loads opengl32.dll and its WGL entry points, starts the window layer, and opens a
 * throw-away probe window whose current context is the only way to read the extension strings;
 * without GL_EXT_bgra it fails. The main window is restyled for windowed or full screen by
 * gl_open_window, which also serves later switches. make_context fills the attribute defaults,
 * picks a pixel format through wglChoosePixelFormatARB (lowering samples after each refusal) or
 * ChoosePixelFormat, and makes the context current. The library routines at the end work only
 * while such a screen is open.
 */
#include "gfx/drivers/gl/gl_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/wgl.h"
#include "gfx/drivers/window/update_thread.h"
#include "gfx/drivers/window/window_driver.h"
#include "gfx/drivers/window/window_events.h"
#include "gfx/drivers/window/window_state.h"

namespace gfx {

namespace gl {

namespace {

using namespace platform;
using namespace window_layer;

// Windowed, OpenGL-capable and double-buffered; the assert pins the combined value.
constexpr DWORD kDescriptorFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
static_assert(kDescriptorFlags == 0x25);
// Bits 16 to 23 of a style go, but for the scroll-bar bits.
constexpr DWORD kFrameBits = 0x00FF0000 & ~0x00300000u;
// Windowed placement keeps z-order and activation, redraws the new frame and skips
// WM_WINDOWPOSCHANGING.
constexpr UINT kWindowedPositionFlags =
    SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;
static_assert(kWindowedPositionFlags == 0x634);
// The combined extension text is cut at kExtensionsSize - 1 characters, leaving room for the
// terminator.
constexpr std::size_t kExtensionsSize = 16384;
// Upper bound that the static_assert in attribute_list checks the longest list against.
constexpr std::size_t kAttributeListSize = 64;

// The GL functions the driver and its routines call, found by name in the
// module in this order.
struct GlFunctions {
    PFNGLENABLEPROC glEnable;
    PFNGLDISABLEPROC glDisable;
    PFNGLGETSTRINGPROC glGetString;
    PFNGLVIEWPORTPROC glViewport;
    PFNGLMATRIXMODEPROC glMatrixMode;
    PFNGLLOADIDENTITYPROC glLoadIdentity;
    PFNGLORTHOPROC glOrtho;
    PFNGLSHADEMODELPROC glShadeModel;
    PFNGLDEPTHMASKPROC glDepthMask;
    PFNGLCLEARCOLORPROC glClearColor;
    PFNGLCLEARPROC glClear;
    PFNGLGENTEXTURESPROC glGenTextures;
    PFNGLDELETETEXTURESPROC glDeleteTextures;
    PFNGLBINDTEXTUREPROC glBindTexture;
    PFNGLTEXIMAGE2DPROC glTexImage2D;
};
// Must follow the member order of GlFunctions: load_gl_functions copies the found pointers over
// the struct by position.
constexpr const char* kGlFunctionNames[] = {
    "glEnable",       "glDisable",     "glGetString",      "glViewport",    "glMatrixMode",
    "glLoadIdentity", "glOrtho",       "glShadeModel",     "glDepthMask",   "glClearColor",
    "glClear",        "glGenTextures", "glDeleteTextures", "glBindTexture", "glTexImage2D",
};
// Holds only while every member is one pointer wide and each name has exactly one member.
static_assert(sizeof(GlFunctions) == std::size(kGlFunctionNames) * sizeof(FARPROC));

// Everything here belongs to the program thread: there is no other.
struct GlState {
    // Loaded in gl_init and freed in gl_exit; gl_exit tears down nothing while it is null.
    HMODULE gl_module;
    PFNWGLCREATECONTEXTPROC wgl_create_context;
    PFNWGLMAKECURRENTPROC wgl_make_current;
    PFNWGLDELETECONTEXTPROC wgl_delete_context;
    PFNWGLGETPROCADDRESSPROC wgl_get_proc_address;
    // Null unless the probe found WGL_ARB_pixel_format; choose_by_attributes depends on it.
    PFNWGLCHOOSEPIXELFORMATARBPROC wgl_choose_pixel_format;
    GlFunctions gl;
    // Not among the functions the driver must have: the texture routine sets
    // the filter with it when it is there (without, textures keep the
    // mipmap filter and show nothing).
    PFNGLTEXPARAMETERIPROC tex_parameteri;
    char gl_extensions[kExtensionsSize];
    // The main window's device and rendering contexts, made by make_context; gl_screen_open tests
    // the rendering context.
    HDC gl_dc;
    HGLRC gl_context;
    // Starts with gl_init's defaults for the probe window; make_context then overwrites its bit
    // counts from the attributes.
    PIXELFORMATDESCRIPTOR descriptor;
};
GlState g_state{};
// Written by gl_set_attribute at any time; make_context fills its zeros with defaults in place, so
// they read back filled.
GlAttributes g_attributes{};
// What make_context chose, reported by gl_choice: the last attribute list tried, whether the ARB
// path chose, the format and multisampling.
GlChoice g_choice;

// What the probe window found, and what it leaves behind.
struct Probe {
    // Each handle stays null until made, so end_probe frees only what the probe got to.
    HWND window = nullptr;
    HDC device = nullptr;
    HGLRC context = nullptr;
};

//----------------------------------------------------------------------------
// The library

template <typename Function>
Function module_function(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

bool load_gl_module(GlState& s) {
    s.gl_module = LoadLibraryA("opengl32.dll");
    if (s.gl_module == nullptr) return false;
    s.wgl_create_context = module_function<PFNWGLCREATECONTEXTPROC>(s.gl_module, "wglCreateContext");
    // Each entry point is looked up only when the previous one was found; the module is kept only
    // when all three are.
    s.wgl_make_current =
        s.wgl_create_context ? module_function<PFNWGLMAKECURRENTPROC>(s.gl_module, "wglMakeCurrent") : nullptr;
    s.wgl_delete_context =
        s.wgl_make_current ? module_function<PFNWGLDELETECONTEXTPROC>(s.gl_module, "wglDeleteContext") : nullptr;
    if (s.wgl_delete_context != nullptr) return true;
    FreeLibrary(s.gl_module);
    s.gl_module = nullptr;
    return false;
}

bool load_gl_functions(GlState& s) {
    // Every name must resolve, or nothing is stored and the probe fails.
    FARPROC found[std::size(kGlFunctionNames)] = {};
    for (std::size_t i = 0; i < std::size(kGlFunctionNames); ++i) {
        found[i] = GetProcAddress(s.gl_module, kGlFunctionNames[i]);
        if (found[i] == nullptr) return false;
    }
    std::memcpy(&s.gl, found, sizeof s.gl);
    // Optional: a null result does not fail the load.
    s.tex_parameteri = module_function<PFNGLTEXPARAMETERIPROC>(s.gl_module, "glTexParameteri");
    return true;
}

// The GL extension string, then the WGL one. A space goes between them when
// the GL string does not end with one, so that neither string's last name
// runs into the other's first.
void fill_extensions(GlState& s, const char* wgl_extensions) {
    // Needs the probe's context current; a null result leaves the GL part empty.
    const auto* gl_text = reinterpret_cast<const char*>(s.gl.glGetString(GL_EXTENSIONS));
    std::size_t used = 0;
    auto append = [&](const char* text) {
        // `room` never counts the last byte, so an append past the end is cut short: with 16380
        // bytes used, only 3 characters of the next string go in.
        const std::size_t room = kExtensionsSize - 1 - used;
        const std::size_t length = std::min(std::strlen(text), room);
        std::memcpy(s.gl_extensions + used, text, length);
        used += length;
    };
    std::memset(s.gl_extensions, 0, kExtensionsSize);
    if (gl_text != nullptr) append(gl_text);
    // GL text "A B" and WGL text "W" give "A B W"; a GL text already ending in a space gets
    // nothing added.
    if (used > 0 && s.gl_extensions[used - 1] != ' ' && wgl_extensions != nullptr && *wgl_extensions != '\0') {
        append(" ");
    }
    if (wgl_extensions != nullptr) append(wgl_extensions);
    // The last byte always ends the string.
    s.gl_extensions[kExtensionsSize - 1] = '\0';
}

const char* wgl_extension_string(const GlState& s, HDC device) {
    if (s.wgl_get_proc_address == nullptr) return nullptr;
    // The ARB query takes the device context and is tried first; the EXT one takes none.
    if (auto arb =
            reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(s.wgl_get_proc_address("wglGetExtensionsStringARB"))) {
        return arb(device);
    }
    if (auto ext =
            reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(s.wgl_get_proc_address("wglGetExtensionsStringEXT"))) {
        return ext();
    }
    return nullptr;
}

void end_probe(GlState& s, Probe& probe) {
    if (probe.context != nullptr) {
        // The context is made not current before it is deleted, and the device context is released
        // before its window is destroyed.
        s.wgl_make_current(nullptr, nullptr);
        s.wgl_delete_context(probe.context);
    }
    if (probe.device != nullptr) ReleaseDC(probe.window, probe.device);
    if (probe.window != nullptr) DestroyWindow(probe.window);
}

// A throw-away window with a context current: the extensions can only be
// read through one. True when the GL can upload BGRA pixels.
bool probe_extensions(GlState& s) {
    const WindowState& state = window_state();
    Probe probe;
    // An 8 x 8 popup of the driver's window class, never shown.
    probe.window = CreateWindowExA(0, state.class_name, "OpenGL setup", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                                   0, 8, 8, nullptr, nullptr, state.instance, nullptr);
    if (probe.window == nullptr) return false;
    probe.device = GetDC(probe.window);
    // A window's pixel format can be set only once, so probing on its own window leaves the main
    // window free for the format make_context chooses.
    bool ready = SetPixelFormat(probe.device, ChoosePixelFormat(probe.device, &s.descriptor), &s.descriptor);
    probe.context = ready ? s.wgl_create_context(probe.device) : nullptr;
    // Without a current context no GL function may be called at all.
    ready = probe.context != nullptr && s.wgl_make_current(probe.device, probe.context);
    // Fetched even when the context failed; wgl_extension_string and gl_get_proc_address check it
    // for null first.
    s.wgl_get_proc_address = module_function<PFNWGLGETPROCADDRESSPROC>(s.gl_module, "wglGetProcAddress");
    const char* wgl_extensions = ready ? wgl_extension_string(s, probe.device) : nullptr;
    // The GL functions load only with a current context; missing ones fail the probe just as a
    // missing GL_EXT_bgra does.
    bool found = ready && load_gl_functions(s);
    if (found) {
        fill_extensions(s, wgl_extensions);
        // gl_load_texture uploads GL_BGRA_EXT data, so this extension is required.
        found = has_word(s.gl_extensions, "GL_EXT_bgra");
    }
    // wglChoosePixelFormatARB is fetched while the probe context is still current.
    if (found && has_word(s.gl_extensions, "WGL_ARB_pixel_format") && s.wgl_get_proc_address != nullptr) {
        s.wgl_choose_pixel_format =
            reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(s.wgl_get_proc_address("wglChoosePixelFormatARB"));
    }
    end_probe(s, probe);
    return found;
}

//----------------------------------------------------------------------------
// The window

DWORD windowed_style(DWORD style, int32_t flags) {
    // Adds caption and all boxes, drops popup and sizing border, and removes maximise for
    // WINDOW_NO_SWITCH; other bits of the style survive.
    style = (style | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX) & ~(WS_POPUP | WS_THICKFRAME);
    if (flags & WINDOW_NO_SWITCH) style &= ~WS_MAXIMIZEBOX;
    return style;
}

void store_refresh_rate() {
    if (ScreenState* screen = current_screen()) {
        // 0 while there is no device context yet, as at gl_init's first open; make_context stores
        // it again once it has one.
        screen->refresh_rate = g_state.gl_dc ? GetDeviceCaps(g_state.gl_dc, VREFRESH) : 0;
    }
}

// Restyles the one window for windowed or full screen (also at a switch,
// where the window, its device context and the GL context all stay).
int gl_open_window() {
    WindowState& state = window_state();
    // The current style is read back so bits set elsewhere survive each restyle.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(state.window, GWL_STYLE));
    const bool full_screen = (state.flags & WINDOW_FULL_SCREEN) != 0;
    if (full_screen && !change_to_full_screen(state)) return -1;
    const bool bare = full_screen || (state.flags & WINDOW_NO_FRAME);
    // Full screen and frameless both clear the frame bits and become a popup.
    const DWORD new_style = bare ? (style & ~kFrameBits) | WS_POPUP : windowed_style(style, state.flags);
    const UINT position_flags = full_screen ? SWP_FRAMECHANGED : kWindowedPositionFlags;
    SetWindowLongA(state.window, GWL_STYLE, static_cast<LONG>(new_style));
    RECT rect{0, 0, state.width, state.height};
    int x = 0, y = 0;
    if (!full_screen) {
        AdjustWindowRect(&rect, new_style, FALSE);
        // Centred from the adjusted rectangle's right and bottom edges.
        x = (GetSystemMetrics(SM_CXSCREEN) - rect.right) >> 1;
        y = (GetSystemMetrics(SM_CYSCREEN) - rect.bottom) >> 1;
    }
    SetWindowPos(state.window, nullptr, x, y, rect.right - rect.left, rect.bottom - rect.top, position_flags);
    ShowWindow(state.window, SW_SHOW);
    SetForegroundWindow(state.window);
    // Marks the window active so gl_poll_events samples the keys.
    state.is_active = 1;
    store_refresh_rate();
    return 0;
}

void gl_close_window() {
    WindowState& state = window_state();
    // Only the display mode and visibility change; the window and both contexts live on until
    // gl_exit, so a switch reopens the same window.
    if (state.flags & WINDOW_FULL_SCREEN) ChangeDisplaySettingsA(nullptr, 0);
    ShowWindow(state.window, SW_HIDE);
}

//----------------------------------------------------------------------------
// The pixel format

void copy_into_descriptor(const GlAttributes& a, PIXELFORMATDESCRIPTOR& d) {
    // Descriptor counts are bytes, so each attribute is clamped to 0..255: 300 becomes 255.
    auto byte = [](int32_t value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); };
    d.cColorBits = byte(a[GL_ATTRIBUTE_COLOR_BITS]);
    d.cRedBits = byte(a[GL_ATTRIBUTE_RED_BITS]);
    d.cGreenBits = byte(a[GL_ATTRIBUTE_GREEN_BITS]);
    d.cBlueBits = byte(a[GL_ATTRIBUTE_BLUE_BITS]);
    d.cAlphaBits = byte(a[GL_ATTRIBUTE_ALPHA_BITS]);
    d.cDepthBits = byte(a[GL_ATTRIBUTE_DEPTH_BITS]);
    d.cStencilBits = byte(a[GL_ATTRIBUTE_STENCIL_BITS]);
    d.cAccumBits = byte(a[GL_ATTRIBUTE_ACCUM_BITS]);
    d.cAccumRedBits = byte(a[GL_ATTRIBUTE_ACCUM_RED_BITS]);
    d.cAccumGreenBits = byte(a[GL_ATTRIBUTE_ACCUM_GREEN_BITS]);
    d.cAccumBlueBits = byte(a[GL_ATTRIBUTE_ACCUM_BLUE_BITS]);
    d.cAccumAlphaBits = byte(a[GL_ATTRIBUTE_ACCUM_ALPHA_BITS]);
}

// Index of the samples value in the list, or -1 when it asks for none.
int samples_index(const std::vector<int32_t>& list) {
    // The list is name-value pairs ending in 0; the index returned is the value's, one past
    // WGL_SAMPLES_ARB.
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        if (list[i] == WGL_SAMPLES_ARB) return static_cast<int>(i) + 1;
    }
    return -1;
}

// wglChoosePixelFormatARB with the list, two samples fewer after each
// refusal; 0 when nothing fits.
int choose_by_attributes(GlState& s, std::vector<int32_t>& list) {
    // Null without WGL_ARB_pixel_format; make_context then uses ChoosePixelFormat.
    if (s.wgl_choose_pixel_format == nullptr) return 0;
    const int samples = samples_index(list);
    for (;;) {
        int format = 0;
        UINT count = 0;
        // Recorded on every try, so gl_choice reports the last list tried.
        g_choice.attribute_list = list;
        // Only one match is asked for; a true return with no match counts as a refusal.
        if (s.wgl_choose_pixel_format(s.gl_dc, list.data(), nullptr, 1, &format, &count) && count >= 1 && format != 0) {
            return format;
        }
        // Without a samples entry there is nothing to lower.
        if (samples < 0) return 0;
        // Samples 4 are tried as 4, 2 and 0; the next step would be -2, so 0 is returned. The list
        // changes in place, so the caller sees the last value tried.
        list[static_cast<std::size_t>(samples)] -= 2;
        if (list[static_cast<std::size_t>(samples)] < 0) return 0;
    }
}

int32_t screen_depth(int32_t fallback) {
    const ScreenState* screen = current_screen();
    return screen != nullptr ? screen->depth : fallback;
}

int make_context(GlState& s, int32_t depth, int32_t flags) {
    // Defaults follow the open screen's depth when there is one, else the depth passed to gl_init.
    fill_attribute_defaults(g_attributes, screen_depth(depth), flags);
    copy_into_descriptor(g_attributes, s.descriptor);
    std::vector<int32_t> list = attribute_list(g_attributes);
    // The main window's device context stays in g_state until gl_exit releases it.
    s.gl_dc = GetDC(window_state().window);
    if (s.gl_dc == nullptr) return -1;
    store_refresh_rate();
    int format = choose_by_attributes(s, list);
    g_choice.chose_by_attributes = format != 0;
    // ChoosePixelFormat with the descriptor is used when the ARB path is missing or found nothing;
    // SetPixelFormat gets the descriptor either way.
    if (format == 0) format = ChoosePixelFormat(s.gl_dc, &s.descriptor);
    if (format == 0 || !SetPixelFormat(s.gl_dc, format, &s.descriptor)) return -1;
    g_choice.format = format;
    s.gl_context = s.wgl_create_context(s.gl_dc);
    if (s.gl_context == nullptr || !s.wgl_make_current(s.gl_dc, s.gl_context)) return -1;
    const int samples = samples_index(list);
    // Multisampling is enabled only when the ARB path chose the format with a final samples value
    // above 0; after falling to 0 samples it stays off.
    g_choice.multisample_enabled = g_choice.chose_by_attributes && samples >= 0 && list[samples] > 0;
    if (g_choice.multisample_enabled) s.gl.glEnable(GL_MULTISAMPLE_ARB);
    return 0;
}

int32_t default_channel_bits(int32_t k) {
    // Indexed by bytes per colour, clamped to 1..4: 1 byte gives 0, 2 give 5, 3 and 4 give 8 bits
    // per channel.
    constexpr int32_t kChannel[] = {0, 5, 8, 8};
    return kChannel[std::clamp(k, 1, 4) - 1];
}

// Only 4 bytes per colour get an 8-bit alpha default.
int32_t default_alpha_bits(int32_t k) { return std::clamp(k, 1, 4) == 4 ? 8 : 0; }

// An OpenGL screen of the open screen record; its routines run only then.
bool gl_screen_open() {
    // Needs both the screen flag and a live context; until make_context succeeds every routine
    // below returns its failure value.
    const ScreenState* screen = current_screen();
    return screen != nullptr && (screen->flags & SCREEN_OPENGL) && g_state.gl_context != nullptr;
}

}  // namespace

//----------------------------------------------------------------------------
// Defaults and the attribute list

void fill_attribute_defaults(GlAttributes& a, int32_t screen_depth, int32_t flags) {
    // Only zero entries get defaults, so values set through gl_set_attribute are kept.
    int32_t& colour = a[GL_ATTRIBUTE_COLOR_BITS];
    if (colour == 0) {
        colour = a[GL_ATTRIBUTE_RED_BITS] + a[GL_ATTRIBUTE_GREEN_BITS] + a[GL_ATTRIBUTE_BLUE_BITS] +
                 a[GL_ATTRIBUTE_ALPHA_BITS];
    }
    // With no colour or channel bits given, the screen depth is used.
    if (colour == 0) colour = screen_depth;
    // Bytes per colour, rounded up: 16 gives 2, so red, green and blue default to 5 and alpha to
    // 0; 32 gives 4, so 8 each and alpha 8.
    const int32_t k = (colour + 7) / 8;
    for (int32_t channel : {GL_ATTRIBUTE_RED_BITS, GL_ATTRIBUTE_GREEN_BITS, GL_ATTRIBUTE_BLUE_BITS}) {
        if (a[channel] == 0) a[channel] = default_channel_bits(k);
    }
    if (a[GL_ATTRIBUTE_ALPHA_BITS] == 0) a[GL_ATTRIBUTE_ALPHA_BITS] = default_alpha_bits(k);

    int32_t& accumulation = a[GL_ATTRIBUTE_ACCUM_BITS];
    if (accumulation == 0) {
        accumulation = a[GL_ATTRIBUTE_ACCUM_RED_BITS] + a[GL_ATTRIBUTE_ACCUM_GREEN_BITS] +
                       a[GL_ATTRIBUTE_ACCUM_BLUE_BITS] + a[GL_ATTRIBUTE_ACCUM_ALPHA_BITS];
    }
    // With nothing asked for, the flag gives 32 accumulation bits, which become 8 per channel and
    // 8 of alpha; without it there is none.
    if (accumulation == 0 && (flags & SCREEN_GL_ACCUMULATION)) accumulation = 32;
    if (accumulation != 0) {
        const int32_t accumulation_k = (accumulation + 7) / 8;
        for (int32_t channel :
             {GL_ATTRIBUTE_ACCUM_RED_BITS, GL_ATTRIBUTE_ACCUM_GREEN_BITS, GL_ATTRIBUTE_ACCUM_BLUE_BITS}) {
            if (a[channel] == 0) a[channel] = default_channel_bits(accumulation_k);
        }
        if (a[GL_ATTRIBUTE_ACCUM_ALPHA_BITS] == 0)
            a[GL_ATTRIBUTE_ACCUM_ALPHA_BITS] = default_alpha_bits(accumulation_k);
    }
    // A 16-bit depth buffer is asked for unless another size was set.
    if (a[GL_ATTRIBUTE_DEPTH_BITS] == 0) a[GL_ATTRIBUTE_DEPTH_BITS] = 16;
    if (a[GL_ATTRIBUTE_STENCIL_BITS] == 0 && (flags & SCREEN_GL_STENCIL)) a[GL_ATTRIBUTE_STENCIL_BITS] = 8;
    if (a[GL_ATTRIBUTE_SAMPLES] == 0 && (flags & SCREEN_GL_MULTISAMPLE)) a[GL_ATTRIBUTE_SAMPLES] = 4;
}

std::vector<int32_t> attribute_list(const GlAttributes& a) {
    // Window drawing, full acceleration and double buffering are always required.
    std::vector<int32_t> list = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                                 WGL_DOUBLE_BUFFER_ARB,  1};
    auto add = [&](int32_t name, int32_t value) { list.insert(list.end(), {name, value}); };
    add(WGL_COLOR_BITS_ARB, a[GL_ATTRIBUTE_COLOR_BITS]);
    add(WGL_RED_BITS_ARB, a[GL_ATTRIBUTE_RED_BITS]);
    add(WGL_GREEN_BITS_ARB, a[GL_ATTRIBUTE_GREEN_BITS]);
    add(WGL_BLUE_BITS_ARB, a[GL_ATTRIBUTE_BLUE_BITS]);
    add(WGL_ALPHA_BITS_ARB, a[GL_ATTRIBUTE_ALPHA_BITS]);
    add(WGL_DEPTH_BITS_ARB, a[GL_ATTRIBUTE_DEPTH_BITS]);
    const std::pair<int32_t, int32_t> optional[] = {
        {WGL_ACCUM_BITS_ARB, a[GL_ATTRIBUTE_ACCUM_BITS]},
        {WGL_ACCUM_RED_BITS_ARB, a[GL_ATTRIBUTE_ACCUM_RED_BITS]},
        {WGL_ACCUM_GREEN_BITS_ARB, a[GL_ATTRIBUTE_ACCUM_GREEN_BITS]},
        {WGL_ACCUM_BLUE_BITS_ARB, a[GL_ATTRIBUTE_ACCUM_BLUE_BITS]},
        {WGL_ACCUM_ALPHA_BITS_ARB, a[GL_ATTRIBUTE_ACCUM_ALPHA_BITS]},
        {WGL_STENCIL_BITS_ARB, a[GL_ATTRIBUTE_STENCIL_BITS]},
    };
    // Zero-valued optional attributes are left out rather than asked for as 0.
    for (const auto& [name, value] : optional) {
        if (value != 0) add(name, value);
    }
    // Sampling adds two pairs; the WGL_SAMPLES_ARB value is the one choose_by_attributes lowers.
    if (a[GL_ATTRIBUTE_SAMPLES] != 0) {
        add(WGL_SAMPLE_BUFFERS_ARB, 1);
        add(WGL_SAMPLES_ARB, a[GL_ATTRIBUTE_SAMPLES]);
    }
    list.push_back(0);
    // Three fixed pairs, six required and six optional pairs, two sample pairs and the terminator:
    // 35 entries at most.
    static_assert(6 + 2 * 6 + 2 * 6 + 4 + 1 <= kAttributeListSize);
    return list;
}

bool has_word(const char* list, const char* name) {
    // Null strings and an empty name match nothing.
    if (list == nullptr || name == nullptr || *name == '\0') return false;
    const std::size_t length = std::strlen(name);
    // Each hit needs a space or a string edge on both sides, else the search resumes one character
    // later; so GL_EXT_bgra is not found in a list holding only GL_EXT_bgra_x.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

GlChoice gl_choice() { return g_choice; }

//----------------------------------------------------------------------------
// The driver's slots

int gl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags) {
    // Resets everything, then sets the descriptor the probe window's format is chosen with.
    GlState& s = g_state;
    s = GlState{};
    s.descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    s.descriptor.nVersion = 1;
    s.descriptor.dwFlags = kDescriptorFlags;
    s.descriptor.iPixelType = PFD_TYPE_RGBA;
    s.descriptor.cColorBits = 32;
    // Depths below 8 are raised to 8.
    depth = std::max(depth, 8);
    g_choice = GlChoice{};
    clear_window_state();
    // Only OpenGL requests are taken.
    if (!(flags & WINDOW_OPENGL)) return -1;
    if (!load_gl_module(s)) return -1;
    WindowState& state = window_state();
    state.open_window = gl_open_window;
    state.close_window = gl_close_window;
    // No paint callback and no update thread: the program thread presents through gl_flip and
    // pumps messages through gl_poll_events.
    state.paint = nullptr;
    state.thread_proc = nullptr;
    if (start_window_driver(title, width, height, depth, refresh_rate, flags) != 0) return -1;
    // Fails init when GL_EXT_bgra or any required GL function is missing.
    if (!probe_extensions(s)) return -1;
    // The main window starts as an 8 x 8 popup; gl_open_window gives it its style, size and
    // position.
    if (make_main_window(WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 8, 8) != 0) return -1;
    if (gl_open_window() != 0) return -1;
    // The context is made last, on the finished window.
    return make_context(s, depth, flags);
}

void gl_exit() {
    GlState& s = g_state;
    WindowState& state = window_state();
    if (s.gl_module != nullptr) {
        if (s.gl_context != nullptr) {
            // Teardown runs in reverse of setup: context unmade and deleted, device context
            // released, display mode restored, window destroyed, library freed.
            s.wgl_make_current(nullptr, nullptr);
            s.wgl_delete_context(s.gl_context);
        }
        if (s.gl_dc != nullptr) ReleaseDC(state.window, s.gl_dc);
        if (state.flags & WINDOW_FULL_SCREEN) ChangeDisplaySettingsA(nullptr, 0);
        if (state.window != nullptr) DestroyWindow(state.window);
        state.window = nullptr;
        FreeLibrary(s.gl_module);
    }
    // Reset whether or not the module loaded, so no handle survives into the next init.
    s = GlState{};
    stop_window_driver();
}

void gl_flip() {
    // Shows the back buffer of the double-buffered format.
    if (g_state.gl_dc != nullptr) SwapBuffers(g_state.gl_dc);
}

void gl_poll_events() {
    // Key states are sampled only while the window is active; the message queue is drained on
    // every call.
    if (window_state().is_active) sample_key_states();
    drain_message_queue();
}

int32_t* gl_fetch_modes(int32_t depth, int32_t* count) {
    // Exactly the depth: 15 and 16, 24 and 32 stay apart here.
    return window_layer::display_modes_matching([](int64_t bits, int32_t wanted) { return bits == wanted; }, depth,
                                                count);
}

}  // namespace gl

//----------------------------------------------------------------------------
// The library routines

void* gl_get_proc_address(const char* name) {
    const gl::GlState& s = gl::g_state;
    const ScreenState* screen = current_screen();
    // Null unless an OpenGL screen record is current and the library is loaded.
    if (name == nullptr || screen == nullptr || !(screen->flags & SCREEN_OPENGL) || s.gl_module == nullptr) {
        return nullptr;
    }
    // wglGetProcAddress covers extension functions; the module's exports cover the core functions
    // it does not return.
    platform::PROC found = s.wgl_get_proc_address ? s.wgl_get_proc_address(name) : nullptr;
    if (found == nullptr) found = platform::GetProcAddress(s.gl_module, name);
    return reinterpret_cast<void*>(found);
}

int32_t gl_setup_2d() {
    using namespace platform;
    if (!gl::gl_screen_open()) return -1;
    const gl::GlFunctions& f = gl::g_state.gl;
    const window_layer::WindowState& state = window_layer::window_state();
    // A pixel-unit projection with y growing downward: glOrtho's bottom is the height and its top
    // 0, both shifted by -0.325.
    f.glViewport(0, 0, state.width, state.height);
    f.glMatrixMode(GL_PROJECTION);
    f.glLoadIdentity();
    f.glOrtho(-0.325, state.width - 0.325, state.height - 0.325, -0.325, -1.0, 1.0);
    f.glMatrixMode(GL_MODELVIEW);
    f.glLoadIdentity();
    // Flat shading, no depth test or depth writes, and the colour buffer cleared to opaque black.
    f.glShadeModel(GL_FLAT);
    f.glDisable(GL_DEPTH_TEST);
    f.glDepthMask(GL_FALSE);
    f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f.glClear(GL_COLOR_BUFFER_BIT);
    return 0;
}

int32_t gl_texture_size(int32_t size) {
    // Above 2^30 the next power of two would overflow int32_t, so 0 is returned.
    if (size > (1 << 30)) return 0;
    // Smallest power of two not below size: 100 gives 128, 64 stays 64, and sizes up to 1 give 1.
    int32_t power = 1;
    while (power < size) power <<= 1;
    return power;
}

uint32_t gl_load_texture(uint32_t texture, const void* pixels, int32_t width, int32_t height, int32_t pitch) {
    using namespace platform;
    // 0 is the failure value, since it is never a texture name glGenTextures returns.
    if (!gl::gl_screen_open() || pixels == nullptr || width < 1 || height < 1) return 0;
    const int32_t texture_width = gl_texture_size(width), texture_height = gl_texture_size(height);
    // pitch / 4 below width means a source row shorter than width 4-byte pixels.
    if (texture_width == 0 || texture_height == 0 || pitch / 4 < width) return 0;
    const std::size_t row_bytes = static_cast<std::size_t>(texture_width) * 4;
    // Zeroed so the padding right of and below the picture is all zero bytes: a 100 x 60 picture
    // goes into the top-left of a 128 x 64 buffer.
    auto* padded = static_cast<uint8_t*>(std::calloc(row_bytes, static_cast<std::size_t>(texture_height)));
    if (padded == nullptr) return 0;
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(padded + row_bytes * static_cast<std::size_t>(y),
                    static_cast<const uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch,
                    static_cast<std::size_t>(width) * 4);
    }
    const gl::GlState& s = gl::g_state;
    GLuint name = texture;
    // Texture 0 asks for a new name; any other is bound and its image replaced.
    if (name == 0) s.gl.glGenTextures(1, &name);
    s.gl.glBindTexture(GL_TEXTURE_2D, name);
    // Nearest filtering on both axes, only when glTexParameteri was found.
    if (s.tex_parameteri != nullptr) {
        s.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        s.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // Uploaded as BGRA bytes, which the probe made sure the GL accepts.
    s.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture_width, texture_height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                      padded);
    std::free(padded);
    return name;
}

void gl_delete_texture(uint32_t texture) {
    if (texture == 0 || !gl::gl_screen_open()) return;
    const platform::GLuint name = texture;
    gl::g_state.gl.glDeleteTextures(1, &name);
}

void gl_set_attribute(int32_t attribute, int32_t value) {
    // Out-of-range attributes and negative values are ignored; the rest take effect at the next
    // make_context.
    if (attribute < 0 || attribute >= GL_ATTRIBUTE_COUNT || value < 0) return;
    gl::g_attributes[static_cast<std::size_t>(attribute)] = value;
}

int32_t gl_get_attribute(int32_t attribute) {
    // Out-of-range attributes read as 0.
    if (attribute < 0 || attribute >= GL_ATTRIBUTE_COUNT) return 0;
    return gl::g_attributes[static_cast<std::size_t>(attribute)];
}

// Where the GDI table has set_palette this one has null, and its last two slots hold gl_flip and
// gl_poll_events.
const DisplayDriver gl_driver{
    "OpenGL",
    gl::gl_init,
    gl::gl_exit,
    window_layer::lock,
    window_layer::unlock,
    nullptr,
    window_layer::wait_vsync,
    window_layer::get_mouse,
    window_layer::set_mouse,
    window_layer::set_window_title,
    window_layer::set_window_pos,
    gl::gl_fetch_modes,
    gl::gl_flip,
    gl::gl_poll_events,
};

}  // namespace gfx
