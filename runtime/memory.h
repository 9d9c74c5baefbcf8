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

// Makes the next `successes` allocations succeed and every one after them
// fail, until reset with a negative value (the default: none fails).
void fail_allocations_after(long successes);

}  // namespace rt
