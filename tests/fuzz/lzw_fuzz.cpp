// Feeds arbitrary streams to the LZW decoder. The first two bytes choose the
// destination's capacity; the destination is allocated at exactly that size,
// so AddressSanitizer reports any write past it, and the source is a copy of
// exactly the remaining bytes, so any read past it is reported too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/core/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int32_t capacity = data[0] | data[1] << 8;
    std::vector<uint8_t> source(data + 2, data + size);
    std::vector<uint8_t> destination(static_cast<std::size_t>(capacity));
    int32_t count = capacity;
    int result = gfx::unpack_lzw(source.empty() ? nullptr : source.data(), static_cast<int32_t>(source.size()),
                                 destination.empty() ? nullptr : destination.data(), &count);
    if (count < 0 || count > capacity) std::abort();
    if (result != 0 && result != -1) std::abort();
    return 0;
}
