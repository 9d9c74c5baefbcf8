/*
 * Compresses bytes with greedy LZW into 12-bit codes. pack_lzw extends the current match through a
 * prefix-by-byte table and emits the match's code once it can't grow. It then adds the end code,
 * and pack_codes packs the codes in pairs into three bytes each.
 */
#include "tools/lzw_pack.h"

namespace tools {

namespace {

constexpr int kFirstFreeCode = 256;
// No code above this is assigned, so the dictionary stops growing when full and 4095 stays free
// for the end code.
constexpr int kLastAssignableCode = 4094;
constexpr int kEndCode = 4095;

}  // namespace

std::vector<uint8_t> pack_codes(const std::vector<int>& codes) {
    std::vector<uint8_t> bytes;
    bytes.reserve(codes.size() * 3 / 2 + 2);
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        int first = codes[i];
        int second = i + 1 < codes.size() ? codes[i + 1] : 0;
        bytes.push_back(static_cast<uint8_t>(first & 0xFF));
        // For codes 0xABC and 0x123 the three bytes are 0xBC, 0x3A and 0x12. An odd last code gets
        // 0 as its upper nibble.
        bytes.push_back(static_cast<uint8_t>((first >> 8) | (second & 0x0F) << 4));
        if (i + 1 < codes.size()) bytes.push_back(static_cast<uint8_t>(second >> 4));
    }
    return bytes;
}

std::vector<uint8_t> pack_lzw(const uint8_t* data, std::size_t length) {
    if (data == nullptr || length == 0) return {};
    // children[prefix * 256 + byte] = code of that string, or -1.
    std::vector<int16_t> children(4096 * 256, -1);
    std::vector<int> codes;
    int next_code = kFirstFreeCode;
    int current = data[0];
    for (std::size_t i = 1; i < length; ++i) {
        uint8_t byte = data[i];
        int16_t extended = children[static_cast<std::size_t>(current) * 256 + byte];
        if (extended >= 0) {
            current = extended;
            continue;
        }
        codes.push_back(current);
        if (next_code <= kLastAssignableCode) {
            children[static_cast<std::size_t>(current) * 256 + byte] = static_cast<int16_t>(next_code++);
        }
        // The unmatched byte starts the next match as a literal code below 256.
        current = byte;
    }
    codes.push_back(current);
    codes.push_back(kEndCode);
    return pack_codes(codes);
}

}  // namespace tools
