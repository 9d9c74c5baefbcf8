#include "runtime/console_backend.h"

#include "console/console.h"

namespace console {

namespace {

constexpr rt::RuntimeHooks console_operations() {
    rt::RuntimeHooks operations{};
    operations.clear_screen = clear_screen;
    operations.set_cursor = set_cursor;
    operations.set_text_size = set_text_size;
    operations.get_text_size = text_size;
    operations.read_mouse = read_mouse;
    operations.move_mouse = move_mouse;
    operations.view_changed = view_changed;
    operations.set_pages = set_pages;
    return operations;
}

constexpr rt::ConsoleBackend kBackend{console_operations(), reset_state, ensure_output_initialised, poll_input};

}  // namespace

const rt::ConsoleBackend& backend() { return kBackend; }

}  // namespace console
