// Device-independent bitmaps as SetDIBitsToDevice reads them, converted into
// what a backend's `present` takes. Internal to the layer.
//
// The rows of a DIB are numbered in memory order ("scans"): scan 0 is the
// first row in memory, the bottom row of a bottom-up DIB (positive
// biHeight) and the top row of a top-down one. `bits` holds the scans
// start_scan .. start_scan + scan_lines - 1, each `stride` bytes (the row of
// biWidth pixels rounded up to 4 bytes); the caller's buffer must hold that
// many. The source rectangle covers columns source_x .. source_x + width - 1
// and scans source_y .. source_y + height - 1; the destination rectangle's
// top row shows the last of those scans for a bottom-up DIB and the first
// for a top-down one, so either kind draws upright. Only the scans that are
// both in the source rectangle and in `bits` are drawn, and only the part
// inside the client area.
//
// Formats: 8 bits with a colour table (biClrUsed entries, 256 when 0),
// 16 bits as 5-5-5 (BI_RGB) or with masks (BI_BITFIELDS), 24 bits (blue,
// green, red bytes), 32 bits (blue, green, red, unused bytes; or masks).
// Colours are DIB_RGB_COLORS; narrower channels widen by repeating their
// bits, so 5-bit and 6-bit values come back exactly when narrowed again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/platform.h"

namespace platform::detail {

struct DibCall {
    int x = 0, y = 0;  // destination, client pixels
    DWORD width = 0, height = 0;
    int source_x = 0, source_y = 0;
    UINT start_scan = 0, scan_lines = 0;
    const void* bits = nullptr;
    const BITMAPINFO* info = nullptr;
    UINT colour_use = DIB_RGB_COLORS;
};

// The part of a DIB that lands in the client area, top-down.
//
// `pixels` and `pitch` say where its rows are: in the bitmap itself when its
// rows can be shown as they are (a top-down bitmap of 8 bits, or of 32 bits
// with the channels where 0x00RRGGBB has them; the unused top byte is left
// for the backend to ignore), else in `rgb` or `indices`. They are valid
// until the bitmap changes or the next conversion into this picture.
struct DibPicture {
    PresentRequest::Format format = PresentRequest::kRgb32;
    int32_t x = 0, y = 0, width = 0, height = 0;  // client pixels; width 0: nothing to show
    const void* pixels = nullptr;                 // the top-left pixel of the rectangle
    int32_t pitch = 0;                            // pixels from one row to the next
    std::vector<uint32_t> rgb;                    // kRgb32: 0x00RRGGBB
    std::vector<uint8_t> indices;                 // kIndexed8
    std::array<uint32_t, 256> palette{};          // kIndexed8: the colour table as 0x00RRGGBB
};

// The widest and tallest DIB accepted (pixels).
inline constexpr int32_t kLargestDib = 1 << 16;

// Converts what the call draws into `picture`, reusing its buffers. Returns the number of scan
// lines the call supplied (the SetDIBitsToDevice result), 0 on bad input
// (no header, an unknown format, a size of 0 or beyond kLargestDib, no bits).
int convert_dib(const DibCall& call, int32_t client_width, int32_t client_height, DibPicture* picture);

}  // namespace platform::detail
