// The runtime's string record.
//
// `data` points at the bytes (followed by a zero byte when the descriptor owns
// its buffer) or is null for the empty string. Bits 0-30 of `length` are the
// length in bytes; bit 31 marks a temporary, which the first operation that
// receives it consumes. `capacity` is the usable size of an owned buffer.
#pragma once

#include <cstdint>

namespace rt {

struct StringDescriptor {
    char* data;
    uint32_t length;
    uint32_t capacity;
};

inline constexpr uint32_t STR_TEMPORARY = 0x80000000u;
inline constexpr uint32_t STR_LENGTH_MASK = 0x7FFFFFFFu;

}  // namespace rt
