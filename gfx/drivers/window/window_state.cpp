/*
 * Holds the single WindowState and WindowInput behind the layer's accessors, the table that maps
 * scan codes to virtual keys, and the atomic and locked readers of shared fields. Both records are
 * zero-initialised statics. clear_window_state wipes only WindowState, so WindowInput keeps its
 * tracking function, lock and mouse state across driver inits.
 */
#include "gfx/drivers/window/window_state.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace gfx::window_layer {

namespace {

using namespace platform;

// Cleared with memset: the record must stay plain data.
static_assert(std::is_trivially_copyable_v<WindowState>);

WindowState g_state;
WindowInput g_input;

}  // namespace

// The all-zero last entry ends scancode_of_virtual_key's loop, which stops on a scancode of 0.
const VkScanEntry vk_scan_table[kVkScanEntries + 1] = {
    {0x01, VK_ESCAPE, 0},
    {0x02, '1', 0},
    {0x03, '2', 0},
    {0x04, '3', 0},
    {0x05, '4', 0},
    {0x06, '5', 0},
    {0x07, '6', 0},
    {0x08, '7', 0},
    {0x09, '8', 0},
    {0x0A, '9', 0},
    {0x0B, '0', 0},
    {0x0C, VK_OEM_MINUS, VK_SUBTRACT},
    {0x0D, VK_OEM_PLUS, 0},
    {0x0E, VK_BACK, 0},
    {0x0F, VK_TAB, 0},
    {0x10, 'Q', 0},
    {0x11, 'W', 0},
    {0x12, 'E', 0},
    {0x13, 'R', 0},
    {0x14, 'T', 0},
    {0x15, 'Y', 0},
    {0x16, 'U', 0},
    {0x17, 'I', 0},
    {0x18, 'O', 0},
    {0x19, 'P', 0},
    {0x1A, VK_OEM_4, 0},
    {0x1B, VK_OEM_6, 0},
    {0x1C, VK_RETURN, 0},
    {0x1D, VK_CONTROL, 0},
    {0x1E, 'A', 0},
    {0x1F, 'S', 0},
    {0x20, 'D', 0},
    {0x21, 'F', 0},
    {0x22, 'G', 0},
    {0x23, 'H', 0},
    {0x24, 'J', 0},
    {0x25, 'K', 0},
    {0x26, 'L', 0},
    {0x27, VK_OEM_1, 0},
    {0x28, VK_OEM_7, 0},
    {0x29, VK_OEM_3, 0},
    {0x2A, VK_SHIFT, 0},
    {0x2B, VK_OEM_5, 0},
    {0x2C, 'Z', 0},
    {0x2D, 'X', 0},
    {0x2E, 'C', 0},
    {0x2F, 'V', 0},
    {0x30, 'B', 0},
    {0x31, 'N', 0},
    {0x32, 'M', 0},
    {0x33, VK_OEM_COMMA, 0},
    {0x34, VK_OEM_PERIOD, 0},
    {0x35, VK_OEM_2, VK_DIVIDE},
    {0x36, VK_SHIFT, 0},
    {0x37, VK_MULTIPLY, 0},
    {0x38, VK_MENU, 0},
    {0x39, VK_SPACE, 0},
    {0x3A, VK_CAPITAL, 0},
    {0x3B, VK_F1, 0},
    {0x3C, VK_F2, 0},
    {0x3D, VK_F3, 0},
    {0x3E, VK_F4, 0},
    {0x3F, VK_F5, 0},
    {0x40, VK_F6, 0},
    {0x41, VK_F7, 0},
    {0x42, VK_F8, 0},
    {0x43, VK_F9, 0},
    {0x44, VK_F10, 0},
    {0x45, VK_NUMLOCK, 0},
    {0x46, VK_SCROLL, 0},
    {0x47, VK_HOME, VK_NUMPAD7},
    {0x48, VK_UP, VK_NUMPAD8},
    {0x49, VK_PRIOR, VK_NUMPAD9},
    {0x4B, VK_LEFT, VK_NUMPAD4},
    {0x4D, VK_RIGHT, VK_NUMPAD6},
    {0x4E, VK_ADD, 0},
    {0x4F, VK_END, VK_NUMPAD1},
    {0x50, VK_DOWN, VK_NUMPAD2},
    {0x51, VK_NEXT, VK_NUMPAD3},
    {0x52, VK_INSERT, VK_NUMPAD0},
    {0x53, VK_DELETE, VK_DECIMAL},
    {0x57, VK_F11, 0},
    {0x58, VK_F12, 0},
    {0x5B, VK_LWIN, 0},
    {0x5C, VK_RWIN, 0},
    {0x5D, VK_APPS, 0},
    {0, 0, 0},
};

WindowState& window_state() { return g_state; }

WindowInput& window_input() { return g_input; }

// This also clears the driver's function pointers and the window handle, so init must store its
// steps again afterwards.
void clear_window_state() { std::memset(&g_state, 0, sizeof g_state); }

// atomic_ref gives atomic access to a plain int32_t field, which keeps WindowState trivially
// copyable and clearable with memset.
bool window_is_open() { return std::atomic_ref<int32_t>(g_state.is_open).load() != 0; }

void set_window_open(bool open) { std::atomic_ref<int32_t>(g_state.is_open).store(open ? 1 : 0); }

uint8_t scancode_of_virtual_key(uint32_t virtual_key) {
    if (virtual_key == 0) return 0;  // 0 marks an absent second key, not a key
    // Linear scan in table order, where the first match wins: VK_SHIFT, held by both shift
    // entries, gives the earlier entry's scan code.
    for (const VkScanEntry* entry = vk_scan_table; entry->scancode != 0; ++entry) {
        if (entry->virtual_key == virtual_key || entry->second_key == virtual_key) return entry->scancode;
    }
    return 0;
}

void* open_window_handle() {
    if (!window_is_open()) return nullptr;
    // Without an update thread the window belongs to this thread; with one, a
    // display switch may replace it, under the lock.
    if (!g_input.lock_ready) return g_state.window;
    // The lock is held only to read a handle that a display switch on the update thread may be
    // replacing.
    EnterCriticalSection(&g_input.lock);
    HWND window = g_state.window;
    LeaveCriticalSection(&g_input.lock);
    return window;
}

}  // namespace gfx::window_layer
