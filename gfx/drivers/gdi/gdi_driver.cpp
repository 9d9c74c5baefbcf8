/*
 * Runs the GDI display path on the shared window layer. gdi_init installs its open, close and
 * paint callbacks and thread procedure, then leaves the rest to start_window_driver.
 * gdi_open_window builds the window (centred, full screen or layered), a top-down DIB header with
 * a colour table, an optional converter with a 4-byte-aligned row buffer, and a logical palette;
 * any failing step returns -1. Each update pass refreshes the palette, then present converts the
 * changed rows when needed and sends them as one span. gdi_paint resends the whole picture from
 * the same source. gdi_close_window frees everything and nulls the pointers that paint and the
 * pass check before drawing.
 */
#include "gfx/drivers/gdi/gdi_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/window/update_thread.h"
#include "gfx/drivers/window/window_driver.h"
#include "gfx/drivers/window/window_events.h"
#include "gfx/drivers/window/window_state.h"
#include "gfx/pixels/converters.h"

namespace gfx {

namespace gdi {

namespace {

using namespace platform;
using namespace window_layer;

// Full screen is a bare popup the size of the display mode; the two windowed styles below differ
// only in the maximise box.
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kFixedFrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kSwitchableFrameStyle = kFixedFrameStyle | WS_MAXIMIZEBOX;
constexpr WORD kLogPaletteVersion = 0x300;
// Colour key of a shaped window above 8 bits: with LWA_COLORKEY, every pixel of exactly this RGB
// value is shown as transparent.
constexpr uint32_t kMagenta = 0xFF00FF;

// The driver's display objects. Update thread, under the screen lock (made by
// open_window, used by the pass and paint, freed by close_window).
struct GdiState {
    BITMAPINFO* bitmap_info;  // header and a 256-entry colour table
    uint8_t* row_buffer;      // converted rows, when a converter is in use
    int32_t row_pitch;        // bytes per row of row_buffer
    // Logical palette built from state.palette; paint and apply_palette select it into the
    // window's device context.
    HPALETTE palette;
};
// Reset to all-null at the start of each open; close frees and nulls what open made.
GdiState g_gdi{};

// Header and colour table come from one zeroed calloc block, so the table is black until
// apply_palette fills it; gdi_close_window releases it with std::free.
BITMAPINFO* new_bitmap_info(const WindowState& state) {
    auto* info = static_cast<BITMAPINFO*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + kPaletteSize * sizeof(RGBQUAD)));
    if (info == nullptr) return nullptr;
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = state.width;
    header.biHeight = -state.height;  // rows top-down, as the framebuffer holds them
    header.biPlanes = 1;
    // The screen depth as it stands; a 16-bit screen always gets a converter that targets 15 (see
    // choose_converter), the layout a 16-bit BI_RGB bitmap uses.
    header.biBitCount = static_cast<WORD>(state.depth);
    header.biCompression = BI_RGB;
    header.biClrUsed = kPaletteSize;
    return info;
}

// The colour table entries of the bitmap, past the header.
RGBQUAD* colour_table() { return g_gdi.bitmap_info->bmiColors; }

// No frame gives a bare popup; otherwise a captioned window, with a maximise box unless
// WINDOW_NO_SWITCH is set.
DWORD windowed_style(int32_t flags) {
    if (flags & WINDOW_NO_FRAME) return WS_POPUP;
    return (flags & WINDOW_NO_SWITCH) ? kFixedFrameStyle : kSwitchableFrameStyle;
}

// Centres a window whose client area is width x height on the desktop.
int make_centred_window(DWORD style, DWORD ex_style, const WindowState& state) {
    // AdjustWindowRect grows the rectangle by the frame the style adds, so the client area stays
    // exactly width x height.
    RECT outer{0, 0, state.width, state.height};
    AdjustWindowRect(&outer, style, FALSE);
    int outer_width = outer.right - outer.left, outer_height = outer.bottom - outer.top;
    // Halving the leftover space centres it: a 1024-wide screen and a 648-wide outer window give x
    // = 188.
    int x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) >> 1;
    int y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) >> 1;
    return make_main_window(style | WS_VISIBLE, ex_style, x, y, outer_width, outer_height);
}

using SetLayeredWindowAttributesFn = BOOL (*)(HWND, DWORD, BYTE, DWORD);

// Looked up by name at run time, so a user32 without it only makes this return false and the
// shaped open fail.
bool key_out_background(const WindowState& state) {
    FARPROC found = GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes");
    if (found == nullptr) return false;
    auto set_attributes = reinterpret_cast<SetLayeredWindowAttributesFn>(found);
    // The key is palette index 0 on 8-bit screens and magenta otherwise; the alpha argument plays
    // no part with LWA_COLORKEY alone.
    set_attributes(state.window, state.depth <= 8 ? 0 : kMagenta, 0, LWA_COLORKEY);
    return true;
}

// Display rows per framebuffer row; 1 when there is no screen or the stored value is below 1.
int32_t scanline_size() {
    const ScreenState* screen = current_screen();
    return screen ? std::max(screen->scanline_size, 1) : 1;
}

// Each changed row of a 32-bit screen without its alpha byte, which would
// otherwise take part in the layered window's colour-key comparison.
void shaped_row_copy(uint8_t* destination, int32_t destination_pitch) {
    const ScreenState* screen = current_screen();
    // Only 32-bit screens are handled; any other depth returns without writing.
    if (screen == nullptr || screen->bytes_per_pixel != 4) return;
    const int32_t scan = std::max(screen->scanline_size, 1);
    for (int32_t y = 0; y < screen->height; ++y) {
        if (!screen->dirty_rows[y]) continue;
        const uint8_t* source = screen->visible_buffer + static_cast<std::ptrdiff_t>(y) * screen->pitch;
        for (int32_t copy = 0; copy < scan; ++copy) {
            // Display row y * scan + copy: with scan 2, framebuffer row 3 fills rows 6 and 7 of
            // the row buffer.
            uint8_t* row = destination + static_cast<std::ptrdiff_t>(y * scan + copy) * destination_pitch;
            for (int32_t x = 0; x < screen->width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, source + 4 * x, 4);
                // With the top byte cleared, a pixel whose RGB equals kMagenta matches the key
                // whatever its alpha was.
                pixel &= 0x00FFFFFF;
                std::memcpy(row + 4 * x, &pixel, 4);
            }
        }
    }
}

// The converter the screen needs, or null when rows can go to the device as
// they are. `needed` tells whether a missing converter is a failure.
PixelConverter choose_converter(const WindowState& state, bool& needed) {
    const bool odd_width = state.width % 4 != 0;
    // Doubled modes have more display rows than framebuffer rows: a converter
    // puts each framebuffer row on its display rows.
    const bool doubled = scanline_size() > 1;
    // A 16-bit screen always needs one; at 8, 15, 24 and 32 bits only a width not a multiple of 4
    // or doubled rows do. Example: 640 wide at 32 bits with scan 1 needs none, 642 wide does.
    needed = state.depth > 15 ? state.depth == 16 || odd_width || doubled : odd_width || doubled;
    // A shaped 32-bit window always takes the alpha-stripping copy, even when nothing else needs
    // converting.
    if ((state.flags & WINDOW_SHAPED) && state.depth == 32) {
        needed = true;
        return shaped_row_copy;
    }
    if (!needed) return nullptr;
    // A null result here while `needed` is set makes gdi_open_window fail.
    return select_converter(state.depth == 16 ? 15 : state.depth, false);
}

bool make_row_buffer(const WindowState& state) {
    const ScreenState* screen = current_screen();
    if (screen == nullptr) return false;
    // The pitch is rounded up to a multiple of 4 (30 becomes 32); the height counts display rows,
    // so doubled rows fit.
    g_gdi.row_pitch = (screen->pitch + 3) & ~3;
    g_gdi.row_buffer = static_cast<uint8_t*>(
        std::calloc(static_cast<std::size_t>(g_gdi.row_pitch) * static_cast<std::size_t>(state.height), 1));
    return g_gdi.row_buffer != nullptr;
}

bool make_palette(const WindowState& state) {
    // LOGPALETTE already holds one entry, so only kPaletteSize - 1 more are allocated.
    auto* logical =
        static_cast<LOGPALETTE*>(std::malloc(sizeof(LOGPALETTE) + (kPaletteSize - 1) * sizeof(PALETTEENTRY)));
    if (logical == nullptr) return false;
    logical->palVersion = kLogPaletteVersion;
    logical->palNumEntries = kPaletteSize;
    std::memcpy(logical->palPalEntry, state.palette, sizeof state.palette);
    g_gdi.palette = CreatePalette(logical);
    std::free(logical);
    return g_gdi.palette != nullptr;
}

void store_refresh_rate(HDC device) {
    if (ScreenState* screen = current_screen()) screen->refresh_rate = GetDeviceCaps(device, VREFRESH);
}

int gdi_open_window() {
    WindowState& state = window_state();
    // Starting from all-null lets gdi_close_window free only what was made before a failure return
    // below.
    g_gdi = {};
    DWORD style, ex_style = 0;
    const bool full_screen = state.flags & WINDOW_FULL_SCREEN;
    if (full_screen) {
        if (!change_to_full_screen(state)) return -1;
        style = kFullScreenStyle;
    } else {
        style = windowed_style(state.flags);
        if (state.flags & WINDOW_SHAPED) {
            // Layered windows need os_version 0x0500 or above; below that a shaped window is
            // refused.
            if (state.os_version < 0x0500) return -1;
            ex_style = WS_EX_LAYERED;
        }
    }
    int made = full_screen ? make_main_window(style | WS_VISIBLE, ex_style, 0, 0, state.width, state.height)
                           : make_centred_window(style, ex_style, state);
    if (made != 0) return -1;
    // The colour key can only be set once the layered window exists.
    if ((state.flags & WINDOW_SHAPED) && !full_screen && !key_out_background(state)) return -1;

    g_gdi.bitmap_info = new_bitmap_info(state);
    if (g_gdi.bitmap_info == nullptr) return -1;
    bool needed = false;
    state.converter = choose_converter(state, needed);
    // Without a converter rows go straight from visible_buffer; a needed converter that cannot be
    // supplied fails the open.
    if (needed && state.converter == nullptr) return -1;
    if (state.converter && !make_row_buffer(state)) return -1;

    // The device context is borrowed just to read the refresh rate and build the palette, then
    // given back.
    HDC device = GetDC(state.window);
    store_refresh_rate(device);
    bool palette_made = make_palette(state);
    ReleaseDC(state.window, device);
    return palette_made ? 0 : -1;
}

void gdi_close_window() {
    WindowState& state = window_state();
    // The pointers are nulled because gdi_paint and present skip drawing when bitmap_info is null.
    std::free(g_gdi.row_buffer);
    std::free(g_gdi.bitmap_info);
    g_gdi.row_buffer = nullptr;
    g_gdi.bitmap_info = nullptr;
    if (state.window) {
        // The display mode is restored before the window goes, and only after a full-screen open.
        if (state.flags & WINDOW_FULL_SCREEN) ChangeDisplaySettingsA(nullptr, 0);
        DestroyWindow(state.window);
        state.window = nullptr;
    }
    if (g_gdi.palette) DeleteObject(g_gdi.palette);
    g_gdi.palette = nullptr;
    state.converter = nullptr;
}

void select_and_realise_palette(HDC device) {
    SelectPalette(device, g_gdi.palette, FALSE);
    RealizePalette(device);
}

// Redraws the whole window from what was presented last, without converting.
void gdi_paint() {
    const WindowState& state = window_state();
    const ScreenState* screen = current_screen();
    if (state.window == nullptr || g_gdi.bitmap_info == nullptr) return;
    // A converted screen paints from row_buffer, which holds what present converted last;
    // otherwise straight from the framebuffer.
    const uint8_t* bits = state.converter ? g_gdi.row_buffer : (screen ? screen->visible_buffer : nullptr);
    if (bits == nullptr) return;
    HDC device = GetDC(state.window);
    select_and_realise_palette(device);
    SetDIBitsToDevice(device, 0, 0, static_cast<DWORD>(state.width), static_cast<DWORD>(state.height), 0, 0, 0,
                      static_cast<UINT>(state.height), bits, g_gdi.bitmap_info, DIB_RGB_COLORS);
    ReleaseDC(state.window, device);
}

void apply_palette() {
    WindowState& state = window_state();
    if (g_gdi.bitmap_info == nullptr || state.window == nullptr) return;
    RGBQUAD* colours = colour_table();
    for (int i = 0; i < kPaletteSize; ++i) {
        // RGBQUAD orders blue, green, red, reserved, the reverse of PALETTEENTRY, so each entry is
        // reordered.
        colours[i] = {state.palette[i].peBlue, state.palette[i].peGreen, state.palette[i].peRed, 0};
    }
    // The same colours go to the logical palette, which is then realised into the window's device
    // context.
    SetPaletteEntries(g_gdi.palette, 0, kPaletteSize, state.palette);
    HDC device = GetDC(state.window);
    select_and_realise_palette(device);
    ReleaseDC(state.window, device);
}

// The first and last changed framebuffer rows; false when none changed.
bool changed_span(const ScreenState& screen, int32_t& first, int32_t& last) {
    first = 0;
    while (first < screen.height && !screen.dirty_rows[first]) ++first;
    if (first == screen.height) return false;
    // Scanning up from the bottom stops at row `first` at the latest, since that row is known to
    // be dirty.
    last = screen.height - 1;
    while (!screen.dirty_rows[last]) --last;
    return true;
}

// One span from the first to the last changed row, once per pass: rows in
// between that did not change are sent again rather than split the call.
void present() {
    const WindowState& state = window_state();
    const ScreenState* screen = current_screen();
    if (screen == nullptr || state.window == nullptr || g_gdi.bitmap_info == nullptr) return;
    int32_t first, last;
    if (!changed_span(*screen, first, last)) return;
    const int32_t scan = std::max(screen->scanline_size, 1);
    const int32_t top = first * scan;
    // Framebuffer rows become display rows: with scan 2 and rows 3 to 5 changed, top is 6 and 6
    // lines go out, clipped to the display height.
    const int32_t lines = std::min((last - first + 1) * scan, state.height - top);
    if (lines <= 0) return;
    const uint8_t* bits;
    if (state.converter) {
        // The converter writes every changed row into row_buffer at its display position; the span
        // sent starts at row `top` of that buffer.
        state.converter(g_gdi.row_buffer, g_gdi.row_pitch);
        bits = g_gdi.row_buffer + static_cast<std::ptrdiff_t>(g_gdi.row_pitch) * top;
    } else {
        // Without a converter scan is 1, so framebuffer row `first` is display row `top`.
        bits = screen->visible_buffer + static_cast<std::ptrdiff_t>(screen->pitch) * first;
    }
    HDC device = GetDC(state.window);
    // `bits` already points at the first row to send, so the source offsets are 0 and the lines
    // land from display row `top` down.
    SetDIBitsToDevice(device, 0, top, static_cast<DWORD>(state.width), static_cast<DWORD>(lines), 0, 0, 0,
                      static_cast<UINT>(lines), bits, g_gdi.bitmap_info, DIB_RGB_COLORS);
    ReleaseDC(state.window, device);
}

// The pass the shared update thread runs, with apply_palette as its palette step and present as
// its presenting step; gdi_update_pass hands out the same object.
constexpr UpdatePass kGdiPass{0, 10, nullptr, apply_palette, present, nullptr};

void gdi_update_thread(void* startup_event) { update_thread(startup_event, kGdiPass); }

// Depths are paired before comparing, 15 with 16 and 24 with 32, so a 24-bit mode matches a
// request for 32.
bool same_depth_family(int64_t mode_bits, int32_t depth) {
    auto family = [](int64_t bits) { return bits == 15 ? 16 : bits == 24 ? 32 : bits; };
    return family(mode_bits) == family(depth);
}

}  // namespace

// The shared window state is cleared before the callbacks the window layer calls are filled in;
// OpenGL requests are refused.
int gdi_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags) {
    clear_window_state();
    if (flags & WINDOW_OPENGL) return -1;
    WindowState& state = window_state();
    state.open_window = gdi_open_window;
    state.close_window = gdi_close_window;
    state.paint = gdi_paint;
    state.thread_proc = gdi_update_thread;
    // Depths below 8 are raised to 8.
    return start_window_driver(title, width, height, std::max(depth, 8), refresh_rate, flags);
}

int32_t* gdi_fetch_modes(int32_t depth, int32_t* count) {
    return display_modes_matching(same_depth_family, depth, count);
}

const UpdatePass& gdi_update_pass() { return kGdiPass; }

// The pitch reads 0 when there is no row buffer, whatever row_pitch last held.
GdiLayout gdi_layout() {
    return {g_gdi.row_buffer != nullptr, g_gdi.row_buffer ? g_gdi.row_pitch : 0, window_state().converter != nullptr};
}

}  // namespace gdi

// The last two slots are null; the OpenGL table fills them with its flip and event poll.
const DisplayDriver gdi_driver{
    "GDI",
    gdi::gdi_init,
    window_layer::window_driver_exit,
    window_layer::lock,
    window_layer::unlock,
    window_layer::set_palette,
    window_layer::wait_vsync,
    window_layer::get_mouse,
    window_layer::set_mouse,
    window_layer::set_window_title,
    window_layer::set_window_pos,
    gdi::gdi_fetch_modes,
    nullptr,
    nullptr,
};

}  // namespace gfx
