/*
 * Checks the runtime's print routines byte for byte by giving file number 1 a write operation that
 * appends to a global string. The fixture puts that operation into the first entry of the global
 * file table before each test and empties the entry afterwards, so no later test writes through
 * it. The mask argument picks what follows the item: in these cases 0 adds nothing, 1 and 4 add CR
 * LF, and 2 pads to the next 14-column zone. A separate test captures standard output to check
 * file number 0, the console.
 */
#include "runtime/print.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/strings.h"

namespace {

std::string g_written;

// Moves the handle's column the way a terminal would: CR or LF sets it to 0 and any other byte
// adds one, so print_zone sees the column the text ends at. Returns 0 as success.
int32_t record(rt::FileHandle& handle, const uint8_t* bytes, int32_t length, int32_t) {
    for (int32_t i = 0; i < length; ++i) handle.column = (bytes[i] == '\r' || bytes[i] == '\n') ? 0 : handle.column + 1;
    g_written.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    return 0;
}
constexpr rt::FileOps kRecording{record, nullptr};

// File number 1 records what is printed to it.
class Printing : public testing::Test {
protected:
    void SetUp() override {
        g_written.clear();
        // Operations, column, width and two null pointers; the column starts at 0 for every test.
        rt::globals().files[0] = {&kRecording, 0, 0, nullptr, nullptr};
    }
    void TearDown() override { rt::globals().files[0] = {}; }
    rt::FileHandle& file() { return rt::globals().files[0]; }
};

// A value that is not negative gets a blank where a minus would go. INT32_MIN prints all its
// digits, and print_uint never adds the blank.
TEST_F(Printing, NumbersHaveABlankInTheSignPosition) {
    struct Case {
        int32_t value, mask;
        const char* expected;
    } cases[] = {{0, 1, " 0\r\n"},
                 {-5, 0, "-5"},
                 {42, 4, " 42\r\n"},
                 {INT32_MIN, 0, "-2147483648"},
                 {INT32_MAX, 1, " 2147483647\r\n"},
                 {INT32_MIN, 4, "-2147483648\r\n"}};
    for (const Case& c : cases) {
        g_written.clear();
        EXPECT_EQ(rt::print_int(1, c.value, c.mask), 0);
        EXPECT_EQ(g_written, c.expected) << c.value;
    }
    g_written.clear();
    rt::print_uint(1, 7, 0);
    EXPECT_EQ(g_written, "7");
    g_written.clear();
    rt::print_uint(1, 4294967295u, 1);
    EXPECT_EQ(g_written, "4294967295\r\n");
}

// From column 13 one blank reaches 14, and from 0 or 14 a full zone of 14 blanks is written. With
// width 80, column 42 still pads to 56, but from 56 or 60 the next boundary is 70 and a line break
// is written instead. Width 0 gave no break in these cases.
TEST_F(Printing, ZonesOfFourteenColumns) {
    struct Case {
        int32_t column, width;
        const char* expected;
    } cases[] = {{0, 0, "              "}, {13, 0, " "},     {14, 0, "              "},
                 {60, 80, "\r\n"},         {56, 80, "\r\n"}, {42, 80, "              "}};
    for (const Case& c : cases) {
        g_written.clear();
        file().column = c.column;
        file().width = c.width;
        rt::print_zone(1);
        EXPECT_EQ(g_written, c.expected) << "column " << c.column << " width " << c.width;
    }
}

TEST_F(Printing, StringsReleaseTheirTemporariesAndApplyTheMask) {
    const int in_use = rt::str_temp_in_use();
    rt::print_string(1, rt::str_from_cstr("result: "), 0);
    rt::print_int(1, 11, 1);
    // Mask 2 pads "a" from column 1 to 14, so "b" starts the next zone.
    rt::print_string(1, rt::str_from_cstr("a"), 2);
    rt::print_cstr(1, "b", 0);
    rt::print_end(1, 4);
    EXPECT_EQ(g_written, "result:  11\r\na             b\r\n");
    EXPECT_EQ(rt::str_temp_in_use(), in_use);
}

TEST_F(Printing, FileNumbersThatSelectNoHandle) {
    const int in_use = rt::str_temp_in_use();
    for (int32_t number : {2, 254, 255, -1, -2, 1000}) {
        // Entries for 2 and 254 are empty and the other numbers select no entry. Each call fails
        // with 1, sets error 1, writes nothing and still releases the temporary.
        EXPECT_EQ(rt::print_string(number, rt::str_from_cstr("x"), 1), 1) << number;
        EXPECT_EQ(rt::print_int(number, 3, 1), 1) << number;
        EXPECT_EQ(rt::print_zone(number), 1) << number;
        EXPECT_EQ(rt::get_error(), 1);
    }
    EXPECT_EQ(g_written, "");
    EXPECT_EQ(rt::str_temp_in_use(), in_use);
    EXPECT_EQ(rt::print_string(1, nullptr, 1), 0) << "a null string prints only the mask";
    EXPECT_EQ(g_written, "\r\n");
}

TEST(ConsolePrinting, GoesToStandardOutputAndKeepsTheColumn) {
    testing::internal::CaptureStdout();
    rt::print_string(0, rt::str_from_cstr("abc"), 2);
    rt::print_int(0, 5, 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "abc            5\r\n");
    EXPECT_EQ(rt::globals().console_output.column, 0);
    // The column counts from the last line break inside a write.
    testing::internal::CaptureStdout();
    // The column is counted from the final LF, so after "de" it is 2.
    rt::print_string(0, rt::str_from_cstr("wxyz\r\nabc\nde"), 0);
    EXPECT_EQ(rt::globals().console_output.column, 2);
    // After "f" the column is 3, so mask 2 writes 11 blanks to reach 14.
    rt::print_string(0, rt::str_from_cstr("f"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "wxyz\r\nabc\ndef           ");
    EXPECT_EQ(rt::globals().console_output.column, 14);
}

}  // namespace
