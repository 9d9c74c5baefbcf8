#include "console/console.h"
#include "runtime/console_backend.h"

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

// The console installs itself in the runtime's own start-up round, so that
// the program's static initializers already find it. Nothing refers to this
// object by name: the build links the console library whole.
[[gnu::constructor(101)]] void register_console_backend() { rt::use_console_backend(&kBackend); }

}  // namespace

const rt::ConsoleBackend& backend() { return kBackend; }

}  // namespace console
