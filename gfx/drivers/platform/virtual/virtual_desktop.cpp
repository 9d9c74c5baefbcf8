// The virtual desktop's backend table and its test interface
// (virtual_desktop.h).
//
// Its state has a mutex of its own. It never calls the core while holding
// it: every function gathers what it must report, releases the mutex, then
// calls core::. That keeps the lock order one-way (the core never holds its
// lock while it calls a slot, and the clock slot takes no lock at all).
#include "gfx/drivers/platform/virtual_desktop.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/virtual/osmesa.h"

namespace platform {

namespace {

// Describes one native window: what the core asked for (styles, frame, client, title, shown state)
// plus what tests read back (counters, colour key and pixel memory). The pixels have no format of
// their own; their bytes per pixel always follow the desktop's current depth.
struct VirtualWindow {
    HWND handle = nullptr;
    DWORD style = 0, ex_style = 0;
    RECT frame{}, client{};
    std::string title;
    bool visible = false, minimized = false, topmost = false;
    bool cursor_visible = true;
    bool keyed = false;
    uint32_t colour_key = 0;
    // presents counts present and present_native calls that passed their checks. flashes counts
    // flash_window calls, whatever their flags. Only window_view reports them.
    int32_t presents = 0, flashes = 0;
    // The size `pixels` was last built for by fit_pixels_locked. Readers index with these, not
    // with client, so a client rectangle changed without a refit cannot make them read past the
    // buffer.
    int32_t width = 0, height = 0;  // of `pixels`
    std::vector<uint8_t> pixels;    // rows of width * bytes-per-pixel
};

// The whole desktop, one instance reached through state() and reset by use_virtual_desktop. Every
// field except the two atomics is touched only under `mutex`.
struct VirtualState {
    std::mutex mutex;
    VirtualDesktopConfig config;
    // initial comes from the config and is what restore_mode returns to. current is the mode in
    // force and decides every window's bytes per pixel.
    DisplayMode initial, current;
    std::map<NativeWindow, VirtualWindow> windows;
    // Handles are handed out from 1 upward and never reused, so 0 stays free to mean "no window",
    // as `captured` uses it.
    NativeWindow next_window = 1;
    POINT cursor{};
    bool clipped = false;
    RECT clip{};
    NativeWindow captured = 0;
    int32_t mode_changes = 0, warps = 0;
    // The 8-bit desktop's colours as 0x00RRGGBB. Presents that bring a palette replace it while
    // the depth is 8, and every change of depth resets it to the 3-3-2 palette.
    std::array<uint32_t, 256> palette{};
    // The clock, read without the mutex (the core reads it under its own lock).
    std::atomic<bool> manual_clock{false};
    // Only read while manual_clock is set. advance_clock adds to it, wrapping as a uint32_t does.
    std::atomic<uint32_t> clock_ms{0};
};

// Allocated on first use and never deleted, so it is still there for calls made while other
// statics are being destroyed.
VirtualState& state() {
    static VirtualState& instance = *new VirtualState;
    return instance;
}

//----------------------------------------------------------------------------
// Pixel formats

int bytes_per_pixel(int32_t bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : bits == 24 ? 3 : 4; }

// The accepted depths map to 1 byte (8, palette indices), 2 bytes (15 and 16), 3 bytes (24) or 4
// bytes (32) in bytes_per_pixel.
bool valid_depth(int32_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The 3-3-2 palette an 8-bit desktop starts with.
std::array<uint32_t, 256> initial_palette() {
    // Entry i spreads its top three bits over red, the next three over green and the low two over
    // blue, each scaled to 0..255.
    std::array<uint32_t, 256> colours{};
    for (uint32_t index = 0; index < 256; ++index) {
        // Example: index 0xE5 gives red 7*255/7 = 255, green (57 & 7) = 1 → 36, blue 1*255/3 = 85,
        // so the entry is 0xFF2455.
        uint32_t red = (index >> 5) * 255 / 7, green = (index >> 2 & 7) * 255 / 7, blue = (index & 3) * 255 / 3;
        colours[index] = red << 16 | green << 8 | blue;
    }
    return colours;
}

// Linear search of all 256 entries by squared RGB distance. Only a strictly smaller distance
// replaces `best`, so on ties, or when a colour appears twice, the lowest index wins.
uint32_t nearest_index(uint32_t rgb, const uint32_t* palette) {
    auto distance = [rgb](uint32_t other) {
        int red = static_cast<int>(rgb >> 16 & 0xFF) - static_cast<int>(other >> 16 & 0xFF);
        int green = static_cast<int>(rgb >> 8 & 0xFF) - static_cast<int>(other >> 8 & 0xFF);
        int blue = static_cast<int>(rgb & 0xFF) - static_cast<int>(other & 0xFF);
        return red * red + green * green + blue * blue;
    };
    // Starts from entry 0 and compares the rest against it. Black against the initial palette
    // therefore gives index 0.
    uint32_t best = 0;
    for (uint32_t index = 1; index < 256; ++index) {
        if (distance(palette[index]) < distance(palette[best])) best = index;
    }
    return best;
}

// A colour 0x00RRGGBB in the desktop's format (not 8 bits).
uint32_t pack(uint32_t rgb, int32_t bits, bool blue_high) {
    // The blue_high swap happens before packing, so blue lands in the top field, matching the
    // swapped masks info_of reports.
    uint32_t red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    if (blue_high) std::swap(red, blue);
    // 15 bits is 5-5-5 and 16 bits is 5-6-5, dropping low bits; any other depth stays 8-8-8.
    // Example at 16 bits: 0xFF8040 gives 31<<11 | 32<<5 | 8 = 0xFC08.
    switch (bits) {
        case 15: return (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
        case 16: return (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3;
        default: return red << 16 | green << 8 | blue;
    }
}

// Writes `value` little-endian, low byte first, exactly `bytes` bytes. The caller keeps offset +
// bytes inside `pixels`. load reads the same layout back.
void store(std::vector<uint8_t>& pixels, size_t offset, uint32_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte)
        pixels[offset + static_cast<size_t>(byte)] = static_cast<uint8_t>(value >> (8 * byte));
}

uint32_t load(const std::vector<uint8_t>& pixels, size_t offset, int bytes) {
    uint32_t value = 0;
    for (int byte = 0; byte < bytes; ++byte)
        value |= uint32_t{pixels[offset + static_cast<size_t>(byte)]} << (8 * byte);
    return value;
}

// Gives a window pixel memory for its client size in the current format,
// keeping what fits of the old picture when the format is unchanged.
void fit_pixels_locked(VirtualState& desk, VirtualWindow& window, bool keep) {
    // A client rectangle with right < left or bottom < top counts as zero-sized, giving an empty
    // buffer.
    int32_t width = std::max<LONG>(window.client.right - window.client.left, 0);
    int32_t height = std::max<LONG>(window.client.bottom - window.client.top, 0);
    int bytes = bytes_per_pixel(desk.current.bits_per_pixel);
    // The new buffer starts zeroed, so anything not copied over reads as 0 (black, or palette
    // index 0).
    std::vector<uint8_t> fresh(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytes));
    // The overlap is copied anchored at the top-left, and rows are copied as bytes, so callers
    // pass true only when the bytes per pixel are unchanged. Example: 100x50 to 80x60 keeps 50
    // rows of 80 pixels; rows 50–59 stay zero.
    if (keep) {
        int32_t rows = std::min(height, window.height), columns = std::min(width, window.width);
        for (int32_t row = 0; row < rows; ++row) {
            // The destination stride uses the new width and the source stride the old
            // window.width. That is why width and height are updated only after the copy.
            std::memcpy(fresh.data() + static_cast<size_t>(row) * width * bytes,
                        window.pixels.data() + static_cast<size_t>(row) * window.width * bytes,
                        static_cast<size_t>(columns) * bytes);
        }
    }
    window.pixels = std::move(fresh);
    window.width = width;
    window.height = height;
}

// Reports the masks of pack's layout for the depth. At 8 bits the masks stay as a
// default-constructed DesktopInfo has them.
DesktopInfo info_of(const DisplayMode& mode, bool blue_high) {
    DesktopInfo info;
    info.width = mode.width;
    info.height = mode.height;
    info.bits_per_pixel = mode.bits_per_pixel;
    info.refresh_hz = mode.refresh_hz;
    switch (mode.bits_per_pixel) {
        case 15: info.red_mask = 0x7C00, info.green_mask = 0x03E0, info.blue_mask = 0x001F; break;
        case 16: info.red_mask = 0xF800, info.green_mask = 0x07E0, info.blue_mask = 0x001F; break;
        case 24:
        case 32: info.red_mask = 0xFF0000, info.green_mask = 0x00FF00, info.blue_mask = 0x0000FF; break;
        default: break;
    }
    if (blue_high) std::swap(info.red_mask, info.blue_mask);
    return info;
}

// The pointer is into the std::map node, which stays put until that window is erased. Use it only
// while the mutex is held.
VirtualWindow* find_locked(VirtualState& desk, NativeWindow native) {
    auto found = desk.windows.find(native);
    return found == desk.windows.end() ? nullptr : &found->second;
}

// Milliseconds from CLOCK_MONOTONIC's unspecified start, truncated to 32 bits, so it wraps after
// about 49.7 days.
uint32_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// Sets the current mode and reformats the windows; returns the new mode.
DisplayMode switch_mode_locked(VirtualState& desk, const DisplayMode& mode) {
    // Compared before `current` is overwritten.
    bool depth_changed = mode.bits_per_pixel != desk.current.bits_per_pixel;
    desk.current = mode;
    ++desk.mode_changes;
    // Every window is rebuilt without its picture, even when only the resolution changed, so all
    // windows read zero after any mode switch.
    for (auto& [native, window] : desk.windows) fit_pixels_locked(desk, window, false);
    // A switch that keeps the depth keeps a palette installed by presents.
    if (depth_changed) desk.palette = initial_palette();
    return mode;
}

// A zero width, height or depth means "as now". refresh_hz is left as asked; in set_mode a zero
// there matches any refresh. Example: {0, 0, 16, 0} on 640x480x32 becomes 640x480x16 with refresh
// 0.
DisplayMode completed(const DisplayMode& wanted, const DisplayMode& current) {
    DisplayMode mode = wanted;
    if (mode.width == 0) mode.width = current.width;
    if (mode.height == 0) mode.height = current.height;
    if (mode.bits_per_pixel == 0) mode.bits_per_pixel = current.bits_per_pixel;
    return mode;
}

// Callers reach this only after releasing the mutex, keeping the lock order one-way.
void announce(const DisplayMode& mode) { core::display_changed(mode.width, mode.height, mode.bits_per_pixel); }

//----------------------------------------------------------------------------
// The backend's slots

bool connect() { return true; }
// Undoes only the DirectX registration. opengl32.dll is left as register_modules set it.
void disconnect() { unregister_directx_modules(); }
// DirectDraw and DirectInput run on every format the desktop can have;
// "opengl32.dll" draws through OSMesa when it is installed.
void register_modules() {
    // The result of register_osmesa_module is not needed: without libOSMesa it removes
    // opengl32.dll itself.
    register_directx_modules();
    register_osmesa_module();
}

bool desktop_info(DesktopInfo* info) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    *info = info_of(desk.current, desk.config.blue_high);
    return true;
}

// No mutex here, only the atomics. With the manual clock, time stands still between advance_clock
// calls.
uint32_t clock_ms() {
    VirtualState& desk = state();
    return desk.manual_clock.load() ? desk.clock_ms.load() : monotonic_ms();
}

NativeWindow create_window(const NativeWindowRequest& request) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    // Post-increment: the first window gets 1.
    NativeWindow native = desk.next_window++;
    VirtualWindow& window = desk.windows[native];
    window.handle = request.window;
    window.style = request.style;
    window.ex_style = request.ex_style;
    window.frame = request.frame;
    window.client = request.client;
    // A null title is stored as an empty string.
    window.title = request.title ? request.title : "";
    window.visible = (request.style & WS_VISIBLE) != 0;
    window.minimized = (request.style & WS_MINIMIZE) != 0;
    window.topmost = (request.ex_style & WS_EX_TOPMOST) != 0;
    // A new window gets zeroed pixels sized to its client area in the current depth.
    fit_pixels_locked(desk, window, false);
    return native;
}

void destroy_window(NativeWindow native) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    desk.windows.erase(native);
    // Destroying the captured window releases capture. The cursor clip is left as it was.
    if (desk.captured == native) desk.captured = 0;
}

void show_window(NativeWindow native, bool visible, bool minimized) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) {
        window->visible = visible;
        window->minimized = minimized;
    }
}

void move_window(NativeWindow native, const RECT& frame, const RECT& client) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) {
        window->frame = frame;
        window->client = client;
        // keep is true because the depth cannot change here, so the overlap of the old picture
        // survives a resize.
        fit_pixels_locked(desk, *window, true);
    }
}

void set_title(NativeWindow native, const char* title) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) window->title = title ? title : "";
}

void set_style(NativeWindow native, DWORD style, DWORD ex_style) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) {
        window->style = style;
        window->ex_style = ex_style;
    }
}

void set_topmost(NativeWindow native, bool topmost) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) window->topmost = topmost;
}

// The HWND is copied out under the mutex, and the core is told only after the lock is released.
bool focus_window(NativeWindow native) {
    HWND handle = nullptr;
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        VirtualWindow* window = find_locked(desk, native);
        if (window == nullptr) return false;
        handle = window->handle;
    }
    core::focus_changed(handle);
    return true;
}

bool set_colour_key(NativeWindow native, bool enabled, uint32_t key) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    VirtualWindow* window = find_locked(desk, native);
    // Refused for unknown windows and on desktops configured without can_shape. Disabling also
    // resets the stored key to 0.
    if (window == nullptr || !desk.config.can_shape) return false;
    window->keyed = enabled;
    window->colour_key = enabled ? key : 0;
    return true;
}

// Converts the request into the desktop's format pixel by pixel. Indexed input must bring a
// palette, otherwise the call fails before anything is written.
bool present(NativeWindow native, const PresentRequest& request) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    VirtualWindow* window = find_locked(desk, native);
    if (window == nullptr || request.pixels == nullptr || request.width <= 0 || request.height <= 0) return false;
    int32_t bits = desk.current.bits_per_pixel;
    int bytes = bytes_per_pixel(bits);
    bool indexed = request.format == PresentRequest::kIndexed8;
    if (indexed && request.palette == nullptr) return false;
    // At 8 bits an indexed present installs its palette as the desktop's, and its indices are then
    // stored unchanged.
    if (indexed && bits == 8) std::copy(request.palette, request.palette + 256, desk.palette.begin());
    // Direct-colour input on an 8-bit desktop is matched to the request's palette when it has one,
    // otherwise to the desktop's.
    const uint32_t* nearest_to = request.palette != nullptr ? request.palette : desk.palette.data();
    // Within the window's memory whatever the request says.
    int32_t first_row = std::max(request.y, 0), end_row = std::min(request.y + request.height, window->height);
    // Example: x = -10 and width 30 into a 15-wide window draw columns 0–14, taking source columns
    // 10–24.
    int32_t first_column = std::max(request.x, 0), end_column = std::min(request.x + request.width, window->width);
    for (int32_t row = first_row; row < end_row; ++row) {
        // pitch is multiplied as an element count. The resulting index is applied to a uint8_t
        // array for indexed input and to a uint32_t array otherwise.
        size_t source_row = static_cast<size_t>(row - request.y) * static_cast<size_t>(request.pitch);
        for (int32_t column = first_column; column < end_column; ++column) {
            size_t source = source_row + static_cast<size_t>(column - request.x);
            uint32_t value = 0;
            if (indexed) {
                uint8_t index = static_cast<const uint8_t*>(request.pixels)[source];
                value = bits == 8 ? index : pack(request.palette[index], bits, desk.config.blue_high);
            } else {
                // The top byte of each 32-bit source pixel is masked away.
                uint32_t rgb = static_cast<const uint32_t*>(request.pixels)[source] & 0xFFFFFF;
                value = bits == 8 ? nearest_index(rgb, nearest_to) : pack(rgb, bits, desk.config.blue_high);
            }
            size_t offset =
                (static_cast<size_t>(row) * static_cast<size_t>(window->width) + static_cast<size_t>(column)) * bytes;
            store(window->pixels, offset, value, bytes);
        }
    }
    // Counted even when clipping left nothing to draw.
    ++window->presents;
    return true;
}

// The source is already in the desktop's format, so whole row spans are copied as bytes. A palette
// is optional and is installed only at 8 bits.
bool present_native(NativeWindow native, const NativePresentRequest& request) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    VirtualWindow* window = find_locked(desk, native);
    if (window == nullptr || request.pixels == nullptr || request.width <= 0 || request.height <= 0) return false;
    const int bytes = bytes_per_pixel(desk.current.bits_per_pixel);
    if (desk.current.bits_per_pixel == 8 && request.palette != nullptr)
        std::copy(request.palette, request.palette + 256, desk.palette.begin());
    // Within the window's memory whatever the request says.
    const int32_t first_row = std::max(request.y, 0), end_row = std::min(request.y + request.height, window->height);
    const int32_t first_column = std::max(request.x, 0);
    const int32_t end_column = std::min(request.x + request.width, window->width);
    // Unlike present, an overlap that is empty returns true without counting a present.
    if (first_row >= end_row || first_column >= end_column) return true;
    for (int32_t row = first_row; row < end_row; ++row) {
        // pitch is in bytes here, and columns cut off on the left are skipped by advancing
        // first_column - x pixels into the source row.
        const uint8_t* source = request.pixels + static_cast<std::ptrdiff_t>(row - request.y) * request.pitch +
                                static_cast<std::ptrdiff_t>(first_column - request.x) * bytes;
        std::memcpy(window->pixels.data() + (static_cast<size_t>(row) * static_cast<size_t>(window->width) +
                                             static_cast<size_t>(first_column)) *
                                                static_cast<size_t>(bytes),
                    source, static_cast<size_t>(end_column - first_column) * static_cast<size_t>(bytes));
    }
    ++window->presents;
    return true;
}

void flash_window(NativeWindow native, DWORD /*flags*/, UINT /*count*/) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) ++window->flashes;
}

bool get_cursor_pos(POINT* point) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    *point = desk.cursor;
    return true;
}

// Holds a point inside the desktop and the clip rectangle.
POINT held_locked(VirtualState& desk, POINT point) {
    RECT bounds = desk.clipped ? desk.clip : RECT{0, 0, desk.current.width, desk.current.height};
    point.x = std::clamp<LONG>(point.x, bounds.left, std::max(bounds.left, bounds.right - 1));
    point.y = std::clamp<LONG>(point.y, bounds.top, std::max(bounds.top, bounds.bottom - 1));
    return point;
}

// Counts the warp and reports the held point, not the asked-for one, with no window.
bool warp_cursor(POINT point) {
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        point = held_locked(desk, point);
        desk.cursor = point;
        ++desk.warps;
    }
    core::mouse_moved(nullptr, point);
    return true;
}

// owner is ignored and null releases the clip. The cursor is not moved into a new clip; only later
// moves are held to it.
void clip_cursor(const RECT* rect, NativeWindow /*owner*/) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    desk.clipped = rect != nullptr;
    desk.clip = rect ? *rect : RECT{};
}

void set_cursor_visible(NativeWindow native, bool visible) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (VirtualWindow* window = find_locked(desk, native)) window->cursor_visible = visible;
}

// Stored as given; 0 releases capture.
void capture_pointer(NativeWindow native) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    desk.captured = native;
}

// With no configured modes, the initial mode is the only one, at index 0.
bool enum_mode(int32_t index, DisplayMode* mode) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (desk.config.modes.empty()) {
        if (index != 0) return false;
        *mode = desk.initial;
        return true;
    }
    if (index < 0 || static_cast<size_t>(index) >= desk.config.modes.size()) return false;
    *mode = desk.config.modes[static_cast<size_t>(index)];
    return true;
}

bool current_mode(DisplayMode* mode) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    *mode = desk.current;
    return true;
}

// refuse_mode_changes fails before any other check. Width, height and depth must match an offered
// mode exactly, and refresh must match unless zero. test_only reports success without switching,
// counting or announcing.
LONG set_mode(const DisplayMode& wanted, bool test_only) {
    DisplayMode changed;
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        if (desk.config.refuse_mode_changes) return DISP_CHANGE_FAILED;
        DisplayMode mode = completed(wanted, desk.current);
        // A copy of the list, so the initial mode can stand in without altering the config.
        std::vector<DisplayMode> offered = desk.config.modes;
        if (offered.empty()) offered.push_back(desk.initial);
        auto found = std::find_if(offered.begin(), offered.end(), [&mode](const DisplayMode& candidate) {
            return candidate.width == mode.width && candidate.height == mode.height &&
                   candidate.bits_per_pixel == mode.bits_per_pixel &&
                   (mode.refresh_hz == 0 || candidate.refresh_hz == mode.refresh_hz);
        });
        if (found == offered.end()) return DISP_CHANGE_BADMODE;
        if (test_only) return DISP_CHANGE_SUCCESSFUL;
        // Switches to the offered entry, so a request with refresh 0 takes that entry's refresh.
        changed = switch_mode_locked(desk, *found);
    }
    announce(changed);
    return DISP_CHANGE_SUCCESSFUL;
}

// Returns without counting a change or announcing when all four fields already equal the initial
// mode.
void restore_mode() {
    DisplayMode changed;
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        const DisplayMode& now = desk.current;
        const DisplayMode& initial = desk.initial;
        if (now.width == initial.width && now.height == initial.height &&
            now.bits_per_pixel == initial.bits_per_pixel && now.refresh_hz == initial.refresh_hz) {
            return;
        }
        changed = switch_mode_locked(desk, initial);
    }
    announce(changed);
}

// Positional initialisation: the entries must stay in the order of Backend's fields.
constexpr Backend kVirtualBackend = {
    "virtual",     connect,        disconnect,         register_modules, desktop_info,   clock_ms,
    create_window, destroy_window, show_window,        move_window,      set_title,      set_style,
    set_topmost,   focus_window,   set_colour_key,     present,          flash_window,   get_cursor_pos,
    warp_cursor,   clip_cursor,    set_cursor_visible, capture_pointer,
    nullptr,  // window_at: the core's own stacking order is the desktop's
    nullptr,  // pump_events: events are delivered as they are injected
    enum_mode,     current_mode,   set_mode,           restore_mode,     present_native,
    nullptr,  // create_native_pixels: surfaces are plain memory, copied in
    nullptr,  // destroy_native_pixels
    nullptr,  // read_keymap: the core's record of the injected keys
};

//----------------------------------------------------------------------------
// Helpers of the test interface

POINT cursor_now() {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    return desk.cursor;
}

// Buttons 1, 2, 3, 8 and 9 map to mouse buttons. 4–7 are wheel notches handled in button(), and
// any other number gives nullopt and is ignored.
std::optional<MouseButton> button_of(int button) {
    switch (button) {
        case 1: return MouseButton::kLeft;
        case 2: return MouseButton::kMiddle;
        case 3: return MouseButton::kRight;
        case 8: return MouseButton::kExtra1;
        case 9: return MouseButton::kExtra2;
        default: return std::nullopt;
    }
}

void button(int number, bool down) {
    if (number >= 4 && number <= 7) {
        // 4 scrolls vertically +1, 5 vertically -1, 6 horizontally -1 and 7 horizontally +1.
        // Releasing a wheel button sends nothing.
        if (down) vdesk::scroll(number == 4 || number == 7 ? 1 : -1, number >= 6);
        return;
    }
    std::optional<MouseButton> which = button_of(number);
    // Reported at the current cursor position, with no window.
    if (which) core::mouse_button(nullptr, *which, down, cursor_now());
}

}  // namespace

const Backend* virtual_backend() { return &kVirtualBackend; }

bool use_virtual_desktop(const VirtualDesktopConfig& config) {
    // Everything is checked before state is touched, so a rejected config leaves the desktop as it
    // was. Extra modes are checked for size and depth only.
    if (config.width < 1 || config.width > 16384 || config.height < 1 || config.height > 16384 ||
        !valid_depth(config.bits_per_pixel) || config.refresh_hz < 0) {
        return false;
    }
    for (const DisplayMode& mode : config.modes) {
        if (mode.width < 1 || mode.width > 16384 || mode.height < 1 || mode.height > 16384 ||
            !valid_depth(mode.bits_per_pixel)) {
            return false;
        }
    }
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        desk.config = config;
        desk.initial = desk.current =
            DisplayMode{config.width, config.height, config.bits_per_pixel, config.refresh_hz};
        // All windows are forgotten, along with cursor, clip, capture, counters and palette below.
        desk.windows.clear();
        desk.cursor = POINT{};
        desk.clipped = false;
        desk.clip = RECT{};
        desk.captured = 0;
        desk.mode_changes = desk.warps = 0;
        desk.palette = initial_palette();
        desk.manual_clock = config.manual_clock;
        desk.clock_ms = config.clock_start_ms;
    }
    // The backend is swapped only after the mutex is released.
    detail::replace_backend(virtual_backend());
    return true;
}

namespace vdesk {

// A key press with repeat count 1. key_repeat sends a press carrying the given count instead.
void key_down(UINT scan_code, bool extended) { core::key_event(nullptr, 0, scan_code, extended, true, 1); }
void key_repeat(UINT scan_code, bool extended, WORD count) {
    core::key_event(nullptr, 0, scan_code, extended, true, count);
}
void key_up(UINT scan_code, bool extended) { core::key_event(nullptr, 0, scan_code, extended, false, 1); }
// Down then up with no clock advance between them.
void tap_key(UINT scan_code, bool extended) {
    key_down(scan_code, extended);
    key_up(scan_code, extended);
}
void type_character(BYTE character, WORD repeat) { core::char_event(nullptr, character, repeat); }

void move_mouse(int32_t x, int32_t y) {
    POINT point{x, y};
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        // Held to the clip or the desktop like warp_cursor, but not counted as a warp.
        point = held_locked(desk, point);
        desk.cursor = point;
    }
    core::mouse_moved(nullptr, point);
}

void press_button(int number) { button(number, true); }
void release_button(int number) { button(number, false); }

void scroll(int notches, bool horizontal) {
    // Example: with WHEEL_DELTA 120, 300 notches would give 36000, clamped to 32767.
    int64_t delta = std::clamp<int64_t>(int64_t{notches} * WHEEL_DELTA, -32768, 32767);
    core::mouse_wheel(nullptr, static_cast<int>(delta), horizontal, cursor_now());
}

// x and y are relative to the window's client area. Unknown windows produce no event.
void enter_window(HWND window, int32_t x, int32_t y) {
    NativeWindow native = core::native_window_of(window);
    POINT point{};
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        VirtualWindow* record = find_locked(desk, native);
        if (record == nullptr) return;
        // The client origin is added in 64 bits, then limited and held to the clip or the desktop
        // before becoming the cursor.
        point = held_locked(desk, POINT{detail::limit_coordinate(int64_t{record->client.left} + x),
                                        detail::limit_coordinate(int64_t{record->client.top} + y)});
        desk.cursor = point;
    }
    core::mouse_moved(window, point);
}

void pointer_left(HWND window) { core::mouse_left(window); }
void focus(HWND window) { core::focus_changed(window); }

void minimize(HWND window, bool minimized) {
    NativeWindow native = core::native_window_of(window);
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        if (VirtualWindow* record = find_locked(desk, native)) record->minimized = minimized;
    }
    // The record is updated first, then the core is told. Restoring also gives the window focus.
    core::minimized(window, minimized);
    if (!minimized) core::focus_changed(window);
}

void close(HWND window) { core::close_requested(window); }
void expose(HWND window, const RECT& area) { core::invalidated(window, area); }

// Moves the client's top-left to (x, y) and keeps its size. The frame is recomputed from the new
// client, and pixels stay as they are since the size is unchanged.
void drag_window(HWND window, int32_t x, int32_t y) {
    NativeWindow native = core::native_window_of(window);
    RECT client{};
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        VirtualWindow* record = find_locked(desk, native);
        if (record == nullptr) return;
        LONG width = record->client.right - record->client.left, height = record->client.bottom - record->client.top;
        client = RECT{detail::limit_coordinate(x), detail::limit_coordinate(y), 0, 0};
        client.right = client.left + width;
        client.bottom = client.top + height;
        record->client = client;
        record->frame = detail::frame_from_client(client, record->style, record->ex_style, false);
    }
    core::window_moved(window, client, true);
}

// Unlike set_mode, any valid mode is accepted, offered or not, and refuse_mode_changes does not
// apply. Invalid modes are dropped silently.
void change_mode(const DisplayMode& mode) {
    DisplayMode changed;
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        DisplayMode wanted = completed(mode, desk.current);
        if (!valid_depth(wanted.bits_per_pixel) || wanted.width < 1 || wanted.width > 16384 || wanted.height < 1 ||
            wanted.height > 16384) {
            return;
        }
        changed = switch_mode_locked(desk, wanted);
    }
    announce(changed);
}

// Changes what clock_ms reports only while manual_clock is on. The addition wraps as a uint32_t
// does.
void advance_clock(uint32_t milliseconds) { state().clock_ms.fetch_add(milliseconds); }
uint32_t clock() { return clock_ms(); }

bool window_view(HWND window, WindowView* view) {
    if (view == nullptr) return false;
    NativeWindow native = core::native_window_of(window);
    // Focus in the view is whether GetForegroundWindow returns this same handle.
    HWND focused = GetForegroundWindow();
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    VirtualWindow* record = find_locked(desk, native);
    if (record == nullptr) return false;
    *view = WindowView{record->title,           record->frame,    record->client,     record->style,
                       record->ex_style,        record->visible,  record->minimized,  record->topmost,
                       record->cursor_visible,  record->keyed,    record->colour_key, focused == window,
                       desk.captured == native, record->presents, record->flashes};
    return true;
}

// One value per pixel, row-major from the top, in the current format: palette index, packed
// 15/16-bit value, or 0x00RRGGBB (swapped when blue_high). Unknown windows give an empty vector.
std::vector<uint32_t> window_pixels(HWND window) {
    NativeWindow native = core::native_window_of(window);
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    VirtualWindow* record = find_locked(desk, native);
    if (record == nullptr) return {};
    int bytes = bytes_per_pixel(desk.current.bits_per_pixel);
    std::vector<uint32_t> values(static_cast<size_t>(record->width) * static_cast<size_t>(record->height));
    // index * bytes relies on pixels having been rebuilt for the current depth, which
    // switch_mode_locked does for every window.
    for (size_t index = 0; index < values.size(); ++index) values[index] = load(record->pixels, index * bytes, bytes);
    return values;
}

uint32_t window_pixel(HWND window, int32_t x, int32_t y) {
    NativeWindow native = core::native_window_of(window);
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    VirtualWindow* record = find_locked(desk, native);
    // An unknown window or an out-of-range point reads 0, the same as a black pixel.
    if (record == nullptr || x < 0 || y < 0 || x >= record->width || y >= record->height) return 0;
    int bytes = bytes_per_pixel(desk.current.bits_per_pixel);
    return load(record->pixels, (static_cast<size_t>(y) * record->width + static_cast<size_t>(x)) * bytes, bytes);
}

// The value a direct-colour present would store for this colour, for comparing with window_pixel.
// At 8 bits it is the nearest entry of the desktop's palette.
uint32_t desktop_pixel(uint32_t rgb) {
    VirtualState& desk = state();
    std::lock_guard lock(desk.mutex);
    if (desk.current.bits_per_pixel == 8) return nearest_index(rgb & 0xFFFFFF, desk.palette.data());
    return pack(rgb & 0xFFFFFF, desk.current.bits_per_pixel, desk.config.blue_high);
}

DesktopView desktop_view() {
    HWND focused = GetForegroundWindow();
    NativeWindow captured = 0;
    DesktopView view;
    {
        VirtualState& desk = state();
        std::lock_guard lock(desk.mutex);
        view.mode = desk.current;
        view.cursor = desk.cursor;
        view.clipped = desk.clipped;
        view.clip = desk.clip;
        view.mode_changes = desk.mode_changes;
        view.warps = desk.warps;
        view.palette = desk.palette;
        captured = desk.captured;
    }
    // The captured handle is translated by the core only after the mutex is released.
    view.capture = core::window_of_native(captured);
    view.focus = focused;
    return view;
}

// Re-registers user32.dll with the platform's exports.
void restore_user32() { register_module("user32.dll", detail::user32_exports()); }

// Registers opengl32.dll again only when libOSMesa loads; otherwise the desktop keeps no
// opengl32.dll.
bool restore_opengl32() { return register_osmesa_module(); }

}  // namespace vdesk

}  // namespace platform
