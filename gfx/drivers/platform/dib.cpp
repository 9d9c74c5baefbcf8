// Conversion of device-independent bitmaps (see dib.h).
#include "gfx/drivers/platform/dib.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::detail {

namespace {

// The largest header size accepted; a larger biSize makes convert_dib reject the bitmap.
constexpr DWORD kLargestHeaderSize = 124;  // BITMAPV5HEADER

struct Masks {
    uint32_t red, green, blue;
};

// One channel of a mask, measured once per call rather than per pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // shift is the number of zero bits below the mask and bits is its count of set bits. A zero
    // mask gives 0 and 0, and `of` then always returns 0.
    explicit Channel(uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}

    // The channel of `pixel` as 8 bits; narrower channels repeat their bits.
    uint32_t of(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t value = (pixel & mask) >> shift;
        // Channels of 8 bits or more keep their top 8 bits: a 10-bit value of 1023 becomes 1023 >>
        // 2 = 255.
        if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
        uint32_t wide = value << (8 - bits);
        // The bits are doubled until 8 are filled. A 5-bit value of 22 gives 22 << 3 = 176, then
        // 176 | 176 >> 5 = 181. A 1-bit value of 1 gives 128, then 192, 240 and finally 255.
        for (int have = bits; have < 8; have *= 2) wide |= wide >> have;
        return wide & 0xFF;
    }
};

struct RgbOf {
    Channel red, green, blue;
    explicit RgbOf(const Masks& masks) : red(masks.red), green(masks.green), blue(masks.blue) {}
    // Packs the three channels as 0x00RRGGBB.
    uint32_t operator()(uint32_t pixel) const { return red.of(pixel) << 16 | green.of(pixel) << 8 | blue.of(pixel); }
};

const uint8_t* bytes_of(const BITMAPINFO* info) { return reinterpret_cast<const uint8_t*>(info); }

// Without BI_BITFIELDS the masks are the defaults: 5-5-5 for 16 bits, and 8-8-8 for the other
// depths. 24-bit pixels read little-endian as blue, green, red therefore land on these masks
// directly.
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
    // A biClrUsed of 0 means 256 entries, and larger counts are clamped to 256. The table starts
    // right after biSize bytes of header. Palette slots past the count stay black.
    uint32_t count = header.biClrUsed == 0 ? 256 : std::min<uint32_t>(header.biClrUsed, 256);
    const uint8_t* table = bytes_of(info) + header.biSize;
    palette.fill(0);
    for (uint32_t index = 0; index < count; ++index) {
        RGBQUAD quad;
        std::memcpy(&quad, table + index * sizeof(RGBQUAD), sizeof quad);
        // RGBQUAD holds blue, green, red; this repacks the entry as 0x00RRGGBB.
        palette[index] = uint32_t{quad.rgbRed} << 16 | uint32_t{quad.rgbGreen} << 8 | quad.rgbBlue;
    }
}

// 8 and 24 bits must be BI_RGB; 16 and 32 bits also take BI_BITFIELDS; any other depth is refused.
bool format_supported(const BITMAPINFOHEADER& header) {
    switch (header.biBitCount) {
        case 8:
        case 24: return header.biCompression == BI_RGB;
        case 16:
        case 32: return header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS;
        default: return false;
    }
}

// Multi-byte pixels are assembled little-endian; 32 bits is the default branch, and
// format_supported has already limited the depth to 8, 16, 24 or 32.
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

// The result may be empty (begin >= end) when the spans do not meet.
Span intersect(Span a, Span b) { return Span{std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

}  // namespace

int convert_dib(const DibCall& call, int32_t client_width, int32_t client_height, DibPicture* picture) {
    // The buffers stay: a caller that converts frame after frame reuses them.
    picture->format = PresentRequest::kRgb32;
    // Cleared before any check so that every early return leaves width 0, meaning nothing to show.
    picture->x = picture->y = picture->width = picture->height = picture->pitch = 0;
    picture->pixels = nullptr;
    if (call.info == nullptr || call.bits == nullptr || call.colour_use != DIB_RGB_COLORS) return 0;
    const BITMAPINFOHEADER& header = call.info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > kLargestHeaderSize) return 0;
    if (!format_supported(header)) return 0;
    int64_t dib_width = header.biWidth;
    // Negated in 64 bits so that the most negative biHeight does not overflow.
    int64_t dib_height = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
    if (dib_width <= 0 || dib_width > kLargestDib || dib_height == 0 || dib_height > kLargestDib) return 0;
    bool top_down = header.biHeight < 0;
    // Rows are rounded up to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 =
    // 12 bytes.
    int64_t stride = (dib_width * header.biBitCount + 31) / 32 * 4;

    // The scans actually present in `bits`, clipped to the DIB. With start_scan 10, scan_lines 50
    // and height 40 this is [10, 40), so 30 lines.
    Span supplied = intersect(Span{call.start_scan, int64_t{call.start_scan} + call.scan_lines}, Span{0, dib_height});
    if (supplied.empty()) return 0;
    int lines = static_cast<int>(supplied.end - supplied.begin);

    // Scans and columns that are drawn, then where they land.
    Span scans = intersect(supplied, Span{call.source_y, int64_t{call.source_y} + call.height});
    Span columns = intersect(Span{call.source_x, int64_t{call.source_x} + call.width}, Span{0, dib_width});
    // The result counts supplied scans, not drawn ones, so a call that draws nothing still reports
    // them.
    if (scans.empty() || columns.empty()) return lines;
    // In a bottom-up DIB the last source scan lands on row y. With source_y 0 and height 4, scans
    // [0, 4) map to rows [y, y + 4), and scan 3 goes to row y.
    Span rows = top_down ? Span{call.y + (scans.begin - call.source_y), call.y + (scans.end - call.source_y)}
                         : Span{call.y + int64_t{call.height} - (scans.end - call.source_y),
                                call.y + int64_t{call.height} - (scans.begin - call.source_y)};
    Span targets = Span{call.x + (columns.begin - call.source_x), call.x + (columns.end - call.source_x)};
    // Clipped to the client area only after mapping, so the remaining rows and columns still
    // correspond to source scans and columns.
    rows = intersect(rows, Span{0, client_height});
    targets = intersect(targets, Span{0, client_width});
    if (rows.empty() || targets.empty()) return lines;

    picture->x = static_cast<int32_t>(targets.begin);
    picture->y = static_cast<int32_t>(rows.begin);
    picture->width = static_cast<int32_t>(targets.end - targets.begin);
    picture->height = static_cast<int32_t>(rows.end - rows.begin);
    bool indexed = header.biBitCount == 8;
    picture->format = indexed ? PresentRequest::kIndexed8 : PresentRequest::kRgb32;
    if (indexed) read_colour_table(header, call.info, picture->palette);
    const RgbOf rgb_of(masks_of(header, call.info));
    const bool plain_32 = header.biBitCount == 32 && rgb_of.red.mask == 0xFF0000 && rgb_of.green.mask == 0xFF00 &&
                          rgb_of.blue.mask == 0xFF;
    const auto* bits = static_cast<const uint8_t*>(call.bits);
    // The source column under the first visible target column.
    const int64_t first_column = call.source_x + (targets.begin - call.x);
    auto scan_of = [&](int64_t row) {
        return top_down ? call.source_y + (row - call.y) : call.source_y + int64_t{call.height} - 1 - (row - call.y);
    };
    auto first_byte = [&](int64_t row) {
        // `bits` begins at start_scan, so the scan number is made relative to it before it is
        // multiplied by the stride.
        return bits + (scan_of(row) - call.start_scan) * stride + first_column * (header.biBitCount / 8);
    };
    // Backends read 32-bit pixels as words: only aligned rows are lent (the
    // stride keeps every row as aligned as the first).
    const bool aligned = indexed || reinterpret_cast<uintptr_t>(first_byte(rows.begin)) % alignof(uint32_t) == 0;
    // Rows are lent in place only when they are already in top-down order and need no conversion.
    // A bottom-up DIB would need its rows reversed, so it always takes the copying path below.
    if (top_down && (indexed || plain_32) && aligned) {
        picture->pixels = first_byte(rows.begin);
        // The pitch is in pixels; for 8 and 32 bits the stride divides exactly, since it is a
        // multiple of 4 bytes.
        picture->pitch = static_cast<int32_t>(stride / (header.biBitCount / 8));
        return lines;
    }

    // From here on the rows are copied into the picture's own buffers, which resize reuses from
    // earlier calls, packed so the pitch equals the width.
    const auto width = static_cast<size_t>(picture->width);
    const size_t area = width * static_cast<size_t>(picture->height);
    if (indexed) {
        picture->indices.resize(area);
        picture->pixels = picture->indices.data();
    } else {
        picture->rgb.resize(area);
        picture->pixels = picture->rgb.data();
    }
    picture->pitch = picture->width;
    for (int64_t row = rows.begin; row < rows.end; ++row) {
        const uint8_t* source = first_byte(row);
        const size_t out = static_cast<size_t>(row - rows.begin) * width;
        if (indexed) {
            // Indices are copied unchanged; the colour table read above turns them into colours.
            std::memcpy(picture->indices.data() + out, source, width);
        } else if (plain_32) {
            // The unused byte goes; the channels stay where they are.
            uint32_t* rgb = picture->rgb.data() + out;
            for (size_t i = 0; i < width; ++i) {
                uint32_t pixel;
                std::memcpy(&pixel, source + i * 4, sizeof pixel);
                rgb[i] = pixel & 0x00FFFFFF;
            }
        } else {
            uint32_t* rgb = picture->rgb.data() + out;
            // The general path applies the channel masks to each pixel, covering 16 and 24 bits
            // and masked 32 bits.
            for (size_t i = 0; i < width; ++i)
                rgb[i] = rgb_of(read_pixel(source, static_cast<int64_t>(i), header.biBitCount));
        }
    }
    return lines;
}

}  // namespace platform::detail
