/*
 * Runs a DirectDraw/DirectInput display on top of the window layer. dx_init stores this driver's
 * open, close, thread and paint callbacks in the window state and starts the window driver. Its
 * update thread opens the display and then runs a pass about every 10 ms until the window closes.
 * Each pass, under the window input lock, waits out a requested vsync, uploads a changed palette,
 * converts dirty framebuffer rows into the back surface, blits them to the window when windowed,
 * and samples the keyboard. All display objects live in g_dx. Lost surfaces are restored, or after
 * a mode change the whole display is closed and reopened. Mode listing and vsync waiting borrow
 * the open DirectDraw object with an extra reference, or make a temporary one.
 */
#include "gfx/drivers/dx/dx_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/window/update_thread.h"
#include "gfx/drivers/window/window_driver.h"
#include "gfx/drivers/window/window_events.h"
#include "gfx/drivers/window/window_state.h"
#include "gfx/pixels/converters.h"

namespace gfx {

namespace dx {

namespace {

using namespace platform;
using namespace window_layer;

// Popup style, used for full screen and also for windows asked to have no frame.
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE;
constexpr DWORD kFixedFrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
// The switchable frame differs from the fixed one only by the maximize box.
constexpr DWORD kSwitchableFrameStyle = kFixedFrameStyle | WS_MAXIMIZEBOX;
constexpr DWORD kExclusiveLevel = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT;
// The windowed back buffer is a plain offscreen surface in system memory.
constexpr DWORD kBackCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
// Longest time a pass waits for a vsync waiter to signal.
constexpr DWORD kVsyncWaitMs = 20;
// Pause between attempts to reopen a display whose mode changed; the lock is left during it.
constexpr DWORD kReopenPauseMs = 300;
// The taller heights the mode search falls back to, in order.
constexpr int32_t kFallbackHeights[] = {240, 480, 600, 768, 1024};
constexpr int32_t kTallestHeight = 1024;

// The combined flags are pinned to their numeric values, so a change in the platform headers fails
// the build.
static_assert(kFullScreenStyle == 0x90000000);
static_assert(kFixedFrameStyle == 0x10CA0000);
static_assert(kSwitchableFrameStyle == 0x10CB0000);
static_assert(kExclusiveLevel == 0x13);
static_assert(kBackCaps == 0x4040);

// The driver's display objects, all null while closed. Update thread, under
// the screen lock (made by dx_open_window, used by the pass, freed by
// dx_close_window); the window position outlives the objects.
struct DxState {
    HMODULE ddraw_module;
    HMODULE dinput_module;
    IDirectDraw2* direct_draw;
    IDirectDrawSurface* primary;
    IDirectDrawSurface* back;  // the primary itself in full screen
    IDirectDrawClipper* clipper;
    IDirectDrawPalette* dd_palette;
    IDirectInputA* direct_input;
    IDirectInputDeviceA* keyboard;
    HANDLE vsync_event;
    int32_t vsync_requested;  // under the screen lock
    // Top-left of the window, saved at each windowed close and reused by the next open.
    int32_t window_x, window_y;
    // Rows from the surface top to the picture, which centres the picture in a taller full-screen
    // mode.
    int32_t y_offset;
    // For tests (dx_layout).
    int32_t display_width, display_height;
    // The flags the accepted display mode was set with.
    uint32_t set_mode_flags;
    int32_t converter_bits;
    bool converter_swapped;
    // Successful opens; like the window position, this survives reset_objects.
    int32_t opens;
};
DxState g_dx{};

using FlashWindowExFn = BOOL (*)(const FLASHWINFO*);

bool full_screen() { return (window_state().flags & WINDOW_FULL_SCREEN) != 0; }

template <typename Object>
void release(Object*& object) {
    // Nulling the pointer makes a second release, or a close after a partial open, do nothing.
    if (object != nullptr) object->Release();
    object = nullptr;
}

//----------------------------------------------------------------------------
// The keyboard data format: one byte per DirectInput scan code

struct KeyboardFormat {
    // One optional button object per scan code at offset i, so GetDeviceState fills a 256-byte
    // array with key i's state in byte i.
    DIOBJECTDATAFORMAT objects[256];
    DIDATAFORMAT format;
    KeyboardFormat() {
        for (DWORD i = 0; i < 256; ++i) {
            objects[i] = DIOBJECTDATAFORMAT{&GUID_Key, i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_MAKEINSTANCE(i), 0};
        }
        format = DIDATAFORMAT{kDiDataFormatSize, kDiObjectDataFormatSize, DIDF_RELAXIS, 256, 256, objects};
    }
};

//----------------------------------------------------------------------------
// Opening

struct DeviceSearch {
    HMONITOR monitor;
    GUID guid;
    bool found;
};

// Enumeration callback: entries without a GUID or on another monitor return TRUE to continue; the
// first match is stored and FALSE ends the enumeration.
BOOL take_device_of_monitor(GUID* guid, LPSTR /*description*/, LPSTR /*name*/, LPVOID context, HMONITOR monitor) {
    auto* search = static_cast<DeviceSearch*>(context);
    if (guid == nullptr || monitor != search->monitor) return TRUE;
    search->guid = *guid;
    search->found = true;
    return FALSE;
}

// The device of the monitor the program starts on, in full screen; null (the
// default device) otherwise or when none is found.
bool find_device(DirectDrawEnumerateExAFn enumerate, GUID* device) {
    const WindowState& state = window_state();
    // Windowed mode, an unknown monitor or a library without DirectDrawEnumerateExA all use the
    // default device.
    if (!full_screen() || state.monitor == nullptr || enumerate == nullptr) return false;
    DeviceSearch search{state.monitor, {}, false};
    // DDENUM_ATTACHEDSECONDARYDEVICES includes the devices of secondary monitors in the search.
    if (enumerate(take_device_of_monitor, &search, DDENUM_ATTACHEDSECONDARYDEVICES) != DD_OK || !search.found)
        return false;
    *device = search.guid;
    return true;
}

bool create_objects() {
    // Handles are stored before any check, so dx_close_window frees whichever library did load.
    g_dx.ddraw_module = LoadLibraryA("ddraw.dll");
    g_dx.dinput_module = LoadLibraryA("dinput.dll");
    if (g_dx.ddraw_module == nullptr || g_dx.dinput_module == nullptr) return false;
    auto create = reinterpret_cast<DirectDrawCreateFn>(GetProcAddress(g_dx.ddraw_module, "DirectDrawCreate"));
    auto enumerate =
        reinterpret_cast<DirectDrawEnumerateExAFn>(GetProcAddress(g_dx.ddraw_module, "DirectDrawEnumerateExA"));
    auto create_input =
        reinterpret_cast<DirectInputCreateAFn>(GetProcAddress(g_dx.dinput_module, "DirectInputCreateA"));
    // Enumeration is optional (find_device copes with null); the two create functions are
    // required.
    if (create == nullptr || create_input == nullptr) return false;
    GUID device{};
    const bool has_device = find_device(enumerate, &device);
    IDirectDraw* first = nullptr;
    if (create(has_device ? &device : nullptr, &first, nullptr) != DD_OK || first == nullptr) return false;
    void* second = nullptr;
    const HRESULT asked = first->QueryInterface(IID_IDirectDraw2, &second);
    // Only IDirectDraw2 is kept; the first interface is released whether or not the query worked.
    first->Release();
    if (asked != DD_OK || second == nullptr) return false;
    g_dx.direct_draw = static_cast<IDirectDraw2*>(second);
    return create_input(window_state().instance, DIRECTINPUT_VERSION_3, &g_dx.direct_input, nullptr) == DI_OK &&
           g_dx.direct_input != nullptr;
}

// Pairs each depth with the other format of its size (15/16, 24/32); 8-bit has no twin, so only
// the exact depth is tried.
int32_t twin_depth(int32_t depth) {
    switch (depth) {
        case 15: return 16;
        case 16: return 15;
        case 24: return 32;
        case 32: return 24;
        default: return 0;
    }
}

// The mode search: the requested size, then the twin depth, then each taller
// height of the fallback list. True with the accepted height.
bool set_full_screen_mode(int32_t& accepted_height) {
    const WindowState& state = window_state();
    // The standard VGA flag goes with the one mode it names, not with the
    // taller modes tried after it.
    DWORD flags = 0;
    // try_mode records its flags as a side effect, so the flags of whichever try succeeds are the
    // ones saved.
    auto try_mode = [&](int32_t height, int32_t depth) {
        // Only 320x200 at 8 bits gets the standard VGA flag; a 320x240 fallback does not.
        flags = (state.width == 320 && height == 200 && depth == 8) ? DDSDM_STANDARDVGAMODE : 0;
        return g_dx.direct_draw->SetDisplayMode(static_cast<DWORD>(state.width), static_cast<DWORD>(height),
                                                static_cast<DWORD>(depth), static_cast<DWORD>(state.refresh_rate),
                                                flags) == DD_OK;
    };
    int32_t height = state.height;
    for (;;) {
        const int32_t twin = twin_depth(state.depth);
        // Example: 640x400 at 16 bits tries 400/16, 400/15, then 480/16, 480/15, then 600, 768 and
        // 1024 before failing.
        if (try_mode(height, state.depth) || (twin != 0 && try_mode(height, twin))) {
            accepted_height = height;
            g_dx.set_mode_flags = flags;
            return true;
        }
        // Any height below 1024 has a taller list entry, so find_if below always finds one.
        if (height >= kTallestHeight) return false;
        const int32_t* taller = std::find_if(std::begin(kFallbackHeights), std::end(kFallbackHeights),
                                             [height](int32_t h) { return h > height; });
        height = *taller;
    }
}

bool open_full_screen() {
    const WindowState& state = window_state();
    // The popup window covers the primary screen; make_main_window returns nonzero on failure.
    if (make_main_window(kFullScreenStyle, 0, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) != 0)
        return false;
    if (g_dx.direct_draw->SetCooperativeLevel(state.window, kExclusiveLevel) != DD_OK) return false;
    int32_t height = 0;
    if (!set_full_screen_mode(height)) return false;
    // Centres the picture: 400 rows asked and 480 accepted gives (480 - 400) >> 1 = 40 rows of
    // offset.
    g_dx.y_offset = (height - state.height) >> 1;
    g_dx.display_width = state.width;
    g_dx.display_height = height;
    return true;
}

DWORD windowed_style(int32_t flags) {
    if (flags & WINDOW_NO_FRAME) return kFullScreenStyle;
    return (flags & WINDOW_NO_SWITCH) ? kFixedFrameStyle : kSwitchableFrameStyle;
}

bool open_windowed() {
    const WindowState& state = window_state();
    const DWORD style = windowed_style(state.flags);
    // AdjustWindowRect grows the rectangle to the outer size whose client area is exactly width by
    // height.
    RECT outer{0, 0, state.width, state.height};
    AdjustWindowRect(&outer, style, FALSE);
    if (make_main_window(style, 0, g_dx.window_x, g_dx.window_y, outer.right - outer.left, outer.bottom - outer.top) !=
        0)
        return false;
    if (g_dx.direct_draw->SetCooperativeLevel(state.window, DDSCL_NORMAL) != DD_OK) return false;
    // The clipper bound to the window keeps blits to the desktop-wide primary inside the window's
    // visible part.
    if (g_dx.direct_draw->CreateClipper(0, &g_dx.clipper, nullptr) != DD_OK || g_dx.clipper == nullptr) return false;
    if (g_dx.clipper->SetHWnd(0, state.window) != DD_OK) return false;
    g_dx.y_offset = 0;
    return true;
}

// In full screen there is no separate back buffer: back aliases primary, and conversion writes
// straight into it.
bool create_surfaces() {
    const WindowState& state = window_state();
    DDSURFACEDESC description{};
    description.dwSize = kDdSurfaceDescSize;
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (g_dx.direct_draw->CreateSurface(&description, &g_dx.primary, nullptr) != DD_OK || g_dx.primary == nullptr)
        return false;
    if (full_screen()) {
        g_dx.back = g_dx.primary;
        return true;
    }
    // Windowed, the clipper goes on the primary and a back surface of the picture's size is made.
    if (g_dx.primary->SetClipper(g_dx.clipper) != DD_OK) return false;
    description = DDSURFACEDESC{};
    description.dwSize = kDdSurfaceDescSize;
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    description.dwWidth = static_cast<DWORD>(state.width);
    description.dwHeight = static_cast<DWORD>(state.height);
    description.ddsCaps.dwCaps = kBackCaps;
    return g_dx.direct_draw->CreateSurface(&description, &g_dx.back, nullptr) == DD_OK && g_dx.back != nullptr;
}

// The converter for the primary's pixel format; false when there is none.
bool choose_converter() {
    WindowState& state = window_state();
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(DDPIXELFORMAT);
    // Only RGB formats are handled; any other pixel format fails the open.
    if (g_dx.primary->GetPixelFormat(&format) != DD_OK || !(format.dwFlags & DDPF_RGB)) return false;
    auto bits = static_cast<int32_t>(format.dwRGBBitCount);
    bool swapped = false;
    // At 8 bits a palette is made from the window state's palette and attached; palette_changed is
    // cleared because that palette is already in place.
    if (bits == 8) {
        if (g_dx.direct_draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, state.palette, &g_dx.dd_palette,
                                            nullptr) != DD_OK ||
            g_dx.dd_palette == nullptr || g_dx.primary->SetPalette(g_dx.dd_palette) != DD_OK) {
            return false;
        }
        state.palette_changed = 0;
    } else if (bits == 16) {
        // A 16-bit format with green mask 0x3E0 is 5-5-5 and counts as 15 bits; swapped means red
        // sits in the low bits.
        if (format.dwGBitMask == 0x3E0) bits = 15;
        swapped = format.dwRBitMask == 0x1F;
    } else if (bits > 23) {
        swapped = format.dwRBitMask == 0xFF;
    }
    state.converter = select_converter(bits, swapped);
    g_dx.converter_bits = bits;
    g_dx.converter_swapped = swapped;
    return state.converter != nullptr;
}

void store_refresh_rate() {
    DWORD hertz = 0;
    // A refresh rate of 0 is stored when the driver cannot report one.
    if (g_dx.direct_draw->GetMonitorFrequency(&hertz) != DD_OK) hertz = 0;
    if (ScreenState* screen = current_screen()) screen->refresh_rate = static_cast<int32_t>(hertz);
}

bool open_keyboard() {
    // Create, set the one-byte-per-key format, then acquire; any failed step fails the open.
    return g_dx.direct_input->CreateDevice(GUID_SysKeyboard, &g_dx.keyboard, nullptr) == DI_OK &&
           g_dx.keyboard != nullptr && g_dx.keyboard->SetDataFormat(&keyboard_format()) == DI_OK &&
           g_dx.keyboard->Acquire() == DI_OK;
}

void reset_objects() {
    // Drops every object pointer without releasing it, keeping only the window position and open
    // count; it follows a close or a fresh dx_init.
    const int32_t x = g_dx.window_x, y = g_dx.window_y, opens = g_dx.opens;
    g_dx = DxState{};
    g_dx.window_x = x;
    g_dx.window_y = y;
    g_dx.opens = opens;
}

// Each step needs the ones before it: libraries and objects, window and cooperative level (plus
// mode in full screen), surfaces, converter, event, keyboard. The first failure returns -1 with
// partly made objects, which callers clear with dx_close_window.
int dx_open_window() {
    reset_objects();
    // The converter is cleared first so that a failed open leaves none for the passes to use.
    window_state().converter = nullptr;
    if (!create_objects()) return -1;
    if (!(full_screen() ? open_full_screen() : open_windowed())) return -1;
    if (!create_surfaces() || !choose_converter()) return -1;
    store_refresh_rate();
    // Manual-reset and unsignalled; dx_wait_vsync resets it and sets it after the blank.
    g_dx.vsync_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_dx.vsync_event == nullptr || !open_keyboard()) return -1;
    ++g_dx.opens;
    return 0;
}

//----------------------------------------------------------------------------
// Closing

void blacken_screen() {
    // Fills the primary with colour 0 so the full-screen picture is gone before the mode is
    // restored.
    DDBLTFX effects{};
    effects.dwSize = kDdBltFxSize;
    effects.dwFillColor = 0;
    g_dx.primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects);
}

// Each step checks for null, so closing after a partial open or twice in a row does no harm.
void dx_close_window() {
    WindowState& state = window_state();
    const bool full = full_screen();
    // Only a windowed close saves the position for the next open.
    if (!full && state.window != nullptr) {
        RECT frame{};
        if (GetWindowRect(state.window, &frame)) {
            g_dx.window_x = frame.left;
            g_dx.window_y = frame.top;
        }
    }
    // The keyboard is unacquired and released before DirectInput itself.
    if (g_dx.direct_input != nullptr) {
        if (g_dx.keyboard != nullptr) {
            g_dx.keyboard->Unacquire();
            release(g_dx.keyboard);
        }
        release(g_dx.direct_input);
    }
    if (g_dx.direct_draw != nullptr) {
        if (full && g_dx.primary != nullptr) blacken_screen();
        // In full screen, back is the primary and is released once as the primary.
        if (!full && g_dx.back != g_dx.primary) release(g_dx.back);
        g_dx.back = nullptr;
        release(g_dx.primary);
        release(g_dx.clipper);
        release(g_dx.dd_palette);
        // Full screen restores the display mode and normal cooperative level before DirectDraw
        // goes.
        if (full) {
            g_dx.direct_draw->RestoreDisplayMode();
            g_dx.direct_draw->SetCooperativeLevel(state.window, DDSCL_NORMAL);
        }
        release(g_dx.direct_draw);
    }
    if (state.window != nullptr) DestroyWindow(state.window);
    state.window = nullptr;
    // Libraries are freed only after every object made from them has been released.
    if (g_dx.ddraw_module != nullptr) FreeLibrary(g_dx.ddraw_module);
    if (g_dx.dinput_module != nullptr) FreeLibrary(g_dx.dinput_module);
    g_dx.ddraw_module = g_dx.dinput_module = nullptr;
    if (g_dx.vsync_event != nullptr) CloseHandle(g_dx.vsync_event);
    g_dx.vsync_event = nullptr;
    state.converter = nullptr;
}

//----------------------------------------------------------------------------
// Lost surfaces

void stop_flashing() {
    // FlashWindowEx is looked up once, on the first call; without it, or without a window, nothing
    // happens.
    static const FlashWindowExFn flash =
        reinterpret_cast<FlashWindowExFn>(GetProcAddress(GetModuleHandleA("USER32"), "FlashWindowEx"));
    if (flash == nullptr || window_state().window == nullptr) return;
    FLASHWINFO info{};
    info.cbSize = 20;
    info.hwnd = window_state().window;
    info.dwFlags = FLASHW_STOP;
    flash(&info);
}

// The display changed mode under the driver: everything is made again, until
// that works or the screen is closing (then the driver stays without display
// objects, and the passes skip the display until the thread ends). Between
// tries the screen lock is left, so that the program goes on drawing into
// its framebuffer (and can end) while no display takes the picture.
bool reopen_display() {
    // Called from a pass with the window input lock held; the lock is held again when it returns.
    dx_close_window();
    while (dx_open_window() != 0) {
        dx_close_window();
        // Gives up once the window is closing, leaving the driver without display objects.
        if (!window_is_open()) return false;
        LeaveCriticalSection(&window_input().lock);
        Sleep(kReopenPauseMs);
        EnterCriticalSection(&window_input().lock);
    }
    // A new window: every row must be shown again.
    fill_dirty_rows(window_state().height, 1);
    return true;
}

// DD_OK when the surfaces are there to use; DDERR_GENERIC when there are
// none (the reopening was given up), never DDERR_SURFACELOST.
HRESULT dx_restore_surfaces() {
    // The loop ends only with a usable state, a non-lost error from IsLost, or DDERR_GENERIC.
    for (;;) {
        if (g_dx.primary == nullptr) return DDERR_GENERIC;
        const HRESULT lost = g_dx.primary->IsLost();
        // A back surface lost on its own would fail every Lock and Blt while
        // the primary looks fine: it counts as lost too.
        const bool separate_back = g_dx.back != nullptr && g_dx.back != g_dx.primary;
        const bool back_lost = separate_back && g_dx.back->IsLost() == DDERR_SURFACELOST;
        // IsLost's own result is returned when neither surface is lost: DD_OK or another error.
        if (lost != DDERR_SURFACELOST && !back_lost) return lost;
        const HRESULT back_restored = separate_back ? g_dx.back->Restore() : DD_OK;
        // A restore failing with anything but DDERR_WRONGMODE is checked again from the top;
        // DDERR_WRONGMODE means the mode changed, so the display is rebuilt.
        if (g_dx.primary->Restore() != DDERR_WRONGMODE && back_restored != DDERR_WRONGMODE) continue;
        if (!reopen_display()) return DDERR_GENERIC;
        // The reopened window's flashing is stopped.
        stop_flashing();
    }
}

//----------------------------------------------------------------------------
// The update pass

void dx_blit_to_window() {
    const WindowState& state = window_state();
    // Full screen needs no blit, since conversion already wrote into the primary.
    if (full_screen() || state.window == nullptr) return;
    HRESULT result;
    do {
        if (dx_restore_surfaces() != DD_OK) return;
        POINT origin{0, 0};
        ClientToScreen(state.window, &origin);
        RECT client{};
        GetClientRect(state.window, &client);
        // The destination is the client area in desktop coordinates because the primary covers the
        // whole desktop; the blit scales the picture when the client is larger.
        RECT destination{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        RECT source{0, 0, state.width, state.height};
        // A surface lost during the blit repeats the restore and the blit.
        result = g_dx.primary->Blt(&destination, g_dx.back, &source, DDBLT_WAIT, nullptr);
    } while (result == DDERR_SURFACELOST);
}

// Converts the changed rows into the back surface; they stay marked when it
// could not be locked.
void convert_into_back() {
    WindowState& state = window_state();
    DDSURFACEDESC description{};
    HRESULT locked;
    do {
        if (dx_restore_surfaces() != DD_OK) return;
        description = DDSURFACEDESC{};
        description.dwSize = kDdSurfaceDescSize;
        // A lost surface is restored and the lock retried; any other failure returns with the rows
        // still dirty.
        locked = g_dx.back->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
    } while (locked == DDERR_SURFACELOST);
    if (locked != DD_OK) return;
    // The surface must hold the whole picture where it goes; anything else
    // (a mode smaller than asked for) is not written into.
    const bool fits = static_cast<int64_t>(description.dwWidth) >= state.width &&
                      static_cast<int64_t>(description.dwHeight) >= int64_t{state.height} + g_dx.y_offset;
    auto* memory = static_cast<uint8_t*>(description.lpSurface);
    if (fits && state.converter != nullptr) {
        // The converter gets the start of the picture's first row and the surface pitch in bytes.
        state.converter(memory + static_cast<std::ptrdiff_t>(description.lPitch) * g_dx.y_offset, description.lPitch);
    }
    g_dx.back->Unlock(memory);
    // Once the lock worked, all rows are unmarked, even when nothing was written because the
    // surface did not fit.
    fill_dirty_rows(state.height, 0);
}

void sample_keyboard() {
    ScreenState* screen = current_screen();
    if (g_dx.keyboard == nullptr || screen == nullptr || screen->key_states == nullptr) return;
    BYTE keys[256];
    const HRESULT result = g_dx.keyboard->GetDeviceState(sizeof keys, keys);
    // A lost or unacquired keyboard is acquired again; this pass leaves the key states as they
    // were.
    if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) {
        g_dx.keyboard->Acquire();  // the key states stay as they were
        return;
    }
    if (result != DI_OK) return;
    // Scan codes i and i + 128 (extended keys) share key_states[i], and the high bit of each byte
    // means pressed: right Ctrl (0x9D) and left Ctrl (0x1D) both set entry 0x1D.
    for (int i = 0; i < 128; ++i) screen->key_states[i] = ((keys[i] | keys[i + 128]) & 0x80) ? 1 : 0;
}

void pass_under_lock() {
    WindowState& state = window_state();
    EnterCriticalSection(&window_input().lock);
    // A dx_wait_vsync caller has asked for a blank: the pass holds the lock and waits up to 20 ms
    // for its signal, so what follows is drawn after the blank.
    if (g_dx.vsync_requested) {
        WaitForSingleObject(g_dx.vsync_event, kVsyncWaitMs);
        g_dx.vsync_requested = 0;
    }
    // A full-screen display that is not active draws nothing; a windowed one always draws, but the
    // keyboard is read only while active.
    if (state.is_active || !full_screen()) {
        if (state.palette_changed && g_dx.dd_palette != nullptr) {
            g_dx.dd_palette->SetEntries(0, 0, kPaletteSize, state.palette);
            state.palette_changed = 0;
        }
        convert_into_back();
        dx_blit_to_window();
        if (state.is_active) sample_keyboard();
    }
    // Window messages are drained on every pass, active or not.
    drain_message_queue();
    LeaveCriticalSection(&window_input().lock);
}

void run_pass() {
    // The sleep is outside the lock, so the program's thread can take it between passes.
    Sleep(10);
    pass_under_lock();
}

void dx_update_thread(void* startup_event) {
    WindowState& state = window_state();
    EnterCriticalSection(&window_input().lock);
    const bool opened = dx_open_window() == 0;
    // A failed open is cleaned up, and the thread returns without setting the start-up event.
    if (!opened) dx_close_window();
    LeaveCriticalSection(&window_input().lock);
    if (!opened) return;  // start-up sees the thread end without a signal
    // Set active before signalling, so the first pass already draws and reads keys.
    state.is_active = 1;
    SetEvent(static_cast<HANDLE>(startup_event));
    while (window_is_open()) run_pass();
    // The final close happens under the lock, like the open.
    EnterCriticalSection(&window_input().lock);
    dx_close_window();
    LeaveCriticalSection(&window_input().lock);
}

//----------------------------------------------------------------------------
// Display modes

struct ModeList {
    int32_t depth;
    int32_t* modes;
    int32_t count;
    bool out_of_memory;
};

// Enumeration callback: 5-5-5 16-bit modes count as 15 bits, and only modes of the wanted depth
// are kept. After a failed allocation, enumeration goes on but nothing more is added.
HRESULT dx_mode_callback(DDSURFACEDESC* mode, LPVOID context) {
    auto* list = static_cast<ModeList*>(context);
    auto bits = static_cast<int32_t>(mode->ddpfPixelFormat.dwRGBBitCount);
    if (bits == 16 && mode->ddpfPixelFormat.dwGBitMask == 0x3E0) bits = 15;
    if (bits != list->depth || list->out_of_memory) return DDENUMRET_OK;
    auto* grown =
        static_cast<int32_t*>(std::realloc(list->modes, sizeof(int32_t) * static_cast<std::size_t>(list->count + 1)));
    if (grown == nullptr) {
        list->out_of_memory = true;
        return DDENUMRET_OK;
    }
    list->modes = grown;
    // Width goes in the high 16 bits and height in the low ones: 640x480 gives 0x028001E0.
    list->modes[list->count++] = static_cast<int32_t>(mode->dwWidth << 16 | (mode->dwHeight & 0xFFFF));
    return DDENUMRET_OK;
}

// A DirectDraw object made for the listing alone, with its library.
IDirectDraw2* temporary_direct_draw(HMODULE* module) {
    *module = LoadLibraryA("ddraw.dll");
    if (*module == nullptr) return nullptr;
    auto create = reinterpret_cast<DirectDrawCreateFn>(GetProcAddress(*module, "DirectDrawCreate"));
    IDirectDraw* first = nullptr;
    void* second = nullptr;
    if (create != nullptr && create(nullptr, &first, nullptr) == DD_OK && first != nullptr) {
        if (first->QueryInterface(IID_IDirectDraw2, &second) != DD_OK) second = nullptr;
        first->Release();
    }
    if (second == nullptr) {
        FreeLibrary(*module);
        *module = nullptr;
    }
    return static_cast<IDirectDraw2*>(second);
}

// The open driver's object, with a reference of the caller's; null when closed.
IDirectDraw2* open_direct_draw() {
    // The AddRef is done under the lock, so a close on the update thread cannot release the object
    // between the read and the reference; the caller must Release it.
    window_layer::lock();
    IDirectDraw2* direct_draw = g_dx.direct_draw;
    if (direct_draw != nullptr) direct_draw->AddRef();
    window_layer::unlock();
    return direct_draw;
}

}  // namespace

// The format is built once, on first use.
const DIDATAFORMAT& keyboard_format() {
    static const KeyboardFormat format;
    return format.format;
}

int dx_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags) {
    clear_window_state();
    // OpenGL and shaped windows are refused with -1, before anything is set up.
    if (flags & (WINDOW_OPENGL | WINDOW_SHAPED)) return -1;
    WindowState& state = window_state();
    state.open_window = dx_open_window;
    state.close_window = dx_close_window;
    state.thread_proc = dx_update_thread;
    state.paint = dx_blit_to_window;
    // Fresh display state; the window is centred on the primary screen, e.g. (1920 - 640) >> 1 =
    // 640.
    g_dx = DxState{};
    g_dx.window_x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 1;
    g_dx.window_y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 1;
    // Depth is raised to at least 8 bits.
    return start_window_driver(title, width, height, std::max(depth, 8), refresh_rate, flags);
}

void dx_wait_vsync() {
    IDirectDraw2* direct_draw = open_direct_draw();
    // Without an open DirectDraw object, the window layer's own wait is used.
    if (direct_draw == nullptr) {
        window_layer::wait_vsync();
        return;
    }
    window_layer::lock();
    // Event handles are never reused: one closed meanwhile makes these calls
    // fail harmlessly.
    HANDLE event = g_dx.vsync_event;
    // The event is reset, then the request flagged under the lock, so the next pass waits for this
    // event.
    ResetEvent(event);
    g_dx.vsync_requested = 1;
    window_layer::unlock();
    // The blank is awaited outside the lock; setting the event afterwards wakes a pass waiting for
    // it.
    direct_draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    direct_draw->Release();
    SetEvent(event);
}

int32_t* dx_fetch_modes(int32_t depth, int32_t* count) {
    HMODULE module = nullptr;
    IDirectDraw2* direct_draw = open_direct_draw();
    if (direct_draw == nullptr) direct_draw = temporary_direct_draw(&module);
    // The count is cleared first, so every failure path reports no modes.
    if (count) *count = 0;
    if (direct_draw == nullptr) return nullptr;
    ModeList list{depth, nullptr, 0, false};
    // DDEDM_STANDARDVGAMODES asks for the standard VGA modes to be listed as well.
    const HRESULT listed = direct_draw->EnumDisplayModes(DDEDM_STANDARDVGAMODES, nullptr, &list, dx_mode_callback);
    direct_draw->Release();
    if (module != nullptr) FreeLibrary(module);
    // The caller owns a non-null result and frees it with std::free; an empty or failed listing
    // frees any partial array and returns null.
    if (listed != DD_OK || list.count == 0) {
        std::free(list.modes);
        return nullptr;
    }
    if (count) *count = list.count;
    return list.modes;
}

void dx_present_changed_rows() {
    // The conversion and blit of a pass, without the vsync wait, palette upload or keyboard
    // sampling.
    convert_into_back();
    dx_blit_to_window();
}

void dx_pass_under_lock() { pass_under_lock(); }

DxLayout dx_layout() {
    // The second value is true in the full-screen arrangement, where back is the primary.
    return {g_dx.direct_draw != nullptr,
            g_dx.back != nullptr && g_dx.back == g_dx.primary,
            g_dx.display_width,
            g_dx.display_height,
            g_dx.y_offset,
            g_dx.set_mode_flags,
            g_dx.converter_bits,
            g_dx.converter_swapped,
            g_dx.opens};
}

}  // namespace dx

// Lock, unlock, palette, mouse and window calls are the window layer's; only init, vsync wait and
// mode listing are this driver's own.
const DisplayDriver dx_driver{
    "DirectX",
    dx::dx_init,
    window_layer::window_driver_exit,
    window_layer::lock,
    window_layer::unlock,
    window_layer::set_palette,
    dx::dx_wait_vsync,
    window_layer::get_mouse,
    window_layer::set_mouse,
    window_layer::set_window_title,
    window_layer::set_window_pos,
    dx::dx_fetch_modes,
    nullptr,
    nullptr,
};

}  // namespace gfx
