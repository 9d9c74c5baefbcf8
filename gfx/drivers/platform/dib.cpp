// Conversion of device-independent bitmaps (see dib.h).
#include "gfx/drivers/platform/dib.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::detail {

namespace {

constexpr DWORD kLargestHeaderSize = 124;  // BITMAPV5HEADER

struct Masks {
    uint32_t red, green, blue;
};

// A channel of `mask` as 8 bits; narrower channels repeat their bits.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
    uint32_t wide = value << (8 - bits);
    for (int have = bits; have < 8; have *= 2) wide |= wide >> have;
    return wide & 0xFF;
}

uint32_t to_rgb(uint32_t pixel, const Masks& masks) {
    return channel(pixel, masks.red) << 16 | channel(pixel, masks.green) << 8 | channel(pixel, masks.blue);
}

const uint8_t* bytes_of(const BITMAPINFO* info) { return reinterpret_cast<const uint8_t*>(info); }

Masks masks_of(const BITMAPINFOHEADER& header, const BITMAPINFO* info) {
    if (header.biCompression == BI_BITFIELDS) {
        // Right after the 40-byte header (inside the larger headers, at the same place).
        uint32_t values[3];
        std::memcpy(values, bytes_of(info) + sizeof(BITMAPINFOHEADER), sizeof values);
        return Masks{values[0], values[1], values[2]};
    }
    if (header.biBitCount == 16) return Masks{0x7C00, 0x03E0, 0x001F};
    return Masks{0x00FF0000, 0x0000FF00, 0x000000FF};
}

void read_colour_table(const BITMAPINFOHEADER& header, const BITMAPINFO* info, std::array<uint32_t, 256>& palette) {
    uint32_t count = header.biClrUsed == 0 ? 256 : std::min<uint32_t>(header.biClrUsed, 256);
    const uint8_t* table = bytes_of(info) + header.biSize;
    palette.fill(0);
    for (uint32_t index = 0; index < count; ++index) {
        RGBQUAD quad;
        std::memcpy(&quad, table + index * sizeof(RGBQUAD), sizeof quad);
        palette[index] = uint32_t{quad.rgbRed} << 16 | uint32_t{quad.rgbGreen} << 8 | quad.rgbBlue;
    }
}

bool format_supported(const BITMAPINFOHEADER& header) {
    switch (header.biBitCount) {
        case 8:
        case 24: return header.biCompression == BI_RGB;
        case 16:
        case 32: return header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS;
        default: return false;
    }
}

uint32_t read_pixel(const uint8_t* row, int64_t column, WORD bits_per_pixel) {
    switch (bits_per_pixel) {
        case 8: return row[column];
        case 16: return uint32_t{row[column * 2]} | uint32_t{row[column * 2 + 1]} << 8;
        case 24:
            return uint32_t{row[column * 3]} | uint32_t{row[column * 3 + 1]} << 8 | uint32_t{row[column * 3 + 2]} << 16;
        default: {
            uint32_t value;
            std::memcpy(&value, row + column * 4, sizeof value);
            return value;
        }
    }
}

struct Span {
    int64_t begin, end;  // half-open
    bool empty() const { return begin >= end; }
};

Span intersect(Span a, Span b) { return Span{std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

}  // namespace

int convert_dib(const DibCall& call, int32_t client_width, int32_t client_height, DibPicture* picture) {
    *picture = DibPicture{};
    if (call.info == nullptr || call.bits == nullptr || call.colour_use != DIB_RGB_COLORS) return 0;
    const BITMAPINFOHEADER& header = call.info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > kLargestHeaderSize) return 0;
    if (!format_supported(header)) return 0;
    int64_t dib_width = header.biWidth;
    int64_t dib_height = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
    if (dib_width <= 0 || dib_width > kLargestDib || dib_height == 0 || dib_height > kLargestDib) return 0;
    bool top_down = header.biHeight < 0;
    int64_t stride = (dib_width * header.biBitCount + 31) / 32 * 4;

    Span supplied = intersect(Span{call.start_scan, int64_t{call.start_scan} + call.scan_lines}, Span{0, dib_height});
    if (supplied.empty()) return 0;
    int lines = static_cast<int>(supplied.end - supplied.begin);

    // Scans and columns that are drawn, then where they land.
    Span scans = intersect(supplied, Span{call.source_y, int64_t{call.source_y} + call.height});
    Span columns = intersect(Span{call.source_x, int64_t{call.source_x} + call.width}, Span{0, dib_width});
    if (scans.empty() || columns.empty()) return lines;
    Span rows = top_down ? Span{call.y + (scans.begin - call.source_y), call.y + (scans.end - call.source_y)}
                         : Span{call.y + int64_t{call.height} - (scans.end - call.source_y),
                                call.y + int64_t{call.height} - (scans.begin - call.source_y)};
    Span targets = Span{call.x + (columns.begin - call.source_x), call.x + (columns.end - call.source_x)};
    rows = intersect(rows, Span{0, client_height});
    targets = intersect(targets, Span{0, client_width});
    if (rows.empty() || targets.empty()) return lines;

    picture->x = static_cast<int32_t>(targets.begin);
    picture->y = static_cast<int32_t>(rows.begin);
    picture->width = static_cast<int32_t>(targets.end - targets.begin);
    picture->height = static_cast<int32_t>(rows.end - rows.begin);
    bool indexed = header.biBitCount == 8;
    picture->format = indexed ? PresentRequest::kIndexed8 : PresentRequest::kRgb32;
    size_t area = static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height);
    if (indexed) {
        read_colour_table(header, call.info, picture->palette);
        picture->indices.resize(area);
    } else {
        picture->rgb.resize(area);
    }
    Masks masks = masks_of(header, call.info);
    const auto* bits = static_cast<const uint8_t*>(call.bits);
    for (int64_t row = rows.begin; row < rows.end; ++row) {
        int64_t scan =
            top_down ? call.source_y + (row - call.y) : call.source_y + int64_t{call.height} - 1 - (row - call.y);
        const uint8_t* source = bits + (scan - call.start_scan) * stride;
        size_t out = static_cast<size_t>(row - rows.begin) * static_cast<size_t>(picture->width);
        for (int64_t target = targets.begin; target < targets.end; ++target, ++out) {
            uint32_t pixel = read_pixel(source, call.source_x + (target - call.x), header.biBitCount);
            if (indexed) {
                picture->indices[out] = static_cast<uint8_t>(pixel);
            } else {
                picture->rgb[out] = to_rgb(pixel, masks);
            }
        }
    }
    return lines;
}

}  // namespace platform::detail
