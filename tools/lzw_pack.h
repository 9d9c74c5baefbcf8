// The packer for the library's built-in data: the exact inverse of
// gfx::unpack_lzw. Greedy LZW with 12-bit codes packed two in three bytes (low
// nibble first), the first code a literal byte, the dictionary grown exactly as
// the decoder grows it and frozen after code 4094, and the end code 4095.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Packs 12-bit codes two in three bytes (an odd last code takes two bytes).
std::vector<uint8_t> pack_codes(const std::vector<int>& codes);

// Packs `length` bytes (at least 1). Returns an empty vector for empty input.
std::vector<uint8_t> pack_lzw(const uint8_t* data, std::size_t length);

}  // namespace tools
