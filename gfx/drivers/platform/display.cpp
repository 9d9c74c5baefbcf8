// Device contexts, device capabilities, display modes, monitors, system
// parameters, window flashing, bitmap drawing, palettes and layered windows.
//
// The layer knows one monitor: the whole desktop. A device context is a
// window's client area (or, from GetDC(null), the desktop, which can be
// asked about but not drawn on).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/dib.h"

namespace platform {

using namespace detail;

namespace {

// A single id is made on first use, and every monitor handle returned refers to it.
uintptr_t monitor_id() {
    static const uintptr_t id = new_handle_id();
    return id;
}

// The palette a device context has before SelectPalette: the 20 colours
// that a palette display keeps for itself.
constexpr PALETTEENTRY kStockColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// The caller holds the core mutex. The id is made once, and the palette is entered into the core's
// table whenever it is absent, holding the 20 stock colours.
HPALETTE stock_palette_locked() {
    static const uintptr_t id = new_handle_id();
    Core& state = the_core();
    if (state.palettes.count(id) == 0) {
        Palette stock;
        stock.entries.assign(std::begin(kStockColours), std::end(kStockColours));
        state.palettes.emplace(id, std::move(stock));
    }
    return handle_of<HPALETTE>(id);
}

// The caller must hold the core mutex; the pointer is valid only while it is held.
DeviceContext* find_context_locked(HDC device) {
    auto found = the_core().device_contexts.find(id_of(device));
    return found == the_core().device_contexts.end() ? nullptr : &found->second;
}

// Takes the core mutex itself, unlike find_context_locked.
bool context_exists(HDC device) {
    std::lock_guard lock(the_core().mutex);
    return find_context_locked(device) != nullptr;
}

uint32_t rgb_of(const PALETTEENTRY& entry) {
    return uint32_t{entry.peRed} << 16 | uint32_t{entry.peGreen} << 8 | entry.peBlue;
}

// The whole structure is zeroed first, so fields not listed in dmFields read 0. The 8 bytes copied
// include the terminating null of "DISPLAY".
void fill_mode(const DisplayMode& from, DEVMODEA* mode) {
    std::memset(mode, 0, sizeof *mode);
    std::memcpy(mode->dmDeviceName, "DISPLAY", 8);
    mode->dmSpecVersion = 0x0401;
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = static_cast<DWORD>(from.bits_per_pixel);
    mode->dmPelsWidth = static_cast<DWORD>(from.width);
    mode->dmPelsHeight = static_cast<DWORD>(from.height);
    mode->dmDisplayFrequency = static_cast<DWORD>(from.refresh_hz);
}

// A null name means the display. Otherwise the name must start, ignoring case, with "\\.\display",
// so "\\.\DISPLAY1" matches.
bool names_the_display(LPCSTR device) {
    if (device == nullptr) return true;
    if (!is_text(device)) return false;
    return lower_case(device).rfind("\\\\.\\display", 0) == 0;
}

// Only MONITOR_DEFAULTTONULL with a point or window off the desktop gives null; every other case
// gives the one monitor.
HMONITOR monitor_for(bool on_desktop, DWORD flags) {
    if (!on_desktop && flags == MONITOR_DEFAULTTONULL) return nullptr;
    return handle_of<HMONITOR>(monitor_id());
}

// Edges that only touch do not count as overlapping.
bool overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

//----------------------------------------------------------------------------
// Device contexts

HDC GetDC(HWND window) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    // A null window is allowed and gives a desktop context that can be queried but not drawn on.
    if (window != nullptr && find_window_locked(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HDC device = handle_of<HDC>(new_handle_id());
    // A new context has no palette selected and does not come from painting.
    state.device_contexts.emplace(id_of(device), DeviceContext{window, nullptr, false});
    return device;
}

namespace detail {

HWND window_of_device_context(HDC device) {
    std::lock_guard lock(the_core().mutex);
    const DeviceContext* context = find_context_locked(device);
    return context != nullptr ? context->window : nullptr;
}

}  // namespace detail

int ReleaseDC(HWND window, HDC device) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    DeviceContext* context = find_context_locked(device);
    // Only a context taken with GetDC for this same window is freed; a mismatched window returns 0
    // and keeps the context.
    if (context == nullptr || context->from_paint || context->window != window) return 0;
    state.device_contexts.erase(id_of(device));
    return 1;
}

// The answers describe the desktop whatever window the context belongs to. A depth of 8 bits or
// less counts as a palette display.
int GetDeviceCaps(HDC device, int index) {
    if (!context_exists(device)) return 0;
    DesktopInfo desktop = desktop_info();
    bool palette_display = desktop.bits_per_pixel <= 8;
    switch (index) {
        case HORZRES: return desktop.width;
        case VERTRES: return desktop.height;
        case BITSPIXEL: return desktop.bits_per_pixel;
        case PLANES: return 1;
        case RASTERCAPS: return palette_display ? RC_PALETTE : 0;
        case SIZEPALETTE: return palette_display ? 256 : 0;
        case VREFRESH: return desktop.refresh_hz;
        default: return 0;
    }
}

//----------------------------------------------------------------------------
// Display modes and monitors

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    const Backend* serving = backend();
    if (serving == nullptr) return DISP_CHANGE_FAILED;
    // A null mode returns to the backend's original mode.
    if (mode == nullptr) {
        serving->restore_mode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    constexpr DWORD kLargest = std::numeric_limits<int32_t>::max();
    DisplayMode wanted;
    // Only fields flagged in dmFields are taken, and the others keep DisplayMode's defaults. A
    // value above INT32_MAX makes the whole request DISP_CHANGE_BADMODE.
    auto take = [&](DWORD field, DWORD value, int32_t* into) {
        if ((mode->dmFields & field) == 0) return true;
        if (value > kLargest) return false;
        *into = static_cast<int32_t>(value);
        return true;
    };
    if (!take(DM_PELSWIDTH, mode->dmPelsWidth, &wanted.width) ||
        !take(DM_PELSHEIGHT, mode->dmPelsHeight, &wanted.height) ||
        !take(DM_BITSPERPEL, mode->dmBitsPerPel, &wanted.bits_per_pixel) ||
        !take(DM_DISPLAYFREQUENCY, mode->dmDisplayFrequency, &wanted.refresh_hz)) {
        return DISP_CHANGE_BADMODE;
    }
    // With CDS_TEST the backend is only asked whether the mode would work; its answer is returned
    // as is.
    return serving->set_mode(wanted, (flags & CDS_TEST) != 0);
}

BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode_number, DEVMODEA* mode) {
    const Backend* serving = backend();
    if (mode == nullptr || serving == nullptr || !names_the_display(device)) return FALSE;
    DisplayMode found;
    bool ok = false;
    // Both the current and the registry settings report the backend's current mode.
    if (mode_number == ENUM_CURRENT_SETTINGS || mode_number == ENUM_REGISTRY_SETTINGS) {
        ok = serving->current_mode(&found);
    } else if (mode_number <= static_cast<DWORD>(std::numeric_limits<int32_t>::max())) {
        ok = serving->enum_mode(static_cast<int32_t>(mode_number), &found);
    }
    if (!ok) return FALSE;
    fill_mode(found, mode);
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    DesktopInfo desktop = desktop_info();
    return monitor_for(point_in(RECT{0, 0, desktop.width, desktop.height}, point), flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    DesktopInfo desktop = desktop_info();
    RECT frame{};
    if (!GetWindowRect(window, &frame)) return nullptr;
    return monitor_for(overlaps(frame, RECT{0, 0, desktop.width, desktop.height}), flags);
}

// Only the screen-saver flag is kept. Every other action, or a get with a null value, fails with
// ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT parameter, void* value, UINT /*update*/) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    switch (action) {
        case SPI_GETSCREENSAVEACTIVE:
            if (value == nullptr) break;
            *static_cast<BOOL*>(value) = state.screen_saver_active ? TRUE : FALSE;
            return TRUE;
        case SPI_SETSCREENSAVEACTIVE: state.screen_saver_active = parameter != 0; return TRUE;
        default: break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL FlashWindowEx(const FLASHWINFO* info) {
    // Callers built for 32-bit pointers pass a size of 20.
    if (info == nullptr || info->cbSize < 20) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The window's fields are copied under the lock so that the backend is called without holding
    // it.
    NativeWindow native = 0;
    bool was_active = false;
    {
        Core& state = the_core();
        std::lock_guard lock(state.mutex);
        Window* record = find_window_locked(info->hwnd);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        native = record->native;
        was_active = state.focus == info->hwnd;
    }
    const Backend* serving = backend();
    if (serving != nullptr && serving->flash_window != nullptr && native != 0) {
        serving->flash_window(native, info->dwFlags, info->uCount);
    }
    // The result is whether the window had the focus, not whether flashing happened.
    return was_active ? TRUE : FALSE;
}

//----------------------------------------------------------------------------
// Drawing

int SetDIBitsToDevice(HDC device, int x, int y, DWORD width, DWORD height, int source_x, int source_y, UINT start_scan,
                      UINT scan_lines, const void* bits, const BITMAPINFO* info, UINT colour_use) {
    // Everything needed from the core is copied under the lock, including the selected palette, so
    // the conversion and the backend call run unlocked.
    NativeWindow native = 0;
    int32_t client_width = 0, client_height = 0;
    std::array<uint32_t, 256> selected{};
    bool has_selected = false;
    {
        Core& state = the_core();
        std::lock_guard lock(state.mutex);
        DeviceContext* context = find_context_locked(device);
        Window* record = context ? find_window_locked(context->window) : nullptr;
        // A desktop context has no window record and fails here, as do unknown contexts.
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        native = record->native;
        client_width = record->client.right - record->client.left;
        client_height = record->client.bottom - record->client.top;
        auto palette = state.palettes.find(id_of(context->palette));
        if (palette != state.palettes.end()) {
            has_selected = true;
            // At most 256 entries are taken; any further slots stay 0.
            size_t count = std::min<size_t>(palette->second.entries.size(), selected.size());
            for (size_t index = 0; index < count; ++index) selected[index] = rgb_of(palette->second.entries[index]);
        }
    }
    // One per thread, kept: a window's update thread presents every frame
    // through here, and a fresh picture would allocate and clear its buffers.
    thread_local DibPicture picture;
    DibCall call{x, y, width, height, source_x, source_y, start_scan, scan_lines, bits, info, colour_use};
    int lines = convert_dib(call, client_width, client_height, &picture);
    // Bad input, or no supplied scans inside the DIB, reports ERROR_INVALID_PARAMETER.
    if (lines == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Backend* serving = backend();
    // A width of 0 means nothing landed in the client area; the supplied line count is still
    // returned.
    if (picture.width > 0 && serving != nullptr && native != 0) {
        PresentRequest request;
        request.format = picture.format;
        request.x = picture.x;
        request.y = picture.y;
        request.width = picture.width;
        request.height = picture.height;
        request.pixels = picture.pixels;
        request.pitch = picture.pitch;
        // An 8-bit DIB uses its own colour table. RGB pixels pass along the context's selected
        // palette if there is one, else null.
        request.palette = picture.format == PresentRequest::kIndexed8 ? picture.palette.data()
                          : has_selected                              ? selected.data()
                                                                      : nullptr;
        serving->present(native, request);
    }
    return lines;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    // The version must be 0x300 and the entry count from 1 to 1024.
    if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
        palette->palNumEntries > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Palette record;
    record.entries.resize(palette->palNumEntries);
    // The entries run on past the one the structure declares.
    const auto* entries = reinterpret_cast<const uint8_t*>(palette) + offsetof(LOGPALETTE, palPalEntry);
    std::memcpy(record.entries.data(), entries, record.entries.size() * sizeof(PALETTEENTRY));
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    HPALETTE handle = handle_of<HPALETTE>(new_handle_id());
    state.palettes.emplace(id_of(handle), std::move(record));
    return handle;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    if (entries == nullptr) return 0;
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    auto found = state.palettes.find(id_of(palette));
    if (found == state.palettes.end() || start >= found->second.entries.size()) return 0;
    // The count is clamped to the entries after start: with 256 entries, start 250 and count 10, 6
    // entries are written.
    UINT written = std::min<UINT>(count, static_cast<UINT>(found->second.entries.size() - start));
    std::memcpy(found->second.entries.data() + start, entries, written * sizeof(PALETTEENTRY));
    return written;
}

HPALETTE SelectPalette(HDC device, HPALETTE palette, BOOL /*force_background*/) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    DeviceContext* context = find_context_locked(device);
    if (context == nullptr || state.palettes.count(id_of(palette)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A context with no palette selected reports the stock palette as the previous one.
    HPALETTE previous = context->palette != nullptr ? context->palette : stock_palette_locked();
    context->palette = palette;
    return previous;
}

UINT RealizePalette(HDC device) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    DeviceContext* context = find_context_locked(device);
    if (context == nullptr) return 0xFFFFFFFF;  // GDI_ERROR
    auto found = state.palettes.find(id_of(context->palette));
    // The result is the selected palette's entry count, or 0 when none is selected.
    return found == state.palettes.end() ? 0 : static_cast<UINT>(found->second.entries.size());
}

// Only palettes are handled; any other handle returns FALSE.
BOOL DeleteObject(void* object) {
    Core& state = the_core();
    std::lock_guard lock(state.mutex);
    auto found = state.palettes.find(id_of(object));
    if (found == state.palettes.end()) return FALSE;
    // The stock palette is never erased, though deleting it still reports success.
    if (handle_of<HPALETTE>(found->first) == stock_palette_locked()) return TRUE;  // stock objects stay
    for (auto& [id, context] : state.device_contexts) {
        // Contexts that had this palette selected fall back to none before it is erased.
        if (context.palette == static_cast<HPALETTE>(object)) context.palette = nullptr;
    }
    state.palettes.erase(found);
    return TRUE;
}

// The window must have WS_EX_LAYERED. Alpha is ignored; only the colour key reaches the backend.
BOOL SetLayeredWindowAttributes(HWND window, DWORD colour_key, BYTE /*alpha*/, DWORD flags) {
    NativeWindow native = 0;
    {
        Core& state = the_core();
        std::lock_guard lock(state.mutex);
        Window* record = find_window_locked(window);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if ((record->ex_style & WS_EX_LAYERED) == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        native = record->native;
    }
    const Backend* serving = backend();
    if (serving == nullptr || native == 0) return FALSE;
    // A COLORREF is 0x00BBGGRR; backends take 0x00RRGGBB.
    uint32_t key = (colour_key & 0xFF) << 16 | (colour_key & 0xFF00) | (colour_key >> 16 & 0xFF);
    bool keyed = (flags & LWA_COLORKEY) != 0;
    // Without LWA_COLORKEY the key is turned off and 0 is passed.
    return serving->set_colour_key(native, keyed, keyed ? key : 0) ? TRUE : FALSE;
}

}  // namespace platform
