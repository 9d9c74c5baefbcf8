#include "gfx/core/lzw.h"

namespace gfx {

namespace {

struct DictionaryEntry {
    uint16_t prefix;
    uint8_t byte;
};

// Process-wide, like the store it decodes; entries 0..255 are the single bytes
// and are never stored.
DictionaryEntry g_dictionary[4096];

constexpr int kMaxLinks = 4094;

// Reads the packed codes. The first code starts on a byte boundary; after it,
// codes alternate between starting in a high nibble and on a byte boundary.
class CodeReader {
public:
    CodeReader(const uint8_t* source, int32_t length) : source_(source), length_(length) {}

    // The next code, or -1 when the stream ends inside it.
    int next() {
        int code;
        if (high_nibble_) {
            if (position_ + 1 >= length_) return -1;
            code = (source_[position_] >> 4) | (source_[position_ + 1] << 4);
            position_ += 2;
        } else {
            if (position_ + 1 >= length_) return -1;
            code = source_[position_] | (source_[position_ + 1] & 0x0F) << 8;
            position_ += 1;
        }
        high_nibble_ = !high_nibble_;
        return code;
    }

    bool exhausted() const { return position_ >= length_; }

private:
    const uint8_t* source_;
    int32_t length_;
    int32_t position_ = 0;
    bool high_nibble_ = false;
};

// Writes the string of `code` reversed into `reversed` and returns its length,
// or -1 when the prefix chain is longer than any valid string.
int reversed_string(int code, uint8_t* reversed) {
    int length = 0;
    int links = 0;
    while (code >= kLzwFirstFreeCode) {
        if (++links > kMaxLinks) return -1;
        reversed[length++] = g_dictionary[code].byte;
        code = g_dictionary[code].prefix;
    }
    reversed[length++] = static_cast<uint8_t>(code);
    return length;
}

}  // namespace

int unpack_lzw(const uint8_t* source, int32_t source_length, uint8_t* destination, int32_t* count) {
    if (count == nullptr) return -1;
    int32_t capacity = *count;
    *count = 0;
    if (source == nullptr || destination == nullptr || capacity <= 0) return -1;

    CodeReader reader(source, source_length);
    int first = reader.next();
    if (first < 0) return -1;
    // Only the low byte of the first code counts: its string is that byte, so
    // nothing below reads a dictionary entry this stream has not assigned.
    int previous = first & 0xFF;
    destination[0] = static_cast<uint8_t>(previous);
    *count = 1;
    uint8_t previous_first = static_cast<uint8_t>(previous);
    int next_code = kLzwFirstFreeCode;

    uint8_t reversed[kMaxLinks + 2];
    while (!reader.exhausted()) {
        int code = reader.next();
        if (code < 0) return -1;
        if (code == kLzwEndCode) return 0;
        // A code past the next one to assign names an entry this stream never
        // made: the stream is corrupt.
        if (code > next_code) return -1;

        int length;
        if (code < next_code) {
            length = reversed_string(code, reversed);
            if (length < 0) return -1;
        } else {
            // Not yet in the dictionary: the previous string plus its own first byte.
            length = reversed_string(previous, reversed + 1);
            if (length < 0) return -1;
            reversed[0] = previous_first;
            ++length;
        }
        // Byte by byte, so that a string cut at the capacity leaves what fitted.
        for (int i = length - 1; i >= 0; --i) {
            if (*count == capacity) return -1;
            destination[(*count)++] = reversed[i];
        }

        previous_first = reversed[length - 1];
        if (next_code <= kLzwLastAssignableCode) {
            g_dictionary[next_code] = {static_cast<uint16_t>(previous), previous_first};
            ++next_code;
        }
        previous = code;
    }
    return -1;
}

}  // namespace gfx
