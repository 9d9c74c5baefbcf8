// Runtime core: process start and end, the program-wide state block, and the
// executable's name.
//
// `runtime_start` runs before the program's own code (a static initializer of
// this library) and `runtime_end` after it (the first entry of the exit list,
// so it runs last). Both nest: only the outermost pair does any work.
#pragma once

#include <cstdint>

#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/string_descriptor.h"

namespace rt {

// One output or file handle. The handle layer belongs to the text console;
// the runtime only keeps the table and closes what is open at the end.
struct FileHandle;
struct FileOps {
    // Writes `length` bytes; `mask` is the print mask of the item.
    int32_t (*write)(FileHandle& handle, const uint8_t* bytes, int32_t length, int32_t mask);
    // Releases what the handle holds.
    void (*close)(FileHandle& handle);
};
struct FileHandle {
    const FileOps* ops;  // null: the number selects no open handle
    int32_t column;      // 0-based characters since the last line break
    int32_t width;       // 0 = unlimited
    FileHandle* next;    // chained handles: text goes to the first, zones use the last
    void* state;
};

inline constexpr int kFileCount = 254;  // file numbers 1..254

// The zero-filled block of process-wide runtime state.
struct RuntimeGlobals {
    int32_t arg_count;
    char** arg_vector;
    StringDescriptor empty_string;  // returned when a string cannot be allocated
    RuntimeHooks hooks;
    ContextSlots contexts;
    FileHandle console_output;     // file number 0
    FileHandle files[kFileCount];  // file numbers 1..254
    FileHandle special_file;       // file number -1
    int32_t files_opened;
    int32_t dialect;  // 0 default; 1 and 2 alternatives (random generator, image header form)
};

namespace detail {
extern RuntimeGlobals g_globals;  // zero-initialised at load
}

// The runtime's globals. Inline: printing and the graphics layer's text reach
// them several times per call.
inline RuntimeGlobals& globals() { return detail::g_globals; }

// Static initializer. Returns the previous nesting level; only the first call
// (level 0) zeroes the globals and the console state.
int32_t runtime_start();
// Static finalizer. Only the call that takes the level from 1 to 0 closes the
// open files.
void runtime_end();
// Current nesting level of runtime_start/runtime_end.
int32_t runtime_nesting();

// Records the program's arguments and dialect; the program's first call.
void runtime_set_args(int32_t arg_count, char** arg_vector, int32_t dialect);
// Ends the process through the C library's exit (the exit list runs).
[[noreturn]] void runtime_exit(int32_t status);

// Fills `buffer` (at most `size` bytes, always terminated when size > 0) with
// the executable's full path and returns the position just after its last
// '/', or the buffer itself when the path has none.
char* exe_file_name(char* buffer, int32_t size);

}  // namespace rt
