/*
 * Holds the pointer to the open screen and implements the screen lock. screen_lock takes the
 * driver's lock and sets SCREEN_LOCKED. DrawBracket takes the lock and sets both lock bits, but
 * only when neither bit is set already, so a bracket inside a screen_lock batch reuses that lock.
 * Row marks set dirty_rows for the update thread to copy, and post_screen_event feeds a ring of
 * kEventQueueSize events under its own event_lock.
 */
#include "gfx/core/screen_state.h"

#include <algorithm>
#include <cstring>

#include "gfx/core/display_driver.h"
#include "gfx/core/draw_context.h"

namespace gfx {

ScreenState* detail::g_current_screen = nullptr;

namespace {

uint8_t* g_converter_scratch = nullptr;

void take_driver_lock(ScreenState& screen, uint32_t lock_flags) {
    if (screen.driver && screen.driver->lock) screen.driver->lock();
    // The flags are set only once the driver lock is held, so the update thread reads them under
    // the lock.
    screen.flags |= lock_flags;
}

// The lock flags are cleared while the lock is still held: once it is
// released, the update thread may read the flags word.
void release_driver_lock(ScreenState& screen) {
    screen.flags &= ~(SCREEN_LOCKED | SCREEN_AUTO_LOCKED);
    if (screen.driver && screen.driver->unlock) screen.driver->unlock();
}

}  // namespace

void set_current_screen(ScreenState* screen) { detail::g_current_screen = screen; }

uint8_t* converter_scratch() { return g_converter_scratch; }

void set_converter_scratch(uint8_t* block) { g_converter_scratch = block; }

void screen_lock() {
    ScreenState* screen = current_screen();
    if (screen == nullptr || (screen->flags & SCREEN_LOCKED)) return;
    take_driver_lock(*screen, SCREEN_LOCKED);
}

void screen_unlock(int32_t first_row, int32_t last_row) {
    DrawContext& context = get_draw_context();
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    // Negative bounds widen to the whole screen, so screen_unlock(-1, -1) marks every row.
    if (last_row < 0) last_row = screen->height - 1;
    if (first_row < 0) first_row = 0;
    // Rows are marked only when drawing went to the visible page; a last_row past the screen marks
    // nothing rather than being clamped.
    if (context.work_page == screen->visible_page && first_row <= last_row && last_row < screen->height) {
        std::memset(screen->dirty_rows + first_row, 1, static_cast<std::size_t>(last_row - first_row + 1));
    }
    if (screen->flags & SCREEN_LOCKED) release_driver_lock(*screen);
}

void update_screen_flags(uint32_t set_bits, uint32_t clear_bits) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    DrawBracket bracket;
    screen->flags = (screen->flags | set_bits) & ~clear_bits;
}

void post_screen_event(const ScreenEvent& event) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    rt::lock_acquire(screen->event_lock);
    screen->event_queue[screen->event_write] = event;
    // The write index wraps at 128, and when it reaches the read index the oldest event is
    // dropped, so at most 127 events wait unread.
    screen->event_write = (screen->event_write + 1) % kEventQueueSize;
    if (screen->event_write == screen->event_read) screen->event_read = (screen->event_read + 1) % kEventQueueSize;
    rt::lock_release(screen->event_lock);
}

DrawBracket::DrawBracket() {
    ScreenState* screen = current_screen();
    // Either bit means screen_lock or an outer bracket holds the lock, and this bracket then takes
    // nothing.
    if (screen == nullptr || (screen->flags & (SCREEN_LOCKED | SCREEN_AUTO_LOCKED))) return;
    take_driver_lock(*screen, SCREEN_LOCKED | SCREEN_AUTO_LOCKED);
}

DrawBracket::~DrawBracket() {
    ScreenState* screen = current_screen();
    // Within a screen_lock batch SCREEN_AUTO_LOCKED is clear, so the batch's lock stays held.
    if (screen == nullptr || !(screen->flags & SCREEN_AUTO_LOCKED)) return;
    release_driver_lock(*screen);
}

void DrawBracket::mark_rows(const uint8_t* target_row0, int32_t first, int32_t last) {
    ScreenState* screen = current_screen();
    // Only rows of the displayed page's buffer are marked; drawing to other pages or images needs
    // no repaint.
    if (screen == nullptr || target_row0 != screen->visible_buffer) return;
    first = std::max(first, 0);
    last = std::min(last, screen->height - 1);
    // For example, first -5 and last 9999 on a 480-row screen mark rows 0 to 479.
    if (first <= last) std::memset(screen->dirty_rows + first, 1, static_cast<std::size_t>(last - first + 1));
}

}  // namespace gfx
