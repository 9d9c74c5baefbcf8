#include "gfx/drivers/window/update_thread.h"

#include <algorithm>
#include <cstring>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/window/window_events.h"
#include "gfx/drivers/window/window_state.h"

namespace gfx::window_layer {

namespace {

using namespace platform;

void enter_lock() { EnterCriticalSection(&window_input().lock); }
void leave_lock() { LeaveCriticalSection(&window_input().lock); }

// open_window runs under the lock so that the window procedure, which the
// platform may call while the window is being made, always holds it.
bool open_window_under_lock() {
    WindowState& state = window_state();
    enter_lock();
    bool opened = state.open_window && state.open_window() == 0;
    if (!opened && state.close_window) state.close_window();
    leave_lock();
    return opened;
}

void close_window_under_lock() {
    enter_lock();
    if (window_state().close_window) window_state().close_window();
    leave_lock();
}

void sleep_if_asked(int32_t milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

void apply_staged_palette(const UpdatePass& pass) {
    WindowState& state = window_state();
    if (!state.palette_changed) return;
    if (pass.apply_palette) pass.apply_palette();
    state.palette_changed = 0;
}

void run_pass(const UpdatePass& pass) {
    sleep_if_asked(pass.sleep_before_lock_ms);
    run_pass_under_lock(pass);
    sleep_if_asked(pass.sleep_after_unlock_ms);
}

}  // namespace

void run_pass_under_lock(const UpdatePass& pass) {
    WindowState& state = window_state();
    enter_lock();
    if (pass.begin_pass) pass.begin_pass();
    apply_staged_palette(pass);
    if (pass.present) pass.present();
    fill_dirty_rows(state.height, 0);
    if (state.is_active) (pass.sample_keys ? pass.sample_keys : sample_key_states)();
    drain_message_queue();
    leave_lock();
}

void update_thread(void* startup_event, const UpdatePass& pass) {
    if (!open_window_under_lock()) return;  // start-up sees the thread end without a signal
    // Active before the signal, so that the program never finds a freshly
    // opened window inactive; WM_ACTIVATE takes over from here.
    window_state().is_active = 1;
    SetEvent(static_cast<HANDLE>(startup_event));
    while (window_is_open()) run_pass(pass);
    close_window_under_lock();
}

void sample_key_states() {
    ScreenState* screen = current_screen();
    if (screen == nullptr || screen->key_states == nullptr) return;
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return;
    for (const VkScanEntry* entry = vk_scan_table; entry->scancode != 0; ++entry) {
        BYTE down = keys[entry->virtual_key];
        if (entry->second_key != 0) down |= keys[entry->second_key];
        screen->key_states[entry->scancode] = (down & 0x80) ? 1 : 0;
    }
}

void fill_dirty_rows(int32_t count, uint8_t value) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || screen->dirty_rows == nullptr || count <= 0) return;
    // dirty_rows holds height * scanline_size marks; a display height from
    // elsewhere never writes past them.
    int64_t marks = int64_t{screen->height} * screen->scanline_size;
    int64_t filled = std::min<int64_t>(count, marks);
    if (filled > 0) std::memset(screen->dirty_rows, value, static_cast<std::size_t>(filled));
}

}  // namespace gfx::window_layer
