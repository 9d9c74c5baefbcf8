/*
 * Opens screens through the gfx screen entry points and checks what they leave behind: the
 * ScreenState fields, the draw context, the runtime hook slots, page buffers, dirty-row marks,
 * driver lock calls, the event queue, the window title and closing at exit. Most tests use the
 * NullScreen fixture, whose DriverScope makes every test driver's init fail and sets RIZOR to
 * "null", so screens open on the null driver. The scope's destructor closes the screen, so each
 * test starts with none open. Tests that need a driver which opens build their own DriverScope and
 * compare the shared call log. The title default and exit tests run in a child process through
 * EXPECT_EXIT, because they depend on process-wide state.
 */
#include "gfx/screen/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gfx/core/draw_context.h"
#include "gfx/pixels/pixel_routines.h"
#include "gfx/screen/snapshot.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"
#include "runtime/text_view.h"
#include "test_drivers.h"

namespace {

using testing_drivers::always_fail;
using testing_drivers::always_open;
using testing_drivers::DriverScope;
using testing_drivers::log;

// Screens on the null driver; every test ends with the screen closed.
class NullScreen : public testing::Test {
protected:
    // All three rules are always_fail and RIZOR is "null". When the test ends, the scope closes
    // any open screen and restores the driver list and RIZOR.
    DriverScope scope_{always_fail, always_fail, always_fail, "null"};
};

// all_of holds on an empty range, so a size of 0 gives true.
bool every_byte_is(const uint8_t* data, std::size_t size, uint8_t value) {
    return std::all_of(data, data + size, [value](uint8_t byte) { return byte == value; });
}

// With one byte per pixel the pitch equals the width. The 8-pixel font gives 400 / 8 = 50 columns
// and 300 / 8 = 37 rows, with the half row dropped. text_view_bottom reports the last row counted
// from 0, which is 36.
TEST_F(NullScreen, TheBenchmarkScreen) {
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    ASSERT_EQ(rt::get_error(), 0);
    const gfx::ScreenState& screen = *gfx::current_screen();
    EXPECT_EQ(screen.mode_number, -1);
    EXPECT_EQ(screen.page_count, 1);
    EXPECT_EQ(screen.depth, 8);
    EXPECT_EQ(screen.bytes_per_pixel, 1);
    EXPECT_EQ(screen.pitch, 400);
    EXPECT_EQ(screen.colour_mask, 0xFFu);
    EXPECT_EQ(screen.mode_palette, &gfx::palette_256);
    EXPECT_EQ(screen.font, &gfx::font_8x8);
    EXPECT_EQ(screen.text_columns, 50);
    EXPECT_EQ(screen.text_rows, 37);
    EXPECT_EQ(screen.visible_buffer, screen.pages[0]);
    EXPECT_TRUE(every_byte_is(screen.pages[0], 400 * 300, 0)) << "cleared to colour 0";
    // The last cell, 50 × 37 − 1 = 1849, shows that the whole grid starts as blanks in colour 15
    // on 0.
    const gfx::TextCell& cell = screen.text_cells[0][50 * 37 - 1];
    EXPECT_EQ(cell.character, 32);
    EXPECT_EQ(cell.foreground, 15u);
    EXPECT_EQ(cell.background, 0u);
    EXPECT_EQ(screen.palette_rgb[1], 0xAA0000u) << "index 1 is dark blue, held as 0x00BBGGRR";
    EXPECT_EQ(screen.palette_rgb[32], 0xFF0000u);
    // Every hook slot is filled while a screen is open. The closing test checks that all of them
    // are empty again.
    for (int slot = 0; slot < rt::kHookSlotCount; ++slot) EXPECT_TRUE(rt::hook_slot_filled(slot)) << slot;
    int32_t columns = 0, rows = 0;
    rt::text_grid_size(&columns, &rows);
    EXPECT_EQ(columns, 50);
    EXPECT_EQ(rows, 37);
    EXPECT_EQ(rt::text_view_bottom(), 36);
    EXPECT_EQ(gfx::window_handle(), nullptr);
}

// After closing, set_text_grid(0, 0) returns the console's size, packed as columns | rows << 16.
TEST_F(NullScreen, ClosingZeroesTheHooksAndRestoresTheConsole) {
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    EXPECT_EQ(gfx::screen_close(), 0);
    EXPECT_EQ(gfx::current_screen(), nullptr);
    for (int slot = 0; slot < rt::kHookSlotCount; ++slot) EXPECT_FALSE(rt::hook_slot_filled(slot)) << slot;
    EXPECT_EQ(rt::set_text_grid(0, 0), 80 | 25 << 16);
    int32_t x = 0, y = 0;
    EXPECT_EQ(rt::read_mouse_state(&x, &y, nullptr, nullptr, nullptr), 1) << "the console has no mouse";
}

// A rejected request must not replace the open screen. An unchanged serial shows that no new
// screen was made.
TEST_F(NullScreen, InvalidArgumentsGiveErrorOneAndKeepTheOpenScreen) {
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    int32_t serial = gfx::current_screen()->serial;
    // The cases cover zero and negative sizes, depths outside the accepted set (3, 0, 33, −8), a
    // width of 70000 and a height of 65536.
    struct Case {
        int32_t width, height, depth;
    } cases[] = {{0, 300, 8},   {400, 0, 8},    {-5, 300, 8},   {400, -1, 8},    {400, 300, 3},
                 {400, 300, 0}, {400, 300, 33}, {400, 300, -8}, {70000, 300, 8}, {400, 65536, 8}};
    for (const Case& c : cases) {
        gfx::screen_res(c.width, c.height, c.depth, 0, 0, 0);
        EXPECT_EQ(rt::get_error(), 1) << c.width << " x " << c.height << " x " << c.depth;
        ASSERT_NE(gfx::current_screen(), nullptr);
        EXPECT_EQ(gfx::current_screen()->serial, serial);
    }
    // screen_mode returns the error code directly rather than only setting it.
    for (int32_t mode : {-1, 3, 6, 22, 1000}) EXPECT_EQ(gfx::screen_mode(mode, 0, 0, 0, 0), 1) << mode;
    EXPECT_EQ(gfx::current_screen()->serial, serial);
}

// A requested depth of 15 becomes 16, and 24 becomes 32. The default foreground is the colour
// mask, except at depth 8 where it is 15. The background is 0, except at 32 bits where it is
// 0xFF000000. Both pages must start filled with that background.
TEST_F(NullScreen, DepthsNormaliseAndPagesClearToTheBackground) {
    struct Case {
        int32_t requested, depth, bytes_per_pixel;
        uint32_t colour_mask, foreground, background;
    } cases[] = {
        {1, 1, 1, 0x1, 0x1, 0},
        {2, 2, 1, 0x3, 0x3, 0},
        {4, 4, 1, 0xF, 0xF, 0},
        {8, 8, 1, 0xFF, 15, 0},
        {15, 16, 2, 0xFFFF, 0xFFFF, 0},
        {16, 16, 2, 0xFFFF, 0xFFFF, 0},
        {24, 32, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000},
        {32, 32, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.requested);
        // An odd width of 33 with 2 pages checks that the pitch is exactly 33 × bytes per pixel,
        // with no padding.
        gfx::screen_res(33, 17, c.requested, 2, 0, 0);
        ASSERT_EQ(rt::get_error(), 0);
        const gfx::ScreenState& screen = *gfx::current_screen();
        EXPECT_EQ(screen.depth, c.depth);
        EXPECT_EQ(screen.bytes_per_pixel, c.bytes_per_pixel);
        EXPECT_EQ(screen.pitch, 33 * c.bytes_per_pixel);
        EXPECT_EQ(screen.colour_mask, c.colour_mask);
        gfx::DrawContext& context = gfx::get_draw_context();
        EXPECT_EQ(context.fg_colour, c.foreground);
        EXPECT_EQ(context.bg_colour, c.background);
        for (int page = 0; page < 2; ++page) {
            for (int y = 0; y < 17; ++y) {
                for (int x = 0; x < 33; ++x) {
                    uint32_t pixel = 0;
                    // Only bytes_per_pixel bytes go into a zeroed word, so 1- and 2-byte pixels
                    // compare without taking in the next pixel.
                    std::memcpy(&pixel, screen.pages[page] + y * screen.pitch + x * c.bytes_per_pixel,
                                static_cast<std::size_t>(c.bytes_per_pixel));
                    ASSERT_EQ(pixel, c.background) << "page " << page << " at " << x << "," << y;
                }
            }
        }
    }
}

// The mode number picks the size, font and palette, and the depth argument is overridden or
// normalised. Mode 13 asked for 32 gives 8, mode 15 asked for 15 gives 16, and mode 21 asked for
// 24 gives 32. The grid is width / 8 by height / glyph height: 640 × 350 with 14-pixel glyphs
// gives 80 × 25, and 1280 × 1024 with 16 gives 160 × 64.
TEST_F(NullScreen, NumberedModes) {
    struct Case {
        int32_t mode, depth_argument, width, height, depth, scanline_size, palette_colours, glyph_height, columns, rows;
    } cases[] = {
        {1, 0, 320, 200, 2, 1, 16, 8, 40, 25},         {2, 0, 640, 200, 1, 2, 16, 8, 80, 25},
        {9, 0, 640, 350, 4, 1, 64, 14, 80, 25},        {11, 0, 640, 480, 1, 1, 2, 16, 80, 30},
        {13, 32, 320, 200, 8, 1, 256, 8, 40, 25},      {14, 32, 320, 240, 32, 1, 256, 8, 40, 30},
        {15, 15, 400, 300, 16, 1, 256, 8, 50, 37},     {16, 7, 512, 384, 8, 1, 256, 16, 64, 24},
        {21, 24, 1280, 1024, 32, 1, 256, 16, 160, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        ASSERT_EQ(gfx::screen_mode(c.mode, c.depth_argument, 0, 0, 0), 0);
        const gfx::ScreenState& screen = *gfx::current_screen();
        EXPECT_EQ(screen.mode_number, c.mode);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.depth, c.depth);
        EXPECT_EQ(screen.scanline_size, c.scanline_size);
        EXPECT_EQ(screen.mode_palette->colour_count, c.palette_colours);
        EXPECT_EQ(screen.font->glyph_height, c.glyph_height);
        EXPECT_EQ(screen.text_columns, c.columns);
        EXPECT_EQ(screen.text_rows, c.rows);
    }
}

// Each opening takes the next serial, and the draw context is rebuilt for the new screen instead
// of keeping the edits made to the old one.
TEST_F(NullScreen, ASecondOpeningTakesANewSerialAndRebuildsTheContext) {
    gfx::screen_res(64, 48, 8, 0, 0, 0);
    int32_t serial = gfx::current_screen()->serial;
    gfx::DrawContext& context = gfx::get_draw_context();
    EXPECT_EQ(context.screen_serial, serial);
    // These changes must not survive the reopening.
    context.fg_colour = 99;
    context.view = {5, 5, 10, 10};
    gfx::screen_res(32, 16, 16, 0, 0, 0);
    EXPECT_EQ(gfx::current_screen()->serial, serial + 1);
    gfx::DrawContext& rebuilt = gfx::get_draw_context();
    EXPECT_EQ(rebuilt.screen_serial, serial + 1);
    EXPECT_EQ(rebuilt.fg_colour, 0xFFFFu);
    EXPECT_EQ(rebuilt.bytes_per_pixel, 2);
    EXPECT_EQ(rebuilt.view.width, 32);
    EXPECT_EQ(rebuilt.view.height, 16);
    // Row pointers follow the new pitch: 32 pixels × 2 bytes = 64, so row 15 starts at pages[0] +
    // 960.
    EXPECT_EQ(rebuilt.rows[15], gfx::current_screen()->pages[0] + 15 * 64);
}

// screen_unlock marks rows first..last inclusive, only on the visible page. −1, −1 marks every
// row, and a first below 0 is raised to 0. A last of −1 runs to the bottom, as in 8..−1 marking
// rows 8 and 9. A reversed range (5..3) or a last past the end (0..10) marks nothing.
TEST_F(NullScreen, UnlockMarksRowsOfTheVisiblePage) {
    gfx::screen_res(16, 10, 8, 2, 0, 0);
    gfx::ScreenState& screen = *gfx::current_screen();
    // dirty_rows holds one byte per pixel row, 10 here.
    auto clear_marks = [&] { std::memset(screen.dirty_rows, 0, 10); };
    auto marked = [&] { return std::string(screen.dirty_rows, screen.dirty_rows + 10); };
    const std::string none(10, '\0');

    clear_marks();
    gfx::screen_lock();
    gfx::screen_unlock(-1, -1);
    EXPECT_EQ(marked(), std::string(10, '\1'));

    struct Case {
        int32_t first, last;
        const char* expected;  // '1' marked
    } cases[] = {{3, 5, "0001110000"}, {-4, 1, "1100000000"}, {7, 7, "0000000100"},
                 {5, 3, "0000000000"}, {0, 10, "0000000000"}, {8, -1, "0000000011"}};
    for (const Case& c : cases) {
        clear_marks();
        gfx::screen_unlock(c.first, c.last);
        std::string expected = c.expected;
        // Turns the readable '0'/'1' pattern into the 0/1 bytes that dirty_rows holds.
        for (char& ch : expected) ch = ch == '1' ? 1 : 0;
        EXPECT_EQ(marked(), expected) << c.first << ".." << c.last;
    }

    // With the work page hidden nothing is marked, but the lock is released.
    gfx::page_select(1, 0);
    clear_marks();
    gfx::screen_lock();
    gfx::screen_unlock(-1, -1);
    EXPECT_EQ(marked(), none);
    // The lock flags are cleared even though no row was marked.
    EXPECT_EQ(screen.flags & (gfx::SCREEN_LOCKED | gfx::SCREEN_AUTO_LOCKED), 0u);
}

// GDI is the driver that opens here. A second lock does not call the driver again, a DrawBracket
// inside a user lock does nothing, and one unlock ends everything. A bracket on its own locks and
// unlocks the driver and sets both low flag bits while it lives.
TEST(ScreenLock, NestedLocksCallTheDriverOnceAndOneUnlockReleases) {
    DriverScope scope(always_fail, always_open, always_fail, "GDI");
    gfx::screen_res(16, 16, 8, 0, 0, 0);
    ASSERT_EQ(rt::get_error(), 0);
    // Drops the init call made by screen_res so that only the lock calls are compared.
    log().calls.clear();
    gfx::screen_lock();
    gfx::screen_lock();
    {
        gfx::DrawBracket bracket;  // inside a user lock: neither locks nor unlocks
    }
    gfx::screen_unlock(0, 0);
    EXPECT_EQ(log().calls, (std::vector<std::string>{"GDI.lock", "GDI.unlock"}));
    EXPECT_EQ(gfx::current_screen()->flags & (gfx::SCREEN_LOCKED | gfx::SCREEN_AUTO_LOCKED), 0u);

    log().calls.clear();
    {
        gfx::DrawBracket bracket;
        EXPECT_EQ(gfx::current_screen()->flags & 3u, 3u);
    }
    EXPECT_EQ(log().calls, (std::vector<std::string>{"GDI.lock", "GDI.unlock"}));
    EXPECT_EQ(gfx::current_screen()->flags & 3u, 0u);
}

// The queue has 128 slots and keeps at most 127 unread. The 128th post fills slot 127 and wraps
// event_write to 0, so event_read advances to 1 and event 0 is lost. The next post goes to slot 0
// and moves event_read to 2.
TEST_F(NullScreen, TheEventQueueDropsTheOldestWhenFull) {
    gfx::screen_res(16, 16, 8, 0, 0, 0);
    gfx::ScreenState& screen = *gfx::current_screen();
    for (int i = 0; i < 127; ++i) gfx::post_screen_event({i, {i, 0, 0, 0}});
    EXPECT_EQ(screen.event_write, 127);
    EXPECT_EQ(screen.event_read, 0);
    gfx::post_screen_event({127, {}});
    EXPECT_EQ(screen.event_write, 0);
    EXPECT_EQ(screen.event_read, 1) << "event 0 dropped; 127 unread remain";
    EXPECT_EQ(screen.event_queue[127].type, 127);
    gfx::post_screen_event({128, {}});
    EXPECT_EQ(screen.event_queue[0].type, 128);
    EXPECT_EQ(screen.event_read, 2);
}

// RIZOR is unset here, and GDI is the only driver whose init succeeds.
TEST(ScreenTitle, IsCutAt127BytesPassedToTheDriverAndKeptForLaterOpenings) {
    DriverScope scope(always_fail, always_open, always_fail, nullptr);
    gfx::screen_res(16, 16, 8, 0, 0, 0);
    std::string long_title(300, 'x');
    gfx::set_screen_title(long_title.c_str());
    EXPECT_EQ(std::string(gfx::screen_title()), std::string(127, 'x'));
    ASSERT_EQ(log().titles.size(), 1u);
    EXPECT_EQ(log().titles[0], std::string(127, 'x'));
    gfx::set_screen_title("benchmark");
    // The stored title is handed to the driver's init on the next opening, and the log keeps it in
    // inits.
    gfx::screen_res(16, 16, 8, 0, 0, 0);
    EXPECT_EQ(log().inits.back().title, "benchmark");
    gfx::set_screen_title(nullptr);
    EXPECT_STREQ(gfx::screen_title(), "");
}

TEST(ScreenTitle, DefaultsToTheExecutableNameWithoutExtension) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no title set yet
    // The regex escapes the brackets, so the title must match the name exactly.
    EXPECT_EXIT(
        {
            setenv("RIZOR", "null", 1);
            gfx::screen_res(16, 16, 8, 0, 0, 0);
            std::fprintf(stderr, "title=[%s]", gfx::screen_title());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "title=\\[rizor_tests\\]");
}

// runtime_exit runs the atexit list. The screen registers its handler during screen_res, after the
// test's handler, so the screen's handler runs first.
TEST(ScreenExit, RuntimeExitClosesTheScreenThroughTheExitList) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the screen's handler, so it runs after it.
            std::atexit([] {
                // Checks both the screen pointer and hook slot 11.
                bool closed = gfx::current_screen() == nullptr && !rt::hook_slot_filled(11);
                std::fputs(closed ? "screen closed at exit" : "screen still open at exit", stderr);
            });
            setenv("RIZOR", "null", 1);
            gfx::screen_res(400, 300, 8, 0, 0, 0);
            rt::runtime_exit(0);
        },
        testing::ExitedWithCode(0), "screen closed at exit");
}

// page_select(work, visible) returns the previous pages as work | visible << 8. Pages that do not
// exist leave both unchanged, and −1, −1 sets both back to 0. For example, after (1, 2) a call
// returns 1 + 256 × 2.
TEST_F(NullScreen, PagesSelectAndCopy) {
    gfx::screen_res(8, 8, 8, 3, 0, 0);  // one text cell per page
    gfx::ScreenState& screen = *gfx::current_screen();
    gfx::DrawContext& context = gfx::get_draw_context();

    EXPECT_EQ(gfx::page_select(1, 2), 0);
    EXPECT_EQ(context.work_page, 1);
    EXPECT_EQ(screen.visible_page, 2);
    EXPECT_EQ(screen.visible_buffer, screen.pages[2]);
    // screen_pointer gives the work page, not the visible one.
    EXPECT_EQ(gfx::screen_pointer(), screen.pages[1]);
    // The context's row pointers follow the work page: row 3 of page 1 is pages[1] + 3 × 8.
    EXPECT_EQ(context.rows[3], screen.pages[1] + 3 * 8);
    EXPECT_EQ(gfx::page_select(5, 9), 1 + 256 * 2) << "pages that do not exist are ignored";
    EXPECT_EQ(context.work_page, 1);
    EXPECT_EQ(rt::select_pages(0, 1), 1 + 256 * 2) << "the runtime's page entry reaches the screen";
    EXPECT_EQ(gfx::page_select(-1, -1), 0 + 256 * 1);
    EXPECT_EQ(context.work_page, 0);
    EXPECT_EQ(screen.visible_page, 0);

    // Page 2 gets a pattern and a text cell; copy it to the visible page 0.
    for (int i = 0; i < 64; ++i) screen.pages[2][i] = static_cast<uint8_t>(i + 1);
    screen.text_cells[2][0] = {'A', 1, 2};
    // Clearing the marks shows that page_copy itself marked the rows.
    std::memset(screen.dirty_rows, 0, 8);
    EXPECT_EQ(gfx::page_copy(2, 0), 0);
    EXPECT_EQ(std::memcmp(screen.pages[0], screen.pages[2], 64), 0);
    EXPECT_EQ(screen.text_cells[0][0].character, 'A');
    EXPECT_TRUE(every_byte_is(screen.dirty_rows, 8, 1)) << "the visible page's rows are marked";

    // With 3 pages the valid numbers are 0 to 2, so page 3 fails with 1 in either position.
    EXPECT_EQ(gfx::page_copy(3, 0), 1);
    EXPECT_EQ(gfx::page_copy(0, 3), 1);
    // Negative pages: from the work page (0) to the visible page (0): nothing to do.
    EXPECT_EQ(gfx::page_copy(-1, -1), 0);
    // The runtime's copy_page hook gives the same result as page_copy.
    EXPECT_EQ(rt::hooks().copy_page(2, 1), 0);
    EXPECT_EQ(std::memcmp(screen.pages[1], screen.pages[2], 64), 0);
}

// The view {2, 1, 3, 2} covers x 2..4 and y 1..2, and only those 6 pixels receive the source's 7s.
// view and saved_view are both set to the same rectangle.
TEST_F(NullScreen, PageCopyCopiesOnlyTheView) {
    gfx::screen_res(8, 4, 8, 2, 0, 0);
    gfx::ScreenState& screen = *gfx::current_screen();
    gfx::DrawContext& context = gfx::get_draw_context();
    context.view = {2, 1, 3, 2};
    context.saved_view = context.view;
    std::memset(screen.pages[1], 7, 32);
    gfx::page_copy(1, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(screen.pages[0][y * 8 + x], inside ? 7 : 0) << x << "," << y;
        }
    }
}

// No fixture is used here. screen_close makes sure no screen is open, and each later call must
// fail or return without touching a screen.
TEST(ScreenPointer, IsNullWithoutAScreen) {
    gfx::screen_close();
    EXPECT_EQ(gfx::screen_pointer(), nullptr);
    EXPECT_EQ(gfx::page_copy(0, 0), 1);
    gfx::screen_unlock(-1, -1);  // nothing to do, nothing to crash
    gfx::screen_lock();
    gfx::post_screen_event({1, {}});
}

// move_text_cursor takes a 1-based row and column and returns the new position in its low 16 bits,
// as row << 8 | column: 3, 7 gives 0x0307. Row 38 is beyond the 37-row grid, so the row stays 3.
// key_down gives −1 for a set key and 0 for codes outside the table, such as 128 or −1.
TEST_F(NullScreen, GraphicsHandlersAnswerCursorAndMouseQueries) {
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    EXPECT_EQ(rt::move_text_cursor(3, 7, -1) & 0xFFFF, (2 << 8 | 6) + 0x101);
    int32_t column = 0, row = 0;
    rt::hooks().get_cursor(&column, &row);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(rt::hooks().cursor_row(), 3);
    EXPECT_EQ(rt::move_text_cursor(38, 1, -1) & 0xFF00, 2 << 8 | 0x100) << "row 38 is outside the grid";
    int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 0;
    // With no mouse, the position and clip come back as −1.
    EXPECT_EQ(rt::read_mouse_state(&x, &y, &wheel, &buttons, &clip), 1) << "the null driver has no mouse";
    EXPECT_EQ(x, -1);
    EXPECT_EQ(clip, -1);
    EXPECT_EQ(rt::set_mouse_state(0, 0, 1, 0), 1);
    gfx::current_screen()->key_states[0x1C] = 1;
    EXPECT_EQ(rt::hooks().key_down(0x1C), -1);
    EXPECT_EQ(rt::hooks().key_down(0x1D), 0);
    EXPECT_EQ(rt::hooks().key_down(128), 0);
    EXPECT_EQ(rt::hooks().key_down(-1), 0);
    EXPECT_EQ(rt::hooks().reserved_query(), 0);
}

}  // namespace

namespace {

// write_png reports failure with false and puts the system error text into error. The 36 bytes
// form a 4 × 3 image of 3 bytes per pixel.
TEST(Snapshot, AFailedWriteNamesItsReason) {
    const std::vector<uint8_t> rgb(4 * 3 * 3, 0x80);
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {"/nonexistent-folder/picture.png", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(gfx::write_png(c.path, 4, 3, rgb, &error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
    }
}

}  // namespace
