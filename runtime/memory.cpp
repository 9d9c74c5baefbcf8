/*
 * Wraps malloc, realloc and free. Each allocation first asks allocation_allowed, and null is
 * returned when it refuses.
 */
#include "runtime/memory.h"

#include <cstdlib>

namespace rt {

namespace {

long g_successes_left = -1;  // negative: no failure injected
long g_failures_left = -1;   // negative: every one after the successes

// After fail_allocations_after(2, 1), two calls succeed and the third fails. The fourth finds no
// failures left, resets the success count to -1 and succeeds, and so does every later call.
bool allocation_allowed() {
    if (g_successes_left < 0) return true;
    if (g_successes_left > 0) {
        --g_successes_left;
        return true;
    }
    if (g_failures_left == 0) {
        g_successes_left = -1;
        return true;
    }
    if (g_failures_left > 0) --g_failures_left;
    return false;
}

}  // namespace

void* mem_alloc(std::size_t size) { return allocation_allowed() ? std::malloc(size) : nullptr; }

void* mem_realloc(void* block, std::size_t size) { return allocation_allowed() ? std::realloc(block, size) : nullptr; }

void mem_free(void* block) { std::free(block); }

void fail_allocations_after(long successes, long failures) {
    g_successes_left = successes;
    g_failures_left = failures;
}

}  // namespace rt
