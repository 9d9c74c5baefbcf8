#include "runtime/hooks.h"

#include <cstring>
#include <initializer_list>

#include "runtime/console_backend.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

// Without a screen or a console there is no pointer: the same answer the
// console gives.
int32_t no_mouse_to_read(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t*) {
    for (int32_t* out : {x, y, wheel, buttons}) {
        if (out) *out = -1;
    }
    return set_error(1);
}

int32_t no_mouse_to_move(int32_t, int32_t, int32_t, int32_t) { return set_error(1); }

// Without a screen or a console there is no page to select.
int32_t no_pages(int32_t, int32_t) { return set_error(1); }

}  // namespace

RuntimeHooks& hooks() { return globals().hooks; }

bool hook_slot_filled(int index) {
    if (index < 0 || index >= kHookSlotCount) return false;
    // The slots have different types; read their bits uniformly.
    void (*slots[kHookSlotCount])();
    std::memcpy(slots, &hooks(), sizeof slots);
    return slots[index] != nullptr;
}

int32_t read_mouse_state(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
    return dispatch_hook_or<&RuntimeHooks::read_mouse>(no_mouse_to_read, x, y, wheel, buttons, clip);
}

int32_t set_mouse_state(int32_t x, int32_t y, int32_t visibility, int32_t clip) {
    return dispatch_hook_or<&RuntimeHooks::move_mouse>(no_mouse_to_move, x, y, visibility, clip);
}

int32_t select_pages(int32_t work_page, int32_t visible_page) {
    if (work_page > 4 || visible_page > 4) return -1;
    console_backend().ensure_output_initialised();
    return dispatch_hook_or<&RuntimeHooks::set_pages>(no_pages, work_page, visible_page);
}

}  // namespace rt
