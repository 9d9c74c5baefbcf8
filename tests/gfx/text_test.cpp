/*
 * Draws and reads text on screens opened by the canvas::CanvasTest fixture, which also reads
 * pixels back through screen(). Covered are glyph pixels, cursor moves, wrapping with its deferred
 * scroll, control characters, long writes, printed items with their line breaks, the text size,
 * cell readback and clearing, keys, the line editor, palette ports, colour conversion, sleeping
 * and wide text. Helpers write raw bytes through write_text and read characters through
 * read_screen_cell, which takes 1-based coordinates. cell_shows compares a 0-based cell's pixels
 * with the font's bits. SetUp empties the key buffer so keys pushed by one test are never read by
 * the next.
 */
#include "gfx/draw/text.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/core/builtin_data.h"
#include "gfx/draw/target.h"
#include "gfx/drivers/key_buffer.h"
#include "runtime/hooks.h"
#include "runtime/keys.h"
#include "runtime/print.h"
#include "runtime/strings.h"
#include "runtime/text_view.h"
#include "runtime/timer.h"

namespace {

class Text : public canvas::CanvasTest {
protected:
    void SetUp() override { gfx::key_buffer_clear(); }

    void write(const std::string& text) {
        // The length comes from the string, so bytes such as 0xFF pass unchanged.
        gfx::write_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), 0);
    }
    int32_t character_at(int32_t column, int32_t row) {  // 1-based
        // Mode 0 returns the character. Coordinates outside the grid give 0.
        return gfx::read_screen_cell(column, row, 0);
    }
    std::string row_text(int32_t row, int32_t columns) {
        std::string out;
        for (int32_t c = 1; c <= columns; ++c) out.push_back(static_cast<char>(character_at(c, row)));
        return out;
    }
    // True when the cell's pixels are exactly the glyph in fg 15 on bg 0.
    bool cell_shows(int32_t column, int32_t row, uint8_t character) {  // 0-based
        const gfx::FontInfo& font = *gfx::current_screen()->font;
        canvas::Surface s = screen();
        for (int32_t y = 0; y < font.glyph_height; ++y) {
            // Each glyph row is one byte at character × glyph height + y, and bit x is pixel x, so
            // bit 0 is the leftmost pixel.
            uint8_t bits = font.glyphs[character * font.glyph_height + y];
            for (int32_t x = 0; x < 8; ++x) {
                uint32_t want = (bits >> x & 1) ? 15u : 0u;
                if (s.at(column * 8 + x, row * font.glyph_height + y) != want) return false;
            }
        }
        return true;
    }
};

// The number prints with a leading blank, giving two spaces after the colon. Flag 1 ends the line,
// which leaves the cursor at row 1, column 0.
TEST_F(Text, PrintingAResultDrawsTheGlyphsAtTheirCells) {
    open(400, 300);
    rt::move_text_cursor(1, 1, -1);
    rt::print_string(0, rt::str_from_bytes("result: ", 8), 0);
    rt::print_int(0, 11, 1);
    const std::string expected = "result:  11";
    for (int32_t i = 0; i < static_cast<int32_t>(expected.size()); ++i) {
        EXPECT_TRUE(cell_shows(i, 0, static_cast<uint8_t>(expected[static_cast<std::size_t>(i)]))) << "cell " << i;
    }
    EXPECT_TRUE(cell_shows(11, 0, ' '));
    EXPECT_EQ(row_text(1, 11), expected);
    EXPECT_EQ(gfx::current_screen()->text_row, 1) << "the line break moved the cursor down";
    EXPECT_EQ(gfx::current_screen()->text_col, 0);
    // The golden picture of the first cells: "re" in the 8 x 8 font.
    canvas::Picture picture = canvas::picture_of(screen(), {{'.', 0}, {'#', 15}});
    std::vector<std::string> top_left;
    for (int y = 0; y < 8; ++y) top_left.push_back(picture[static_cast<std::size_t>(y)].substr(0, 16));
    EXPECT_EQ(top_left, (std::vector<std::string>{"................", "................", "##.###...####...",
                                                  ".###.##.##..##..", ".##..##.######..", ".##.....##......",
                                                  "####.....####...", "................"}));
    // Row 7 is the last pixel row of the 8-pixel glyphs.
    EXPECT_EQ(gfx::current_screen()->dirty_rows[7], 1) << "the drawn rows are marked";
}

// Every glyph run writer this processor can run, at every depth and font
// height, against the glyphs' bits: runs shorter and longer than one wide
// store, runs that end on the screen's right edge and the bottom row. Pixels
// outside the run keep what was there.
TEST_F(Text, EveryGlyphRunWriterDrawsExactlyTheRunsCells) {
    // 17 cells make 136 pixels, and a height of 40 lets even 16-pixel glyphs sit apart at the top
    // and at the bottom.
    constexpr int32_t kColumns = 17, kWidth = 8 * kColumns, kHeight = 40;
    // Every pixel starts as this byte, so any write outside the run shows up.
    constexpr uint8_t kUntouched = 0x5A;
    struct Case {
        int32_t column, count;
        bool bottom;  // the run's glyphs end on the screen's last row
    } cases[] = {{0, 1, false},  {3, 3, true},  {2, 7, false}, {0, 8, true},  {5, 9, false}, {1, 15, true},
                 {0, 16, false}, {0, 17, true}, {9, 8, false}, {16, 1, true}, {4, 13, true}, {6, 4, false}};
    uint8_t characters[kColumns];
    // The codes vary and wrap into a byte: i = 1 gives 308, kept as 52.
    for (int32_t i = 0; i < kColumns; ++i) characters[i] = static_cast<uint8_t>(i * 53 + 255);
    for (int32_t depth : {8, 16, 32}) {
        open(kWidth, kHeight, depth);
        gfx::set_colors(0xF0A050, 0x1030C0, 0);
        gfx::DrawContext& context = gfx::select_screen_unblended();
        const int32_t bytes = context.bytes_per_pixel;
        // 1 and 2 bytes give 0xFF and 0xFFFF. 4 bytes is taken apart because shifting by 32 is
        // undefined.
        const uint32_t value_mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        const uint32_t fg = context.fg_colour & value_mask, bg = context.bg_colour & value_mask;
        // Equal colours would hide whether a bit was drawn as set or clear.
        ASSERT_NE(fg, bg);
        for (const gfx::FontInfo* font : {&gfx::font_8x8, &gfx::font_8x14, &gfx::font_8x16}) {
            for (const gfx::NamedGlyphRunWriter& variant : gfx::glyph_run_writer_variants(bytes)) {
                for (const Case& c : cases) {
                    gfx::ScreenState& s = *gfx::current_screen();
                    std::memset(s.pages[context.work_page], kUntouched, static_cast<std::size_t>(s.pitch) * kHeight);
                    // Bottom cases put the glyph's last row on pixel row 39, for example top 26
                    // for 14-pixel glyphs.
                    const int32_t left = 8 * c.column, top = c.bottom ? kHeight - font->glyph_height : 0;
                    variant.write(context, {characters, c.count, left, top, font->glyphs, font->glyph_height});
                    for (int32_t y = 0; y < kHeight; ++y) {
                        for (int32_t x = 0; x < kWidth; ++x) {
                            uint32_t expected = 0;
                            std::memset(&expected, kUntouched, static_cast<std::size_t>(bytes));
                            // i is the run's character under x and gy the glyph row. A negative x
                            // − left is caught by the x >= left test before i is used.
                            int32_t i = (x - left) >> 3, gy = y - top;
                            if (x >= left && i < c.count && gy >= 0 && gy < font->glyph_height) {
                                uint8_t bits = font->glyphs[characters[i] * font->glyph_height + gy];
                                expected = (bits >> (x & 7) & 1) ? fg : bg;
                            }
                            ASSERT_EQ(screen().at(x, y), expected)
                                << variant.name << ", depth " << depth << ", font height " << font->glyph_height
                                << ", run of " << c.count << " at column " << c.column << ": pixel " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

// 40 × 24 with 8 × 8 cells is a 5 × 3 grid. Filling the bottom-right cell leaves the cursor on it
// with TEXT_WRAP_PENDING set, and the next character scrolls first and then lands on the new
// bottom row.
TEST_F(Text, FillingTheBottomRightCellDefersTheScroll) {
    open(40, 24);  // 5 x 3 cells
    rt::move_text_cursor(3, 1, -1);
    write("abcde");
    gfx::ScreenState& s = *gfx::current_screen();
    EXPECT_TRUE(s.flags & gfx::TEXT_WRAP_PENDING);
    EXPECT_EQ(s.text_col, 4);
    EXPECT_EQ(s.text_row, 2);
    EXPECT_EQ(row_text(3, 5), "abcde") << "no scroll yet";
    write("f");
    EXPECT_EQ(row_text(2, 5), "abcde") << "scrolled up one row";
    EXPECT_EQ(row_text(3, 5), "f    ");
    EXPECT_FALSE(s.flags & gfx::TEXT_WRAP_PENDING);

    // set_cursor cancels a pending scroll.
    rt::move_text_cursor(3, 1, -1);
    write("vwxyz");
    // Moving the cursor clears the pending flag, so the "q" written at the top does not scroll the
    // grid.
    rt::move_text_cursor(1, 1, -1);
    EXPECT_FALSE(s.flags & gfx::TEXT_WRAP_PENDING);
    write("q");
    EXPECT_EQ(row_text(3, 5), "vwxyz");
}

// A 10 × 3 grid. Tab stops are every 8 columns: from column 5 (0-based) three blanks fill 5..7. In
// "12\b3\r4", '3' overwrites '2' and '4' overwrites '1', which gives "413".
TEST_F(Text, ControlCharacters) {
    open(80, 24);  // 10 x 3 cells
    rt::move_text_cursor(3, 1, -1);
    write("ab\n");
    EXPECT_EQ(row_text(2, 2), "ab") << "a line feed on the bottom row scrolls at once";
    EXPECT_EQ(gfx::current_screen()->text_row, 2);

    rt::move_text_cursor(1, 6, -1);
    write("\tx");
    EXPECT_EQ(character_at(9, 1), 'x') << "a tab at column 5 writes three blanks and goes to column 8";
    EXPECT_EQ(row_text(1, 8).substr(5), "   ");

    rt::move_text_cursor(1, 1, -1);
    write("\b\bz");
    EXPECT_EQ(character_at(1, 1), 'z') << "a backspace at the left column does nothing";
    write("12\b3\r4");
    EXPECT_EQ(row_text(1, 3), "413");
}

// Drawn bytes are collected in runs of at most 1024; a longer write, with a
// tab in it, fills every cell in order.
TEST_F(Text, AWriteLongerThanTheRunBufferKeepsEveryByte) {
    gfx::ScreenState& s = open(640, 480);
    std::string text;
    for (int32_t i = 0; i < 2005; ++i) text.push_back(static_cast<char>('A' + i % 26));
    // The tab comes after 1500 cells, and 1500 = 187 × 8 + 4, so it adds four blanks and the text
    // resumes at 1504.
    text[1500] = '\t';
    ASSERT_GT(s.text_columns * s.text_rows, 2100) << "the whole text fits";
    write(text);
    std::string cells;  // what the grid should hold, row after row
    for (char c : text) {
        if (c != '\t') {
            cells.push_back(c);
            continue;
        }
        // At least one blank is pushed, so a tab already on a stop moves a full 8 columns.
        do cells.push_back(' ');
        while (cells.size() % 8 != 0);
    }
    for (int32_t row = 1; row <= s.text_rows; ++row) {
        const std::size_t first = static_cast<std::size_t>((row - 1) * s.text_columns);
        std::string expected =
            first < cells.size() ? cells.substr(first, static_cast<std::size_t>(s.text_columns)) : "";
        expected.resize(static_cast<std::size_t>(s.text_columns), ' ');
        ASSERT_EQ(row_text(row, s.text_columns), expected) << "row " << row;
    }
    // The cursor's linear position equals the cell count, which shows that nothing scrolled.
    EXPECT_EQ(s.text_row * s.text_columns + s.text_col, static_cast<int32_t>(cells.size()));
}

// A printed item and its line break go to the screen in one write; the
// screen must end up as after writing them one after the other, also where
// the item fills the bottom-right cell (a deferred scroll), ends in line
// feeds, or wraps and scrolls.
TEST_F(Text, AnItemAndItsLineBreakTogetherActAsTwoWrites) {
    struct Case {
        int32_t row, column;
        std::string item;
    } cases[] = {
        {3, 1, "abcde"}, {3, 1, "ab\n"},   {1, 1, "abc"},     {3, 4, "abcdefgh"},      {2, 5, "x"},
        {3, 1, "\xFF"},  {3, 2, "ab\n\n"}, {3, 1, "abcde\r"}, {3, 3, "abc\tdefghijk"}, {1, 1, std::string(40, 'q')}};
    struct Outcome {
        std::vector<uint8_t> pixels;
        std::string cells;
        int32_t column, row;
        bool pending;
        bool operator==(const Outcome&) const = default;
    };
    // Each call opens a fresh 5 × 3 screen and fills all 15 cells, so any scroll changes what is
    // shown. The item is then printed with PRINT_NEWLINE either in one call or followed by
    // print_end.
    auto print = [&](const Case& c, bool together) {
        gfx::ScreenState& s = open(40, 24);  // 5 x 3 cells
        rt::move_text_cursor(1, 1, -1);
        write("0123456789ABCDE");  // every cell taken, so that scrolls show
        rt::move_text_cursor(c.row, c.column, -1);
        rt::StringDescriptor* item = rt::str_from_bytes(c.item.data(), static_cast<uint32_t>(c.item.size()));
        if (together) {
            rt::print_string(0, item, rt::PRINT_NEWLINE);
        } else {
            rt::print_string(0, item, 0);
            rt::print_end(0, rt::PRINT_NEWLINE);
        }
        Outcome outcome{{},
                        row_text(1, 5) + row_text(2, 5) + row_text(3, 5),
                        s.text_col,
                        s.text_row,
                        (s.flags & gfx::TEXT_WRAP_PENDING) != 0};
        // The pixels of page 0 are compared as well as the cells and cursor.
        outcome.pixels.assign(s.pages[0], s.pages[0] + static_cast<std::ptrdiff_t>(s.pitch) * s.height);
        return outcome;
    };
    for (const Case& c : cases) {
        const Outcome apart = print(c, false), together = print(c, true);
        EXPECT_TRUE(together == apart) << "item \"" << c.item << "\" at " << c.row << "," << c.column << ": cells \""
                                       << together.cells << "\" / \"" << apart.cells << "\", cursor " << together.column
                                       << "," << together.row << " / " << apart.column << "," << apart.row;
    }
}

// The row count must divide the height into an available glyph height, and a 0 keeps the current
// value. The reply is the grid as columns | rows << 16. On 640 × 480, 60 rows give 480 / 60 = 8
// and select font_8x8.
TEST_F(Text, SetTextSizeAcceptsOnlyEightPixelWideCells) {
    open(400, 300);
    EXPECT_EQ(rt::hooks().set_text_size(50, 30), 50 | 37 << 16);
    EXPECT_EQ(gfx::current_screen()->text_rows, 37) << "glyph height 10: nothing changes";
    EXPECT_EQ(rt::hooks().set_text_size(50, 0), 50 | 37 << 16);
    EXPECT_EQ(gfx::current_screen()->text_columns, 50);
    open(640, 480);
    EXPECT_EQ(rt::hooks().set_text_size(0, 60), 80 | 60 << 16);
    EXPECT_EQ(gfx::current_screen()->font, &gfx::font_8x8);
    EXPECT_EQ(gfx::current_screen()->text_rows, 60);
    write("x");
    EXPECT_EQ(character_at(1, 1), 'x');
    int32_t top = 0, bottom = 0;
    rt::get_text_view(&top, &bottom);
    EXPECT_EQ(bottom, 60);
    EXPECT_EQ(rt::hooks().set_text_size(0, 0), 80 | 60 << 16);
}

// Mode 1 returns the colours as foreground + background × 256. CLEAR_VIEW blanks the pixels but
// keeps the cells, and (17, 9) lies inside the written cell. CLEAR_SCREEN also blanks the cells
// and puts the cursor on row 0.
TEST_F(Text, CellsReadBackAndClearModes) {
    open(80, 32);
    rt::move_text_cursor(2, 3, -1);
    const char c = static_cast<char>(200);
    write(std::string(1, c));
    EXPECT_EQ(character_at(3, 2), 200);
    EXPECT_EQ(gfx::read_screen_cell(3, 2, 1), 15 + 0 * 256);
    EXPECT_EQ(gfx::read_screen_cell(0, 1, 0), 0);
    EXPECT_EQ(gfx::read_screen_cell(11, 1, 0), 0);
    gfx::clear_screen(gfx::CLEAR_VIEW);
    EXPECT_EQ(character_at(3, 2), 200) << "mode 1 leaves the cells";
    EXPECT_EQ(screen().at(17, 9), 0u);
    gfx::clear_screen(gfx::CLEAR_SCREEN);
    EXPECT_EQ(character_at(3, 2), ' ');
    EXPECT_EQ(gfx::current_screen()->text_row, 0);
}

// key_text gives an empty string when no key is waiting. A code with 0xFF in its low byte becomes
// 0xFF followed by the high byte: 0x48FF gives "\xFF\x48". Codes 258 and KEY_CLOSE_REQUEST come
// back in that two-byte form too.
TEST_F(Text, KeysComeFromTheKeyBuffer) {
    open(80, 32);
    EXPECT_EQ(rt::key_waiting(), 0);
    rt::StringDescriptor* none = rt::key_text();
    EXPECT_EQ(none->length, 0u);
    gfx::key_buffer_push('a');
    gfx::key_buffer_push(258);  // cursor down in the window's numbering
    gfx::key_buffer_push(0x48FF);
    gfx::key_buffer_push(rt::KEY_CLOSE_REQUEST);
    EXPECT_EQ(rt::key_waiting(), 1);
    auto next_text = [] {
        rt::StringDescriptor* d = rt::key_text();
        // The length is masked with STR_LENGTH_MASK, and the temporary is released once copied.
        std::string s(d->data ? d->data : "", d->length & rt::STR_LENGTH_MASK);
        rt::str_temp_release(d);
        return s;
    };
    EXPECT_EQ(next_text(), "a");
    EXPECT_EQ(next_text(), "\xFF\x50");
    EXPECT_EQ(next_text(), "\xFF\x48");
    EXPECT_EQ(next_text(), "\xFFk");
    EXPECT_EQ(next_text(), "");
    gfx::key_buffer_push('z');
    EXPECT_EQ(rt::key_wait(), 'z');
}

// Sixteen pushes into a buffer of fifteen drop the oldest, so the first pop is 2 × 256 + 255.
TEST_F(Text, TheKeyBufferKeepsTheLastFifteen) {
    open(16, 16);
    for (int32_t code = 1; code <= 16; ++code) gfx::key_buffer_push(code * 256 + 255);
    int32_t code = 0, count = 0, first = 0;
    while (gfx::key_buffer_pop(code)) {
        if (count++ == 0) first = code;
    }
    EXPECT_EQ(count, 15);
    EXPECT_EQ(first, 2 * 256 + 255);
}

// Code 8 removes the 'x' and code 300 adds nothing. Code 13 is stored as "\r" while there is room.
// A 3-byte buffer holds two characters and the terminator, so '3' and '4' are dropped. input_line
// stores the text without the "\r".
TEST_F(Text, TheLineEditorReadsUntilEnter) {
    open(160, 32);
    for (int32_t key : std::initializer_list<int32_t>{'a', 'b', 300, 'x', 8, 'c', 13}) gfx::key_buffer_push(key);
    char buffer[16];
    ASSERT_EQ(rt::hooks().read_line(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "abc\r");
    EXPECT_EQ(character_at(1, 1), 'a');
    EXPECT_EQ(character_at(3, 1), 'c');
    // The editor's block at column 4 is erased when the line ends.
    EXPECT_EQ(character_at(4, 1), ' ') << "the block was erased";

    for (int32_t key : std::initializer_list<int32_t>{'1', '2', '3', '4', 13}) gfx::key_buffer_push(key);
    char small[3];
    rt::hooks().read_line(small, sizeof small);
    EXPECT_STREQ(small, "12") << "a full buffer ends at Enter without storing it";

    rt::StringDescriptor target{};
    for (int32_t key : std::initializer_list<int32_t>{'h', 'i', 13}) gfx::key_buffer_push(key);
    EXPECT_EQ(rt::hooks().input_line(rt::str_from_cstr("name"), &target, rt::STRING_DESCRIPTOR, 0, 1, 1), 0);
    EXPECT_EQ(std::string(target.data, target.length), "hi");
    rt::str_destroy(&target);
}

// 0x3C8 sets the write index and 0x3C7 the read index. Each 0x3C9 access moves through red, green
// and blue in 6-bit units. Red 63 becomes 0xFF, and blue 32 becomes 32 × 255 / 63 = 129 = 0x81,
// rounded down. Unknown ports read 255 and refuse writes with −1.
TEST_F(Text, PalettePortsReadAndWriteSixBitComponents) {
    open(16, 16);
    EXPECT_EQ(rt::hooks().port_out(0x3C8, 5), 0);
    rt::hooks().port_out(0x3C9, 63);
    rt::hooks().port_out(0x3C9, 0);
    rt::hooks().port_out(0x3C9, 32);
    EXPECT_EQ(gfx::current_screen()->palette_rgb[5], 0x008100FFu) << "6-bit 63, 0, 32 scaled to 8 bits";
    EXPECT_EQ(rt::hooks().port_out(0x3C7, 5), 0);
    EXPECT_EQ(rt::hooks().port_in(0x3C9), 63);
    EXPECT_EQ(rt::hooks().port_in(0x3C9), 0);
    EXPECT_EQ(rt::hooks().port_in(0x3C9), 32);
    EXPECT_EQ(rt::hooks().port_in(0x3DA), 8);
    EXPECT_EQ(rt::hooks().port_in(0x300), 255);
    EXPECT_EQ(rt::hooks().port_out(0x300, 1), -1);
    open(16, 16, 32);
    EXPECT_EQ(rt::hooks().port_out(0x3C8, 1), -1) << "no palette ports above 8 bits";
    EXPECT_EQ(rt::hooks().port_in(0x3C9), 255);
}

// At 16 bits the colours convert to RGB565: red 0xFF0000 gives 0xF800 and blue 0x0000FF gives
// 0x001F. At 8 bits the reply packs the indices as foreground | background << 16, here 4 | 0 <<
// 16.
TEST_F(Text, ColoursConvertAndReportThePreviousOnes) {
    open(16, 16, 16);
    EXPECT_EQ(rt::hooks().set_colors(0xFF0000, 0x0000FF, 0), 0xFFFFFFFFu) << "white from RGB565 0xFFFF";
    EXPECT_EQ(gfx::get_draw_context().fg_colour, 0xF800u);
    EXPECT_EQ(gfx::get_draw_context().bg_colour, 0x001Fu);
    EXPECT_EQ(rt::hooks().set_colors(0, 0, 3), 0xFFFF0000u);
    open(16, 16, 8);
    rt::hooks().set_colors(4, 0, 2);
    EXPECT_EQ(rt::hooks().set_colors(0, 0, 3), 4u | 0u << 16);
}

// The wait is cut short only when the key-hit flag is set, and that flag is cleared on the way
// out.
TEST_F(Text, SleepEndsEarlyOnAKeyOnlyForLongSleeps) {
    open(16, 16);
    gfx::key_buffer_push('k');
    rt::sleep_for(-1);  // the key-hit flag is set: returns at once
    EXPECT_EQ(gfx::key_buffer().key_available, 0) << "the test clears the flag";
    gfx::key_buffer_push('k');
    rt::sleep_for(5000);  // ends at the first test
    EXPECT_EQ(gfx::key_buffer().key_available, 0);
}

// Each code unit outside a byte, and the surrogate pair together, become one '?'. So five units
// give four bytes.
TEST_F(Text, WideTextBecomesBytes) {
    open(80, 16);
    const uint16_t units[] = {'a', 0x263A, 0xD83D, 0xDE00, 'b'};
    rt::hooks().write_text_wide(units, 5, 0);
    EXPECT_EQ(row_text(1, 4), "a??b");
}

}  // namespace
