// Code pages 1252, 437 and UTF-8 to and from UTF-16.
#include <iconv.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/drivers/platform/platform.h"

namespace {

using namespace platform;

// Converts one byte and requires exactly one UTF-16 unit back; the second slot only gives room,
// and the first unit is returned even when the expectation fails.
WCHAR to_wide(UINT code_page, unsigned char byte) {
    char text[1] = {static_cast<char>(byte)};
    WCHAR wide[2] = {};
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, text, 1, wide, 2), 1) << code_page << " " << int{byte};
    return wide[0];
}

// The byte of a character in a single-byte code page; -1 when it has none.
int to_byte(UINT code_page, WCHAR character) {
    char text[2] = {};
    BOOL used_default = FALSE;
    // used_default reports that the character had no byte and the default took its place;
    // returning -1 then keeps that case apart from a real byte equal to the default.
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, &character, 1, text, 2, nullptr, &used_default), 1);
    return used_default ? -1 : static_cast<unsigned char>(text[0]);
}

// What glibc's iconv says of a byte, or 0 when it has no converter or no
// character for it.
WCHAR iconv_wide(const char* code_page, unsigned char byte) {
    // Asks for little-endian UTF-16, so the two output bytes can be joined low byte first below.
    iconv_t converter = iconv_open("UTF-16LE", code_page);
    // iconv_open signals an unknown code page with (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(byte)};
    char out[4] = {};
    char* in_pointer = in;
    char* out_pointer = out;
    size_t in_left = 1, out_left = sizeof out;
    size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(converter);
    // out_left of 2 means exactly one 16-bit unit of the four bytes was written; a failed
    // conversion or any other length counts as undefined.
    if (result == static_cast<size_t>(-1) || out_left != 2) return 0;
    return static_cast<WCHAR>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

// Each of the 256 bytes must map to a character that maps back to the same byte, so no two bytes
// share a character; CP_ACP, the ANSI code page, is checked alongside.
TEST(MultiByte, EveryByteOfTheSingleByteCodePagesComesBackThroughUtf16) {
    for (UINT code_page : {UINT{1252}, UINT{437}, CP_ACP}) {
        for (int byte = 0; byte < 256; ++byte) {
            WCHAR wide = to_wide(code_page, static_cast<unsigned char>(byte));
            EXPECT_EQ(to_byte(code_page, wide), byte) << code_page << " byte " << byte;
        }
    }
}

TEST(MultiByte, TheTablesAgreeWithIconvWhereItDefinesTheByte) {
    // Counts comparisons so that a machine whose iconv lacks both converters reports a skip
    // instead of passing with nothing compared.
    int compared = 0;
    for (int byte = 0; byte < 256; ++byte) {
        WCHAR cp437 = iconv_wide("IBM437", static_cast<unsigned char>(byte));
        if (cp437 != 0) {
            EXPECT_EQ(to_wide(437, static_cast<unsigned char>(byte)), cp437) << "437 byte " << byte;
            ++compared;
        }
        WCHAR cp1252 = iconv_wide("CP1252", static_cast<unsigned char>(byte));
        if (cp1252 != 0) {
            EXPECT_EQ(to_wide(1252, static_cast<unsigned char>(byte)), cp1252) << "1252 byte " << byte;
            ++compared;
        }
    }
    if (compared == 0) GTEST_SKIP() << "this machine's iconv has neither code page";
}

TEST(MultiByte, KnownCharactersLandWhereWindowsPutsThem) {
    EXPECT_EQ(to_wide(1252, 0x80), u'\u20AC');
    EXPECT_EQ(to_wide(1252, 0x81), u'\u0081');  // undefined in the standard; Windows keeps the control
    EXPECT_EQ(to_wide(1252, 0xE9), u'\u00E9');
    EXPECT_EQ(to_wide(437, 0x82), u'\u00E9');
    EXPECT_EQ(to_wide(437, 0xDB), u'\u2588');
    EXPECT_EQ(to_wide(437, 0x01), u'\u0001');
    EXPECT_EQ(to_wide(437, 0xFF), u'\u00A0');
    // The window's path for a typed character: ANSI to UTF-16 to 437.
    EXPECT_EQ(to_byte(437, to_wide(CP_ACP, 0xE9)), 0x82);
    // The ANSI byte 0x80 becomes a character with no byte in 437, so the default is used and
    // to_byte gives -1.
    EXPECT_EQ(to_byte(437, to_wide(CP_ACP, 0x80)), -1) << "no euro sign in 437";
}

TEST(MultiByte, UnmappableCharactersTakeTheDefaultAndSaySo) {
    const WCHAR text[] = u"a\u4E2Db";
    char out[8] = {};
    BOOL used_default = FALSE;
    // With no default given, '?' stands in for U+4E2D; the count is still 3 bytes and used_default
    // is set.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, 3, out, 8, nullptr, &used_default), 3);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(used_default);
    char star = '*';
    // A caller-supplied default replaces the '?', and the used flag may be left null.
    EXPECT_EQ(WideCharToMultiByte(437, 0, text, 3, out, 8, &star, nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "a*b");
    const WCHAR pair[] = u"\U0001F600";  // one character, two units: one default
    // The surrogate pair is one character, so one default byte is written, not two.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, pair, 2, out, 8, nullptr, nullptr), 1);
}

TEST(MultiByte, Utf8RoundTripsEveryCharacter) {
    std::u16string all;
    // Stepping by 1 below 0x800 covers every one- and two-byte UTF-8 form; above that, a step of
    // 97 samples the three- and four-byte forms while keeping the string short. Value 0 is left
    // out.
    for (char32_t value = 1; value < 0x110000; value += (value < 0x800 ? 1 : 97)) {
        if (value >= 0xD800 && value < 0xE000) continue;
        if (value < 0x10000) {
            all.push_back(static_cast<char16_t>(value));
        } else {
            // Surrogate pair split: U+1F600 is 0xF600 past 0x10000, giving 0xD800 + 0x3D = 0xD83D
            // and 0xDC00 + 0x200 = 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        }
    }
    // A null output with size 0 asks only for the needed byte count.
    int size = WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), nullptr, 0, nullptr, nullptr);
    ASSERT_GT(size, 0);
    std::string utf8(static_cast<size_t>(size), '\0');
    ASSERT_EQ(
        WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), utf8.data(), size, nullptr, nullptr),
        size);
    // Sizing with MB_ERR_INVALID_CHARS returns 0 if any sequence is invalid, so an equal count
    // also shows the encoder wrote only valid UTF-8.
    int back_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    ASSERT_EQ(back_size, static_cast<int>(all.size()));
    std::u16string back(static_cast<size_t>(back_size), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, back.data(), back_size);
    EXPECT_EQ(back, all);
}

TEST(MultiByte, InvalidUtf8BecomesReplacementsOrFailsWhenAskedTo) {
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                            // cut short: one piece
        {"\xE2\x82\xAC", u"\u20AC"},
    };
    for (const Case& test : cases) {
        WCHAR wide[16] = {};
        // Without flags, invalid input becomes U+FFFD; the returned length bounds the string
        // compared.
        int length = MultiByteToWideChar(CP_UTF8, 0, test.bytes.data(), static_cast<int>(test.bytes.size()), wide, 16);
        EXPECT_EQ(std::u16string(wide, static_cast<size_t>(length)), test.expected) << test.bytes;
        // Only the cases holding a replacement are run again with MB_ERR_INVALID_CHARS, which must
        // fail as a whole and set the last error.
        if (test.expected.find(u'\uFFFD') != std::u16string::npos) {
            EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, test.bytes.data(),
                                          static_cast<int>(test.bytes.size()), wide, 16),
                      0);
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
    const WCHAR lone[] = {0xD800, u'x'};
    char out[8] = {};
    // A lone high surrogate followed by 'x' is written as U+FFFD, the three bytes EF BF BD, plus
    // 'x': four bytes.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 2, out, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), "\xEF\xBF\xBDx");
}

TEST(MultiByte, LengthsBuffersAndBadArguments) {
    WCHAR wide[8] = {};
    // Length -1 means a terminated string, and the terminator is counted: 3 characters give 4.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4) << "with the terminator";
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(wide[3], 0);
    // Three characters do not fit in two units, so the call returns 0 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Zero length, null input, a length below -1, null output with a nonzero size and the
    // unsupported code page 850 each return 0; only the last call's error code is checked.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, wide, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -2, wide, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(850, 0, "abc", 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A flag value the conversion does not accept is reported as ERROR_INVALID_FLAGS, not as a bad
    // parameter.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x4, "abc", 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

    char text[8] = {};
    const WCHAR source[] = u"xyz";
    EXPECT_EQ(WideCharToMultiByte(437, 0, source, -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(437, 0, source, 3, text, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    BOOL used = FALSE;
    // For UTF-8 the used-default pointer must be null; passing one makes the call fail.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, source, 3, text, 8, nullptr, &used), 0) << "no default in UTF-8";
    EXPECT_EQ(WideCharToMultiByte(1252, 0, nullptr, 3, text, 8, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, source, 0, text, 8, nullptr, nullptr), 0);
    // A negative output size fails like the other bad arguments.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, source, 3, text, -1, nullptr, nullptr), 0);
}

}  // namespace
