/*
 * Tests draw_line for segments, box outlines and filled boxes, drawn on the screen or on an image.
 * It checks where the 16-bit style pattern starts: at the first point of a segment, afresh at the
 * view edge when a segment is clipped, and in one phase running round all four edges of a box,
 * even where the view hides an edge. walked_box models that box walk on its own, and
 * box_follows_walk compares every pixel of a drawn box with it over random and hand-picked boxes
 * at three depths. The remaining tests cover relative coordinate modes, image depth and huge or
 * non-number coordinates.
 */
#include "gfx/draw/lines.h"

#include <random>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/images.h"
#include "gfx/draw/pipeline.h"

namespace {

using canvas::matches;
using canvas::Picture;

// Test fixture whose row helper reads screen pixels from column from to column to inclusive.
class Lines : public canvas::CanvasTest {
protected:
    // Columns of row y that hold `colour`, as a string of '#' and '.'.
    std::string row(int32_t y, int32_t from, int32_t to, uint32_t colour = 15) {
        std::string out;
        for (int32_t x = from; x <= to; ++x) out.push_back(screen().at(x, y) == colour ? '#' : '.');
        return out;
    }
};

TEST(ReverseStyle, ReversesAllSixteenBits) {
    EXPECT_EQ(gfx::reverse_style(0x8000), 0x0001);
    EXPECT_EQ(gfx::reverse_style(0xF000), 0x000F);
    // 0x1234 is 0001 0010 0011 0100 in binary, and read backwards it is 0010 1100 0100 1000, which
    // is 0x2C48.
    EXPECT_EQ(gfx::reverse_style(0x1234), 0x2C48);
    EXPECT_EQ(gfx::reverse_style(0xFFFF), 0xFFFF);
}

TEST_F(Lines, StyleBitsRunFromTheFirstPoint) {
    open(40, 4);
    gfx::draw_line(nullptr, 0, 0, 39, 0, 15, gfx::LINE_SEGMENT, 0x8000, 0);
    // Bit 15 is used first and the pattern repeats every 16 pixels, so 0x8000 sets x = 0, 16 and
    // 32.
    EXPECT_EQ(row(0, 0, 39), "#...............#...............#.......");
    // Drawn from 10 down to 3: the same pixels as from 10 towards 3.
    gfx::draw_line(nullptr, 10, 1, 3, 1, 15, gfx::LINE_SEGMENT, 0xF000, 0);
    // The four set bits of 0xF000 land on x = 10, 9, 8 and 7, counted from the first point.
    EXPECT_EQ(row(1, 0, 12), ".......####..");
    gfx::draw_line(nullptr, 0, 2, 9, 2, 15, gfx::LINE_SEGMENT, 0, 0);
    EXPECT_EQ(row(2, 0, 9), "..........") << "style 0 draws nothing";
}

TEST_F(Lines, VerticalLinesReversedKeepThePattern) {
    open(3, 20);
    gfx::draw_line(nullptr, 1, 17, 1, 0, 15, gfx::LINE_SEGMENT, 0xCCCC, 0);
    // From y = 17 upwards the pattern is ##..##..: 17 and 16 drawn, 15 and 14 not, ...
    for (int y = 0; y < 20; ++y) {
        // (17 - y) / 2 counts pairs of rows from y = 17. Even pairs fall on the set bits of
        // 0xCCCC.
        bool drawn = y <= 17 && ((17 - y) / 2) % 2 == 0;
        EXPECT_EQ(screen().at(1, y) == 15, drawn) << y;
    }
}

TEST_F(Lines, SlopedLinesStepByBresenham) {
    open(8, 5);
    gfx::draw_line(nullptr, 0, 0, 7, 3, 15, gfx::LINE_SEGMENT, 0xFFFF, 0);
    gfx::draw_line(nullptr, 0, 4, 4, 0, 4, gfx::LINE_SEGMENT, 0xFFFF, 0);  // |dx| = |dy|: x-major
    EXPECT_TRUE(matches(screen(), {"##..o...", "..#o....", "..o.##..", ".o....##", "o......."}));
}

TEST_F(Lines, ClippedLinesStartThePatternAtTheViewEdge) {
    open(20, 3);
    // The phase of x = -100 would put bit 11 at x = 0; the style starts afresh.
    gfx::draw_line(nullptr, -100, 1, 15, 1, 15, gfx::LINE_SEGMENT, 0x8080, 0);
    // Starting afresh at x = 0 with bit 15, 0x8080 sets x = 0 and x = 8. Bit 15 would come round
    // again at x = 16, past the line's end at 15.
    EXPECT_EQ(row(1, 0, 19), "#.......#...........");
    // A diagonal clipped at both ends still draws its own pixels inside the screen, here (0,0) and
    // (2,2).
    gfx::draw_line(nullptr, -30, -30, 50, 50, 4, gfx::LINE_SEGMENT, 0xFFFF, 0);
    EXPECT_EQ(screen().at(0, 0), 4u);
    EXPECT_EQ(screen().at(2, 2), 4u);
    gfx::draw_line(nullptr, -5, -5, -1, 10, 4, gfx::LINE_SEGMENT, 0xFFFF, 0);  // wholly outside
    // Nothing may be drawn here, which the test checks through the screen's flags.
    EXPECT_EQ(gfx::current_screen()->flags & 3u, 0u);
}

TEST_F(Lines, BoxesKeepTheirPatternInPhaseWhenClipped) {
    open(24, 40);
    gfx::set_view(0, 0, 23, 39, 0, 0, gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
    // The left edge at x = -5 is outside; the bottom edge starts at x = 0 with
    // bit 10, the top edge at x = 0 with bit 0.
    gfx::draw_line(nullptr, -5, 10, 20, 30, 15, gfx::LINE_BOX, 0x0401, 0);
    // The bottom edge is walked first, from x = -5, so x = 0 is position 5 and uses bit 15 - 5 =
    // 10. The top edge follows the 26 bottom pixels, so its x = 0 is position 31 and uses bit 0.
    EXPECT_EQ(screen().at(0, 30), 15u) << "bottom edge, bit 10";
    EXPECT_EQ(screen().at(1, 30), 0u);
    EXPECT_EQ(screen().at(0, 10), 15u) << "top edge, bit 0";
    EXPECT_EQ(screen().at(1, 10), 0u);
    // The left edge at x = -5 lies outside the screen, so column 0 stays empty between the top and
    // bottom edges.
    for (int y = 11; y < 30; ++y) EXPECT_NE(screen().at(0, y), 15u) << "no left edge, y " << y;
}

// The pixels a styled box outline draws: one walk round its four full edges
// (bottom, top, right, left, corners counted on every edge), of which the
// view shows a part. Corners are sorted.
struct View {
    int32_t x1, y1, x2, y2;
};
// Returns one flag per screen pixel, row by row. The position counter advances on every pixel of
// every edge, shown or not, so a hidden edge still moves the phase for the edges after it. A pixel
// counts as drawn if any edge sets it, so a corner stays set once drawn.
std::vector<bool> walked_box(int32_t width, int32_t height, View v, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             int32_t style) {
    std::vector<bool> drawn(static_cast<std::size_t>(width * height), false);
    int64_t position = 0;
    auto walk = [&](int32_t x, int32_t y, bool edge_shown) {
        // Position p uses bit 15 - p % 16, the same order as segments use.
        bool set = style >> (15 - position % 16) & 1;
        ++position;
        if (edge_shown && set && x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2) {
            drawn[static_cast<std::size_t>(y * width + x)] = true;
        }
    };
    // If the box misses the view altogether, no edge is shown.
    bool box_shown = x1 <= v.x2 && x2 >= v.x1 && y1 <= v.y2 && y2 >= v.y1;
    // An edge is shown only if its fixed coordinate is not beyond the view on that edge's own
    // side. Pixels past the other sides are dropped by the bounds check in walk.
    for (int32_t x = x1; x <= x2; ++x) walk(x, y2, box_shown && y2 <= v.y2);
    for (int32_t x = x1; x <= x2; ++x) walk(x, y1, box_shown && y1 >= v.y1);
    for (int32_t y = y1; y <= y2; ++y) walk(x2, y, box_shown && x2 <= v.x2);
    for (int32_t y = y1; y <= y2; ++y) walk(x1, y, box_shown && x1 >= v.x1);
    return drawn;
}

// Draws the box on a cleared screen and compares every pixel with the walk.
testing::AssertionResult box_follows_walk(int32_t width, int32_t height, View v, int32_t x1, int32_t y1, int32_t x2,
                                          int32_t y2, int32_t style) {
    const canvas::Surface s = canvas::Surface::of_screen();
    // White is 0xFFFFFF as stored at each depth, the same as convert_colour gives: the low byte at
    // 1 byte and 0xFFFF at 2 bytes.
    const uint32_t white = s.bytes_per_pixel == 1 ? 0xFF : s.bytes_per_pixel == 2 ? 0xFFFF : 0xFFFFFF;
    // A filled box of colour 0 over the whole screen wipes the previous box, so each comparison
    // sees one box only.
    gfx::draw_line(nullptr, 0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1), 0,
                   gfx::LINE_BOX_FILLED, 0xFFFF, 0);
    gfx::draw_line(nullptr, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                   static_cast<float>(y2), 0xFFFFFF, gfx::LINE_BOX, style, 0);
    // Corners are sorted only after drawing, so draw_line still receives them unsorted, while the
    // walk needs x1 <= x2 and y1 <= y2.
    gfx::sort_corners(x1, y1, x2, y2);
    const std::vector<bool> expected = walked_box(width, height, v, x1, y1, x2, y2, style);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if ((s.at(x, y) == white) != expected[static_cast<std::size_t>(y * width + x)]) {
                return testing::AssertionFailure()
                       << "depth " << s.bytes_per_pixel * 8 << " box " << x1 << "," << y1 << " - " << x2 << "," << y2
                       << " style " << std::hex << style << std::dec << ": pixel " << x << "," << y;
            }
        }
    }
    return testing::AssertionSuccess();
}

// Random boxes across the view's edges, at every depth, against the walk.
TEST_F(Lines, StyledBoxesFollowAWalkRoundTheirFullEdges) {
    constexpr int32_t kWidth = 48, kHeight = 40;
    const View view{4, 3, 43, 35};
    std::mt19937 random(5);
    for (int32_t depth : {8, 16, 32}) {
        open(kWidth, kHeight, depth);
        gfx::set_view(view.x1, view.y1, view.x2, view.y2, 0, 0,
                      gfx::VIEW_SCREEN | gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
        for (int i = 0; i < 150; ++i) {
            // x ranges over -20..69 and y over -20..59, so the boxes often cross the 48 x 40
            // screen and the view inside it.
            int32_t x1 = static_cast<int32_t>(random() % 90) - 20, x2 = static_cast<int32_t>(random() % 90) - 20;
            int32_t y1 = static_cast<int32_t>(random() % 80) - 20, y2 = static_cast<int32_t>(random() % 80) - 20;
            int32_t style = static_cast<int32_t>(random() & 0xFFFF);
            ASSERT_TRUE(box_follows_walk(kWidth, kHeight, view, x1, y1, x2, y2, style));
        }
    }
}

// The dotted styles that frame sprites, and others, on boxes wider than one
// wide store at every depth: edges starting on even and odd rows and
// columns, one or two pixels long, and the view cutting each edge in turn.
TEST_F(Lines, DottedBoxesAcrossEveryViewEdgeAtEveryDepth) {
    constexpr int32_t kWidth = 160, kHeight = 100;
    const View view{10, 7, 149, 92};
    struct Box {
        int32_t x1, y1, x2, y2;
    } boxes[] = {
        {12, 8, 141, 90},  {13, 9, 140, 91},   {11, 10, 12, 11},    {-3, 20, 130, 60}, {20, 11, 170, 80},
        {30, -5, 100, 50}, {15, 40, 147, 120}, {-10, -9, 200, 150}, {20, 30, 145, 30}, {25, 10, 25, 85},
        {140, 90, 12, 8},  {10, 7, 149, 92},   {9, 6, 150, 93},
    };
    for (int32_t depth : {8, 16, 32}) {
        open(kWidth, kHeight, depth);
        gfx::set_view(view.x1, view.y1, view.x2, view.y2, 0, 0,
                      gfx::VIEW_SCREEN | gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
        // 0x5555 and 0xAAAA are the two phases of on-off dots. 0x8001 sets only the two end bits,
        // 0x7FFE sets all but those, and 0x0000 draws nothing.
        for (int32_t style : {0x5555, 0xAAAA, 0x8001, 0x7FFE, 0xFFFF, 0x0000}) {
            for (const Box& b : boxes)
                ASSERT_TRUE(box_follows_walk(kWidth, kHeight, view, b.x1, b.y1, b.x2, b.y2, style));
        }
    }
}

TEST_F(Lines, BoxOutlinesAndFilledBoxes) {
    open(8, 6);
    gfx::draw_line(nullptr, 1, 1, 4, 3, 15, gfx::LINE_BOX, 0xFFFF, 0);
    gfx::draw_line(nullptr, 6, 4, 5, 2, 4, gfx::LINE_BOX_FILLED, 0x5555, 0);  // style ignored
    // The filled box's reversed corners (6,4)-(5,2) are sorted to columns 5..6 and rows 2..4.
    EXPECT_TRUE(matches(screen(), {"........", ".####...", ".#..#oo.", ".####oo.", ".....oo.", "........"}));
    gfx::draw_line(nullptr, -1, -1, 8, 6, 12, gfx::LINE_BOX, 0xFFFF, 0);  // all four edges outside
    EXPECT_EQ(screen().at(0, 0), 0u);
}

TEST_F(Lines, RelativeModesContinueFromTheLastPoint) {
    open(8, 4);
    gfx::draw_line(nullptr, 1, 1, 3, 1, 15, gfx::LINE_SEGMENT, 0xFFFF, 0);
    // In COORD_STEP_ABS the first point (0,0) is taken relative to the last point (3,1) and the
    // second point is absolute, so the line runs from (3,1) to (5,3) through (4,2).
    gfx::draw_line(nullptr, 0, 0, 5, 3, 4, gfx::LINE_SEGMENT, 0xFFFF, gfx::COORD_STEP_ABS);
    EXPECT_EQ(screen().at(4, 2), 4u);
    EXPECT_EQ(gfx::get_draw_context().last_x, 5);
    // In COORD_STEP_STEP the first point becomes (5,3) and the second point (2,0) is taken
    // relative to it, so the line ends at (7,3).
    gfx::draw_line(nullptr, 0, 0, 2, 0, 2, gfx::LINE_SEGMENT, 0xFFFF, gfx::COORD_STEP_STEP | gfx::COLOUR_DEFAULT);
    EXPECT_EQ(screen().at(7, 3), 15u) << "COLOUR_DEFAULT draws in fg_colour";
}

TEST_F(Lines, OnAnImageTheImagesDepthCounts) {
    open(16, 4, 32);
    gfx::ImageHeader* image = gfx::image_create(8, 2, 0, 8, 0);
    // The screen is 32 bits but the image was created at depth 8, so colour 7 is written as single
    // bytes.
    gfx::draw_line(image, 2, 1, 5, 1, 7, gfx::LINE_SEGMENT, 0xFFFF, 0);
    canvas::Surface s = canvas::Surface::of_image(image);
    EXPECT_EQ(s.bytes_per_pixel, 1);
    std::string written;
    for (int x = 0; x < 8; ++x) written.push_back(s.at(x, 1) == 7 ? '#' : '.');
    EXPECT_EQ(written, "..####..");
    gfx::image_destroy(image);
}

TEST_F(Lines, HugeAndNonNumberCoordinatesDrawNothingOutsideTheView) {
    open(16, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The finite 5 is paired with each bad value, so every combination of one bad endpoint and two
    // bad endpoints is drawn.
    const float values[] = {nan, inf, -inf, 3e9f, -3e9f, 1e30f, 5.0f};
    for (float a : values) {
        for (float b : values) {
            gfx::draw_line(nullptr, a, 5, b, 9, 15, gfx::LINE_SEGMENT, 0xFFFF, 0);
            gfx::draw_line(nullptr, 5, a, 9, b, 15, gfx::LINE_BOX, 0xA5A5, 0);
            gfx::draw_line(nullptr, a, b, 2, 2, 15, gfx::LINE_BOX_FILLED, 0xFFFF, 0);
        }
    }
    // After every combination, the test checks through the screen's flags that nothing has been
    // drawn.
    EXPECT_EQ(gfx::current_screen()->flags & 3u, 0u);
}

}  // namespace
