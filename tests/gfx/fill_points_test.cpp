/*
 * Tests point drawing and flood fill on a canvas fixture, comparing the screen with character
 * pictures through `matches`. The point tests cover default colours, step coordinates, the last
 * point, and alpha blending. The fill tests paint a picture point by point with `paint`, then
 * check four-connected filling up to a border colour, views, borderless fills, tiles aligned to
 * absolute rows and columns, and translucent fills. A last test shows that with no screen every
 * drawing call leaves an image's pixels untouched and still releases its tile string.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/points.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

using canvas::matches;
using canvas::Picture;

class Points : public canvas::CanvasTest {};

// With COLOUR_DEFAULT, a last argument of 0 draws '#' (15) and 1 draws bg_colour 4 ('o'). The step
// point (1, 1) from (2, 1) lands at (3, 2).
TEST_F(Points, DefaultColoursAndTheLastPoint) {
    open(8, 4);
    gfx::DrawContext& context = gfx::get_draw_context();
    context.bg_colour = 4;
    gfx::draw_point(nullptr, 1, 1, 0, gfx::COORD_POINT | gfx::COLOUR_DEFAULT, 0);
    gfx::draw_point(nullptr, 2, 1, 0, gfx::COORD_POINT | gfx::COLOUR_DEFAULT, 1);
    gfx::draw_point(nullptr, 1, 1, 12, gfx::COORD_POINT_STEP, 0);  // relative to (2, 1)
    EXPECT_TRUE(matches(screen(), {"........", ".#o.....", "...x....", "........"}));
    // (50, 60) lies outside the 8x4 screen, so nothing is drawn.
    gfx::draw_point(nullptr, 50, 60, 2, gfx::COORD_POINT, 0);
    EXPECT_EQ(context.last_x, 50) << "a clipped point still moves the last point";
    EXPECT_EQ(context.last_y, 60);
}

TEST_F(Points, TranslucentColoursBlendOnAlphaScreens) {
    open(4, 4, 32, gfx::SCREEN_WITH_ALPHA);
    gfx::draw_point(nullptr, 1, 1, 0xFF0000FF, gfx::COORD_POINT, 0);
    gfx::draw_point(nullptr, 1, 1, 0x80FF0000, gfx::COORD_POINT, 0);
    // Half-alpha red over opaque blue leaves roughly half of each: red and blue 0x7F, and alpha
    // 0xBF, about 0x80 plus half of the remaining 0x7F.
    EXPECT_EQ(screen().at(1, 1), 0xBF7F007Fu) << "the wide form blends all four channels";
    gfx::draw_point(nullptr, 2, 2, 0x80FF0000, gfx::COORD_POINT, 0);
    gfx::draw_point(nullptr, 2, 2, 0xFF123456, gfx::COORD_POINT, 0);
    EXPECT_EQ(screen().at(2, 2), 0xFF123456u) << "an opaque colour is stored";
}

class Fill : public canvas::CanvasTest {
protected:
    // Draws `picture` ('#' = 15, 'o' = 4, '.' = 0) onto the screen.
    void paint(const Picture& picture) {
        // Rows may differ in length. Each character is mapped to its colour through
        // kDefaultLegend.
        for (int y = 0; y < static_cast<int>(picture.size()); ++y) {
            for (int x = 0; x < static_cast<int>(picture[static_cast<std::size_t>(y)].size()); ++x) {
                uint32_t colour =
                    canvas::kDefaultLegend.at(picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
                gfx::draw_point(nullptr, static_cast<float>(x), static_cast<float>(y), colour, gfx::COORD_POINT, 0);
            }
        }
    }
};

TEST_F(Fill, FillsInsideTheBorderFourConnected) {
    open(8, 6);
    paint({"..####..", ".#....#.", ".#.o..#.", ".#...#..", "..###.#.", "........"});
    // The seed is (3, 1), painted 12 up to border 15. The 'o' at (3, 2) is painted over too, and
    // (5, 4) touches the inside only diagonally, so it stays.
    gfx::flood_fill(nullptr, 3, 1, 12, 15, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT);
    EXPECT_TRUE(matches(screen(), {"..####..", ".#xxxx#.", ".#xxxx#.", ".#xxx#..", "..###.#.", "........"}))
        << "the colour inside is painted over; the diagonal gap does not leak";
}

TEST_F(Fill, OpenRegionsStopAtTheViewAndNoBorderStopsAtTheFillColour) {
    open(8, 4);
    paint({"..#.....", "..#.....", "..#.....", "..#....."});
    // View corners are inclusive: columns 0..5 and rows 0..3 below.
    gfx::set_view(0, 0, 5, 3, 0, 0, gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
    gfx::flood_fill(nullptr, 4, 1, 4, 15, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT);
    EXPECT_TRUE(matches(screen(), {"..#ooo..", "..#ooo..", "..#ooo..", "..#ooo.."}));
    // This fill stops only at colour 4 and at the view edge, so it crosses the '#' column.
    gfx::flood_fill(nullptr, 0, 0, 4, 0, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT | gfx::FILL_NO_BORDER);
    EXPECT_TRUE(matches(screen(), {"oooooo..", "oooooo..", "oooooo..", "oooooo.."}))
        << "without a border colour the fill runs over everything but its own colour";
}

// A seed on the border colour and a seed outside the screen both leave the picture unchanged.
TEST_F(Fill, SeedsOnTheBorderOrOutsideTheViewPaintNothing) {
    open(4, 4);
    paint({"....", ".#..", "....", "...."});
    gfx::flood_fill(nullptr, 1, 1, 4, 15, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT);
    gfx::flood_fill(nullptr, 9, 9, 4, 15, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT);
    EXPECT_TRUE(matches(screen(), {"....", ".#..", "....", "...."}));
    EXPECT_EQ(gfx::current_screen()->flags & 3u, 0u);
}

TEST_F(Fill, TilesFollowAbsoluteColumnsAndRows) {
    open(16, 10);
    // Row 9 becomes the border that bounds the fill.
    gfx::draw_line(nullptr, 0, 9, 15, 9, 15, gfx::LINE_SEGMENT, 0xFFFF, 0);
    // One tile row: columns 0..7 hold 1..8; the other seven rows stay zero.
    static const char tile_row[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The fill colour argument is 0. The tile string supplies the colours instead.
    gfx::flood_fill(nullptr, 9, 0, 0, 15, rt::str_from_bytes(tile_row, 8), gfx::FILL_TILE, gfx::COORD_POINT);
    EXPECT_EQ(rt::str_temp_in_use(), 0) << "the tile string was released";
    for (int x = 0; x < 16; ++x) EXPECT_EQ(screen().at(x, 0), static_cast<uint32_t>(x % 8 + 1)) << x;
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(screen().at(x, 8), static_cast<uint32_t>(x % 8 + 1)) << "row 8 is tile row 0";
    // Tile rows 1..7 are zero, and zero is not the border, so the fill passes through them.
    for (int y = 1; y < 8; ++y) EXPECT_EQ(screen().at(5, y), 0u) << y;

    // A run from 8 to 10 takes tile columns 0, 1, 2.
    open(16, 3);
    // The points at columns 7 and 11 confine the run to 8..10, and 8 % 8 = 0 selects tile column
    // 0.
    gfx::draw_point(nullptr, 7, 0, 15, gfx::COORD_POINT, 0);
    gfx::draw_point(nullptr, 11, 0, 15, gfx::COORD_POINT, 0);
    gfx::flood_fill(nullptr, 9, 0, 0, 15, rt::str_from_bytes(tile_row, 8), gfx::FILL_TILE, gfx::COORD_POINT);
    EXPECT_EQ(screen().at(8, 0), 1u);
    EXPECT_EQ(screen().at(9, 0), 2u);
    EXPECT_EQ(screen().at(10, 0), 3u);
}

TEST_F(Fill, TranslucentFillsBlendEachPixelOnce) {
    open(6, 4, 32, gfx::SCREEN_WITH_ALPHA);
    // The border is white, which the screen never holds, so all 6x4 pixels are filled. Each gets
    // the same 0xBF7F0000, showing none was blended twice.
    gfx::flood_fill(nullptr, 2, 2, 0x80FF0000, 0xFFFFFFFF, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) ASSERT_EQ(screen().at(x, y), 0xBF7F0000u) << x << "," << y;
    }
}

}  // namespace

namespace {

TEST(NoScreen, DrawingOperationsDoNothing) {
    gfx::screen_close();
    alignas(16) uint8_t block[64] = {};
    // pixel bytes start at byte 32 of the block, as the check below counts them.
    gfx::ImageHeader header{7, 1, 4, 4, 16, 0, {0, 0}};
    std::memcpy(block, &header, sizeof header);
    auto* image = reinterpret_cast<gfx::ImageHeader*>(block);
    gfx::draw_point(nullptr, 1, 1, 5, 0, 0);
    gfx::draw_point(image, 1, 1, 5, 0, 0);
    gfx::draw_line(image, 0, 0, 3, 3, 5, gfx::LINE_BOX_FILLED, 0xFFFF, 0);
    // FILL_TILE takes a temporary string, which must be released even though nothing is drawn.
    gfx::flood_fill(image, 1, 1, 5, 9, rt::str_from_cstr("tile"), gfx::FILL_TILE, 0);
    gfx::set_view(0, 0, 3, 3, 1, 2, 0);
    EXPECT_EQ(rt::str_temp_in_use(), 0) << "the tile string is released even without a screen";
    for (int i = 32; i < 64; ++i) ASSERT_EQ(block[i], 0) << "pixel byte " << i - 32;
}

}  // namespace
