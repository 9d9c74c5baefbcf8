// Temporary strings.
//
// Expressions produce temporary descriptors from a pool of 256; the operation
// that receives a temporary releases it. A descriptor belongs to the pool when
// its address lies within the pool's storage.
#pragma once

#include <cstdint>

#include "runtime/string_descriptor.h"

namespace rt {

inline constexpr int kTempStringPoolSize = 256;

// A zeroed descriptor from the pool, or null when all are in use.
StringDescriptor* str_temp_acquire();
// Frees a temporary's buffer, and returns a pool descriptor to the pool (0);
// -1 for null or a descriptor outside the pool.
int32_t str_temp_release(StringDescriptor* descriptor);
// Frees an owned buffer and empties the descriptor (null: nothing).
void str_destroy(StringDescriptor* descriptor);
// A pool descriptor wrapping foreign bytes (no copy), or the shared empty
// descriptor when the pool is exhausted.
StringDescriptor* str_from_bytes(const char* bytes, uint32_t length);
// str_from_bytes with the length of a zero-terminated text (0 for null).
StringDescriptor* str_from_cstr(const char* text);
// Number of pool descriptors in use.
int32_t str_temp_in_use();

}  // namespace rt
