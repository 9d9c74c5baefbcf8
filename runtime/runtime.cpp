#include "runtime/runtime.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/console_backend.h"
#include "runtime/text_view.h"

namespace rt {

RuntimeGlobals detail::g_globals;

namespace {

using detail::g_globals;
int32_t g_start_nesting = 0;  // deliberately outside the zeroed block

void close_open_files() {
    if (!g_globals.files_opened) return;
    g_globals.files_opened = 0;
    for (FileHandle& handle : g_globals.files) {
        if (handle.ops && handle.ops->close) handle.ops->close(handle);
    }
    std::memset(g_globals.files, 0, sizeof g_globals.files);
}

void run_runtime_end() { runtime_end(); }

// Runs before main. Registering the finalizer here makes it the first entry of
// the exit list, so it runs after every handler registered later (the graphics
// library's screen close among them).
[[gnu::constructor(101)]] void run_runtime_start() {
    runtime_start();
    std::atexit(run_runtime_end);
}

}  // namespace

int32_t runtime_start() {
    int32_t previous = g_start_nesting++;
    if (previous != 0) return previous;
    std::memset(&g_globals, 0, sizeof g_globals);
    // Extended precision for floating point has no switch on x86_64: SSE does
    // float and double arithmetic in its own width and round-to-nearest is
    // already in force. Code that needs the x87's 64-bit mantissa uses long
    // double explicitly (see float_convert.h).
    console_backend().reset_state();
    mark_text_view_unset();
    return previous;
}

void runtime_end() {
    int32_t previous = g_start_nesting--;
    if (previous != 1) return;
    close_open_files();
}

int32_t runtime_nesting() { return g_start_nesting; }

void runtime_set_args(int32_t arg_count, char** arg_vector, int32_t dialect) {
    g_globals.arg_count = arg_count;
    g_globals.arg_vector = arg_vector;
    g_globals.dialect = dialect;
}

void runtime_exit(int32_t status) { std::exit(status); }

char* exe_file_name(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return buffer;
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) length = 0;
    std::size_t kept = static_cast<std::size_t>(length);
    if (kept > static_cast<std::size_t>(size - 1)) kept = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, path, kept);
    buffer[kept] = '\0';
    char* slash = std::strrchr(buffer, '/');
    return slash ? slash + 1 : buffer;
}

}  // namespace rt
