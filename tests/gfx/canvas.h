// A small screen on the null driver for drawing tests, and picture
// comparison: pictures are rows of characters, one per pixel, with a legend
// from characters to pixel values. On a mismatch the first wrong pixel is
// reported and the actual and expected pictures are written as PNG files.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/screen/screen.h"
#include "gfx/screen/snapshot.h"
#include "test_drivers.h"

namespace canvas {

using Legend = std::map<char, uint32_t>;
using Picture = std::vector<std::string>;

inline const Legend kDefaultLegend{{'.', 0}, {'#', 15}, {'o', 4}, {'x', 12}, {'+', 2}};

inline uint32_t read_pixel(const uint8_t* pixels, int32_t pitch, int32_t bytes, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, pixels + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * bytes,
                static_cast<std::size_t>(bytes));
    return value;
}

// Pixels of a rectangle of memory, the screen's work page or an image.
struct Surface {
    const uint8_t* pixels;
    int32_t pitch, bytes_per_pixel, width, height;

    uint32_t at(int32_t x, int32_t y) const { return read_pixel(pixels, pitch, bytes_per_pixel, x, y); }

    static Surface of_screen() {
        const gfx::ScreenState& s = *gfx::current_screen();
        return {s.pages[gfx::get_draw_context().work_page], s.pitch, s.bytes_per_pixel, s.width, s.height};
    }
    static Surface of_image(const gfx::ImageHeader* image) {
        gfx::ImageLayout l = gfx::image_layout(image, gfx::current_screen()->bytes_per_pixel);
        return {l.pixels, l.pitch, l.bytes_per_pixel, l.width, l.height};
    }
};

inline std::string failure_path(const std::string& suffix) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name + "_" + suffix + ".png";
}

inline void write_failure_pictures(const Surface& surface, const Picture& expected, const Legend& legend) {
    const uint32_t* palette = surface.bytes_per_pixel == 1 ? gfx::current_screen()->palette_rgb : nullptr;
    gfx::write_png(failure_path("actual"), surface.width, surface.height,
                   gfx::pixels_to_rgb(surface.pixels, surface.pitch, surface.bytes_per_pixel, surface.width,
                                      surface.height, palette));
    std::vector<uint8_t> want(static_cast<std::size_t>(surface.pitch) * static_cast<std::size_t>(surface.height));
    for (int32_t y = 0; y < surface.height; ++y) {
        for (int32_t x = 0; x < surface.width; ++x) {
            uint32_t value = legend.at(expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
            std::memcpy(want.data() + y * surface.pitch + x * surface.bytes_per_pixel, &value,
                        static_cast<std::size_t>(surface.bytes_per_pixel));
        }
    }
    gfx::write_png(failure_path("expected"), surface.width, surface.height,
                   gfx::pixels_to_rgb(want.data(), surface.pitch, surface.bytes_per_pixel, surface.width,
                                      surface.height, palette));
}

// Exact comparison of a whole surface with a picture.
inline testing::AssertionResult matches(const Surface& surface, const Picture& expected,
                                        const Legend& legend = kDefaultLegend) {
    if (static_cast<int32_t>(expected.size()) != surface.height) {
        return testing::AssertionFailure() << "picture has " << expected.size() << " rows, surface " << surface.height;
    }
    for (int32_t y = 0; y < surface.height; ++y) {
        const std::string& row = expected[static_cast<std::size_t>(y)];
        if (static_cast<int32_t>(row.size()) != surface.width) {
            return testing::AssertionFailure() << "picture row " << y << " has " << row.size() << " columns";
        }
        for (int32_t x = 0; x < surface.width; ++x) {
            uint32_t want = legend.at(row[static_cast<std::size_t>(x)]);
            uint32_t got = surface.at(x, y);
            if (got != want) {
                write_failure_pictures(surface, expected, legend);
                return testing::AssertionFailure()
                       << "first wrong pixel at (" << x << ", " << y << "): 0x" << std::hex << got << ", expected 0x"
                       << want << std::dec << " ('" << row[static_cast<std::size_t>(x)] << "'); wrote "
                       << failure_path("actual") << " and " << failure_path("expected");
            }
        }
    }
    return testing::AssertionSuccess();
}

// The surface as a picture, for building expectations: each pixel is the
// legend's character for its value, '?' for values not in the legend.
inline Picture picture_of(const Surface& surface, const Legend& legend = kDefaultLegend) {
    Picture rows;
    for (int32_t y = 0; y < surface.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < surface.width; ++x) {
            char c = '?';
            for (const auto& [symbol, value] : legend) {
                if (value == surface.at(x, y)) c = symbol;
            }
            row.push_back(c);
        }
        rows.push_back(row);
    }
    return rows;
}

// A screen of the given size and depth on the null driver, open for one test.
// With RIZOR_TEST_PLAIN_FORMS set in the environment the plain pixel routines,
// blenders and scans are forced, so the same pictures prove both forms (the
// test suite runs the drawing tests once more that way).
class CanvasTest : public testing::Test {
protected:
    gfx::PlainFormsForced forms_{std::getenv("RIZOR_TEST_PLAIN_FORMS") != nullptr};
    testing_drivers::DriverScope drivers_{testing_drivers::always_fail, testing_drivers::always_fail,
                                          testing_drivers::always_fail, "null"};

    gfx::ScreenState& open(int32_t width, int32_t height, int32_t depth = 8, int32_t flags = 0) {
        gfx::screen_res(width, height, depth, 0, flags, 0);
        EXPECT_NE(gfx::current_screen(), nullptr);
        return *gfx::current_screen();
    }
    Surface screen() const { return Surface::of_screen(); }
};

}  // namespace canvas
