/*
 * Tests the palette functions on screens opened through a test driver that logs each palette entry
 * it is handed. open sets either a 64 x 32 resolution at the given depth or a numbered mode. It
 * then clears the log and the dirty rows, so each test sees only its own effects. The tests cover
 * 8-bit and packed 6-bit components, restoring defaults, the mode-specific colour maps of modes 9
 * and 1, bulk setting from an array, screens without a palette, and resending.
 */
#include "gfx/core/palette.h"

#include <cstring>

#include <gtest/gtest.h>

#include "gfx/screen/screen.h"
#include "runtime/context.h"
#include "test_drivers.h"

namespace {

using testing_drivers::always_fail;
using testing_drivers::always_open;
using testing_drivers::DriverScope;
using testing_drivers::log;

// Screens on a driver that records its palette calls.
class PaletteScreen : public testing::Test {
protected:
    DriverScope scope_{always_fail, always_open, always_fail, "GDI"};

    gfx::ScreenState& open(int32_t mode, int32_t depth = 0) {
        if (mode < 0) {
            gfx::screen_res(64, 32, depth, 0, 0, 0);
        } else {
            gfx::screen_mode(mode, depth, 0, 0, 0);
        }
        EXPECT_EQ(rt::get_error(), 0);
        log().palette.clear();
        // dirty_rows holds one byte per screen row, and clearing it lets the tests see which rows
        // a palette change marks.
        std::memset(gfx::current_screen()->dirty_rows, 0, static_cast<std::size_t>(gfx::current_screen()->height));
        return *gfx::current_screen();
    }
};

TEST_F(PaletteScreen, EightBitComponentsAreReducedToSixBitsAndScaledBack) {
    gfx::ScreenState& screen = open(-1, 8);
    gfx::set_palette_colour(1, 255, 0, 0);
    // 255 is reduced to 6 bits (63) and scaled back to 63 * 255 / 63 = 255. The driver log keeps
    // the components in call order, while palette_rgb holds the first component in its low byte.
    EXPECT_EQ(screen.palette_rgb[1], 0x000000FFu);
    ASSERT_EQ(log().palette.size(), 1u);
    EXPECT_EQ(log().palette[0], (std::vector<int32_t>{1, 255, 0, 0}));
    // Row 31, the last of the 32 rows, is marked dirty.
    EXPECT_EQ(screen.dirty_rows[31], 1);

    // One packed value with 6-bit components; the index wraps at 256.
    gfx::set_palette_colour(256 + 7, 0x3F2010);
    // Each 6-bit field is scaled by 255 / 63, e.g. 0x20 becomes 32 * 255 / 63 = 129 in integer
    // division.
    EXPECT_EQ(screen.palette_rgb[7], (0x3Fu * 255 / 63) << 16 | (0x20u * 255 / 63) << 8 | 0x10u * 255 / 63);
}

TEST_F(PaletteScreen, ANegativeIndexRestoresTheDefaultPalette) {
    gfx::ScreenState& screen = open(-1, 8);
    gfx::set_palette_colour(32, 0, 0, 0);
    EXPECT_EQ(screen.palette_rgb[32], 0u);
    gfx::set_palette_colour(-1, 0, 0, 0);
    EXPECT_EQ(screen.palette_rgb[32], 0xFF0000u) << "entry 32 is 0000FF";
    // There are 257 log entries: the one set above plus all 256 defaults.
    EXPECT_EQ(log().palette.size(), 257u);
    for (int y = 0; y < 32; ++y) EXPECT_EQ(screen.dirty_rows[y], 1) << y;
}

TEST_F(PaletteScreen, ModeNineShowsTheEgaColoursThroughItsAttributeMap) {
    gfx::ScreenState& screen = open(9);
    EXPECT_EQ(screen.palette_rgb[6], 0x0055AAu) << "colour 20 of the 64-colour palette, AA5500";
    EXPECT_EQ(screen.attribute_map[6], 20);
    EXPECT_EQ(screen.palette_rgb[8], 0x555555u) << "colour 56";
    EXPECT_EQ(screen.colour_map[63], 0xFFFFFFu);

    // A colour number picks from the mode palette and updates the attribute.
    gfx::set_palette_colour(3, 63);
    EXPECT_EQ(screen.palette_rgb[3], 0xFFFFFFu);
    EXPECT_EQ(screen.attribute_map[3], 63);
    // Indices past the 16 attributes still set their colour without touching
    // memory beyond the attribute map.
    gfx::set_palette_colour(40, 6);
    // Colour 6 is taken from the mode palette here, not from the attribute map's default for index
    // 6.
    EXPECT_EQ(screen.palette_rgb[40], 0x00AAAAu);
}

TEST_F(PaletteScreen, ModeOneChoosesACgaSetByTheNegativeIndex) {
    struct Case {
        int32_t index;
        uint32_t colour_3;  // colour of index 3 in that set
    } cases[] = {{-1, 0xFFFFFFu}, {-2, 0x55FFFFu}, {-3, 0xAAAAAAu},
                 {-4, 0x0055AAu}, {-9, 0x0055AAu}, {INT32_MIN, 0x0055AAu}};
    gfx::ScreenState& screen = open(1);
    // Indices -1, -2 and -3 pick three different sets. -4 and every lower index, down to
    // INT32_MIN, give the same set.
    for (const Case& c : cases) {
        gfx::set_palette_colour(c.index, 0, 0, 0);
        EXPECT_EQ(screen.palette_rgb[3], c.colour_3) << c.index;
    }
    EXPECT_EQ(screen.palette_rgb[4], 0u) << "only 2^depth entries are set";
}

TEST_F(PaletteScreen, FromArraySkipsNegativeEntriesAndStopsAtTheDepthOrTheArray) {
    gfx::ScreenState& screen = open(7);
    int32_t values[20];
    // The values run 15, 14, ..., 0, 15, ..., so entry 0 gets 15, which is white in mode 7.
    for (int i = 0; i < 20; ++i) values[i] = 15 - i % 16;
    values[2] = -1;
    gfx::set_palette_from_array(values, 20);
    EXPECT_EQ(screen.palette_rgb[0], 0xFFFFFFu);
    EXPECT_EQ(screen.palette_rgb[2], 0x00AA00u) << "skipped: still the default";
    EXPECT_EQ(log().palette.size(), 15u) << "16 entries below 2^4, one skipped";
    // A count of 1 sets only entry 0 and adds one log entry.
    gfx::set_palette_from_array(values, 1);
    EXPECT_EQ(log().palette.size(), 16u);
}

TEST_F(PaletteScreen, TrueColourScreensAndNoScreenKeepNoPalette) {
    gfx::ScreenState& screen = open(-1, 32);
    gfx::set_palette_colour(1, 255, 255, 255);
    gfx::set_palette_colour(-1, 0, 0, 0);
    int32_t values[4] = {1, 2, 3, 4};
    gfx::set_palette_from_array(values, 4);
    EXPECT_TRUE(log().palette.empty());
    EXPECT_EQ(screen.dirty_rows[0], 0);
    // With the screen closed these calls have nothing to act on. The test makes no check and
    // passes if they return.
    gfx::screen_close();
    gfx::set_palette_colour(1, 255, 0, 0);
    gfx::resend_palette();
}

TEST_F(PaletteScreen, ResendHandsAllEntriesToTheDriverAgain) {
    gfx::ScreenState& screen = open(-1, 8);
    gfx::resend_palette();
    ASSERT_EQ(log().palette.size(), 256u);
    // The driver receives the index followed by the components, and the last component, 0xAA, ends
    // up in the high byte of palette_rgb.
    EXPECT_EQ(log().palette[1], (std::vector<int32_t>{1, 0, 0, 0xAA}));
    EXPECT_EQ(screen.palette_rgb[1], 0xAA0000u);
}

}  // namespace
