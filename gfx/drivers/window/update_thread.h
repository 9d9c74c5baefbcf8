// The common shape of a window driver's update thread.
//
// A threaded driver's thread_proc is one line:
//
//     void gdi_update_thread(void* startup_event) { update_thread(startup_event, kGdiPass); }
//
// update_thread opens the window (open_window, under the screen lock), sets
// the window active and signals `startup_event`; if open_window fails it
// closes what was made and ends without signalling, so start-up fails. Then,
// while the layer is open, it makes one pass after another:
//
//     sleep before_lock_ms
//     take the screen lock
//       begin_pass                      (if any)
//       apply_palette, when set_palette staged a change; then clear the mark
//       present                         the rows whose dirty_rows entry is set
//       clear dirty_rows
//       sample_keys, while the window is active (null: sample_key_states)
//       drain_message_queue             the window procedure runs here
//     release the screen lock
//     sleep after_unlock_ms
//
// and at the end closes the window (close_window, under the lock) on the
// thread that made it. The screen record (current_screen) may be null during
// a pass while a screen is being opened or closed; the steps must allow that.
#pragma once

#include <cstdint>

namespace gfx::window_layer {

struct UpdatePass {
    int32_t sleep_before_lock_ms;   // DirectDraw: 10
    int32_t sleep_after_unlock_ms;  // GDI: 10
    void (*begin_pass)();           // first step under the lock; may be null
    void (*apply_palette)();        // hands the staged palette to the display; may be null
    void (*present)();              // converts or copies the changed rows; may be null
    void (*sample_keys)();          // fills the screen's key_states; null: sample_key_states
};

// Runs a driver's update thread to its end; `startup_event` is thread_proc's
// argument.
void update_thread(void* startup_event, const UpdatePass& pass);

// One pass's work under the screen lock: everything above but the two
// sleeps. The update thread calls it; benchmarks time it on their own thread.
void run_pass_under_lock(const UpdatePass& pass);

// Fills the open screen's 128 key_states from the keyboard state
// (GetKeyboardState) through vk_scan_table: 1 while either virtual key of an
// entry is down, else 0. Update thread, under the screen lock.
void sample_key_states();

// Sets the first `count` entries of the open screen's dirty_rows to `value`,
// never more than the screen has. Under the screen lock.
void fill_dirty_rows(int32_t count, uint8_t value);

}  // namespace gfx::window_layer
