/*
 * Holds the installed console backend in a constant-initialised pointer; the default record has an
 * empty hook table and do-nothing services, and installing null restores it.
 */
#include "runtime/console_backend.h"

namespace rt {

namespace {

void no_console_service() {}

constexpr ConsoleBackend kNoConsole{RuntimeHooks{}, no_console_service, no_console_service, no_console_service};

constinit const ConsoleBackend* g_backend = &kNoConsole;

}  // namespace

const ConsoleBackend& console_backend() { return *g_backend; }

const ConsoleBackend* use_console_backend(const ConsoleBackend* backend) {
    const ConsoleBackend* previous = g_backend;
    g_backend = backend ? backend : &kNoConsole;
    return previous;
}

}  // namespace rt
