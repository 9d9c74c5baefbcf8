// Strings: descriptors, temporaries, assignment and comparison.
//
// Operations that accept a string take a pointer and a size: size -1 means the
// pointer is a StringDescriptor; any other size means a zero-terminated byte
// string, or, for assignment targets, a fixed buffer of that many bytes
// including the terminator (0: a buffer of unknown size).
//
// Expressions produce temporary descriptors from a pool of 256; a temporary
// passed to an operation is released by that operation. A descriptor belongs
// to the pool when its address lies within the pool's storage. When the pool
// or memory runs out, operations return the shared empty descriptor.
#pragma once

#include <cstdint>

#include "runtime/string_descriptor.h"

namespace rt {

inline constexpr int kTempStringPoolSize = 256;
inline constexpr int32_t STRING_DESCRIPTOR = -1;  // size argument: the pointer is a descriptor

// A zeroed descriptor from the pool, or null when all are in use.
StringDescriptor* str_temp_acquire();
// Frees a temporary's buffer, and returns a pool descriptor to the pool (0);
// -1 for null or a descriptor outside the pool. Releasing a pool descriptor
// that is not in use (a second release) changes nothing and returns -1.
int32_t str_temp_release(StringDescriptor* descriptor);
// Frees an owned buffer and empties the descriptor (null: nothing).
void str_destroy(StringDescriptor* descriptor);
// Number of pool descriptors in use.
int32_t str_temp_in_use();
// The shared empty descriptor.
StringDescriptor* str_empty();

// Pool descriptors wrapping foreign bytes (no copy), or the shared empty
// descriptor when the pool is exhausted.
StringDescriptor* str_from_bytes(const char* bytes, uint32_t length);
StringDescriptor* str_from_cstr(const char* text);
// Length size - 1, or strlen when size is 0.
StringDescriptor* str_from_buffer(const char* bytes, int32_t size);

// Resizes to `length` bytes by the growth rule (capacity of the length
// rounded up to 32 plus an eighth; a buffer is kept while it is not more than
// an eighth too large), keeping the contents or not. False when memory runs
// out (the descriptor is then unchanged when keeping, empty when not).
bool str_resize(StringDescriptor* descriptor, uint32_t length, bool keep_contents);
// The first buffer of a descriptor that holds nothing: the length rounded up
// to 32 (or exactly the length when that fails); empty when memory runs out.
bool str_alloc_exact(StringDescriptor* descriptor, uint32_t length);
// A temporary of `length` bytes (contents undefined): `descriptor` resized, or
// a new pool descriptor when it is null. Null when the pool or memory runs out.
StringDescriptor* str_alloc_temp(StringDescriptor* descriptor, uint32_t length);

// Assigns the source to the target (descriptor or fixed buffer, see above);
// a temporary source's buffer is moved, not copied. With `fill`, the rest of
// a fixed buffer is zeroed. Returns the target.
void* str_assign(void* target, int32_t target_size, const void* source, int32_t source_size, int32_t fill);
// The same for a target descriptor that holds nothing yet (its data is not freed).
void* str_assign_new(void* target, int32_t target_size, const void* source, int32_t source_size, int32_t fill);

// -1, 0 or 1, comparing unsigned bytes; the longer string is greater when one
// is a prefix of the other; null counts as empty. Descriptor operands are
// released.
int32_t str_compare(const void* left, int32_t left_size, const void* right, int32_t right_size);

// Converts the bytes between code pages (437, 65001 for UTF-8, 0 for the
// system's code page, or any code page iconv knows as CPnnn) into a new
// temporary; invalid input becomes U+FFFD, unmappable characters "?". The
// source descriptor is released. An unknown code page gives the empty string.
StringDescriptor* str_convert_codepage(StringDescriptor* descriptor, int32_t source_code_page,
                                       int32_t target_code_page);

}  // namespace rt
