#include "runtime/hooks.h"

#include <cstring>

#include "console/console.h"
#include "runtime/runtime.h"

namespace rt {

RuntimeHooks& hooks() { return globals().hooks; }

bool hook_slot_filled(int index) {
    if (index < 0 || index >= kHookSlotCount) return false;
    // The slots have different types; read their bits uniformly.
    void (*slots[kHookSlotCount])();
    std::memcpy(slots, &hooks(), sizeof slots);
    return slots[index] != nullptr;
}

int32_t read_mouse_state(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
    if (auto handler = hooks().read_mouse) return handler(x, y, wheel, buttons, clip);
    return console::read_mouse(x, y, wheel, buttons, clip);
}

int32_t set_mouse_state(int32_t x, int32_t y, int32_t visibility, int32_t clip) {
    if (auto handler = hooks().move_mouse) return handler(x, y, visibility, clip);
    return console::move_mouse(x, y, visibility, clip);
}

int32_t select_pages(int32_t work_page, int32_t visible_page) {
    if (work_page > 4 || visible_page > 4) return -1;
    console::ensure_output_initialised();
    if (auto handler = hooks().set_pages) return handler(work_page, visible_page);
    return console::set_pages(work_page, visible_page);
}

}  // namespace rt
