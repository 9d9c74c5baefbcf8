/*
 * Tests the drawing pipeline the draw functions share. It covers relative coordinate modes that
 * update the context's last point, mapping floats to pixels through the view and the logical
 * window, colour conversion per depth, clip outcodes, corner sorting, view setting and clamping,
 * and target selection for images. The Images fixture then checks image_create in its long and
 * short header forms, its depth rules and the arguments it refuses. Most tests set up a case by
 * writing fields of the DrawContext returned by get_draw_context directly.
 */
#include "gfx/draw/pipeline.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/images.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/points.h"
#include "gfx/draw/target.h"
#include "runtime/runtime.h"

namespace {

using canvas::CanvasTest;
using canvas::matches;
using canvas::Picture;
using canvas::Surface;

class Pipeline : public CanvasTest {};

TEST_F(Pipeline, RelativeCoordinatesInEveryMode) {
    open(16, 16);
    gfx::DrawContext& context = gfx::get_draw_context();
    struct Case {
        int32_t mode;
        float x1, y1, x2, y2;
        float want_x1, want_y1, want_x2, want_y2;
    } cases[] = {
        {gfx::COORD_ABS_ABS, 1, 2, 3, 4, 1, 2, 3, 4},
        {gfx::COORD_ABS_STEP, 1, 2, 3, 4, 1, 2, 4, 6},
        {gfx::COORD_STEP_ABS, 1, 2, 3, 4, 11, 12, 3, 4},
        {gfx::COORD_STEP_STEP, 1, 2, 3, 4, 11, 12, 14, 16},
    };
    for (const Case& c : cases) {
        // Each case starts from the last point (10,10). COORD_STEP_ABS moves the first point to
        // (11,12), and COORD_STEP_STEP then adds the second point to that, giving (14,16).
        context.last_x = 10;
        context.last_y = 10;
        float x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        gfx::apply_relative_coords(context, c.mode, x1, y1, &x2, &y2);
        EXPECT_EQ(x1, c.want_x1) << c.mode;
        EXPECT_EQ(y1, c.want_y1) << c.mode;
        EXPECT_EQ(x2, c.want_x2) << c.mode;
        EXPECT_EQ(y2, c.want_y2) << c.mode;
        EXPECT_EQ(context.last_x, c.want_x2) << "the last point is the second point";
        EXPECT_EQ(context.last_y, c.want_y2);
    }
    // With no second point, these modes leave the point absolute and still make it the last point.
    for (int32_t mode : {4, 6, 7}) {
        context.last_x = context.last_y = 10;
        float x = 3, y = 4;
        gfx::apply_relative_coords(context, mode, x, y, nullptr, nullptr);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(context.last_x, 3) << mode;
    }
    context.last_x = context.last_y = 10;
    float x = 3, y = 4;
    // COORD_POINT_STEP moves the point by the last point: (3,4) + (10,10) = (13,14).
    gfx::apply_relative_coords(context, gfx::COORD_POINT_STEP, x, y, nullptr, nullptr);
    EXPECT_EQ(context.last_x, 13);
    EXPECT_EQ(context.last_y, 14);
}

TEST_F(Pipeline, MappingRoundsHalfAwayFromZeroAndAddsTheViewOrigin) {
    open(16, 16);
    gfx::DrawContext& context = gfx::get_draw_context();
    struct Case {
        float x, y;
        int32_t px, py;
    } cases[] = {
        {-0.5f, 0.5f, -1, 1},
        {0, 0, 0, 0},
        {2.5f, -2.5f, 3, -3},
        {0.4f, -0.4f, 0, 0},
        {0.49999997f, 1.4999999f, 0, 1},
        {3e9f, -3e9f, INT32_MIN, INT32_MIN},
        {-0.0f, -2147483520.0f, 0, -2147483520},  // whole numbers round to themselves
        {-2147483648.0f, 2147483648.0f, INT32_MIN, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), INT32_MIN, INT32_MIN}};
    // 0.49999997f is the largest float below 0.5. Adding 0.5 and flooring would round it up to 1
    // in float arithmetic, so mapping it to 0 shows a true half-away rounding. Values that do not
    // fit an int32, NaN and infinities all map to INT32_MIN, while -2147483648 fits exactly.
    for (const Case& c : cases) {
        gfx::PixelPoint p = gfx::map_point(context, c.x, c.y);
        EXPECT_EQ(p.x, c.px) << c.x;
        EXPECT_EQ(p.y, c.py) << c.y;
    }
    // View {5, 6, 4, 4} moves (1,1) by its origin to (6,7).
    context.view = {5, 6, 4, 4};
    gfx::PixelPoint p = gfx::map_point(context, 1, 1);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 7);
    context.view = {1000, 0, 4, 4};
    gfx::PixelPoint far = gfx::map_point(context, 2147483520.0f, 0);  // the largest float below 2^31
    EXPECT_EQ(far.x, INT32_MAX) << "the view origin saturates instead of overflowing";
}

TEST_F(Pipeline, ColoursConvertToTheTargetDepth) {
    open(4, 4);
    // Converting 0xFF8040 to 5-6-5 bits: 0xFF >> 3 = 31, 0x80 >> 2 = 32 and 0x40 >> 3 = 8, so 31
    // << 11 | 32 << 5 | 8 = 0xFC08.
    EXPECT_EQ(gfx::convert_colour(2, 0xFF8040), 0xFC08u);
    // At one byte only the low byte is kept, and at four bytes the value passes through unchanged.
    EXPECT_EQ(gfx::convert_colour(1, 0x12345678), 0x78u);
    EXPECT_EQ(gfx::convert_colour(4, 0x12345678), 0x12345678u);
    EXPECT_EQ(gfx::convert_colour(2, 0xFFFFFFFF), 0xFFFFu);
}

TEST_F(Pipeline, OutcodesAndCorners) {
    open(16, 16);
    gfx::DrawContext& context = gfx::get_draw_context();
    // View {2, 3, 4, 5} covers columns 2..5 and rows 3..7, so (6,7) is only right of it and (5,8)
    // only below it.
    context.view = {2, 3, 4, 5};
    EXPECT_EQ(gfx::clip_outcode(context, 2, 3), 0);
    EXPECT_EQ(gfx::clip_outcode(context, 1, 3), gfx::OUT_LEFT);
    EXPECT_EQ(gfx::clip_outcode(context, 6, 7), gfx::OUT_RIGHT);
    EXPECT_EQ(gfx::clip_outcode(context, 5, 8), gfx::OUT_BELOW);
    EXPECT_EQ(gfx::clip_outcode(context, 1, 2), gfx::OUT_LEFT | gfx::OUT_ABOVE);
    EXPECT_EQ(gfx::clip_outcode(context, INT32_MAX, INT32_MIN), gfx::OUT_RIGHT | gfx::OUT_ABOVE);
    int x1 = 5, y1 = 1, x2 = 2, y2 = 9;
    // Each axis is sorted on its own: x is swapped and y is already in order.
    gfx::sort_corners(x1, y1, x2, y2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(x2, 5);
    EXPECT_EQ(y1, 1);
    EXPECT_EQ(y2, 9);
}

TEST_F(Pipeline, AViewMovesAndClipsDrawing) {
    open(8, 6);
    // With fill 4 and border 12, the border is drawn one pixel outside the view, over columns 1..6
    // and rows 0..4.
    gfx::set_view(2, 1, 5, 3, 4, 12, 0);
    EXPECT_TRUE(matches(screen(), {".xxxxxx.", ".xoooox.", ".xoooox.", ".xoooox.", ".xxxxxx.", "........"},
                        {{'.', 0}, {'o', 4}, {'x', 12}}))
        << "border box round the view, view filled";
    gfx::DrawContext& context = gfx::get_draw_context();
    EXPECT_EQ(context.last_x, 4) << "the clear puts the last point at the view's centre";
    EXPECT_EQ(context.last_y, 2);

    gfx::draw_point(nullptr, 0, 0, 15, 4, 0);  // lands on the view's top-left corner
    EXPECT_EQ(screen().at(2, 1), 15u);
    gfx::draw_point(nullptr, 4, 0, 15, 4, 0);  // beyond the view's right edge: clipped
    // Pixel (6,1) keeps the border colour 12.
    EXPECT_EQ(screen().at(6, 1), 12u);

    gfx::set_view(2, 1, 5, 3, 0, 0, gfx::VIEW_SCREEN | gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
    gfx::draw_point(nullptr, 0, 0, 2, 4, 0);  // absolute: outside the view
    EXPECT_EQ(screen().at(0, 0), 0u);
    gfx::draw_point(nullptr, 3, 2, 2, 4, 0);
    EXPECT_EQ(screen().at(3, 2), 2u);

    // VIEW_RESET in all four corners brings the view back to the whole screen.
    gfx::set_view(gfx::VIEW_RESET, gfx::VIEW_RESET, gfx::VIEW_RESET, gfx::VIEW_RESET, 9, 9, 0);
    EXPECT_EQ(context.view.width, 8);
    EXPECT_EQ(context.view.height, 6);
    EXPECT_EQ(screen().at(7, 5), 0u) << "a reset draws nothing";
}

TEST_F(Pipeline, ViewsStayInsideTheScreen) {
    open(8, 6);
    gfx::DrawContext& context = gfx::get_draw_context();
    struct Case {
        int32_t x1, y1, x2, y2;
        gfx::ViewRect view;
    } cases[] = {{-3, -2, 2, 1, {0, 0, 3, 2}},
                 {5, 4, 100, 100, {5, 4, 3, 2}},
                 {20, 20, 30, 30, {8, 6, 0, 0}},
                 {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {0, 0, 8, 6}},
                 {6, 5, 1, 2, {1, 2, 6, 4}}};
    // Corners are clamped to the 8 x 6 screen and sorted. (5,4)-(100,100) becomes columns 5..7 and
    // rows 4..5, width 3 and height 2. A view wholly off the screen is empty at (8,6). (6,5)-(1,2)
    // is sorted to width 6 and height 4.
    for (const Case& c : cases) {
        gfx::set_view(c.x1, c.y1, c.x2, c.y2, 1, 2, 0);
        EXPECT_EQ(context.view.x, c.view.x) << c.x1;
        EXPECT_EQ(context.view.y, c.view.y) << c.y1;
        EXPECT_EQ(context.view.width, c.view.width) << c.x2;
        EXPECT_EQ(context.view.height, c.view.height) << c.y2;
    }
}

TEST_F(Pipeline, TheScreenViewSurvivesDrawingOnAnImage) {
    open(8, 8);
    gfx::set_view(1, 1, 4, 4, 0, 0, gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
    gfx::ImageHeader* image = gfx::image_create(3, 3, 0, 0, 0);
    gfx::draw_point(image, 0, 0, 7, 4, 0);
    EXPECT_EQ(Surface::of_image(image).at(0, 0), 7u) << "an image ignores the screen's view";
    gfx::draw_point(nullptr, 0, 0, 7, 4, 0);
    EXPECT_EQ(screen().at(1, 1), 7u) << "back on the screen the view is in force again";
    gfx::image_destroy(image);
}

TEST_F(Pipeline, TheLogicalWindowMapsOnlyWhileOn) {
    open(10, 10);
    gfx::DrawContext& context = gfx::get_draw_context();
    gfx::PixelPoint before = gfx::map_point(context, 3, 4);
    // A window of 0..1 on each axis over 10 pixels scales by 10, so 0.25 gives 2.5, which rounds
    // half away to 3. y is measured from the bottom row.
    gfx::set_logical_window(0, 0, 1, 1, false);
    gfx::PixelPoint mapped = gfx::map_point(context, 0.25f, 0.25f);
    EXPECT_EQ(mapped.x, 3);  // 2.5 rounds to 3
    EXPECT_EQ(mapped.y, 10 - 1 - 3) << "y grows upwards";
    gfx::set_logical_window(0, 0, 0, 0, false);  // off
    gfx::PixelPoint after = gfx::map_point(context, 3, 4);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST_F(Pipeline, BadImageHeadersAreNotDrawnOn) {
    open(8, 8);
    gfx::DrawContext& context = gfx::get_draw_context();
    alignas(16) uint8_t block[64] = {};
    auto* header = reinterpret_cast<gfx::ImageHeader*>(block);
    *header = {7, 3, 2, 2, 8, 0, {0, 0}};  // 3 bytes per pixel
    // select_target refuses each of these headers: 3 bytes per pixel, a pitch of 2 for a row of 4
    // one-byte pixels, and zero width.
    EXPECT_FALSE(gfx::select_target(context, header));
    *header = {7, 1, 4, 2, 2, 0, {0, 0}};  // pitch shorter than a row
    EXPECT_FALSE(gfx::select_target(context, header));
    *header = {7, 1, 0, 2, 2, 0, {0, 0}};
    EXPECT_FALSE(gfx::select_target(context, header));
    // The test only needs this draw on a refused header to return. Afterwards, selecting the
    // screen must succeed again.
    gfx::draw_line(header, 0, 0, 3, 0, 5, 0, 0xFFFF, 0);
    EXPECT_TRUE(gfx::select_target(context, nullptr));
}

class Images : public CanvasTest {};

TEST_F(Images, TheLongHeaderForm) {
    open(16, 16);
    // Depth 0 follows the screen: one byte per pixel here, and four bytes on the 32-bit screen of
    // the next test.
    gfx::ImageHeader* sprite = gfx::image_create(128, 128, 0, 0, gfx::IMAGE_NO_COLOUR);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->type, 7);
    EXPECT_EQ(sprite->bytes_per_pixel, 1);
    EXPECT_EQ(sprite->pitch, 128);
    EXPECT_EQ(sprite->reserved[0], 0u);
    EXPECT_EQ(sprite->reserved[1], 0u);
    gfx::ImageLayout layout = gfx::image_layout(sprite, 1);
    EXPECT_EQ(layout.pixels, reinterpret_cast<uint8_t*>(sprite) + 32);
    for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(layout.pixels[i], 0);
    EXPECT_EQ(gfx::get_draw_context().target, sprite) << "the new image is the drawing target";
    gfx::image_destroy(sprite);

    gfx::ImageHeader* wide = gfx::image_create(10, 1, 0, 32, gfx::IMAGE_NO_COLOUR);
    // Rows are padded: 10 pixels of 4 bytes are 40 bytes but get a pitch of 48, and 3 pixels of 2
    // bytes below get a pitch of 16.
    EXPECT_EQ(wide->pitch, 48);
    uint8_t* pixels = reinterpret_cast<uint8_t*>(wide) + 32;
    // Twelve pixels are read, so the two padding pixels at the row's end must hold the same value
    // as the image pixels.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(canvas::read_pixel(pixels, 48, 4, i, 0), 0xFFFF00FFu) << i;
    gfx::image_destroy(wide);

    gfx::ImageHeader* red = gfx::image_create(3, 2, 0x00FF0000, 16, 0);
    EXPECT_EQ(red->pitch, 16);
    // Red 0x00FF0000 at 2 bytes becomes 0xF800, the top five bits.
    EXPECT_EQ(canvas::Surface::of_image(red).at(2, 1), 0xF800u);
    gfx::image_destroy(red);
}

TEST_F(Images, DepthsAndBadArguments) {
    open(4, 4, 32);
    struct Case {
        int32_t depth, bytes;
    } cases[] = {{0, 4},  {-3, 4}, {1, 1},  {8, 1},  {9, 2},  {16, 2},
                 {25, 4}, {32, 4}, {17, 0}, {24, 0}, {33, 0}, {1000, 0}};
    // Depths 1..8 give one byte, 9..16 two and 25..32 four. Depth 0 and negative depths take the
    // 32-bit screen's four bytes, and 17, 24, 33 and 1000 are refused.
    for (const Case& c : cases) {
        gfx::ImageHeader* image = gfx::image_create(2, 2, 5, c.depth, 0);
        if (c.bytes == 0) {
            EXPECT_EQ(image, nullptr) << c.depth;
        } else {
            ASSERT_NE(image, nullptr) << c.depth;
            EXPECT_EQ(image->bytes_per_pixel, c.bytes) << c.depth;
        }
        // image_destroy also receives the null results of the refused depths, so it must accept
        // null.
        gfx::image_destroy(image);
    }
    EXPECT_EQ(gfx::image_create(0, 5, 0, 0, 0), nullptr);
    EXPECT_EQ(gfx::image_create(5, -1, 0, 0, 0), nullptr);
    gfx::image_destroy(nullptr);
    gfx::screen_close();
    EXPECT_EQ(gfx::image_create(5, 5, 0, 0, 0), nullptr) << "no screen";
}

TEST_F(Images, TheShortHeaderForm) {
    open(4, 4);
    // Dialect 1 selects the 4-byte short header.
    rt::globals().dialect = 1;
    gfx::ImageHeader* image = gfx::image_create(100, 50, 5, 8, 0);
    rt::globals().dialect = 0;
    ASSERT_NE(image, nullptr);
    uint16_t words[2];
    // The short header is two 16-bit words, and the second one is the height.
    std::memcpy(words, image, 4);
    EXPECT_EQ(words[0], 0x0321);
    EXPECT_EQ(words[1], 50);
    const uint8_t* pixels = reinterpret_cast<uint8_t*>(image) + 4;
    // Colour 5 fills all 100 * 50 bytes, so the pitch is exactly the width.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(pixels[i], 5) << i;
    // Point (99,49) is byte 49 * 100 + 99 = 4999.
    gfx::draw_point(image, 99, 49, 9, 4, 0);
    EXPECT_EQ(pixels[4999], 9) << "drawing follows the short header's pitch";
    gfx::image_destroy(image);

    rt::globals().dialect = 1;
    EXPECT_EQ(gfx::image_create(8192, 1, 0, 8, 0), nullptr) << "the width needs more than 13 bits";
    rt::globals().dialect = 0;
}

}  // namespace
