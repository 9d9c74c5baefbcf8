// Drawing and display services on the virtual desktop: bitmaps of every
// format read back exactly, palettes, device capabilities, display modes,
// monitors, system parameters, flashing and layered windows.
#include <climits>
#include <cstring>
#include <string>

#include "virtual_fixture.h"

namespace {

using namespace platform_testing;

//----------------------------------------------------------------------------
// Building bitmaps

// A BITMAPINFO with room for masks or a 256-entry colour table.
struct BitmapInfo {
    // Zero-initialised, so fields a test does not set, such as biClrUsed and biSizeImage, stay 0.
    BITMAPINFOHEADER header{};
    uint32_t table[256] = {};  // RGBQUADs, or the three masks of BI_BITFIELDS

    // The cast relies on header being the first member with table right after it, the way
    // BITMAPINFO lays out its header and colours.
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

struct DibFormat {
    const char* name;
    WORD bits;
    DWORD compression;
    uint32_t masks[3];  // BI_BITFIELDS only
};

// Tests pick entries by position: kFormats[4] is the plain 32-bit format, and the round trips use
// entries 0 to 4.
const DibFormat kFormats[] = {
    {"8 with a colour table", 8, BI_RGB, {}},
    {"16 as 5-5-5", 16, BI_RGB, {}},
    {"16 as 5-6-5 masks", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"24", 24, BI_RGB, {}},
    {"32", 32, BI_RGB, {}},
    {"32 with masks", 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}},
};

// Stretches a bits-wide channel to 8 bits by repeating its top bits into the low ones, so 0 stays
// 0 and the maximum becomes 255: for 5 bits, 31 << 3 = 248 and 248 | 7 = 255, while 16 gives 128 |
// 4 = 132; for 6 bits, 63 gives 252 | 3 = 255.
uint32_t widen(uint32_t value, int bits) {
    uint32_t wide = value << (8 - bits);
    return wide | wide >> bits | (bits < 4 ? wide >> (2 * bits) : 0);
}

// A colour as the format stores it, and the colour the stored value means.
uint32_t encode(const DibFormat& format, uint32_t rgb) {
    uint32_t red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    // 5-5-5 keeps the top five bits of each channel: for 0x123456, red 2, green 6 and blue 10 give
    // 0x800 | 0xC0 | 0xA = 0x08CA, the 15-bit value in kDesktops.
    if (format.bits == 16 && format.compression == BI_RGB) return (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
    // 5-6-5 keeps six bits of green: 0x123456 gives 2 << 11 | 13 << 5 | 10 = 0x11AA. Other depths
    // store the colour unchanged; for 8 bits, make_dib writes indices instead.
    if (format.bits == 16) return (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3;
    return rgb;
}

// The colour after the format's truncation and widening: 0x123456 as 5-5-5 reads back as red 0x10,
// green 0x31 and blue 0x52.
uint32_t meaning(const DibFormat& format, uint32_t rgb) {
    uint32_t value = encode(format, rgb);
    if (format.bits == 16 && format.compression == BI_RGB) {
        return widen(value >> 10 & 31, 5) << 16 | widen(value >> 5 & 31, 5) << 8 | widen(value & 31, 5);
    }
    if (format.bits == 16) {
        return widen(value >> 11 & 31, 5) << 16 | widen(value >> 5 & 63, 6) << 8 | widen(value & 31, 5);
    }
    return rgb;
}

// Scan lines are padded to whole 32-bit words: 5 pixels at 24 bits take 15 bytes, rounded up to
// 16; at 8 bits, 5 bytes become 8.
size_t stride_of(int width, int bits) { return static_cast<size_t>((width * bits + 31) / 32 * 4); }

// A DIB of `colours` (width x height, rows from the top), in memory order.
struct Dib {
    BitmapInfo info;
    std::vector<uint8_t> bits;
    size_t stride = 0;
};

// Builds the header and fills the bits so that colours[row * width + column] lands at that visible
// position in either row order.
Dib make_dib(const DibFormat& format, int width, int height, bool top_down, const std::vector<uint32_t>& colours) {
    Dib dib;
    dib.info.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.info.header.biWidth = width;
    // A negative height marks rows stored from the top.
    dib.info.header.biHeight = top_down ? -height : height;
    dib.info.header.biPlanes = 1;
    dib.info.header.biBitCount = format.bits;
    dib.info.header.biCompression = format.compression;
    if (format.compression == BI_BITFIELDS) std::memcpy(dib.info.table, format.masks, sizeof format.masks);
    dib.stride = stride_of(width, format.bits);
    dib.bits.assign(dib.stride * static_cast<size_t>(height), 0xEE);  // padding that must not show
    for (int row = 0; row < height; ++row) {
        // Bottom-up bitmaps store the last visible row first, so visible row 0 goes to scan height
        // - 1.
        size_t scan = static_cast<size_t>(top_down ? row : height - 1 - row);
        for (int column = 0; column < width; ++column) {
            uint32_t rgb = colours[static_cast<size_t>(row * width + column)];
            // Only whole-byte depths are handled, so column * bits / 8 is exact.
            uint8_t* pixel = dib.bits.data() + scan * dib.stride + static_cast<size_t>(column) * format.bits / 8;
            if (format.bits == 8) {
                // Each pixel its own table entry: index = position.
                uint32_t index = static_cast<uint32_t>(row * width + column);
                pixel[0] = static_cast<uint8_t>(index);
                dib.info.table[index] = rgb;  // RGBQUAD blue, green, red, 0 = 0x00RRGGBB in memory
                dib.info.header.biClrUsed = std::max<DWORD>(dib.info.header.biClrUsed, index + 1);
            } else {
                uint32_t value = encode(format, rgb);
                // Copies the first bits / 8 bytes of the value, which are its low bytes on a
                // little-endian host, as the DIB expects.
                std::memcpy(pixel, &value, format.bits / 8);
            }
        }
    }
    return dib;
}

// Gives each position its own colour, with every channel below 256 for the 5 by 3 bitmap used
// here: red reaches 4 * 50 + 10 = 210, green 2 * 80 + 20 = 180 and blue 4 * 2 * 30 + 5 = 245.
std::vector<uint32_t> test_colours(int width, int height) {
    std::vector<uint32_t> colours;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            colours.push_back(
                static_cast<uint32_t>((column * 50 + 10) << 16 | (row * 80 + 20) << 8 | (column * row * 30 + 5)));
        }
    }
    return colours;
}

//----------------------------------------------------------------------------
// Desktop formats

struct DesktopFormat {
    int32_t bits;
    // True when blue takes the high channel bits and red the low ones.
    bool blue_high;
    uint32_t red, green, blue, mixed;  // 0xFF0000, 0x00FF00, 0x0000FF, 0x123456 as stored
};

// 15-bit desktops are 5-5-5 and 16-bit ones 5-6-5; when blue_high is set, red and blue swap places
// in every stored value.
const DesktopFormat kDesktops[] = {
    {32, false, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456}, {32, true, 0x0000FF, 0x00FF00, 0xFF0000, 0x563412},
    {24, false, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456}, {24, true, 0x0000FF, 0x00FF00, 0xFF0000, 0x563412},
    {16, false, 0xF800, 0x07E0, 0x001F, 0x11AA},         {16, true, 0x001F, 0x07E0, 0xF800, 0x51A2},
    {15, false, 0x7C00, 0x03E0, 0x001F, 0x08CA},         {15, true, 0x001F, 0x03E0, 0x7C00, 0x28C2},
};

class OnEachDesktop : public VirtualDesktopTest, public ::testing::WithParamInterface<DesktopFormat> {
protected:
    // Sets the virtual desktop's depth and channel order from the test parameter.
    void adjust(VirtualDesktopConfig& config) override {
        config.bits_per_pixel = GetParam().bits;
        config.blue_high = GetParam().blue_high;
    }

    // A visible popup at (10, 10), so window coordinates differ from desktop ones.
    HWND popup(int width, int height) { return make_window(10, 10, width, height, WS_POPUP | WS_VISIBLE); }
};

TEST_P(OnEachDesktop, PixelsAreStoredInTheDesktopsFormat) {
    const DesktopFormat& desktop = GetParam();
    HWND window = popup(4, 1);
    HDC device = GetDC(window);
    EXPECT_EQ(GetDeviceCaps(device, BITSPIXEL), desktop.bits);
    // The 32-bit format stores each colour unchanged, so the stored pixels depend only on the
    // desktop's format.
    const DibFormat& rgb32 = kFormats[4];
    Dib dib = make_dib(rgb32, 4, 1, true, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456});
    // The return is the number of scan lines drawn: 1 for this one-row bitmap.
    ASSERT_EQ(SetDIBitsToDevice(device, 0, 0, 4, 1, 0, 0, 0, 1, dib.bits.data(), dib.info.info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(vdesk::window_pixels(window),
              (std::vector<uint32_t>{desktop.red, desktop.green, desktop.blue, desktop.mixed}));
    // desktop_pixel converts a colour to the desktop's stored value, the same conversion that
    // drawing applied.
    EXPECT_EQ(vdesk::desktop_pixel(0x123456), desktop.mixed);
    ReleaseDC(window, device);
}

TEST_P(OnEachDesktop, EveryBitmapFormatDrawsUprightWhereAsked) {
    HWND window = popup(12, 8);
    HDC device = GetDC(window);
    const int width = 5, height = 3;
    std::vector<uint32_t> colours = test_colours(width, height);
    for (const DibFormat& format : kFormats) {
        for (bool top_down : {false, true}) {
            std::string what = std::string(format.name) + (top_down ? " top-down" : " bottom-up");
            Dib dib = make_dib(format, width, height, top_down, colours);
            // The 5 by 3 bitmap is drawn at (2, 1), and the call returns its 3 scan lines.
            EXPECT_EQ(SetDIBitsToDevice(device, 2, 1, width, height, 0, 0, 0, height, dib.bits.data(), dib.info.info(),
                                        DIB_RGB_COLORS),
                      height)
                << what;
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    // Each expected pixel goes through two losses: the DIB format's precision,
                    // then the desktop's.
                    uint32_t expected =
                        vdesk::desktop_pixel(meaning(format, colours[static_cast<size_t>(row * width + column)]));
                    ASSERT_EQ(vdesk::window_pixel(window, 2 + column, 1 + row), expected)
                        << what << " at " << column << "," << row;
                }
            }
            // The pixels just left of, right of and below the drawn block must stay 0: column 1,
            // column 2 + 5 = 7 and row 1 + 3 = 4.
            EXPECT_EQ(vdesk::window_pixel(window, 1, 1), 0u) << what;
            EXPECT_EQ(vdesk::window_pixel(window, 7, 1), 0u) << what;
            EXPECT_EQ(vdesk::window_pixel(window, 2, 4), 0u) << what;
        }
    }
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    // Twelve is 6 formats times 2 row orders, one count for each draw.
    EXPECT_EQ(view.presents, 12);
    ReleaseDC(window, device);
}

INSTANTIATE_TEST_SUITE_P(Formats, OnEachDesktop, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<DesktopFormat>& info) {
                             // Gives names such as 16BlueHigh.
                             return std::to_string(info.param.bits) + (info.param.blue_high ? "BlueHigh" : "RedHigh");
                         });

//----------------------------------------------------------------------------
// Exact round trips: every value of a format comes back as it went in.

struct RoundTrip {
    int32_t desktop_bits;
    // The DIB format drawn. It shares the desktop's channel layout, so nothing is lost and values
    // can be compared raw.
    DibFormat format;
    int width, height;
    // The bits the format uses; the values drawn are masked to it.
    uint32_t value_mask;
};

class ExactRoundTrip : public VirtualDesktopTest, public ::testing::WithParamInterface<RoundTrip> {
protected:
    // Only the depth changes; the channel order keeps its default.
    void adjust(VirtualDesktopConfig& config) override { config.bits_per_pixel = GetParam().desktop_bits; }
};

TEST_P(ExactRoundTrip, EveryValueReadsBackUnchanged) {
    const RoundTrip& trip = GetParam();
    HWND window = make_window(0, 0, trip.width, trip.height, WS_POPUP | WS_VISIBLE);
    size_t count = static_cast<size_t>(trip.width) * static_cast<size_t>(trip.height);
    BitmapInfo info;
    // A negative height makes rows run from the top, so the order of value indices matches
    // window_pixels order.
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                   trip.width,
                                   -trip.height,
                                   1,
                                   trip.format.bits,
                                   trip.format.compression,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    if (trip.format.compression == BI_BITFIELDS) std::memcpy(info.table, trip.format.masks, sizeof trip.format.masks);
    std::vector<uint32_t> values(count);
    // No row padding is added, because each width times pixel size is already a multiple of 4
    // bytes, for example 256 * 3 = 768 and 16 * 1 = 16.
    std::vector<uint8_t> bits(count * trip.format.bits / 8);
    for (size_t index = 0; index < count; ++index) {
        // Every value of the narrow formats; a spread of them for the wide ones.
        values[index] = static_cast<uint32_t>(index * (trip.format.bits >= 24 ? 2654435761u : 1u)) & trip.value_mask;
        std::memcpy(bits.data() + index * trip.format.bits / 8, &values[index], trip.format.bits / 8);
    }
    if (trip.format.bits == 8) {
        // Table entry i is the grey whose three channels all equal i.
        for (uint32_t index = 0; index < 256; ++index) info.table[index] = index * 0x010101u;
    }
    HDC device = GetDC(window);
    ASSERT_EQ(SetDIBitsToDevice(device, 0, 0, trip.width, trip.height, 0, 0, 0, trip.height, bits.data(), info.info(),
                                DIB_RGB_COLORS),
              trip.height);
    EXPECT_EQ(vdesk::window_pixels(window), values);
    ReleaseDC(window, device);
}

// Each desktop depth gets the DIB format with its own layout: 15 takes 5-5-5 and 16 the 5-6-5
// masks.
INSTANTIATE_TEST_SUITE_P(Formats, ExactRoundTrip,
                         ::testing::Values(RoundTrip{15, kFormats[1], 256, 128, 0x7FFF},
                                           RoundTrip{16, kFormats[2], 256, 256, 0xFFFF},
                                           RoundTrip{24, kFormats[3], 256, 64, 0xFFFFFF},
                                           RoundTrip{32, kFormats[4], 256, 64, 0xFFFFFF},
                                           RoundTrip{8, kFormats[0], 16, 16, 0xFF}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             return "Desktop" + std::to_string(info.param.desktop_bits);
                         });

//----------------------------------------------------------------------------
// Bands, source rectangles and clipping

class Bitmaps : public VirtualDesktopTest {
protected:
    void SetUp() override {
        VirtualDesktopTest::SetUp();
        // A 10 by 8 window at the origin; row() slices window_pixels by this width of 10.
        window_ = make_window(0, 0, 10, 8, WS_POPUP | WS_VISIBLE);
        device_ = GetDC(window_);
    }
    void TearDown() override {
        // The device context is released before the base class tears the desktop down.
        ReleaseDC(window_, device_);
        VirtualDesktopTest::TearDown();
    }

    // Row r of the window, as the 32-bit values it holds.
    std::vector<uint32_t> row(int r) {
        std::vector<uint32_t> all = vdesk::window_pixels(window_);
        return std::vector<uint32_t>(all.begin() + r * 10, all.begin() + (r + 1) * 10);
    }

    // The scan number sits in the high digits and the column in the low, both counted from 1, so
    // no colour is 0 and an untouched pixel, which reads 0, stands out: colour(3, 4) = 0x500004.
    static uint32_t colour(int column, int scan) { return static_cast<uint32_t>(0x100000 * (scan + 1) + column + 1); }

    // A 4-pixel-wide 32-bit DIB whose pixel (column, scan) is colour(column,
    // scan), scan in memory order.
    static std::vector<uint32_t> scans(int count) {
        std::vector<uint32_t> bits;
        for (int scan = 0; scan < count; ++scan) {
            for (int column = 0; column < 4; ++column) bits.push_back(colour(column, scan));
        }
        return bits;
    }

    // A positive height is bottom-up and a negative one top-down; callers choose by the sign.
    static BitmapInfo header(int height) {
        BitmapInfo info;
        info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        return info;
    }

    HWND window_ = nullptr;
    HDC device_ = nullptr;
};

TEST_F(Bitmaps, ATopDownBandDrawsItsRowsAtTheirPlace) {
    // The GDI driver's call: the header describes the whole screen, the bits
    // start at the first changed row and hold only the band.
    std::vector<uint32_t> bits = scans(6);
    BitmapInfo info = header(-6);
    // The bits start at scan 2 of the six and three lines go to y = 2, so window rows 2 to 4 get
    // scans 2 to 4 while rows 1 and 5 stay 0.
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 2, 4, 3, 0, 0, 0, 3, bits.data() + 2 * 4, info.info(), DIB_RGB_COLORS), 3);
    EXPECT_EQ(row(1)[0], 0u);
    EXPECT_EQ(row(2)[0], colour(0, 2));
    EXPECT_EQ(row(4)[3], colour(3, 4));
    EXPECT_EQ(row(5)[0], 0u);
}

// Bits at any address draw: rows that are not word-aligned are copied
// before a backend reads them as words (UBSan checks the alignment).
TEST_F(Bitmaps, BitsThatAreNotWordAlignedDrawAsWell) {
    const std::vector<uint32_t> words = scans(3);
    // One extra byte lets the copy start at an odd address.
    std::vector<uint8_t> storage(words.size() * 4 + 1);
    std::memcpy(storage.data() + 1, words.data(), words.size() * 4);
    BitmapInfo info = header(-3);
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 0, 4, 3, 0, 0, 0, 3, storage.data() + 1, info.info(), DIB_RGB_COLORS), 3);
    EXPECT_EQ(row(0)[0], colour(0, 0));
    EXPECT_EQ(row(2)[3], colour(3, 2));
}

TEST_F(Bitmaps, ABottomUpBandDrawsOnlyTheScansItHolds) {
    std::vector<uint32_t> bits = scans(6);
    BitmapInfo info = header(6);
    // Scans 2 and 3 only; the destination holds all six, bottom scan lowest.
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 0, 4, 6, 0, 0, 2, 2, bits.data() + 2 * 4, info.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(row(1)[0], 0u);
    EXPECT_EQ(row(2)[0], colour(0, 3));
    EXPECT_EQ(row(3)[0], colour(0, 2));
    EXPECT_EQ(row(4)[0], 0u);
}

TEST_F(Bitmaps, TheSourceRectangleCountsRowsFromTheTopOrTheBottom) {
    std::vector<uint32_t> bits = scans(4);
    BitmapInfo top_down = header(-4);
    // Source (1, 1), 2 by 2, drawn at (5, 0): in a top-down bitmap y = 1 is the second row from
    // the top, so row 0 gets colour(1, 1) and colour(2, 1) while column 7 stays 0.
    SetDIBitsToDevice(device_, 5, 0, 2, 2, 1, 1, 0, 4, bits.data(), top_down.info(), DIB_RGB_COLORS);
    EXPECT_EQ(row(0)[5], colour(1, 1));
    EXPECT_EQ(row(0)[6], colour(2, 1));
    EXPECT_EQ(row(1)[5], colour(1, 2));
    EXPECT_EQ(row(0)[7], 0u);
    BitmapInfo bottom_up = header(4);
    // In a bottom-up bitmap, y = 1 counts from the bottom: the rectangle covers scans 1 and 2 with
    // scan 2 above, so row 4 gets scan 2 and row 5 gets scan 1.
    SetDIBitsToDevice(device_, 0, 4, 2, 2, 1, 1, 0, 4, bits.data(), bottom_up.info(), DIB_RGB_COLORS);
    EXPECT_EQ(row(4)[0], colour(1, 2));  // the upper of the two scans
    EXPECT_EQ(row(5)[0], colour(1, 1));
    EXPECT_EQ(row(5)[1], colour(2, 1));
}

TEST_F(Bitmaps, WhatFallsOutsideTheClientAreaIsCut) {
    std::vector<uint32_t> bits = scans(4);
    BitmapInfo info = header(-4);
    // At (8, 6), only a 2 by 2 corner fits the 10 by 8 client area, yet the call still reports all
    // 4 scan lines.
    EXPECT_EQ(SetDIBitsToDevice(device_, 8, 6, 4, 4, 0, 0, 0, 4, bits.data(), info.info(), DIB_RGB_COLORS), 4);
    EXPECT_EQ(row(6)[8], colour(0, 0));
    EXPECT_EQ(row(7)[9], colour(1, 1));
    // At (-3, -2), the window's (0, 0) shows source (3, 2); column 1 of row 0 would need source
    // column 4, which does not exist, so it stays 0.
    EXPECT_EQ(SetDIBitsToDevice(device_, -3, -2, 4, 4, 0, 0, 0, 4, bits.data(), info.info(), DIB_RGB_COLORS), 4);
    EXPECT_EQ(row(0)[0], colour(3, 2));
    EXPECT_EQ(row(1)[0], colour(3, 3));
    EXPECT_EQ(row(0)[1], 0u);
    // Sizes and offsets far beyond the bitmap draw what exists, and no more.
    EXPECT_EQ(
        SetDIBitsToDevice(device_, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 4, bits.data(), info.info(), DIB_RGB_COLORS),
        4);
    // Extreme destination and source positions, with the largest sizes, still report the bitmap's
    // 4 scans.
    EXPECT_EQ(SetDIBitsToDevice(device_, INT_MAX, INT_MIN, 0xFFFFFFFF, 0xFFFFFFFF, INT_MIN, INT_MAX, 0, 4, bits.data(),
                                info.info(), DIB_RGB_COLORS),
              4);
    // A line count past the bitmap's height is limited to its 4 scans.
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 0, 4, 4, 0, 0, 0, 0xFFFFFFFF, bits.data(), info.info(), DIB_RGB_COLORS), 4);
}

TEST_F(Bitmaps, BadBitmapsAndContextsDrawNothing) {
    std::vector<uint32_t> bits = scans(4);
    std::vector<uint32_t> before = vdesk::window_pixels(window_);
    // Draws the whole 4 by 4 bitmap at the origin, on the test's window unless another context is
    // given.
    auto draws = [&](const BitmapInfo& info, HDC device = nullptr, UINT colour_use = DIB_RGB_COLORS) {
        return SetDIBitsToDevice(device ? device : device_, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), info.info(),
                                 colour_use);
    };
    BitmapInfo info = header(-4);
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 0, 4, 4, 0, 0, 0, 4, nullptr, info.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), nullptr, DIB_RGB_COLORS), 0);
    // Start scan 9 lies past the 4 scans the bitmap holds.
    EXPECT_EQ(SetDIBitsToDevice(device_, 0, 0, 4, 4, 0, 0, 9, 4, bits.data(), info.info(), DIB_RGB_COLORS), 0);
    // A colour-use value other than DIB_RGB_COLORS is refused.
    EXPECT_EQ(draws(info, nullptr, 1), 0);
    BitmapInfo bad = info;
    // Zero, negative and oversized widths are refused; 1 << 20 is 1048576 pixels.
    for (LONG width : {0, -4, 1 << 20}) {
        bad = info;
        bad.header.biWidth = width;
        EXPECT_EQ(draws(bad), 0) << width;
    }
    // Zero height, INT_MIN, which has no positive counterpart, and oversized heights are refused.
    for (LONG height : {0, INT_MIN, 1 << 20}) {
        bad = info;
        bad.header.biHeight = height;
        EXPECT_EQ(draws(bad), 0) << height;
    }
    // Depths other than those kFormats uses are refused.
    for (WORD bit_count : {0, 1, 4, 12, 64}) {
        bad = info;
        bad.header.biBitCount = bit_count;
        EXPECT_EQ(draws(bad), 0) << bit_count;
    }
    bad = info;
    bad.header.biCompression = 1;  // run-length encoded
    EXPECT_EQ(draws(bad), 0);
    bad = info;
    // A header size of 12 is smaller than BITMAPINFOHEADER, and 0xFFFFFFFF claims more than the
    // structure holds.
    bad.header.biSize = 12;
    EXPECT_EQ(draws(bad), 0);
    bad.header.biSize = 0xFFFFFFFF;
    EXPECT_EQ(draws(bad), 0);
    // The desktop's own context refuses this drawing, and once released it is no longer a valid
    // context at all.
    HDC desktop = GetDC(nullptr);
    EXPECT_EQ(draws(info, desktop), 0);
    ReleaseDC(nullptr, desktop);
    EXPECT_EQ(draws(info, desktop), 0) << "released";
    // A context handle made from a plain integer is refused.
    EXPECT_EQ(draws(info, reinterpret_cast<HDC>(uintptr_t{0x7770})), 0);
    // None of the refused calls may have changed a pixel.
    EXPECT_EQ(vdesk::window_pixels(window_), before);
}

//----------------------------------------------------------------------------
// Palettes and 8-bit desktops

class PaletteDesktop : public VirtualDesktopTest {
protected:
    // 8 bits per pixel gives a palette desktop.
    void adjust(VirtualDesktopConfig& config) override { config.bits_per_pixel = 8; }
};

TEST_F(PaletteDesktop, IndexedBitmapsKeepTheirIndicesAndSetTheColours) {
    HWND window = make_window(0, 0, 4, 1, WS_POPUP | WS_VISIBLE);
    HDC device = GetDC(window);
    EXPECT_EQ(GetDeviceCaps(device, RASTERCAPS), RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(device, SIZEPALETTE), 256);
    BitmapInfo info;
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    // Entry i has red 255 - i and blue i, so no two entries are alike.
    for (uint32_t index = 0; index < 256; ++index) info.table[index] = (255 - index) << 16 | index;
    uint8_t bits[4] = {0, 7, 200, 255};
    ASSERT_EQ(SetDIBitsToDevice(device, 0, 0, 4, 1, 0, 0, 0, 1, bits, info.info(), DIB_RGB_COLORS), 1);
    // On a palette desktop the stored values are the indices themselves, not colours.
    EXPECT_EQ(vdesk::window_pixels(window), (std::vector<uint32_t>{0, 7, 200, 255}));
    vdesk::DesktopView view = vdesk::desktop_view();
    // The desktop palette takes the bitmap's table: entry 7 is red 248, blue 7.
    EXPECT_EQ(view.palette[7], (255u - 7) << 16 | 7);
    // A colour bitmap takes the nearest entries.
    BitmapInfo rgb;
    rgb.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // The first colour has red 155 and blue 101. Entry 100 (red 155, blue 100) and entry 101 (red
    // 154, blue 101) are each one step away, and the test expects 100. Pure blue matches entry 255
    // exactly.
    uint32_t colours[2] = {(255u - 100) << 16 | 101, 0x0000FF};
    SetDIBitsToDevice(device, 0, 0, 2, 1, 0, 0, 0, 1, colours, rgb.info(), DIB_RGB_COLORS);
    EXPECT_EQ(vdesk::window_pixel(window, 0, 0), 100u);
    EXPECT_EQ(vdesk::window_pixel(window, 1, 0), 255u);
    ReleaseDC(window, device);
}

TEST_F(Bitmaps, PaletteObjectsCountTheirEntriesAndComeAndGo) {
    // LOGPALETTE holds one entry itself, so 255 more give room for 256.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[10] = {};
    EXPECT_EQ(SetPaletteEntries(palette, 0, 10, entries), 10u);
    // Start 250 with 10 entries is cut to the 6 that exist, 250 to 255; start 256 sets none.
    EXPECT_EQ(SetPaletteEntries(palette, 250, 10, entries), 6u);
    EXPECT_EQ(SetPaletteEntries(palette, 256, 1, entries), 0u);
    EXPECT_EQ(SetPaletteEntries(palette, 0, 1, nullptr), 0u);
    HPALETTE stock = SelectPalette(device_, palette, FALSE);
    EXPECT_NE(stock, nullptr);
    EXPECT_NE(stock, palette);
    // Realizing reports the number of entries: 256 for this palette and 20 for the stock palette
    // once it is selected back.
    EXPECT_EQ(RealizePalette(device_), 256u);
    EXPECT_EQ(SelectPalette(device_, stock, FALSE), palette);
    EXPECT_EQ(RealizePalette(device_), 20u);
    EXPECT_EQ(SelectPalette(device_, reinterpret_cast<HPALETTE>(uintptr_t{0x9990}), FALSE), nullptr);
    EXPECT_EQ(SelectPalette(reinterpret_cast<HDC>(uintptr_t{0x9990}), palette, FALSE), nullptr);
    // A null context gives GDI_ERROR, 0xFFFFFFFF.
    EXPECT_EQ(RealizePalette(nullptr), 0xFFFFFFFFu);
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_FALSE(DeleteObject(palette));
    // A deleted palette handle no longer accepts entries.
    EXPECT_EQ(SetPaletteEntries(palette, 0, 1, entries), 0u);
    EXPECT_FALSE(DeleteObject(nullptr));
    // The version must be 0x300 and the entry count nonzero.
    logical->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(logical), nullptr);
    logical->palVersion = 0x300;
    logical->palNumEntries = 0;
    EXPECT_EQ(CreatePalette(logical), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

//----------------------------------------------------------------------------
// Device capabilities and display modes

class DisplayModes : public VirtualDesktopTest {
protected:
    void adjust(VirtualDesktopConfig& config) override {
        config.refresh_hz = 60;
        // Enumeration lists the modes in this order; 800 by 600 at 32 bits is offered at 75 Hz,
        // while the desktop itself runs at 60.
        config.modes = {{640, 480, 8, 60}, {640, 480, 16, 60}, {800, 600, 32, 75}, {1024, 768, 32, 60}};
    }

    static DEVMODEA mode(DWORD width, DWORD height, DWORD bits) {
        DEVMODEA wanted{};
        wanted.dmSize = sizeof wanted;
        wanted.dmPelsWidth = width;
        wanted.dmPelsHeight = height;
        wanted.dmBitsPerPel = bits;
        wanted.dmDisplayFrequency = 85;  // filled in, not flagged: the desktop picks the rate
        wanted.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        return wanted;
    }
};

TEST_F(DisplayModes, DeviceCapsDescribeTheDesktop) {
    HDC desktop = GetDC(nullptr);
    ASSERT_NE(desktop, nullptr);
    // The virtual desktop starts at 800 by 600 and 32 bits.
    EXPECT_EQ(GetDeviceCaps(desktop, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(desktop, VERTRES), 600);
    EXPECT_EQ(GetDeviceCaps(desktop, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(desktop, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(desktop, VREFRESH), 60);
    // This desktop reports no raster capabilities, and an unknown index gives 0.
    EXPECT_EQ(GetDeviceCaps(desktop, RASTERCAPS), 0);
    EXPECT_EQ(GetDeviceCaps(desktop, 9999), 0);
    // A second release of the same context fails, and queries on it then return 0.
    EXPECT_EQ(ReleaseDC(nullptr, desktop), 1);
    EXPECT_EQ(ReleaseDC(nullptr, desktop), 0);
    EXPECT_EQ(GetDeviceCaps(desktop, HORZRES), 0);
}

TEST_F(DisplayModes, EnumerationWalksTheListUntilItEnds) {
    std::vector<std::string> listed;
    DEVMODEA found{};
    // Enumeration stops at the first index that returns FALSE, here index 4.
    for (DWORD index = 0; EnumDisplaySettingsA(nullptr, index, &found); ++index) {
        EXPECT_EQ(found.dmSize, sizeof(DEVMODEA));
        listed.push_back(std::to_string(found.dmPelsWidth) + "x" + std::to_string(found.dmPelsHeight) + "x" +
                         std::to_string(found.dmBitsPerPel) + "@" + std::to_string(found.dmDisplayFrequency));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"640x480x8@60", "640x480x16@60", "800x600x32@75", "1024x768x32@60"}));
    // The current settings report the configured 60 Hz, not the 75 listed for this mode.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &found));
    EXPECT_EQ(found.dmPelsWidth, 800u);
    EXPECT_EQ(found.dmDisplayFrequency, 60u);
    EXPECT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", 0, &found));
    EXPECT_FALSE(EnumDisplaySettingsA("PRINTER", 0, &found));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));
    // 0x80000000 is neither a list index nor ENUM_CURRENT_SETTINGS.
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0x80000000, &found));
}

TEST_F(DisplayModes, ChangingTheModeTellsEveryWindowAndNullRestores) {
    HWND window = make_window();
    DEVMODEA wanted = mode(640, 480, 16);
    // CDS_TEST only checks the mode: the metrics stay at 800 and no message is sent.
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800) << "a test changes nothing";
    EXPECT_TRUE(take_all().empty());
    // CDS_FULLSCREEN applies the mode, and the window gets one WM_DISPLAYCHANGE with the depth in
    // wParam and the width and height in lParam.
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    HDC device = GetDC(window);
    EXPECT_EQ(GetDeviceCaps(device, BITSPIXEL), 16);
    ReleaseDC(window, device);
    std::vector<MSG> changes = only(take_all(), WM_DISPLAYCHANGE);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wParam, 16u);
    EXPECT_EQ(changes[0].lParam, MAKELPARAM(640, 480));

    // Only the depth is flagged, so 640 by 480 is kept, and 640x480x8 is an offered mode.
    DEVMODEA depth_only{};
    depth_only.dmBitsPerPel = 8;
    depth_only.dmFields = DM_BITSPERPEL;
    EXPECT_EQ(ChangeDisplaySettingsA(&depth_only, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(vdesk::desktop_view().mode.bits_per_pixel, 8);

    // A null mode returns to the starting 800x600x32. The depth change and the restore each send a
    // WM_DISPLAYCHANGE, and the desktop counts three changes, not counting the CDS_TEST call.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(vdesk::desktop_view().mode.bits_per_pixel, 32);
    EXPECT_EQ(only(take_all(), WM_DISPLAYCHANGE).size(), 2u);
    EXPECT_EQ(vdesk::desktop_view().mode_changes, 3);
}

TEST_F(DisplayModes, ModesNotOfferedAreRefused) {
    DEVMODEA wanted = mode(1234, 5, 32);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_BADMODE);
    wanted = mode(800, 600, 32);
    // Flagging the frequency makes the 85 set by mode() count, and 800 by 600 is offered only at
    // 75.
    wanted.dmFields |= DM_DISPLAYFREQUENCY;  // 85 Hz, which is not offered
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_BADMODE);
    // A width of 0xFFFFFFFF matches no mode.
    wanted = mode(0xFFFFFFFF, 480, 8);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_BADMODE);
    // No refused request counts as a change.
    EXPECT_EQ(vdesk::desktop_view().mode_changes, 0);
}

class RefusingDisplay : public DisplayModes {
protected:
    // Keeps the base modes, so even a mode that exists is refused.
    void adjust(VirtualDesktopConfig& config) override {
        DisplayModes::adjust(config);
        config.refuse_mode_changes = true;
    }
};

TEST_F(RefusingDisplay, EveryChangeFails) {
    DEVMODEA wanted = mode(640, 480, 8);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
}

//----------------------------------------------------------------------------
// Monitors, system parameters, flashing, layered windows

using DisplayServices = VirtualDesktopTest;

TEST_F(DisplayServices, OneMonitorHoldsTheDesktop) {
    HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(monitor, nullptr);
    // A point left of the desktop has no monitor when null is asked for; the nearest and primary
    // defaults still find the one monitor, even for extreme coordinates.
    EXPECT_EQ(MonitorFromPoint(POINT{-1, 10}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{INT_MAX, INT_MIN}, MONITOR_DEFAULTTONEAREST), monitor);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 5}, MONITOR_DEFAULTTOPRIMARY), monitor);
    HWND on = make_window(10, 10, 50, 50);
    HWND off = make_window(2000, 2000, 50, 50);
    EXPECT_EQ(MonitorFromWindow(on, MONITOR_DEFAULTTONULL), monitor);
    // A window far off the desktop has no monitor of its own, but its nearest is the one monitor;
    // a null window gives null even with the nearest default.
    EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTONEAREST), monitor);
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), nullptr);
}

TEST_F(DisplayServices, TheScreenSaverSwitchIsKept) {
    BOOL active = FALSE;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    BOOL saved = active;
    // For the set action, uiParam carries the new state: 0 turns it off.
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0));
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_FALSE(active);
    // The saved state is put back and read again, which checks that the set action took its
    // argument.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, saved, nullptr, 0);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_EQ(active, saved);
    // The get action needs somewhere to write and fails on null.
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, &active, 0));
}

TEST_F(DisplayServices, FlashingReachesTheDesktopAndReportsTheActiveState) {
    HWND window = make_window();
    FLASHWINFO flash{20, window, FLASHW_STOP, 0, 0};  // the size a 32-bit caller gives
    // The return says whether the window was active before the call: false before focus and true
    // after. Both calls still reach the desktop, which counts 2 flashes.
    EXPECT_FALSE(FlashWindowEx(&flash));
    vdesk::focus(window);
    EXPECT_TRUE(FlashWindowEx(&flash));
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(window, &view));
    EXPECT_EQ(view.flashes, 2);
    // A size matching neither layout is refused.
    flash.cbSize = 8;
    EXPECT_FALSE(FlashWindowEx(&flash));
}

TEST_F(DisplayServices, ALayeredWindowTakesAColourKey) {
    HWND plain = make_window();
    // Only windows created with WS_EX_LAYERED take layered attributes.
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0x00FF00FF, 0, LWA_COLORKEY));
    HWND layered = make_window(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(layered, 0x00332211, 0, LWA_COLORKEY));  // a COLORREF: blue 33, red 11
    vdesk::WindowView view;
    ASSERT_TRUE(vdesk::window_view(layered, &view));
    EXPECT_TRUE(view.keyed);
    EXPECT_EQ(view.colour_key, 0x112233u);
    // Setting only LWA_ALPHA clears the colour key.
    ASSERT_TRUE(SetLayeredWindowAttributes(layered, 0, 255, LWA_ALPHA));
    ASSERT_TRUE(vdesk::window_view(layered, &view));
    EXPECT_FALSE(view.keyed);
    EXPECT_FALSE(SetLayeredWindowAttributes(nullptr, 0, 0, LWA_COLORKEY));
}

class UnshapedDesktop : public VirtualDesktopTest {
protected:
    // A desktop that cannot shape windows refuses colour keys, even on layered windows.
    void adjust(VirtualDesktopConfig& config) override { config.can_shape = false; }
};

TEST_F(UnshapedDesktop, ColourKeysAreRefused) {
    HWND layered = make_window(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
    EXPECT_FALSE(SetLayeredWindowAttributes(layered, 0x00FF00FF, 0, LWA_COLORKEY));
}

TEST(VirtualDesktop, ConfigurationsItCannotServeAreRefused) {
    VirtualDesktopConfig config;
    // The desktop does not serve depth 12; widths 0 and 100000 are out of range; and a mode list
    // holding a 7-bit mode is refused as a whole.
    config.bits_per_pixel = 12;
    EXPECT_FALSE(use_virtual_desktop(config));
    config.bits_per_pixel = 32;
    config.width = 0;
    EXPECT_FALSE(use_virtual_desktop(config));
    config.width = 100000;
    EXPECT_FALSE(use_virtual_desktop(config));
    config.width = 640;
    config.modes = {{640, 480, 7, 60}};
    EXPECT_FALSE(use_virtual_desktop(config));
}

}  // namespace
