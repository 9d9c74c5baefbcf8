// The runtime's heap, with an injectable failure for tests.
//
// String buffers are taken from here so that tests can make an allocation
// fail and check the fallbacks of the growth rule.
#pragma once

#include <cstddef>

namespace rt {

void* mem_alloc(std::size_t size);
void* mem_realloc(void* block, std::size_t size);
void mem_free(void* block);

// Lets the next `successes` allocations succeed, then fails `failures` of them
// (negative: all) and lets the rest succeed again. A negative `successes`
// turns failing off (the default).
void fail_allocations_after(long successes, long failures = -1);

}  // namespace rt
