/*
 * Checks every pixel converter of every named converter table against colour rules written out in
 * this file. TestScreen installs its own screen record and scratch block as the current ones and
 * restores the previous ones when destroyed. Tests randomise the framebuffer, palette and dirty
 * flags, run a converter on a display of random bytes, and compare it byte by byte with what
 * write_expected builds from colour_of and display_pixel. Further tests cover the table layout,
 * select_converter's choices, the RGB16 expansion tables it refills on each call, and what happens
 * when there is no screen or no scratch block.
 */
#include "gfx/pixels/converters.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/core/screen_state.h"
#include "gfx/pixels/cpu_switch.h"

namespace {

using gfx::PixelConverter;

//----------------------------------------------------------------------------
// A screen of the test's own

// A screen record around buffers of the test's own, which is the open screen,
// with a converter scratch block of its own, while it lives.
class TestScreen {
public:
    // Bytes per pixel come from the depth: up to 8 gives 1, up to 16 gives 2, and anything higher,
    // 24 included, gives 4. The previous screen and scratch block are read in the initialisers,
    // before the body replaces them, so the destructor can put them back.
    TestScreen(int32_t width, int32_t height, int32_t depth, int32_t scanline_size = 1, uint32_t flags = 0)
        : bytes_(depth <= 8    ? 1
                 : depth <= 16 ? 2
                               : 4),
          framebuffer_(static_cast<std::size_t>(width * bytes_ * height)),
          dirty_(static_cast<std::size_t>(height * scanline_size)),
          previous_screen_(gfx::current_screen()),
          previous_scratch_(gfx::converter_scratch()) {
        state_.width = width;
        state_.height = height;
        state_.depth = depth;
        state_.bytes_per_pixel = bytes_;
        // The framebuffer has no row padding, so pixel (x, y) sits at y * width * bytes + x *
        // bytes.
        state_.pitch = width * bytes_;
        state_.scanline_size = scanline_size;
        state_.flags = flags;
        // These pointers point into this object's own vectors and array, so the object must stay
        // alive and unresized while any converter or select_converter call uses the screen.
        state_.visible_buffer = framebuffer_.data();
        state_.dirty_rows = dirty_.data();
        state_.palette_rgb = palette_.data();
        gfx::set_current_screen(&state_);
        gfx::set_converter_scratch(scratch());
    }
    // Restoring the saved globals means TestScreens nested in one scope unwind in reverse order,
    // and a test leaves the global state as it found it.
    ~TestScreen() {
        gfx::set_current_screen(previous_screen_);
        gfx::set_converter_scratch(previous_scratch_);
    }
    // Copying is deleted because a copy's state_ would still point at the original's buffers, and
    // the global screen pointer refers to this exact object.
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    gfx::ScreenState& state() { return state_; }
    uint8_t* scratch() { return reinterpret_cast<uint8_t*>(scratch_.data()); }
    uint32_t* palette() { return palette_.data(); }
    uint8_t* dirty() { return dirty_.data(); }

    // Only the first bytes_ bytes of value's memory are stored, so a 16-bit screen keeps two bytes
    // and a palette screen keeps one.
    void set_pixel(int32_t x, int32_t y, uint32_t value) {
        std::memcpy(&framebuffer_[offset(x, y)], &value, static_cast<std::size_t>(bytes_));
    }
    uint32_t pixel(int32_t x, int32_t y) const {
        uint32_t value = 0;
        std::memcpy(&value, &framebuffer_[offset(x, y)], static_cast<std::size_t>(bytes_));
        return value;
    }
    void mark_all_rows() { std::fill(dirty_.begin(), dirty_.end(), uint8_t{1}); }

    // Random pixels, palette and dirty flags (any non-zero flag marks a row).
    void randomise(std::mt19937& random) {
        for (auto& b : framebuffer_) b = static_cast<uint8_t>(random());
        for (auto& entry : palette_) entry = static_cast<uint32_t>(random());
        // Two draws in five leave a row clean. The 0x80 entry checks that converters treat any
        // non-zero flag as dirty, not just 1.
        constexpr uint8_t kFlags[] = {0, 0, 1, 1, 0x80};
        for (auto& flag : dirty_) flag = kFlags[random() % std::size(kFlags)];
    }

private:
    // Example: on a 16-bit screen 8 pixels wide, the pitch is 16, so pixel (3, 1) is at byte 16 +
    // 6 = 22.
    std::size_t offset(int32_t x, int32_t y) const { return static_cast<std::size_t>(y * state_.pitch + x * bytes_); }

    // bytes_ is declared first because the framebuffer_ initialiser uses it, and members are
    // initialised in declaration order.
    int32_t bytes_;
    gfx::ScreenState state_{};
    std::vector<uint8_t> framebuffer_;
    std::vector<uint8_t> dirty_;
    std::array<uint32_t, 256> palette_{};
    // Words, as the converters read the tables in it.
    std::array<uint32_t, gfx::kRgb16ExpandBytes / 4> scratch_{};
    gfx::ScreenState* previous_screen_;
    uint8_t* previous_scratch_;
};

//----------------------------------------------------------------------------
// The component rules, written out here without the library's formats

struct Member {
    int group, source_class, destination;
};

// The index splits into a group, then into four destinations for each source class. Example: a
// within-group position of 6 gives source class 1 and destination 2.
Member member_at(int index) {
    const int within = index % gfx::kConverterGroupSize;
    return {index / gfx::kConverterGroupSize, within / 4, within % 4};
}

bool swapped_group(int group) {
    return group == gfx::CONVERTERS_PLAIN_SWAPPED || group == gfx::CONVERTERS_WIDE_SWAPPED;
}
// Each source class is tested at a single depth: palette at 8, RGB16 at 16, and every other class
// at 32.
int32_t screen_depth_of(int source_class) {
    return source_class == gfx::SOURCE_PALETTE ? 8 : source_class == gfx::SOURCE_RGB16 ? 16 : 32;
}
int display_bytes_of(int destination) {
    return destination == gfx::DESTINATION_24 ? 3 : destination == gfx::DESTINATION_32 ? 4 : 2;
}

// 8-bit components, and the byte without colour that a 32-bit display takes.
struct Colour {
    uint32_t red, green, blue, spare;
};

// A palette entry keeps red in its lowest byte and passes its top byte on as spare. A 5-6-5 pixel
// is widened by shifting, so its low bits are zero: 0xFFFF gives 0xF8, 0xFC, 0xF8 with spare 0. A
// 32-bit pixel is read as 0xAARRGGBB.
Colour colour_of(int source_class, uint32_t pixel, const uint32_t* palette) {
    if (source_class == gfx::SOURCE_PALETTE) {
        const uint32_t entry = palette[pixel];  // 0x00BBGGRR
        return {entry & 0xFF, entry >> 8 & 0xFF, entry >> 16 & 0xFF, entry >> 24};
    }
    if (source_class == gfx::SOURCE_RGB16) {
        return {(pixel >> 11) << 3, (pixel >> 5 & 0x3F) << 2, (pixel & 0x1F) << 3, 0};
    }
    return {pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF, pixel >> 24};
}

// A display pixel as bytes in memory order.
struct DisplayPixel {
    std::array<uint8_t, 4> bytes;
    int count;
};

// The 15-bit form packs 5-5-5 and leaves the top bit clear, while the 16-bit form keeps six green
// bits. Example: pure green 0xFC becomes 0x03E0 in 15-bit and 0x07E0 in 16-bit. The 24-bit and
// 32-bit forms write low, green and high bytes, and the 32-bit form adds spare as the fourth byte.
DisplayPixel display_pixel(int destination, bool swapped, Colour c) {
    // `low` is the channel in the lowest bits: blue, or red when swapped.
    const uint32_t low = swapped ? c.red : c.blue, high = swapped ? c.blue : c.red;
    auto byte = [](uint32_t value) { return static_cast<uint8_t>(value); };
    switch (destination) {
        case gfx::DESTINATION_15: {
            const uint32_t v = (high >> 3) << 10 | (c.green >> 3) << 5 | low >> 3;
            return {{byte(v), byte(v >> 8)}, 2};
        }
        case gfx::DESTINATION_16: {
            const uint32_t v = (high >> 3) << 11 | (c.green >> 2) << 5 | low >> 3;
            return {{byte(v), byte(v >> 8)}, 2};
        }
        case gfx::DESTINATION_24: return {{byte(low), byte(c.green), byte(high)}, 3};
        default: return {{byte(low), byte(c.green), byte(high), byte(c.spare)}, 4};
    }
}

//----------------------------------------------------------------------------
// Running a converter on a display of random bytes

// A display of random bytes, rows `pitch` apart with padding that no
// converter may touch; with `bottom_up` the converter gets the last row and a
// negative pitch.
struct Display {
    int32_t rows, pitch;
    bool bottom_up;
    std::vector<uint8_t> bytes;

    // Random contents make any byte a converter should not touch, such as padding or clean rows,
    // detectable after the run.
    Display(int32_t rows_, int32_t pitch_, bool bottom_up_, std::mt19937& random)
        : rows(rows_), pitch(pitch_), bottom_up(bottom_up_), bytes(static_cast<std::size_t>(rows_ * pitch_)) {
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
    }
    // With bottom_up, logical row 0 is the last stored row. Example: 10 rows with a pitch of 20
    // put row 0 at offset 180 and row 9 at 0.
    std::size_t row_offset(int32_t row) const {
        return static_cast<std::size_t>((bottom_up ? rows - 1 - row : row) * pitch);
    }
    // For a bottom-up display the converter gets the last stored row and a negative pitch, so
    // stepping by the pitch walks backwards through memory.
    void convert(PixelConverter converter) {
        if (bottom_up) {
            converter(bytes.data() + row_offset(0), -pitch);
        } else {
            converter(bytes.data(), pitch);
        }
    }
};

// Where two displays first differ, by row and byte within the row.
testing::AssertionResult same_bytes(const Display& expected, const Display& actual) {
    // The check stops at the first difference and reports it as a logical row, undoing the
    // bottom-up reversal, together with the byte offset inside that row.
    for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
        if (expected.bytes[i] != actual.bytes[i]) {
            const auto stored_row = static_cast<int32_t>(i / static_cast<std::size_t>(expected.pitch));
            const int32_t row = expected.bottom_up ? expected.rows - 1 - stored_row : stored_row;
            return testing::AssertionFailure()
                   << "display row " << row << ", byte " << i % static_cast<std::size_t>(expected.pitch) << ": "
                   << int{actual.bytes[i]} << " instead of " << int{expected.bytes[i]};
        }
    }
    return testing::AssertionSuccess();
}

// What the rules say `member` writes for the screen: every dirty framebuffer
// row on its scanline_size display rows, nothing else.
void write_expected(Display& expected, TestScreen& screen, Member member) {
    // Dirty framebuffer row y fills display rows y * scanline_size through y * scanline_size +
    // scanline_size - 1; with scanline size 2, row 3 fills rows 6 and 7. Clean rows and the bytes
    // past width * out keep their random contents.
    const gfx::ScreenState& state = screen.state();
    const int out = display_bytes_of(member.destination);
    for (int32_t y = 0; y < state.height; ++y) {
        if (!screen.dirty()[y]) continue;
        for (int32_t copy = 0; copy < state.scanline_size; ++copy) {
            uint8_t* row = expected.bytes.data() + expected.row_offset(y * state.scanline_size + copy);
            for (int32_t x = 0; x < state.width; ++x) {
                const Colour colour = colour_of(member.source_class, screen.pixel(x, y), screen.palette());
                const DisplayPixel pixel = display_pixel(member.destination, swapped_group(member.group), colour);
                std::memcpy(row + x * out, pixel.bytes.data(), static_cast<std::size_t>(pixel.count));
            }
        }
    }
}

// HAS_MMX is set at random, so each member runs both with and without that flag. The expansion
// tables are filled in the order of the member's group, just as select_converter would fill them.
testing::AssertionResult converts_by_the_rules(PixelConverter converter, Member member, int32_t width,
                                               int32_t scanline_size, std::mt19937& random) {
    constexpr int32_t kHeight = 5;
    TestScreen screen(width, kHeight, screen_depth_of(member.source_class), scanline_size,
                      random() % 2 ? gfx::HAS_MMX : 0);
    screen.randomise(random);
    gfx::fill_rgb16_expand_tables(screen.scratch(), swapped_group(member.group));

    // Unpadded displays half of the time: then runs of dirty rows go as one.
    const int32_t padding = random() % 2 ? 0 : static_cast<int32_t>(random() % 8);
    const int32_t pitch = width * display_bytes_of(member.destination) + padding;
    // One display in four is bottom-up. The display has scanline_size rows for each framebuffer
    // row.
    Display actual(kHeight * scanline_size, pitch, random() % 4 == 0, random);
    // The copy is taken before converting, so expected and actual start from the same random
    // bytes.
    Display expected = actual;
    write_expected(expected, screen, member);
    actual.convert(converter);
    return same_bytes(expected, actual);
}

//----------------------------------------------------------------------------
// Every member

// Widths 1 to 67 (every remainder of every block width up to 32 pixels, and
// one block of 64 with a few more), around two and three blocks of 64, and
// wider rows in which the wide members also go through their aligned and
// realigned loops.
std::vector<int32_t> test_widths() {
    std::vector<int32_t> widths;
    for (int32_t width = 1; width <= 67; ++width) widths.push_back(width);
    for (int32_t width : {96, 97, 127, 128, 129, 130, 131, 191, 192, 193, 200, 257, 400}) widths.push_back(width);
    return widths;
}

// The plain members against the rules, and every wide member of every
// instruction set against the same rules, which makes them the plain
// members' bytes: scanline sizes 1 and 2, random pixels, palettes and dirty
// rows, displays with padding, top down and bottom up (rows starting at
// every alignment).
TEST(Converters, EveryMemberWritesTheRulesIntoDirtyRowsAndNothingElse) {
    // The fixed seed makes failures repeatable. One generator feeds every case, though, so
    // changing the order or the number of cases changes the data each case gets.
    std::mt19937 random(46);
    for (const gfx::NamedConverterTable& variant : gfx::converter_table_variants()) {
        for (int index = 0; index < gfx::kConverterCount; ++index) {
            const Member member = member_at(index);
            for (int32_t width : test_widths()) {
                for (int32_t scanline_size : {1, 2}) {
                    // ASSERT stops at the first failing combination, and the message names the
                    // variant, entry, member, width and scanline size.
                    ASSERT_TRUE(converts_by_the_rules((*variant.table)[static_cast<std::size_t>(index)], member, width,
                                                      scanline_size, random))
                        << variant.name << " entry " << index << " (group " << member.group << ", source class "
                        << member.source_class << ", destination " << member.destination << "), width " << width
                        << ", scanline size " << scanline_size;
                }
            }
        }
    }
}

// The 16-bit to 24 and 32-bit members compute what the tables hold when they
// are the tables of either order; tables of any other content are looked up.
TEST(Converters, ExpansionFollowsTablesOfAnyContent) {
    std::mt19937 random(7);
    for (const gfx::NamedConverterTable& variant : gfx::converter_table_variants()) {
        for (int group = 0; group < 4; ++group) {
            for (int destination : {gfx::DESTINATION_24, gfx::DESTINATION_32}) {
                const PixelConverter converter =
                    (*variant.table)[gfx::converter_index(group, gfx::SOURCE_RGB16, destination)];
                for (int32_t width : {1, 5, 8, 31, 40, 67}) {
                    TestScreen screen(width, 3, 16);
                    screen.randomise(random);
                    // The first kRgb16ExpandEntries words are looked up by a pixel's low byte and
                    // the rest by its high byte. The expected display colour is the OR of the two
                    // words, cut to out bytes.
                    std::array<uint32_t, 2 * gfx::kRgb16ExpandEntries> tables;
                    for (auto& entry : tables) entry = static_cast<uint32_t>(random());
                    // The random tables overwrite the scratch block that the TestScreen
                    // constructor installed, so the converter sees exactly these words.
                    std::memcpy(screen.scratch(), tables.data(), sizeof tables);

                    const int out = display_bytes_of(destination);
                    Display actual(3, width * out, false, random);
                    Display expected = actual;
                    for (int32_t y = 0; y < 3; ++y) {
                        if (!screen.dirty()[y]) continue;
                        for (int32_t x = 0; x < width; ++x) {
                            const uint32_t p = screen.pixel(x, y);
                            const uint32_t colour = tables[p & 0xFF] | tables[gfx::kRgb16ExpandEntries + (p >> 8)];
                            std::memcpy(&expected.bytes[expected.row_offset(y) + static_cast<std::size_t>(x * out)],
                                        &colour, static_cast<std::size_t>(out));
                        }
                    }
                    actual.convert(converter);
                    ASSERT_TRUE(same_bytes(expected, actual))
                        << variant.name << " group " << group << ", destination " << destination << ", width " << width;
                }
            }
        }
    }
}

TEST(Converters, WithoutAScreenOrTablesNothingIsWritten) {
    gfx::ScreenState* previous = gfx::current_screen();
    // With no current screen, every converter of every table is run at a pitch of 16 and must
    // leave the 0xA5 fill untouched.
    gfx::set_current_screen(nullptr);
    std::vector<uint8_t> display(256, 0xA5);
    for (const gfx::NamedConverterTable& variant : gfx::converter_table_variants()) {
        for (PixelConverter converter : *variant.table) converter(display.data(), 16);
    }
    gfx::set_current_screen(previous);
    EXPECT_EQ(display, std::vector<uint8_t>(256, 0xA5));

    TestScreen screen(8, 2, 16);
    screen.mark_all_rows();
    // The TestScreen installed its own scratch block, so it is cleared here afterwards. The
    // destructor still restores the block that was in force before the test.
    gfx::set_converter_scratch(nullptr);
    for (const gfx::NamedConverterTable& variant : gfx::converter_table_variants()) {
        for (int group = 0; group < 4; ++group) {
            for (int destination : {gfx::DESTINATION_24, gfx::DESTINATION_32}) {
                (*variant.table)[gfx::converter_index(group, gfx::SOURCE_RGB16, destination)](display.data(), 32);
            }
        }
    }
    EXPECT_EQ(display, std::vector<uint8_t>(256, 0xA5));
    // A 16-bit screen on a 32-bit display needs the expansion tables, and here the selection gives
    // null when there is no scratch block.
    EXPECT_EQ(gfx::select_converter(32, false), nullptr);
}

//----------------------------------------------------------------------------
// The table and the selection

TEST(ConverterTable, IdenticalFormatsCopyAndExpansionServesBothOrders) {
    for (const gfx::NamedConverterTable& variant : gfx::converter_table_variants()) {
        SCOPED_TRACE(variant.name);
        const gfx::ConverterTable& table = *variant.table;
        auto at = [&](int group, int source_class, int destination) {
            return table[static_cast<std::size_t>(gfx::converter_index(group, source_class, destination))];
        };
        for (int group = 0; group < 4; ++group) {
            const bool swapped = swapped_group(group);
            for (int index = 0; index < gfx::kConverterGroupSize; ++index) {
                // Only within-group positions 5 and 11 of the unswapped groups, class 1 to
                // destination 1 and class 2 to destination 3, may be copy_dirty_rows. Every
                // swapped entry must convert.
                const bool identical = !swapped && (index == 5 || index == 11);
                EXPECT_EQ(at(group, index / 4, index % 4) == gfx::copy_dirty_rows, identical) << group << "/" << index;
            }
        }
        // Groups 0 and 1, and groups 2 and 3, share one RGB16-to-24 or RGB16-to-32 function. The
        // colour order for these comes from the expansion tables, not from the code.
        for (int pair : {0, 2}) {
            for (int destination : {gfx::DESTINATION_24, gfx::DESTINATION_32}) {
                EXPECT_EQ(at(pair, gfx::SOURCE_RGB16, destination), at(pair + 1, gfx::SOURCE_RGB16, destination));
            }
        }
    }
    const std::vector<gfx::NamedConverterTable> variants = gfx::converter_table_variants();
    ASSERT_FALSE(variants.empty());
    EXPECT_STREQ(variants.front().name, "sse2");
    // The widest table is the one in force, so the widest forms this
    // processor runs are among those tested; the plain switch gives the first.
    EXPECT_EQ(&gfx::converter_table(), variants.back().table);
    gfx::PlainFormsForced forced;
    EXPECT_EQ(&gfx::converter_table(), variants.front().table);
}

// Both sentinels are negative, so neither can be mistaken for a table index.
constexpr int kCopy = -2;  // copy_dirty_rows
constexpr int kNull = -1;

struct SelectionCase {
    const char* what;
    int32_t screen_depth, width, scanline_size;
    bool has_mmx;
    int32_t display_depth;
    bool swapped;
    int expected;  // a table index, kCopy or kNull
};

constexpr int at(int group, int source_class, int destination) {
    return gfx::converter_index(group, source_class, destination);
}

// In these cases a wide group is chosen only when HAS_MMX is set, the scanline size is 1 and the
// width is a multiple of 4. Depths 2 and 4 act as palette screens, 15 as RGB16 and 24 as 32-bit,
// and display depths outside the supported set give null.
const SelectionCase kSelectionCases[] = {
    {"8 on 8", 8, 400, 1, true, 8, false, kCopy},
    {"8 on 8 swapped", 8, 400, 1, true, 8, true, kCopy},
    {"4 on 8 without wide forms", 4, 401, 2, false, 8, false, kCopy},
    {"32 on 8", 32, 400, 1, true, 8, false, kNull},
    {"16 on 8", 16, 400, 1, true, 8, true, kNull},
    {"8 on 12", 8, 400, 1, true, 12, false, kNull},
    {"8 on 32", 8, 400, 1, true, 32, false, at(gfx::CONVERTERS_WIDE, gfx::SOURCE_PALETTE, gfx::DESTINATION_32)},
    {"8 on 32 swapped", 8, 400, 1, true, 32, true,
     at(gfx::CONVERTERS_WIDE_SWAPPED, gfx::SOURCE_PALETTE, gfx::DESTINATION_32)},
    {"8 on 32, width not a multiple of 4", 8, 402, 1, true, 32, false,
     at(gfx::CONVERTERS_PLAIN, gfx::SOURCE_PALETTE, gfx::DESTINATION_32)},
    {"8 on 32, scanline size 2", 8, 640, 2, true, 32, true,
     at(gfx::CONVERTERS_PLAIN_SWAPPED, gfx::SOURCE_PALETTE, gfx::DESTINATION_32)},
    {"8 on 32 without HAS_MMX", 8, 400, 1, false, 32, false,
     at(gfx::CONVERTERS_PLAIN, gfx::SOURCE_PALETTE, gfx::DESTINATION_32)},
    {"2 on 16", 2, 320, 1, true, 16, false, at(gfx::CONVERTERS_WIDE, gfx::SOURCE_PALETTE, gfx::DESTINATION_16)},
    {"16 on 15", 16, 400, 1, true, 15, false, at(gfx::CONVERTERS_WIDE, gfx::SOURCE_RGB16, gfx::DESTINATION_15)},
    {"16 on 16", 16, 400, 1, true, 16, false, kCopy},
    {"16 on 16 swapped", 16, 400, 1, false, 16, true,
     at(gfx::CONVERTERS_PLAIN_SWAPPED, gfx::SOURCE_RGB16, gfx::DESTINATION_16)},
    {"15 on 24", 15, 400, 1, true, 24, true, at(gfx::CONVERTERS_WIDE_SWAPPED, gfx::SOURCE_RGB16, gfx::DESTINATION_24)},
    {"32 on 15 swapped", 32, 400, 1, true, 15, true,
     at(gfx::CONVERTERS_WIDE_SWAPPED, gfx::SOURCE_RGB32, gfx::DESTINATION_15)},
    {"24 on 24", 24, 6, 1, true, 24, false, at(gfx::CONVERTERS_PLAIN, gfx::SOURCE_RGB32, gfx::DESTINATION_24)},
    {"32 on 32", 32, 400, 1, true, 32, false, kCopy},
};

// Table indices are read from converter_table() when the call is made, so the expected entry
// follows whichever table is in force.
PixelConverter expected_converter(int expected) {
    if (expected == kCopy) return gfx::copy_dirty_rows;
    if (expected == kNull) return nullptr;
    return gfx::converter_table()[static_cast<std::size_t>(expected)];
}

TEST(SelectConverter, FollowsTheSourceClassTheDepthAndTheGeometry) {
    for (const SelectionCase& c : kSelectionCases) {
        // Each case installs a two-row screen of its own, since select_converter reads its depth,
        // width, scanline size and flags from the current screen.
        TestScreen screen(c.width, 2, c.screen_depth, c.scanline_size, c.has_mmx ? gfx::HAS_MMX : 0);
        EXPECT_EQ(gfx::select_converter(c.display_depth, c.swapped), expected_converter(c.expected)) << c.what;
    }
}

TEST(SelectConverter, TakesThePlainGroupsWhileThePlainFormsAreForced) {
    // Without the forced plain forms, this geometry (HAS_MMX, width 400, scanline size 1) gives
    // the wide group, as the "8 on 32" case shows.
    gfx::PlainFormsForced plain;
    TestScreen screen(400, 2, 8, 1, gfx::HAS_MMX);
    EXPECT_EQ(gfx::select_converter(32, false),
              gfx::converter_table()[at(gfx::CONVERTERS_PLAIN, gfx::SOURCE_PALETTE, gfx::DESTINATION_32)]);
}

TEST(SelectConverter, IsNullWithoutAScreen) {
    gfx::ScreenState* previous = gfx::current_screen();
    gfx::set_current_screen(nullptr);
    EXPECT_EQ(gfx::select_converter(32, false), nullptr);
    gfx::set_current_screen(previous);
}

// The tables as the rules give them, entry by entry.
std::array<uint32_t, 512> rule_tables(bool swapped) {
    // The first 256 words take the low byte of a 5-6-5 pixel, which holds blue in bits 0-4 and the
    // low three green bits in bits 5-7. The other 256 take the high byte, which holds the upper
    // three green bits in bits 0-2 and red in bits 3-7. Swapping only exchanges where red and blue
    // land: bits 3-7 or bits 19-23.
    std::array<uint32_t, 512> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        tables[i] = swapped ? ((i & 0x1F) << 19) | ((i & 0xE0) << 5) : ((i & 0x1F) << 3) | ((i & 0xE0) << 5);
        tables[256 + i] = swapped ? ((i & 0x07) << 13) | (i & 0xF8) : ((i & 0x07) << 13) | ((i & 0xF8) << 16);
    }
    return tables;
}

std::array<uint32_t, 512> scratch_tables(TestScreen& screen) {
    std::array<uint32_t, 512> tables;
    std::memcpy(tables.data(), screen.scratch(), sizeof tables);
    return tables;
}

// Filling the scratch block with 0xAB makes any call that skipped refilling the tables show up as
// a mismatch.
TEST(SelectConverter, FillsTheExpansionTablesOnEveryCall) {
    TestScreen screen(400, 2, 32);
    std::memset(screen.scratch(), 0xAB, gfx::kRgb16ExpandBytes);
    // Filled first, even when no converter fits.
    EXPECT_EQ(gfx::select_converter(8, true), nullptr);
    EXPECT_EQ(scratch_tables(screen), rule_tables(true));
    gfx::select_converter(16, false);
    EXPECT_EQ(scratch_tables(screen), rule_tables(false));
    gfx::select_converter(24, true);
    EXPECT_EQ(scratch_tables(screen), rule_tables(true));
    // 0x07E0, pure green, widens to 0x00FC00 in both orders.
    EXPECT_EQ(scratch_tables(screen)[0xE0] | scratch_tables(screen)[256 + 0x07], 0x00FC00u);
}

//----------------------------------------------------------------------------
// Single pixels worth knowing, on every plain and wide member concerned

// Converts one row of `pixels` with the given member of every table and
// returns the display row of each.
std::vector<std::vector<uint8_t>> convert_one_row(int32_t screen_depth, const std::vector<uint32_t>& pixels, int group,
                                                  int source_class, int destination,
                                                  const std::array<uint32_t, 256>& palette = {}) {
    // The screen is a single fully dirty row, and the tables are filled in the group's order. Each
    // variant then converts into a fresh zeroed row whose pitch is the row's own length. The rows
    // come back in variant order.
    const auto width = static_cast<int32_t>(pixels.size());
    TestScreen screen(width, 1, screen_depth);
    std::copy(palette.begin(), palette.end(), screen.palette());
    for (int32_t x = 0; x < width; ++x) screen.set_pixel(x, 0, pixels[static_cast<std::size_t>(x)]);
    screen.mark_all_rows();
    gfx::fill_rgb16_expand_tables(screen.scratch(), swapped_group(group));
    std::vector<std::vector<uint8_t>> rows;
    for (const gfx::NamedConverterTable& variant : gfx::converter_table_variants()) {
        std::vector<uint8_t> row(static_cast<std::size_t>(width * display_bytes_of(destination)));
        (*variant.table)[static_cast<std::size_t>(gfx::converter_index(group, source_class, destination))](
            row.data(), static_cast<int32_t>(row.size()));
        rows.push_back(row);
    }
    return rows;
}

// The bytes are copied in memory order, so the expected words compare with a converter's 16-bit
// output as it sits in memory.
std::vector<uint8_t> words16(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(ConverterPixels, SixteenBitsOnFifteenDropTheLowestGreenBit) {
    // 36 pixels: a block of every width and a remainder.
    std::vector<uint32_t> pixels(36, 0x07E0);
    // Pure green 0x07E0 has all six green bits set, and only the top five survive, giving 0x03E0.
    // Pure red 0xF800 becomes 0x7C00.
    std::vector<uint16_t> expected(36, 0x03E0);
    pixels[1] = pixels[34] = 0xF800;
    expected[1] = expected[34] = 0x7C00;
    for (int group : {gfx::CONVERTERS_PLAIN, gfx::CONVERTERS_WIDE}) {
        for (const auto& row : convert_one_row(16, pixels, group, gfx::SOURCE_RGB16, gfx::DESTINATION_15)) {
            EXPECT_EQ(row, words16(expected)) << "group " << group;
        }
    }
}

TEST(ConverterPixels, AlphaNeverReachesAFifteenBitSwappedDisplay) {
    // Pixels alternate between alpha 0xFF and 0x00 around one colour. Swapped, red 0x12 goes low
    // and blue 0x56 goes high: 10 << 10 | 6 << 5 | 2 = 0x28C2 for both alpha values.
    std::vector<uint32_t> pixels(20, 0xFF123456);
    for (std::size_t x = 1; x < pixels.size(); x += 2) pixels[x] = 0x00123456;
    for (int group : {gfx::CONVERTERS_PLAIN_SWAPPED, gfx::CONVERTERS_WIDE_SWAPPED}) {
        for (const auto& row : convert_one_row(32, pixels, group, gfx::SOURCE_RGB32, gfx::DESTINATION_15)) {
            EXPECT_EQ(row, words16(std::vector<uint16_t>(20, 0x28C2))) << "group " << group;
        }
    }
}

TEST(ConverterPixels, SwappedPaletteToThirtyTwoWritesTheEntryUnchanged) {
    std::array<uint32_t, 256> palette;
    std::mt19937 random(5);
    for (auto& entry : palette) entry = static_cast<uint32_t>(random());
    std::vector<uint32_t> pixels(70);
    // Multiplying by 37 modulo 256 spreads the 70 indices over the palette without placing
    // neighbours next to each other.
    for (std::size_t x = 0; x < pixels.size(); ++x) pixels[x] = static_cast<uint32_t>(x * 37 % 256);
    std::vector<uint8_t> expected(pixels.size() * 4);
    // The expected output is each 4-byte palette entry copied as it lies in memory. In the swapped
    // order red comes first, so the entry passes through unchanged, top byte included.
    for (std::size_t x = 0; x < pixels.size(); ++x) std::memcpy(&expected[x * 4], &palette[pixels[x]], 4);
    for (int group : {gfx::CONVERTERS_PLAIN_SWAPPED, gfx::CONVERTERS_WIDE_SWAPPED}) {
        for (const auto& row : convert_one_row(8, pixels, group, gfx::SOURCE_PALETTE, gfx::DESTINATION_32, palette)) {
            EXPECT_EQ(row, expected) << "group " << group;
        }
    }
}

// Seven pixels: a group of four, a pair and a single one; every pixel the
// same bytes wherever it falls.
TEST(ConverterPixels, SixteenToTwentyFourGivesTheSameBytesInGroupsAndRemainders) {
    const std::vector<uint32_t> pixels(7, 0xA72C);  // red 0xA0, green 0xE4, blue 0x60
    for (int group = 0; group < 4; ++group) {
        const bool swapped = swapped_group(group);
        // The expected bytes come from the rules in colour_of, while the converter works through
        // the expansion tables that convert_one_row filled for the group's order.
        const Colour colour = colour_of(gfx::SOURCE_RGB16, 0xA72C, nullptr);
        const uint8_t low = static_cast<uint8_t>(swapped ? colour.red : colour.blue);
        const uint8_t high = static_cast<uint8_t>(swapped ? colour.blue : colour.red);
        std::vector<uint8_t> expected;
        for (int x = 0; x < 7; ++x) expected.insert(expected.end(), {low, static_cast<uint8_t>(colour.green), high});
        for (const auto& row : convert_one_row(16, pixels, group, gfx::SOURCE_RGB16, gfx::DESTINATION_24)) {
            EXPECT_EQ(row, expected) << "group " << group;
        }
    }
}

}  // namespace
