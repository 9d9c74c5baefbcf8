// Where rows meet cache lines.
//
// A wide load or store that crosses a 64-byte line costs about two, and rows
// of images, views and screens start anywhere. The wide loops therefore take
// a short head first (a masked, scalar or overlapping step) and run their
// body on whole, aligned steps of the row that matters most (the target's
// stores, or one of the rows a scan reads).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

inline constexpr std::size_t kCacheLine = 64;

// Bytes from `address` to the next multiple of `boundary` (a power of two); 0
// when the address is one.
inline std::size_t bytes_to_boundary(const void* address, std::size_t boundary) {
    return (boundary - reinterpret_cast<std::uintptr_t>(address)) & (boundary - 1);
}

// Whole pixels of `pixel_bytes` from `address` to the next multiple of
// `boundary`, at most `count`. A row that does not start on a multiple of its
// pixel size never meets the boundary between two pixels: 0 then.
inline int32_t pixels_to_boundary(const void* address, std::size_t pixel_bytes, std::size_t boundary, int32_t count) {
    std::size_t bytes = bytes_to_boundary(address, boundary);
    if (bytes % pixel_bytes != 0) return 0;
    std::size_t pixels = bytes / pixel_bytes;
    return pixels < static_cast<std::size_t>(count) ? static_cast<int32_t>(pixels) : count;
}

// Loops over a run of at least `step` bytes take one unaligned step at
// offset 0, then aligned steps from the offset returned here, then one step
// that ends at the run's end. Steps may overlap, which suits operations that
// give the same bytes when applied twice (copies, fills, transparent puts,
// scans). The offset is where `anchor + offset` (the address whose alignment
// matters) is a multiple of `step`; it is `step` itself when the anchor is
// aligned already (the first step covered it) or when aligning it would
// leave the pixel grid of `grain` bytes.
inline std::size_t first_aligned_step(const void* anchor, std::size_t step, std::size_t grain) {
    std::size_t offset = bytes_to_boundary(anchor, step);
    return offset == 0 || offset % grain != 0 ? step : offset;
}

}  // namespace gfx
