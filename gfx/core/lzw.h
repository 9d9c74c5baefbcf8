// The decoder of the library's packed built-in data: 12-bit fixed-width LZW
// without a clear code.
//
// Codes are packed two in three bytes, low nibble first: for bytes b0 b1 b2 the
// first code is b0 | (b1 & 0x0F) << 8 and the second (b1 >> 4) | b2 << 4. The
// first code is a literal byte; codes 256..4094 are assigned in order as the
// stream is read; code 4095 ends the stream.
#pragma once

#include <cstdint>

namespace gfx {

inline constexpr int kLzwEndCode = 4095;
inline constexpr int kLzwFirstFreeCode = 256;
inline constexpr int kLzwLastAssignableCode = 4094;

// Unpacks `source_length` bytes of `source` into `destination`. On entry
// `*count` is the destination's capacity; on return it is the number of bytes
// written. Returns 0 when the end code was reached, -1 for a stream that is
// truncated, names a code past the next one to assign, or would overflow the
// capacity (the destination is then filled up to it). Never reads
// outside the source or writes past the capacity, whatever the input.
int unpack_lzw(const uint8_t* source, int32_t source_length, uint8_t* destination, int32_t* count);

}  // namespace gfx
