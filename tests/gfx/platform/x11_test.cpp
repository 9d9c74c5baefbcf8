// The x11 backend of the platform layer: its pure parts (key and pixel
// translation, the library loader) on their own, and real windows on a
// private Xvfb driven with xdotool and read back with ImageMagick's import.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/x11/keys.h"
#include "gfx/drivers/platform/x11/pixels.h"
#include "gfx/drivers/platform/x11/windows.h"
#include "gfx/drivers/platform/x11/xlib.h"
#include "gfx/platform/xvfb.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using test_x11::run_command;
using test_x11::wait_until;
using test_x11::Xvfb;

//----------------------------------------------------------------------------
// Keys

struct KeycodeCase {
    // One key: an X key code, the key's name for failure messages, and the PC scan code with its
    // extended (0xE0 prefix) flag that the code must give.
    unsigned keycode;
    const char* key;
    x11::ScanCode scan;
};

// X key codes are the Linux input codes plus 8, so Escape's 1 becomes 9. Print Screen and keypad *
// share 0x37, and Num Lock and Pause share 0x45; only the extended flag tells them apart. Codes
// with no PC key, including 7 and 255, give {0, false}.
TEST(X11Keys, ScanCodesFollowTheLinuxKeyCodes) {
    const KeycodeCase cases[] = {
        {9, "Escape", {0x01, false}},         {38, "A", {0x1E, false}},
        {36, "Return", {0x1C, false}},        {50, "left Shift", {0x2A, false}},
        {62, "right Shift", {0x36, false}},   {37, "left Ctrl", {0x1D, false}},
        {105, "right Ctrl", {0x1D, true}},    {64, "left Alt", {0x38, false}},
        {108, "right Alt", {0x38, true}},     {111, "Up", {0x48, true}},
        {113, "Left", {0x4B, true}},          {116, "Down", {0x50, true}},
        {114, "Right", {0x4D, true}},         {118, "Insert", {0x52, true}},
        {119, "Delete", {0x53, true}},        {110, "Home", {0x47, true}},
        {115, "End", {0x4F, true}},           {112, "Page Up", {0x49, true}},
        {117, "Page Down", {0x51, true}},     {104, "keypad Enter", {0x1C, true}},
        {106, "keypad /", {0x35, true}},      {87, "keypad 1", {0x4F, false}},
        {63, "keypad *", {0x37, false}},      {133, "left Windows", {0x5B, true}},
        {134, "right Windows", {0x5C, true}}, {135, "Menu", {0x5D, true}},
        {107, "Print Screen", {0x37, true}},  {127, "Pause", {0x45, false}},
        {77, "Num Lock", {0x45, true}},       {94, "102nd key", {0x56, false}},
        {95, "F11", {0x57, false}},           {96, "F12", {0x58, false}},
        {191, "F13", {0x64, false}},          {7, "below the first key code", {0, false}},
        {92, "not a PC key", {0, false}},     {255, "past every key", {0, false}},
    };
    for (const KeycodeCase& c : cases) {
        EXPECT_EQ(x11::scan_code_from_keycode(c.keycode), c.scan) << c.key << " (key code " << c.keycode << ")";
    }
}

// Letters give their upper-case virtual key whatever the symbol's case. Both Return symbols give
// VK_RETURN. The keypad symbols for End and Delete (Num Lock off) give the navigation keys, and
// AltGr's ISO_Level3_Shift gives VK_RMENU. Symbols with no virtual key give 0.
TEST(X11Keys, VirtualKeysFollowTheKeySymbols) {
    const std::pair<unsigned long, UINT> cases[] = {
        {XK_a, 'A'},
        {XK_Z, 'Z'},
        {XK_0, '0'},
        {XK_9, '9'},
        {XK_F1, VK_F1},
        {XK_F12, VK_F12},
        {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},
        {XK_Escape, VK_ESCAPE},
        {XK_BackSpace, VK_BACK},
        {XK_Tab, VK_TAB},
        {XK_ISO_Left_Tab, VK_TAB},
        {XK_space, VK_SPACE},
        {XK_Up, VK_UP},
        {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},
        {XK_KP_0, VK_NUMPAD0},
        {XK_KP_9, VK_NUMPAD9},
        {XK_KP_End, VK_END},
        {XK_KP_Delete, VK_DELETE},
        {XK_KP_Add, VK_ADD},
        {XK_KP_Divide, VK_DIVIDE},
        {XK_KP_Decimal, VK_DECIMAL},
        {XK_Shift_L, VK_LSHIFT},
        {XK_Shift_R, VK_RSHIFT},
        {XK_Control_R, VK_RCONTROL},
        {XK_Alt_L, VK_LMENU},
        {XK_ISO_Level3_Shift, VK_RMENU},
        {XK_Super_L, VK_LWIN},
        {XK_Menu, VK_APPS},
        {XK_Caps_Lock, VK_CAPITAL},
        {XK_Num_Lock, VK_NUMLOCK},
        {XK_Pause, VK_PAUSE},
        {XK_Print, VK_SNAPSHOT},
        {XK_semicolon, VK_OEM_1},
        {XK_equal, VK_OEM_PLUS},
        {XK_comma, VK_OEM_COMMA},
        {XK_minus, VK_OEM_MINUS},
        {XK_period, VK_OEM_PERIOD},
        {XK_slash, VK_OEM_2},
        {XK_grave, VK_OEM_3},
        {XK_bracketleft, VK_OEM_4},
        {XK_backslash, VK_OEM_5},
        {XK_bracketright, VK_OEM_6},
        {XK_apostrophe, VK_OEM_7},
        {XK_less, VK_OEM_102},
        // No virtual key: the core then takes the scan code's.
        {XK_udiaeresis, 0},
        {XK_dead_acute, 0},
        {0x01004E00, 0},
    };
    for (const auto& [keysym, expected] : cases) {
        EXPECT_EQ(x11::virtual_key_from_keysym(keysym), expected) << "key symbol 0x" << std::hex << keysym;
    }
}

// Modifiers are chosen from the scan code and its extended flag alone. A layout that puts other
// symbols on those keys still gives left and right Shift, Control, Alt and Windows, and
// non-modifier scans give 0.
TEST(X11Keys, ModifiersAreTakenByPositionWhateverTheLayoutCallsThem) {
    const std::pair<x11::ScanCode, UINT> cases[] = {
        {{0x2A, false}, VK_LSHIFT},  {{0x36, false}, VK_RSHIFT}, {{0x1D, false}, VK_LCONTROL},
        {{0x1D, true}, VK_RCONTROL}, {{0x38, false}, VK_LMENU},  {{0x38, true}, VK_RMENU},
        {{0x5B, true}, VK_LWIN},     {{0x5C, true}, VK_RWIN},    {{0x1E, false}, 0},
        {{0x48, true}, 0},
    };
    for (const auto& [scan, expected] : cases) {
        EXPECT_EQ(x11::modifier_virtual_key(scan), expected)
            << "scan 0x" << std::hex << scan.code << " " << scan.extended;
    }
}

// unicode_from_keysym gives the character a symbol types, or -1 for keys that type none.
// cp1252_from_unicode then gives that character's code page 1252 byte, or -1. Latin-1 symbols keep
// their value, while the euro sign, Scaron and the Unicode symbol 0x0100201C land in 0x80–0x9F.
// Symbols of the form 0x01000000 plus a code point carry that code point.
TEST(X11Keys, CharactersComeInCodePage1252) {
    struct Case {
        unsigned long keysym;
        int32_t unicode, cp1252;
    };
    const Case cases[] = {
        {XK_a, 'a', 'a'},
        {XK_A, 'A', 'A'},
        {XK_eacute, 0xE9, 0xE9},
        {XK_nobreakspace, 0xA0, 0xA0},
        {XK_EuroSign, 0x20AC, 0x80},
        {XK_Scaron, 0x0160, 0x8A},
        {0x0100201C, 0x201C, 0x93},  // a Unicode key symbol
        {XK_Return, 13, 13},
        {XK_BackSpace, 8, 8},
        {XK_Escape, 27, 27},
        {XK_KP_5, '5', '5'},
        {XK_KP_Multiply, '*', '*'},
        {0x01000394, 0x0394, -1},  // Greek Delta: no 1252 byte
        {XK_F1, -1, -1},
        {XK_Shift_L, -1, -1},
        {XK_dead_grave, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x11::unicode_from_keysym(c.keysym), c.unicode) << "key symbol 0x" << std::hex << c.keysym;
        // Only characters a key actually types are passed on to the code page lookup.
        if (c.unicode >= 0) EXPECT_EQ(x11::cp1252_from_unicode(c.unicode), c.cp1252) << "U+" << std::hex << c.unicode;
    }
    // Every byte of the code page comes back from its own character.
    for (int32_t byte = 0; byte < 256; ++byte) {
        // These five bytes have no character in code page 1252, so there is nothing to map back
        // from.
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;  // holes
        wchar_t wide = 0;
        WCHAR utf16 = 0;
        const char narrow = static_cast<char>(byte);
        // The ANSI conversion gives each byte's UTF-16 character, and cp1252_from_unicode must
        // invert it to the same byte.
        ASSERT_EQ(MultiByteToWideChar(kAnsiCodePage, 0, &narrow, 1, &utf16, 1), 1);
        wide = static_cast<wchar_t>(utf16);
        EXPECT_EQ(x11::cp1252_from_unicode(static_cast<int32_t>(wide)), byte) << "byte 0x" << std::hex << byte;
    }
}

// Each UTF-8 character outside Latin-1, and each sequence cut short, becomes exactly one '?'. So
// the four-byte character gives one '?', not four. Null gives an empty string.
TEST(X11Names, TitlesBecomeLatin1ForWmName) {
    EXPECT_EQ(x11::latin1_from_utf8("plain"), "plain");
    EXPECT_EQ(x11::latin1_from_utf8("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(x11::latin1_from_utf8("\xE2\x82\xAC 5"), "? 5");    // the euro sign is not Latin-1
    EXPECT_EQ(x11::latin1_from_utf8("\xF0\x9F\x98\x80!"), "?!");  // four bytes, one character
    EXPECT_EQ(x11::latin1_from_utf8("\xC3"), "?");                // cut short
    EXPECT_EQ(x11::latin1_from_utf8(nullptr), "");
}

//----------------------------------------------------------------------------
// Pixels

struct FormatCase {
    // A named target format and the bytes the two source pixels must become in it.
    const char* name;
    x11::ImageFormat format;
    std::vector<uint8_t> expected;  // the two pixels 0x00123456 and 0x00FF8001, in memory order
};

TEST(X11Pixels, ConvertsIntoEveryTrueColourFormat) {
    // An ImageFormat is bits per pixel, a most-significant-byte-first flag, an indexed flag and
    // the red, green and blue masks. For the 16-bit cases, 00010 001101 01010 is 0x11AA, stored
    // low byte first as AA 11, and the big-endian row reverses that. In 5-5-5, 0x08CA becomes CA
    // 08 and 0x7E00 becomes 00 7E.
    const FormatCase cases[] = {
        {"32-bit BGRX", {32, false, false, 0xFF0000, 0x00FF00, 0x0000FF}, {0x56, 0x34, 0x12, 0, 0x01, 0x80, 0xFF, 0}},
        {"32-bit XRGB", {32, true, false, 0xFF0000, 0x00FF00, 0x0000FF}, {0, 0x12, 0x34, 0x56, 0, 0xFF, 0x80, 0x01}},
        {"32-bit RGBX", {32, false, false, 0x0000FF, 0x00FF00, 0xFF0000}, {0x12, 0x34, 0x56, 0, 0xFF, 0x80, 0x01, 0}},
        {"24-bit packed", {24, false, false, 0xFF0000, 0x00FF00, 0x0000FF}, {0x56, 0x34, 0x12, 0x01, 0x80, 0xFF}},
        // 0x12 0x34 0x56 -> 00010 001101 01010; 0xFF 0x80 0x01 -> 11111 100000 00000.
        {"16-bit 5-6-5", {16, false, false, 0xF800, 0x07E0, 0x001F}, {0xAA, 0x11, 0x00, 0xFC}},
        {"16-bit 5-6-5 big-endian", {16, true, false, 0xF800, 0x07E0, 0x001F}, {0x11, 0xAA, 0xFC, 0x00}},
        // 00010 00110 01010; 11111 10000 00000.
        {"15-bit 5-5-5", {16, false, false, 0x7C00, 0x03E0, 0x001F}, {0xCA, 0x08, 0x00, 0x7E}},
    };
    // The second pixel's top byte is 0xFF. The expected bytes keep only its low 24 bits, so any
    // output of that byte fails.
    const uint32_t source[2] = {0x00123456, 0xFFFF8001};  // the top byte is not a colour
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const x11::ChannelPacker packer(c.format);
        // Four 0xEE bytes after the expected output catch a write past the two pixels.
        std::vector<uint8_t> out(c.expected.size() + 4, 0xEE);
        // The source is given as pixels, pitch, width, height and palette, and the destination as
        // a buffer and its row stride.
        x11::convert_pixels({source, 2, 2, 1, nullptr}, c.format, packer, nullptr, {out.data(), out.size()});
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.expected.size())),
                  c.expected);
        EXPECT_EQ(out[c.expected.size()], 0xEE) << "wrote past the row";
    }
}

// Widening must fill the low bits too, so that 0xFF becomes 0x3FF and not 0x3FC. The 8 bits repeat
// into the 10: 0x80 = 10000000 becomes 1000000010 = 0x202, which placed at bit 20 gives
// 0x20200000.
TEST(X11Pixels, FullIntensityStaysFullInWideChannels) {
    const x11::ImageFormat ten_bits{32, false, false, 0x3FF00000, 0x000FFC00, 0x000003FF};
    const x11::ChannelPacker packer(ten_bits);
    EXPECT_EQ(packer.pack(0xFFFFFF), 0x3FFFFFFFu);
    EXPECT_EQ(packer.pack(0x000000), 0u);
    EXPECT_EQ(packer.pack(0x800000), 0x20200000u);  // 0x80 -> 10 bits 0x202
}

// palette[1] is blue and palette[2] is red, so in BGRX they become FF 00 00 00 and 00 00 FF 00,
// and index 0 becomes four zeros.
TEST(X11Pixels, IndexedSourcesGoThroughThePaletteOrStayIndices) {
    std::vector<uint32_t> palette(256, 0);
    palette[1] = 0x0000FF;
    palette[2] = 0xFF0000;
    const uint8_t indices[4] = {1, 2, 0, 1};  // two rows of two, pitch 2
    // Onto true colour: the palette's colours.
    const x11::ImageFormat bgrx{32, false, false, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<uint8_t> wide(16, 0xEE);
    // An 8-byte destination stride holds exactly two 4-byte pixels, so the two rows land back to
    // back in the first 16 bytes.
    x11::convert_pixels({indices, 2, 2, 2, palette.data()}, bgrx, x11::ChannelPacker(bgrx), nullptr, {wide.data(), 8});
    EXPECT_EQ(wide, (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}));
    // Onto an 8-bit colormap: the indices themselves, row by row.
    const x11::ImageFormat indexed{8, false, true, 0, 0, 0};
    std::vector<uint8_t> narrow(8, 0xEE);
    x11::convert_pixels({indices, 2, 2, 2, palette.data()}, indexed, x11::ChannelPacker(indexed), nullptr,
                        {narrow.data(), 4});
    EXPECT_EQ(narrow, (std::vector<uint8_t>{1, 2, 0xEE, 0xEE, 0, 1, 0xEE, 0xEE}));
}

// Long rows of indices take a wide path on processors that have one; every
// width around its 64-pixel steps, rows narrower than their pitch, and a
// palette change between calls must give what the palette says, exactly.
TEST(X11Pixels, IndexedRowsOfEveryWidthTakeTheirColoursAndStayInTheirRows) {
    // A source pitch of width + 3 means each row must start at its own pitch, not at width. The
    // destination leaves one spare pixel per row, which must keep 0xEEEEEEEE. The second round
    // draws a new palette, so colours kept from the first call would show.
    const x11::ImageFormat bgrx{32, false, false, 0xFF0000, 0x00FF00, 0x0000FF};
    const x11::ChannelPacker packer(bgrx);
    uint32_t seed = 12345;
    // A 32-bit linear congruential step; unsigned arithmetic wraps it modulo 2^32, and the fixed
    // seed gives the same data on every run.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2; ++round) {
        std::vector<uint32_t> palette(256);
        // Shifting right by 8 leaves a 24-bit 0xRRGGBB with a zero top byte. That is what a BGRX
        // pixel reads as when taken as a uint32 on a little-endian processor, so a pixel can be
        // compared with its palette entry directly.
        for (uint32_t& colour : palette) colour = next() >> 8;
        for (int32_t width : {1, 63, 64, 65, 127, 128, 129, 200, 257}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", palette " << round);
            const int32_t pitch = width + 3, height = 3;
            std::vector<uint8_t> indices(static_cast<std::size_t>(pitch * height));
            // The top byte of each step gives an index from 0 to 255.
            for (uint8_t& index : indices) index = static_cast<uint8_t>(next() >> 24);
            const std::size_t stride = static_cast<std::size_t>(width + 1) * 4;
            std::vector<uint32_t> image(stride / 4 * height, 0xEEEEEEEE);
            x11::convert_pixels({indices.data(), pitch, width, height, palette.data()}, bgrx, packer, nullptr,
                                {reinterpret_cast<uint8_t*>(image.data()), stride});
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t index = indices[static_cast<std::size_t>(y * pitch + x)];
                    ASSERT_EQ(image[static_cast<std::size_t>(y) * (stride / 4) + static_cast<std::size_t>(x)],
                              palette[index])
                        << "at " << x << "," << y;
                }
                EXPECT_EQ(image[static_cast<std::size_t>(y) * (stride / 4) + static_cast<std::size_t>(width)],
                          0xEEEEEEEEu)
                    << "wrote past row " << y;
            }
        }
    }
}

// Each true-colour pixel takes the index of the closest entry: 0xF01010 goes to red at 10,
// 0x050505 to black at 30 and 0xFAFAFA to white at 40. The grey 0x7F817F goes to one of the many
// 0x808080 entries.
TEST(X11Pixels, TrueColourOnAColormapTakesTheNearestEntry) {
    std::vector<uint32_t> colours(256, 0x808080);
    colours[10] = 0xFF0000;
    colours[20] = 0x00FF00;
    colours[30] = 0x000000;
    colours[40] = 0xFFFFFF;
    x11::ColormapMatcher matcher;
    matcher.set_colours(colours.data());
    const uint32_t source[5] = {0xF01010, 0x10F010, 0x050505, 0xFAFAFA, 0x7F817F};
    const x11::ImageFormat indexed{8, false, true, 0, 0, 0};
    std::vector<uint8_t> out(5, 0xEE);
    x11::convert_pixels({source, 5, 5, 1, nullptr}, indexed, x11::ChannelPacker(indexed), &matcher, {out.data(), 5});
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 30);
    EXPECT_EQ(out[3], 40);
    EXPECT_NE(out[4], 10);  // grey: one of the grey entries
    EXPECT_EQ(colours[out[4]], 0x808080u);
    // A new colormap is matched anew.
    colours[50] = 0xF01010;
    matcher.set_colours(colours.data());
    EXPECT_EQ(matcher.nearest(0xF01010), 50);
}

//----------------------------------------------------------------------------
// The loader

TEST(X11Loader, MissingLibrariesLeaveNoTable) {
    // The flags are set first, so the test shows that a failed load clears the whole table, not
    // only the entries it would fill.
    x11::Xlib table;
    table.has_shm = true;  // whatever was there before goes
    // The library names come in the order X11, Xext, Xrandr, and without libX11 the whole load
    // fails.
    EXPECT_FALSE(x11::load_xlib({"libX11-not-there.so.6", "libXext.so.6", "libXrandr.so.2"}, &table));
    EXPECT_EQ(table.XOpenDisplay, nullptr);
    EXPECT_FALSE(table.has_shm || table.has_shape || table.has_randr);
}

TEST(X11Loader, TheBackendExistsExactlyWhenLibX11Does) {
    // The backend's existence and the process-wide table's loading must agree either way.
    EXPECT_EQ(x11_backend() != nullptr, x11::xlib() != nullptr);
    if (x11::xlib() == nullptr) GTEST_SKIP() << "libX11.so.6 is not installed";
    const x11::Xlib& x = *x11::xlib();
    EXPECT_NE(x.XOpenDisplay, nullptr);
    EXPECT_NE(x.XkbSetDetectableAutoRepeat, nullptr);
    // Optional parts: missing extension libraries leave their group empty.
    x11::Xlib without_extensions;
    // With only libX11 found the load still succeeds. Each extension group's flag stays false and
    // its entry points null.
    ASSERT_TRUE(x11::load_xlib({"libX11.so.6", "libXext-not-there.so", "libXrandr-not-there.so"}, &without_extensions));
    EXPECT_FALSE(without_extensions.has_shm);
    EXPECT_FALSE(without_extensions.has_shape);
    EXPECT_FALSE(without_extensions.has_randr);
    EXPECT_EQ(without_extensions.XShmPutImage, nullptr);
    EXPECT_EQ(without_extensions.XRRGetScreenInfo, nullptr);
}

//----------------------------------------------------------------------------
// Real windows on a private X server

struct Logged {
    // One message as record_message received it.
    HWND window;
    UINT message;
    WPARAM w_param;
    LPARAM l_param;
};

// A function-local static, so the log exists before any window procedure runs. start clears it for
// each test, and tests mark a position in it with its size before acting.
std::vector<Logged>& message_log() {
    static std::vector<Logged> log;
    return log;
}

// Logs every message of every window of the test class. WM_CLOSE returns 0 instead of reaching
// DefWindowProcA, which would destroy the window.
LRESULT record_message(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    message_log().push_back({window, message, w_param, l_param});
    if (message == WM_CLOSE) return 0;  // the test decides when windows go
    return DefWindowProcA(window, message, w_param, l_param);
}

// Coordinates packed into an lParam can be negative, so each half is read as a signed 16-bit
// value: 0xFFCE gives -50.
LONG low_signed(LPARAM value) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(value))); }
LONG high_signed(LPARAM value) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(value))); }
// A key message's lParam holds the scan code in bits 16–23, the extended flag in bit 24, the
// previous state in bit 30 and the transition in bit 31.
UINT scan_of(LPARAM l_param) { return (static_cast<uint32_t>(l_param) >> 16) & 0xFF; }
bool extended_of(LPARAM l_param) { return (static_cast<uint32_t>(l_param) & (1u << 24)) != 0; }

// What a test waits on: pumped messages, or a state outside the process.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // Each pass dispatches everything queued, then tests done, then sleeps 1 ms until the
    // deadline. done is checked after pumping, so messages that have arrived are seen before
    // giving up. Returns whether done came true.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Nothing to wait on between looks: X events arrive on a socket the
        // layer reads inside PeekMessageA.
        std::this_thread::sleep_for(1ms);
    }
}

// The first logged message after `from` that matches.
const Logged* find_message(std::size_t from, const std::function<bool(const Logged&)>& matches) {
    // Searches the log from index `from` on and returns a pointer into the log, or null.
    const std::vector<Logged>& log = message_log();
    for (std::size_t i = from; i < log.size(); ++i) {
        if (matches(log[i])) return &log[i];
    }
    return nullptr;
}

// Turns a pointer from find_message back into its index, for comparing the order of messages.
std::size_t index_of(const Logged* entry) { return static_cast<std::size_t>(entry - message_log().data()); }

bool wait_for_message(std::size_t from, HWND window, UINT message) {
    return pump_until([&] {
        return find_message(from, [&](const Logged& m) { return m.window == window && m.message == message; }) !=
               nullptr;
    });
}

// The numbers of a window's logged messages, for failure reports.
std::string describe_messages(std::size_t from, HWND window) {
    std::string text;
    for (std::size_t i = from; i < message_log().size(); ++i) {
        if (message_log()[i].window != window) continue;
        char number[16];
        std::snprintf(number, sizeof number, "0x%04X ", message_log()[i].message);
        text += number;
    }
    return text;
}

// The native X window id in decimal, the form the command-line tools take.
std::string x_id(HWND window) { return std::to_string(core::native_window_of(window)); }

// Where a window's client area is on the screen, by xwininfo (whatever
// frame a window manager put around it).
POINT position_on_screen(HWND window) {
    // Each label is 22 characters long, so atoi reads the number that follows it. A coordinate
    // stays -1 when its label is absent.
    const std::string info = run_command("xwininfo -id " + x_id(window)).output;
    POINT at{-1, -1};
    const std::size_t x = info.find("Absolute upper-left X:"), y = info.find("Absolute upper-left Y:");
    if (x != std::string::npos) at.x = std::atoi(info.c_str() + x + 22);
    if (y != std::string::npos) at.y = std::atoi(info.c_str() + y + 22);
    return at;
}

// xdotool, with the answer it printed; fails the test when it fails.
std::string xdotool(const std::string& arguments) {
    const test_x11::CommandResult result = run_command("xdotool " + arguments);
    EXPECT_EQ(result.status, 0) << "xdotool " << arguments;
    return result.output;
}

struct ServerOptions {
    // The depth of the Xvfb screen; whether the backend is told to use shared memory; and whether
    // openbox runs as a window manager.
    int depth = 24;
    bool shared_memory = true;
    bool window_manager = false;
};

// Each test gets its own Xvfb, and the platform layer switches to the x11
// backend on it; the next test gets a fresh one.
class X11Desktop : public testing::Test {
protected:
    // Skips when Xvfb, or openbox when asked for, is missing, and fails when libX11 or xdotool is.
    // The shared-memory variable is set before replace_backend switches to the x11 backend, and
    // the check after confirms it connected. The class is registered with CS_DBLCLKS, so a second
    // quick click arrives as WM_LBUTTONDBLCLK.
    void start(ServerOptions options = {}) {
        if (!Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_NE(x11::xlib(), nullptr) << "Xvfb is installed but libX11.so.6 cannot be loaded";
        ASSERT_FALSE(test_x11::find_program("xdotool").empty()) << "xdotool is not installed";
        server_ = std::make_unique<Xvfb>(Xvfb::Options{640, 480, options.depth, {}});
        ASSERT_TRUE(server_->running()) << "Xvfb did not start";
        if (options.window_manager) {
            if (!test_x11::WindowManager::installed()) GTEST_SKIP() << "openbox is not installed";
            window_manager_ = std::make_unique<test_x11::WindowManager>();
            ASSERT_TRUE(window_manager_->running()) << "openbox did not start";
        }
        setenv("RIZOR_X11_SHM", options.shared_memory ? "1" : "0", 1);
        detail::replace_backend(x11_backend());
        ASSERT_EQ(detail::backend(), x11_backend()) << "the x11 backend did not connect";
        message_log().clear();
        WNDCLASSA window_class{};
        window_class.style = CS_DBLCLKS;
        window_class.lpfnWndProc = record_message;
        window_class.lpszClassName = "rizor_x11_test";
        RegisterClassA(&window_class);
    }

    void SetUp() override { start(); }

    // Windows are destroyed before their class is unregistered, since a class with windows cannot
    // be. The backend is dropped before the window manager and server go.
    void TearDown() override {
        for (HWND window : windows_) DestroyWindow(window);
        UnregisterClassA("rizor_x11_test", nullptr);
        detail::replace_backend(nullptr);
        window_manager_.reset();
        server_.reset();
        unsetenv("RIZOR_X11_SHM");
    }

    // A visible window with the given client area, focused and ready for input.
    HWND make_window(const char* title, RECT client = {40, 30, 240, 180}, DWORD ex_style = 0,
                     DWORD style = WS_OVERLAPPEDWINDOW) {
        // AdjustWindowRect turns the requested client rectangle into a frame, so the client area
        // lands exactly at client.left, client.top.
        RECT frame = client;
        AdjustWindowRect(&frame, style, FALSE);
        HWND window =
            CreateWindowExA(ex_style, "rizor_x11_test", title, style | WS_VISIBLE, frame.left, frame.top,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        if (window != nullptr) windows_.push_back(window);
        return window;
    }

    HWND make_focused_window(const char* title, RECT client = {40, 30, 240, 180}, DWORD ex_style = 0,
                             DWORD style = WS_OVERLAPPEDWINDOW) {
        // The log mark is taken before the window exists, so its first WM_SETFOCUS is found
        // however early it comes.
        const std::size_t from = message_log().size();
        HWND window = make_window(title, client, ex_style, style);
        EXPECT_TRUE(wait_for_message(from, window, WM_SETFOCUS))
            << "the window never got the focus; its messages: " << describe_messages(from, window)
            << "; the foreground window: " << GetForegroundWindow();
        return window;
    }

    POINT client_origin(HWND window) {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return origin;
    }

    std::unique_ptr<Xvfb> server_;
    std::unique_ptr<test_x11::WindowManager> window_manager_;
    std::vector<HWND> windows_;
};

// A 24-bit Xvfb screen is reported as 32 bits per pixel with 8-bit masks, and the system metrics
// agree with its 640 by 480 size.
TEST_F(X11Desktop, ReportsTheScreenItRunsOn) {
    DesktopInfo info;
    ASSERT_TRUE(x11_backend()->desktop_info(&info));
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.bits_per_pixel, 32);
    EXPECT_EQ(info.red_mask, 0xFF0000u);
    EXPECT_EQ(info.green_mask, 0x00FF00u);
    EXPECT_EQ(info.blue_mask, 0x0000FFu);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
}

TEST_F(X11Desktop, AWindowAppearsWithItsTitle) {
    // The title ends in an ANSI byte, so the search matches only its ASCII start.
    HWND window = make_focused_window("Rizor x11 caf\xE9");
    const std::string found = xdotool("search --name \"^Rizor x11 caf\"");
    EXPECT_NE(found.find(x_id(window)), std::string::npos) << "xdotool found: " << found;
    // The caption in UTF-8 for window managers that read it, Latin-1 for the rest.
    const std::string utf8 = run_command("xprop -id " + x_id(window) + " -notype _NET_WM_NAME").output;
    // The ANSI byte reaches _NET_WM_NAME as its two-byte UTF-8 form.
    EXPECT_NE(utf8.find("caf\xC3\xA9"), std::string::npos) << utf8;
    ASSERT_TRUE(SetWindowTextA(window, "Renamed"));
    // The new title reaches the server only as messages are pumped, so getwindowname is polled.
    EXPECT_TRUE(pump_until([&] { return run_command("xdotool getwindowname " + x_id(window)).output == "Renamed\n"; }));
}

TEST_F(X11Desktop, AWindowSitsWhereItsClientAreaWasAskedAndMovesWhenTheServerMovesIt) {
    // The X window is the client area, so xwininfo shows it at the requested (50, 60) with the
    // requested 200 by 100 size.
    HWND window = make_focused_window("placed", {50, 60, 250, 160});
    EXPECT_EQ(position_on_screen(window).x, 50);
    EXPECT_EQ(position_on_screen(window).y, 60);
    const std::string geometry = xdotool("getwindowgeometry " + x_id(window));
    EXPECT_NE(geometry.find("Geometry: 200x100"), std::string::npos) << geometry;
    const std::size_t from = message_log().size();
    // A move made by the server arrives as WM_MOVE with the new client origin, and ClientToScreen
    // agrees with it afterwards.
    xdotool("windowmove " + x_id(window) + " 70 90");
    ASSERT_TRUE(wait_for_message(from, window, WM_MOVE));
    const Logged* move = find_message(from, [&](const Logged& m) { return m.message == WM_MOVE; });
    EXPECT_EQ(low_signed(move->l_param), 70);
    EXPECT_EQ(high_signed(move->l_param), 90);
    const POINT origin = client_origin(window);
    EXPECT_EQ(origin.x, 70);
    EXPECT_EQ(origin.y, 90);
}

// Presses the keys in order and releases them in reverse: "alt+x" holds Alt
// while x goes down and up.
std::string key_strokes(const std::string& keys) {
    // Splits the keys at each '+'; the loop runs while start <= size, so the last name is taken
    // too. "alt+x" gives "keydown alt+x keyup x keyup alt". An empty string or a trailing '+'
    // gives an empty name.
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= keys.size();) {
        std::size_t end = keys.find('+', start);
        if (end == std::string::npos) end = keys.size();
        names.push_back(keys.substr(start, end - start));
        start = end + 1;
    }
    std::string command = "keydown " + keys;
    for (auto name = names.rbegin(); name != names.rend(); ++name) command += " keyup " + *name;
    return command;
}

struct KeyCase {
    // A key chord as xdotool names it, and the message, virtual key, scan code, extended flag and
    // character its last key must give.
    const char* keys;  // as xdotool names them
    UINT message;      // of the last key going down
    WPARAM virtual_key;
    UINT scan;
    bool extended;
    int character;  // WM_CHAR or WM_SYSCHAR after it, -1 for none
};

class X11Keyboard : public X11Desktop {
protected:
    // Types each case's keys into `window` and checks its key messages and the
    // character after them.
    void expect_key_messages(HWND window, const std::vector<KeyCase>& cases) {
        // For each case, types the keys and waits for the key's release. It then checks the last
        // matching press before that release, the character logged right after the press, and the
        // release's own bits.
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.keys);
            const std::size_t from = message_log().size();
            xdotool(key_strokes(c.keys));
            // Keys that went down as system keys come up as system keys.
            const UINT up_message = c.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP;
            // Either release message is matched, so a wrong kind is reported by the check at the
            // end rather than by a timeout.
            auto key_up = [&](const Logged& m) {
                return m.window == window && (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) &&
                       m.w_param == c.virtual_key;
            };
            ASSERT_TRUE(pump_until([&] { return find_message(from, key_up) != nullptr; }));
            // The last press of the key before it goes up (xdotool holds Control_L
            // down while it types Control_R).
            const Logged* up = find_message(from, key_up);
            // Keeps the last matching press before the release, so a key pressed again ends up
            // checked on its final press.
            const Logged* down = nullptr;
            for (std::size_t i = from; i < index_of(up); ++i) {
                const Logged& m = message_log()[i];
                if (m.window == window && m.message == c.message && m.w_param == c.virtual_key) down = &m;
            }
            ASSERT_NE(down, nullptr);
            EXPECT_EQ(scan_of(down->l_param), c.scan);
            EXPECT_EQ(extended_of(down->l_param), c.extended);
            // The low word is the repeat count, and bits 30 and 31 are both clear for a first
            // press going down.
            EXPECT_EQ(LOWORD(static_cast<uintptr_t>(down->l_param)), 1) << "repeat count";
            EXPECT_EQ(static_cast<uint32_t>(down->l_param) >> 30, 0u) << "a first press, going down";
            // The character must be the very next logged message after the press. The bound check
            // keeps the read inside the log.
            const Logged* after = down + 1;
            const bool has_character =
                index_of(after) < message_log().size() && (after->message == WM_CHAR || after->message == WM_SYSCHAR);
            if (c.character < 0) {
                EXPECT_FALSE(has_character) << "character " << after->w_param;
            } else {
                ASSERT_TRUE(has_character);
                EXPECT_EQ(after->w_param, static_cast<WPARAM>(c.character));
            }
            EXPECT_EQ(up->message, up_message);
            EXPECT_EQ(scan_of(up->l_param), c.scan);
            // >> 30 == 3 means bit 30 (was down) and bit 31 (going up) are both set.
            EXPECT_EQ(static_cast<uint32_t>(up->l_param) >> 30, 3u) << "was down, going up";
        }
    }
};

// Ctrl+C types code 3, the letter's control code. Control_R reports plain VK_CONTROL with the
// extended flag set. Alt+X goes as WM_SYSKEYDOWN followed by WM_SYSCHAR. F10 is a system key that
// types nothing.
TEST_F(X11Keyboard, KeysGiveKeyMessagesWithScanCodesAndThenCharacters) {
    HWND window = make_focused_window("keys");
    expect_key_messages(window, {
                                    {"a", WM_KEYDOWN, 'A', 0x1E, false, 'a'},
                                    {"shift+a", WM_KEYDOWN, 'A', 0x1E, false, 'A'},
                                    {"Up", WM_KEYDOWN, VK_UP, 0x48, true, -1},
                                    {"KP_Enter", WM_KEYDOWN, VK_RETURN, 0x1C, true, '\r'},
                                    {"Escape", WM_KEYDOWN, VK_ESCAPE, 0x01, false, 0x1B},
                                    {"ctrl+c", WM_KEYDOWN, 'C', 0x2E, false, 3},
                                    {"Control_R", WM_KEYDOWN, VK_CONTROL, 0x1D, true, -1},
                                    {"alt+x", WM_SYSKEYDOWN, 'X', 0x2D, false, 'x'},
                                    {"F10", WM_SYSKEYDOWN, VK_F10, 0x44, false, -1},
                                });
}

TEST_F(X11Desktop, AHeldKeyRepeatsWithItsPreviousStateBit) {
    HWND window = make_focused_window("repeat");
    const std::size_t from = message_log().size();
    // The key stays held until the server's auto-repeat has given at least three presses.
    xdotool("keydown Right");
    auto downs = [&] {
        std::vector<const Logged*> found;
        for (std::size_t i = from; i < message_log().size(); ++i) {
            const Logged& m = message_log()[i];
            if (m.window == window && m.message == WM_KEYDOWN && m.w_param == VK_RIGHT) found.push_back(&m);
        }
        return found;
    };
    const bool repeated = pump_until([&] { return downs().size() >= 3; });
    // The key is released before the assertion, so a failure does not leave it held.
    xdotool("keyup Right");
    ASSERT_TRUE(repeated) << "no auto-repeat arrived";
    ASSERT_TRUE(wait_for_message(from, window, WM_KEYUP));
    const std::vector<const Logged*> presses = downs();
    // Only the first press has bit 30 clear; every repeat has it set.
    EXPECT_EQ(static_cast<uint32_t>(presses[0]->l_param) & (1u << 30), 0u) << "the first press";
    for (std::size_t i = 1; i < presses.size(); ++i) {
        EXPECT_NE(static_cast<uint32_t>(presses[i]->l_param) & (1u << 30), 0u) << "repeat " << i;
    }
    // Detectable auto-repeat: no release comes between the repeats.
    const Logged* release = find_message(from, [&](const Logged& m) { return m.message == WM_KEYUP; });
    // With detectable auto-repeat there is no release between repeats: the only WM_KEYUP comes
    // after the last press.
    EXPECT_GT(index_of(release), index_of(presses.back()));
}

TEST_F(X11Desktop, ThePointerGivesClientCoordinatesButtonsAndWheels) {
    // The client area starts at (100, 80), so the pointer at screen (130, 95) is at client (30,
    // 15).
    HWND window = make_focused_window("pointer", {100, 80, 300, 230});
    std::size_t from = message_log().size();
    xdotool("mousemove 130 95");
    auto move_to = [&](LONG x, LONG y) {
        return pump_until([&] {
            return find_message(from, [&](const Logged& m) {
                       return m.window == window && m.message == WM_MOUSEMOVE && low_signed(m.l_param) == x &&
                              high_signed(m.l_param) == y;
                   }) != nullptr;
        });
    };
    EXPECT_TRUE(move_to(30, 15)) << "no WM_MOUSEMOVE at client (30, 15)";

    // A button number as xdotool names it and the messages its press and release give.
    struct ButtonCase {
        const char* button;
        UINT down, up;
        WORD high_word;  // XBUTTON1/2 for the extra buttons
    };
    const ButtonCase buttons[] = {
        {"1", WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
        {"2", WM_MBUTTONDOWN, WM_MBUTTONUP, 0},
        {"3", WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
    };
    // Each click must give its press before its release, and the press must carry the client
    // position (30, 15).
    for (const ButtonCase& b : buttons) {
        SCOPED_TRACE(b.button);
        from = message_log().size();
        xdotool(std::string("click ") + b.button);
        ASSERT_TRUE(wait_for_message(from, window, b.up));
        const Logged* down = find_message(from, [&](const Logged& m) { return m.message == b.down; });
        ASSERT_NE(down, nullptr);
        EXPECT_LT(index_of(down), index_of(find_message(from, [&](const Logged& m) { return m.message == b.up; })));
        EXPECT_EQ(low_signed(down->l_param), 30);
        EXPECT_EQ(high_signed(down->l_param), 15);
    }

    struct WheelCase {
        const char* button;
        UINT message;
        int delta;
    };
    // One notch is 120. Buttons 4 and 5 turn the vertical wheel away from and toward the user, and
    // buttons 6 and 7 the horizontal wheel left and right.
    const WheelCase wheels[] = {
        {"4", WM_MOUSEWHEEL, 120}, {"5", WM_MOUSEWHEEL, -120}, {"6", WM_MOUSEHWHEEL, -120}, {"7", WM_MOUSEHWHEEL, 120}};
    for (const WheelCase& w : wheels) {
        SCOPED_TRACE(w.button);
        from = message_log().size();
        xdotool(std::string("click ") + w.button);
        ASSERT_TRUE(wait_for_message(from, window, w.message));
        const Logged* wheel = find_message(from, [&](const Logged& m) { return m.message == w.message; });
        EXPECT_EQ(static_cast<int16_t>(HIWORD(wheel->w_param)), w.delta);
        // Unlike button messages, wheel messages carry screen coordinates: (130, 95), not (30,
        // 15).
        EXPECT_EQ(low_signed(wheel->l_param), 130) << "wheel messages carry screen coordinates";
        EXPECT_EQ(high_signed(wheel->l_param), 95);
    }

    from = message_log().size();
    // Screen (101, 81) is client (1, 1), one pixel inside the corner.
    xdotool("mousemove 101 81");
    EXPECT_TRUE(move_to(1, 1));
}

TEST_F(X11Desktop, ACapturedPointerReportsMovesOutsideTheWindow) {
    // The client area starts at (100, 100), so screen (50, 300) is client (-50, 200) while
    // captured.
    HWND window = make_focused_window("capture", {100, 100, 200, 200});
    std::size_t from = message_log().size();
    xdotool("mousemove 150 150");
    ASSERT_TRUE(wait_for_message(from, window, WM_MOUSEMOVE));
    SetCapture(window);
    from = message_log().size();
    xdotool("mousemove 50 300");
    EXPECT_TRUE(pump_until([&] {
        return find_message(from, [&](const Logged& m) {
                   return m.window == window && m.message == WM_MOUSEMOVE && low_signed(m.l_param) == -50 &&
                          high_signed(m.l_param) == 200;
               }) != nullptr;
    })) << "no WM_MOUSEMOVE at client (-50, 200) while captured";
    // After the release, the move to (150, 160) gives client (50, 60) and shows that the earlier
    // moves have been dispatched. Only then is the log checked for a negative x from the move
    // outside.
    ReleaseCapture();
    xdotool("mousemove 150 150");
    from = message_log().size();
    xdotool("mousemove 60 310");
    xdotool("mousemove 150 160");  // back inside: a move the window does get
    ASSERT_TRUE(pump_until([&] {
        return find_message(from, [&](const Logged& m) {
                   return m.message == WM_MOUSEMOVE && low_signed(m.l_param) == 50 && high_signed(m.l_param) == 60;
               }) != nullptr;
    }));
    EXPECT_EQ(
        find_message(from, [&](const Logged& m) { return m.message == WM_MOUSEMOVE && low_signed(m.l_param) < 0; }),
        nullptr)
        << "released: moves outside go elsewhere";
}

TEST_F(X11Desktop, AFullScreenWindowWithoutAWindowManagerBypassesManagement) {
    // A frameless window covering the whole 640 by 480 screen bypasses management with
    // override-redirect when no window manager runs; a framed window does not.
    HWND full = make_window("full screen", {0, 0, 640, 480}, 0, WS_POPUP);
    HWND plain = make_window("plain", {10, 10, 110, 110});
    auto override_redirect = [](HWND window) {
        return run_command("xwininfo -id " + x_id(window)).output.find("Override Redirect State: yes") !=
               std::string::npos;
    };
    EXPECT_TRUE(override_redirect(full));
    EXPECT_FALSE(override_redirect(plain));
}

TEST_F(X11Desktop, ASecondQuickClickIsADoubleClick) {
    HWND window = make_focused_window("double");
    // Screen (100, 100) lies inside the default client area from (40, 30) to (240, 180).
    xdotool("mousemove 100 100");
    const std::size_t from = message_log().size();
    // Two clicks 30 ms apart. With CS_DBLCLKS on the class, the second press becomes
    // WM_LBUTTONDBLCLK, and four messages are expected in all.
    xdotool("click --repeat 2 --delay 30 1");
    auto left_button_messages = [&] {
        std::vector<UINT> clicks;
        for (std::size_t i = from; i < message_log().size(); ++i) {
            const UINT m = message_log()[i].message;
            if (message_log()[i].window == window &&
                (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK)) {
                clicks.push_back(m);
            }
        }
        return clicks;
    };
    ASSERT_TRUE(pump_until([&] { return left_button_messages().size() >= 4; }));
    EXPECT_EQ(left_button_messages(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(X11Desktop, LeavingTheClientAreaGivesMouseLeaveWhenAskedFor) {
    HWND window = make_focused_window("leave", {100, 100, 200, 200});
    std::size_t from = message_log().size();
    xdotool("mousemove 150 150");
    ASSERT_TRUE(wait_for_message(from, window, WM_MOUSEMOVE));
    // Leave tracking is asked for only once the pointer is inside. Screen (400, 400) is outside
    // the client area from (100, 100) to (200, 200).
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    ASSERT_TRUE(TrackMouseEvent(&request));
    from = message_log().size();
    xdotool("mousemove 400 400");
    EXPECT_TRUE(wait_for_message(from, window, WM_MOUSELEAVE));
}

TEST_F(X11Desktop, FocusMovesBetweenWindowsAsActivation) {
    HWND first = make_focused_window("first", {10, 10, 110, 110});
    // Searching from 0 is safe since start cleared the log for this test.
    const Logged* activated =
        find_message(0, [&](const Logged& m) { return m.window == first && m.message == WM_ACTIVATE; });
    ASSERT_NE(activated, nullptr);
    EXPECT_EQ(LOWORD(activated->w_param), WA_ACTIVE);
    const std::size_t from = message_log().size();
    // Focusing the second window must first deactivate the first with WA_INACTIVE.
    HWND second = make_focused_window("second", {200, 200, 300, 300});
    const Logged* deactivated =
        find_message(from, [&](const Logged& m) { return m.window == first && m.message == WM_ACTIVATE; });
    ASSERT_NE(deactivated, nullptr);
    EXPECT_EQ(LOWORD(deactivated->w_param), WA_INACTIVE);
    EXPECT_EQ(GetForegroundWindow(), second);
    // Back by request, as SetForegroundWindow asks for it.
    const std::size_t back = message_log().size();
    SetForegroundWindow(first);
    EXPECT_TRUE(wait_for_message(back, first, WM_SETFOCUS));
}

// The close box of a window manager sends WM_DELETE_WINDOW; a second client
// does the same here, there being no window manager.
void send_delete_window(unsigned long window) {
    // Opens its own connection to the server, as a second client would. It sends a WM_PROTOCOLS
    // client message naming WM_DELETE_WINDOW, and XSync flushes it before the connection closes.
    // The ASSERT returns early from this void function when the display cannot be opened.
    const x11::Xlib& x = *x11::xlib();
    Display* display = x.XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    x.XSendEvent(display, window, False, NoEventMask, &event);
    x.XSync(display, False);
    x.XCloseDisplay(display);
}

TEST_F(X11Desktop, TheCloseRequestGivesWmCloseAndTheWindowStays) {
    HWND window = make_focused_window("close me");
    const std::size_t from = message_log().size();
    // record_message answers WM_CLOSE with 0, so the window and its X window remain.
    send_delete_window(core::native_window_of(window));
    ASSERT_TRUE(wait_for_message(from, window, WM_CLOSE));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(xdotool("search --name \"^close me$\"").find(x_id(window)), std::string::npos);
}

TEST_F(X11Desktop, ExposedAreasArePaintedAgain) {
    HWND window = make_focused_window("paint");
    EXPECT_TRUE(wait_for_message(0, window, WM_PAINT)) << "the first map exposes the whole window";
    // Unmapping and mapping again exposes it again.
    const std::size_t from = message_log().size();
    // --sync makes xdotool wait until the server has unmapped, and then mapped, the window.
    xdotool("windowunmap --sync " + x_id(window));
    xdotool("windowmap --sync " + x_id(window));
    EXPECT_TRUE(wait_for_message(from, window, WM_PAINT));
}

// What import reads back of a window: 8-bit RGB triples, row by row.
std::vector<uint8_t> read_back(HWND window, int width, int height) {
    // import writes the window's pixels as raw 8-bit RGB to standard output. Output of any other
    // size than width × height × 3 bytes gives an empty result, so callers polling with it try
    // again.
    const test_x11::CommandResult shot = run_command("import -window " + x_id(window) + " -depth 8 rgb:-");
    if (shot.status != 0 || shot.output.size() != static_cast<std::size_t>(width * height * 3)) return {};
    return std::vector<uint8_t>(shot.output.begin(), shot.output.end());
}

struct BitmapInfo256 {
    // A header followed by room for all 256 colours of an 8-bit palette.
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// Red is 4x, green 5y and blue (7x + 3y) & 0xFF: (1, 2) gives 0x040A0D. With x < 64 and y < 48,
// red and green stay below 256.
uint32_t pattern_colour(int x, int y) {
    return static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | ((x * 7 + y * 3) & 0xFF));
}

// Compares channel by channel at the precision the screen keeps.
bool same_at_depth(uint32_t expected, const uint8_t* actual, int depth) {
    // A 16-bit screen keeps only 5, 6 and 5 bits, so only those top bits are compared. A wanted
    // 0x04 shown as 0x07 matches in red, since both are 0 after >> 3.
    const int bits[3] = {depth == 16 ? 5 : 8, depth == 16 ? 6 : 8, depth == 16 ? 5 : 8};
    for (int channel = 0; channel < 3; ++channel) {
        // Takes red, green and blue in turn from 0xRRGGBB by shifting right 16, 8 and 0.
        const int want = static_cast<int>(expected >> (16 - 8 * channel)) & 0xFF;
        if ((want >> (8 - bits[channel])) != (actual[channel] >> (8 - bits[channel]))) return false;
    }
    return true;
}

// Why the window's first width x height pixels do not show `expected_at`
// (0xRRGGBB of each pixel) at the screen's precision; empty when they do.
template <typename Expected>
std::string picture_mismatch(HWND window, int width, int height, int depth, const Expected& expected_at) {
    // Reads the window back and returns a message naming the first pixel that differs at the
    // screen's precision, or an empty string when all match.
    const std::vector<uint8_t> shot = read_back(window, width, height);
    if (shot.empty()) return "no picture read back";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* got = &shot[static_cast<std::size_t>((y * width + x) * 3)];
            if (!same_at_depth(expected_at(x, y), got, depth)) {
                char text[128];
                std::snprintf(text, sizeof text, "first wrong pixel (%d, %d): 0x%06X shown as %02X%02X%02X", x, y,
                              expected_at(x, y), got[0], got[1], got[2]);
                return text;
            }
        }
    }
    return {};
}

// Lets gtest print a parameter as its depth and transport in test output.
void PrintTo(const ServerOptions& options, std::ostream* out) {
    *out << options.depth << " bits, " << (options.shared_memory ? "shared memory" : "plain requests");
}

// Starts each test's server with the parameter's depth and shared-memory setting.
class X11Presentation : public X11Desktop, public testing::WithParamInterface<ServerOptions> {
protected:
    void SetUp() override { start(GetParam()); }
};

TEST_P(X11Presentation, PixelsReadBackExactly) {
    if (test_x11::find_program("import").empty()) GTEST_SKIP() << "ImageMagick's import is not installed";
    const int depth = GetParam().depth;
    constexpr int kWidth = 64, kHeight = 48;
    HWND window = make_focused_window("pixels", {20, 20, 20 + kWidth, 20 + kHeight});
    HDC device = GetDC(window);
    std::vector<uint32_t> rgb(kWidth * kHeight);
    std::vector<uint8_t> indices(kWidth * kHeight);
    BitmapInfo256 info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kWidth;
    // Row 0 is then the top row, the same order in which import writes pixels.
    info.header.biHeight = -kHeight;  // top-down
    info.header.biPlanes = 1;
    info.header.biCompression = BI_RGB;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            rgb[static_cast<std::size_t>(y * kWidth + x)] = pattern_colour(x, y);
            indices[static_cast<std::size_t>(y * kWidth + x)] = static_cast<uint8_t>((x + y * 3) & 0xFF);
        }
    }
    for (int i = 0; i < 256; ++i) {
        // RGBQUAD's fields are blue, green, red, reserved, so entry i has blue i, green 255 − i
        // and red i × 3 wrapping in a BYTE. expected_at reads them back by field name.
        info.colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
    }
    // An 8-bit desktop shows indexed pictures through its colormap; the
    // others are given true colour.
    const bool indexed = depth == 8;
    // Only the bit count changes between the two pictures; the palette is read only in the 8-bit
    // case.
    info.header.biBitCount = indexed ? 8 : 32;
    const void* bits = indexed ? static_cast<const void*>(indices.data()) : rgb.data();
    // The return value is the number of scan lines drawn, all 48.
    ASSERT_EQ(SetDIBitsToDevice(device, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, bits,
                                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS),
              kHeight);
    auto expected_at = [&](int x, int y) {
        if (!indexed) return pattern_colour(x, y);
        const RGBQUAD& q = info.colours[indices[static_cast<std::size_t>(y * kWidth + x)]];
        return static_cast<uint32_t>(q.rgbRed << 16 | q.rgbGreen << 8 | q.rgbBlue);
    };
    std::string mismatch;
    auto shows_the_picture = [&] {
        mismatch = picture_mismatch(window, kWidth, kHeight, depth, expected_at);
        return mismatch.empty();
    };
    // What reaches the screen can lag behind the call, so the picture is read back until it
    // matches or the time runs out.
    EXPECT_TRUE(pump_until(shows_the_picture)) << mismatch;
    ReleaseDC(window, device);
}

// A DirectDraw object made through the module, as the DirectX driver makes it.
IDirectDraw2* make_direct_draw() {
    // The module is loaded through the layer's LoadLibraryA. The IDirectDraw2 returned holds the
    // reference QueryInterface added after the first object is released. Returns null if
    // DirectDrawCreate is absent or fails.
    HMODULE module = LoadLibraryA("ddraw.dll");
    auto create = reinterpret_cast<DirectDrawCreateFn>(GetProcAddress(module, "DirectDrawCreate"));
    IDirectDraw* first = nullptr;
    if (create == nullptr || create(nullptr, &first, nullptr) != DD_OK) return nullptr;
    void* second = nullptr;
    first->QueryInterface(IID_IDirectDraw2, &second);
    first->Release();
    return static_cast<IDirectDraw2*>(second);
}

// A channel value of 8 bits placed in a mask, keeping its top bits.
uint32_t into_mask(uint32_t value8, uint32_t mask) {
    // Finds the mask's lowest set bit and its run of set bits, then keeps that many top bits of
    // the value there. 0xAB into 0xF800 gives shift 11 and 5 bits, so 0xAB >> 3 = 0x15 becomes
    // 0xA800. A zero mask returns before the search, which would never end.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    int bits = 0;
    while (mask >> (shift + bits) & 1) ++bits;
    return (value8 >> (8 - bits)) << shift;
}

// Pixels written into a system-memory surface in the primary's own format
// and blitted to the window through the clipper are what the window shows.
TEST_P(X11Presentation, DirectDrawBltShowsTheSurfaceInTheScreensFormat) {
    if (test_x11::find_program("import").empty()) GTEST_SKIP() << "ImageMagick's import is not installed";
    // This parameter is skipped because DirectDraw is offered only over shared memory.
    if (!GetParam().shared_memory) GTEST_SKIP() << "DirectDraw is served with shared memory only";
    const int depth = GetParam().depth;
    constexpr int kWidth = 64, kHeight = 48;
    HWND window = make_focused_window("directdraw", {20, 20, 20 + kWidth, 20 + kHeight});
    IDirectDraw2* draw = make_direct_draw();
    ASSERT_NE(draw, nullptr);
    ASSERT_EQ(draw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(draw->CreateClipper(0, &clipper, nullptr), DD_OK);
    // The clipper bound to the window keeps blits to the primary inside it.
    clipper->SetHWnd(0, window);
    DDSURFACEDESC description{};
    description.dwSize = kDdSurfaceDescSize;
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(draw->CreateSurface(&description, &primary, nullptr), DD_OK);
    primary->SetClipper(clipper);
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    description.dwWidth = kWidth;
    description.dwHeight = kHeight;
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* back = nullptr;
    ASSERT_EQ(draw->CreateSurface(&description, &back, nullptr), DD_OK);
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    ASSERT_EQ(primary->GetPixelFormat(&format), DD_OK);
    // A 24-bit screen's primary surface uses 32 bits per pixel; the other depths report their own.
    EXPECT_EQ(static_cast<int>(format.dwRGBBitCount), depth == 24 ? 32 : depth);

    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) {
        entries[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
    }
    IDirectDrawPalette* palette = nullptr;
    // PALETTEENTRY's fields are red, green, blue, flags, so entry i has red i. That is unlike the
    // RGBQUAD palette elsewhere, which has the same numbers in a different field order.
    if (depth == 8) {
        ASSERT_EQ(draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
        ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    }
    auto expected_at = [&](int x, int y) {
        if (depth != 8) return pattern_colour(x, y);
        const PALETTEENTRY& e = entries[(x + y * 3) & 0xFF];
        return static_cast<uint32_t>(e.peRed << 16 | e.peGreen << 8 | e.peBlue);
    };
    DDSURFACEDESC locked{};
    locked.dwSize = kDdSurfaceDescSize;
    ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    const int bytes = static_cast<int>(format.dwRGBBitCount) / 8;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t rgb = pattern_colour(x, y);
            // Eight-bit surfaces take the palette index, and the others the pattern's channels
            // placed into the primary's own masks.
            const uint32_t value = depth == 8 ? static_cast<uint32_t>((x + y * 3) & 0xFF)
                                              : into_mask(rgb >> 16 & 0xFF, format.dwRBitMask) |
                                                    into_mask(rgb >> 8 & 0xFF, format.dwGBitMask) |
                                                    into_mask(rgb & 0xFF, format.dwBBitMask);
            uint8_t* at = static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch + x * bytes;
            // Copies the low `bytes` bytes of value, which on a little-endian processor are the
            // pixel's value.
            std::memcpy(at, &value, static_cast<std::size_t>(bytes));
        }
    }
    back->Unlock(locked.lpSurface);
    POINT origin = client_origin(window);
    // The primary covers the screen, so the destination is the client area's rectangle in screen
    // coordinates.
    RECT destination{origin.x, origin.y, origin.x + kWidth, origin.y + kHeight};
    ASSERT_EQ(primary->Blt(&destination, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    std::string mismatch;
    auto shows_the_picture = [&] {
        mismatch = picture_mismatch(window, kWidth, kHeight, depth, expected_at);
        return mismatch.empty();
    };
    EXPECT_TRUE(pump_until(shows_the_picture)) << mismatch;
    // Every object is released, the palette only when one was made.
    if (palette) palette->Release();
    back->Release();
    primary->Release();
    clipper->Release();
    draw->Release();
}

// Runs each presentation test at depth 24 with and without shared memory, and at depths 16 and 8
// with it. The name function turns each into names like Depth16SharedMemory.
INSTANTIATE_TEST_SUITE_P(Depths, X11Presentation,
                         testing::Values(ServerOptions{24, true}, ServerOptions{24, false}, ServerOptions{16, true},
                                         ServerOptions{8, true}),
                         [](const testing::TestParamInfo<ServerOptions>& info) {
                             return "Depth" + std::to_string(info.param.depth) +
                                    (info.param.shared_memory ? "SharedMemory" : "PlainRequests");
                         });

// DirectDraw and DirectInput are there only where windows can take pixels
// through shared memory; elsewhere they are missing, as uninstalled libraries.
TEST_F(X11Desktop, TheDirectXModulesAreServedWithSharedMemoryOnly) {
    // With shared memory both modules load. The backend is then dropped, the variable set to 0 and
    // the backend reconnected, the same order start uses. After that both loads fail with
    // ERROR_MOD_NOT_FOUND, as for a library that is not installed.
    HMODULE module = LoadLibraryA("ddraw.dll");
    EXPECT_NE(module, nullptr);
    EXPECT_NE(LoadLibraryA("dinput.dll"), nullptr);
    detail::replace_backend(nullptr);
    setenv("RIZOR_X11_SHM", "0", 1);
    detail::replace_backend(x11_backend());
    ASSERT_EQ(detail::backend(), x11_backend());
    EXPECT_EQ(LoadLibraryA("ddraw.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("dinput.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// The keyboard device reads the server's key map by scan code, keys with the
// 0xE0 prefix 0x80 further on.
TEST_F(X11Desktop, TheDirectInputKeyboardReadsTheKeyMap) {
    make_focused_window("keyboard");
    HMODULE module = LoadLibraryA("dinput.dll");
    auto create = reinterpret_cast<DirectInputCreateAFn>(GetProcAddress(module, "DirectInputCreateA"));
    ASSERT_NE(create, nullptr);
    IDirectInputA* input = nullptr;
    ASSERT_EQ(create(nullptr, 0x0300, &input, nullptr), DI_OK);
    IDirectInputDeviceA* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    DIOBJECTDATAFORMAT objects[256];
    // 256 optional button objects, object i at instance i, so byte i of the device state is the
    // key with that scan code.
    for (DWORD i = 0; i < 256; ++i) {
        objects[i] = DIOBJECTDATAFORMAT{&GUID_Key, i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_MAKEINSTANCE(i), 0};
    }
    const DIDATAFORMAT format{kDiDataFormatSize, kDiObjectDataFormatSize, DIDF_RELAXIS, 256, 256, objects};
    ASSERT_EQ(keyboard->SetDataFormat(&format), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    BYTE keys[256];
    // A key, the state byte that must read 0x80 while it is held, and a byte that must then stay
    // 0, or -1 for none. Up is 0x48 with the prefix, so it appears at 0xC8 while 0x48 stays 0.
    // Control_R appears at 0x1D + 0x80 = 0x9D.
    struct Case {
        const char* key;
        int down, not_down;
    } cases[] = {
        {"Control_R", 0x9D, -1},  // xdotool holds Control_L down while it types Control_R
        {"Control_L", 0x1D, 0x9D},
        {"Up", 0xC8, 0x48},
        {"a", 0x1E, 0x9E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        xdotool(std::string("keydown ") + c.key);
        EXPECT_TRUE(
            pump_until([&] { return keyboard->GetDeviceState(sizeof keys, keys) == DI_OK && keys[c.down] == 0x80; }));
        // Checked on the state read by the last successful poll.
        if (c.not_down >= 0) EXPECT_EQ(keys[c.not_down], 0);
        xdotool(std::string("keyup ") + c.key);
        EXPECT_TRUE(
            pump_until([&] { return keyboard->GetDeviceState(sizeof keys, keys) == DI_OK && keys[c.down] == 0; }));
    }
    keyboard->Release();
    input->Release();
    FreeLibrary(module);
}

TEST_F(X11Desktop, TheColourKeyShapesTheWindow) {
    // The client area is 40 by 40 at screen (100, 100); WS_EX_LAYERED allows the colour key that
    // follows.
    HWND window = make_focused_window("shaped", {100, 100, 140, 140}, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(window, 0x00FF00FF, 0, LWA_COLORKEY));
    // The left half in the key colour (magenta), the right half red.
    std::vector<uint32_t> pixels(40 * 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) pixels[static_cast<std::size_t>(y * 40 + x)] = x < 20 ? 0xFF00FF : 0xFF0000;
    }
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC device = GetDC(window);
    ASSERT_EQ(SetDIBitsToDevice(device, 0, 0, 40, 40, 0, 0, 0, 40, pixels.data(), &info, DIB_RGB_COLORS), 40);
    ReleaseDC(window, device);
    NativeWindow ours = 0;
    // Screen x 130 is client x 30, inside the red half.
    ASSERT_TRUE(x11_backend()->window_at({130, 120}, &ours));
    EXPECT_EQ(ours, core::native_window_of(window)) << "the red half is the window";
    // A nonzero value is put in first, so the 0 expected next shows that window_at wrote it.
    // Screen x 105 lies in the magenta half.
    ours = 12345;
    x11_backend()->window_at({105, 120}, &ours);
    EXPECT_EQ(ours, 0u) << "the key-coloured half is see-through";
}

TEST_F(X11Desktop, ThePointerWarpsAndStaysInsideItsConfinement) {
    HWND window = make_focused_window("confined", {100, 100, 200, 200});
    // The cursor set through the layer is read back from the server at the same screen point.
    ASSERT_TRUE(SetCursorPos(150, 160));
    POINT at{};
    ASSERT_TRUE(x11_backend()->get_cursor_pos(&at));
    EXPECT_EQ(at.x, 150);
    EXPECT_EQ(at.y, 160);
    RECT client{100, 100, 200, 200};
    ASSERT_TRUE(ClipCursor(&client));
    // The server keeps even a warp inside the confining window.
    ASSERT_TRUE(x11_backend()->warp_cursor({400, 400}));
    ASSERT_TRUE(x11_backend()->get_cursor_pos(&at));
    EXPECT_EQ(at.x, 199);
    EXPECT_EQ(at.y, 199);
    // With the confinement lifted, the same warp reaches (400, 400).
    ASSERT_TRUE(ClipCursor(nullptr));
    ASSERT_TRUE(x11_backend()->warp_cursor({400, 400}));
    ASSERT_TRUE(x11_backend()->get_cursor_pos(&at));
    EXPECT_EQ(at.x, 400);
    EXPECT_EQ(at.y, 400);
    (void)window;
}

TEST_F(X11Desktop, DisplayModesComeFromTheServer) {
    // The current mode is Xvfb's 640 by 480 at 32 bits per pixel.
    const Backend& x = *x11_backend();
    DisplayMode current;
    ASSERT_TRUE(x.current_mode(&current));
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.height, 480);
    EXPECT_EQ(current.bits_per_pixel, 32);
    bool listed = false;
    DisplayMode mode;
    // Lists modes until enum_mode returns false; 10000 bounds a list that never ends.
    for (int32_t i = 0; x.enum_mode(i, &mode); ++i) {
        ASSERT_LT(i, 10000) << "the list never ends";
        listed = listed || (mode.width == current.width && mode.height == current.height);
        EXPECT_EQ(mode.bits_per_pixel, 32);
    }
    EXPECT_TRUE(listed) << "the current mode is among those listed";
    // The current mode, or all zeros, succeeds. A size no mode has, or a depth other than the
    // server's, gives DISP_CHANGE_BADMODE.
    EXPECT_EQ(x.set_mode(DisplayMode{640, 480, 32, 0}, true), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(x.set_mode(DisplayMode{0, 0, 0, 0}, false), DISP_CHANGE_SUCCESSFUL) << "zeros keep the current mode";
    EXPECT_EQ(x.set_mode(DisplayMode{641, 479, 32, 0}, false), DISP_CHANGE_BADMODE);
    EXPECT_EQ(x.set_mode(DisplayMode{640, 480, 16, 0}, false), DISP_CHANGE_BADMODE) << "X keeps its depth";
    x.restore_mode();
}

TEST_F(X11Desktop, LosingTheServerClosesEveryWindowAndNothingHangs) {
    HWND first = make_focused_window("one", {10, 10, 110, 110});
    HWND second = make_focused_window("two", {200, 10, 300, 110});
    // Another thread keeps presenting while the server goes away.
    std::atomic<bool> stop{false};
    // A second thread keeps drawing into the second window while the server is killed, so drawing
    // on a lost connection must neither block nor crash.
    std::thread presenter([&] {
        std::vector<uint32_t> pixels(100 * 100, 0x336699);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -100, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC device = GetDC(second);
        while (!stop.load()) {
            SetDIBitsToDevice(device, 0, 0, 100, 100, 0, 0, 0, 100, pixels.data(), &info, DIB_RGB_COLORS);
        }
        ReleaseDC(second, device);
    });
    const std::size_t from = message_log().size();
    // The server goes at once, with no orderly shutdown.
    server_->kill_now();
    const bool both_closed = pump_until([&] {
        return find_message(from, [&](const Logged& m) { return m.window == first && m.message == WM_CLOSE; }) &&
               find_message(from, [&](const Logged& m) { return m.window == second && m.message == WM_CLOSE; });
    });
    // The presenter is stopped and joined before anything is asserted, so it does not outlive the
    // windows and fixture it uses.
    stop.store(true);
    presenter.join();
    EXPECT_TRUE(both_closed);
    // Nothing more reaches the server, and nothing fails hard.
    EXPECT_EQ(CreateWindowExA(0, "rizor_x11_test", "late", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    POINT at{};
    EXPECT_FALSE(x11_backend()->get_cursor_pos(&at));
    const std::size_t after = message_log().size();
    // A done that is at once true gives a single pump. A WM_CLOSE logged during it would be a
    // second close request for a window.
    pump_until([] { return true; });  // one more pump: the loss was reported already
    EXPECT_EQ(find_message(after, [](const Logged& m) { return m.message == WM_CLOSE; }), nullptr)
        << "each window is asked to close once";
}

//----------------------------------------------------------------------------
// Under a window manager

class X11ManagedDesktop : public X11Desktop {
protected:
    // The managed tests use a 24-bit screen with shared memory and openbox running.
    void SetUp() override { start({24, true, true}); }
};

std::string xprop(HWND window, const std::string& property) {
    return run_command("xprop -id " + x_id(window) + " " + property).output;
}

bool has_text(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(X11ManagedDesktop, TheWindowManagerFramesOnlyFramedStylesAndTheClientAreaStaysWhereAsked) {
    // No WS_THICKFRAME, so the window gets a caption but no sizing border.
    constexpr DWORD kFixedFrame = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND framed = make_focused_window("framed", {100, 120, 300, 220}, 0, kFixedFrame);
    HWND bare = make_window("bare", {350, 120, 450, 220}, 0, WS_POPUP);
    // A nonzero _NET_FRAME_EXTENTS shows that the window manager put a frame around the framed
    // window; the popup's extents stay all zero.
    EXPECT_TRUE(wait_until([&] {
        const std::string extents = xprop(framed, "_NET_FRAME_EXTENTS");
        return has_text(extents, " = ") && !has_text(extents, "= 0, 0, 0, 0");
    })) << xprop(framed, "_NET_FRAME_EXTENTS");
    EXPECT_TRUE(wait_until([&] { return has_text(xprop(bare, "_NET_FRAME_EXTENTS"), "= 0, 0, 0, 0"); }))
        << xprop(bare, "_NET_FRAME_EXTENTS");
    // Both xwininfo and the layer must put the client area at the requested (100, 120), not at the
    // frame's corner.
    const POINT shown = position_on_screen(framed), known = client_origin(framed);
    EXPECT_EQ(shown.x, 100);
    EXPECT_EQ(shown.y, 120);
    EXPECT_EQ(known.x, 100);
    EXPECT_EQ(known.y, 120);
    EXPECT_TRUE(has_text(xdotool("getwindowgeometry " + x_id(framed)), "Geometry: 200x100"));
    // Without a sizing border the size is fixed; with one it is free.
    const std::string fixed = xprop(framed, "WM_NORMAL_HINTS");
    EXPECT_TRUE(has_text(fixed, "minimum size: 200 by 100")) << fixed;
    EXPECT_TRUE(has_text(fixed, "maximum size: 200 by 100")) << fixed;
    // The default WS_OVERLAPPEDWINDOW has a sizing border, so no size limits are set.
    HWND sizable = make_window("sizable", {100, 300, 200, 400});
    EXPECT_FALSE(has_text(xprop(sizable, "WM_NORMAL_HINTS"), "minimum size")) << xprop(sizable, "WM_NORMAL_HINTS");
}

TEST_F(X11ManagedDesktop, AFrameMovedByTheWindowManagerMovesTheClientArea) {
    if (test_x11::find_program("wmctrl").empty()) GTEST_SKIP() << "wmctrl is not installed";
    HWND window = make_focused_window("moved", {100, 120, 300, 220});
    const std::size_t from = message_log().size();
    // The frame goes to (200, 150) as a drag would take it.
    run_command("wmctrl -i -r " + x_id(window) + " -e 0,200,150,-1,-1");
    ASSERT_TRUE(wait_for_message(from, window, WM_MOVE));
    // Waits until xwininfo and ClientToScreen agree on a new place away from x = 100.
    EXPECT_TRUE(pump_until([&] {
        const POINT shown = position_on_screen(window), known = client_origin(window);
        return shown.x == known.x && shown.y == known.y && shown.x != 100;
    })) << "X: "
        << position_on_screen(window).x << "," << position_on_screen(window).y
        << "; the layer: " << client_origin(window).x << "," << client_origin(window).y;
}

// Minimising through the window manager gives WM_SIZE with SIZE_MINIMIZED, and WM_ACTIVATE with
// WA_INACTIVE whose nonzero high word marks the window as minimised. SW_RESTORE then brings
// WM_STATE back to Normal.
TEST_F(X11ManagedDesktop, MinimisingOnTheDesktopGivesSizeMinimizedAndRestoringMapsItAgain) {
    HWND window = make_focused_window("minimise me");
    const std::size_t from = message_log().size();
    xdotool("windowminimize " + x_id(window));
    ASSERT_TRUE(pump_until([&] {
        return find_message(from, [&](const Logged& m) {
                   return m.window == window && m.message == WM_SIZE && m.w_param == SIZE_MINIMIZED;
               }) != nullptr;
    }));
    const Logged* deactivated = find_message(from, [&](const Logged& m) {
        return m.window == window && m.message == WM_ACTIVATE && LOWORD(m.w_param) == WA_INACTIVE;
    });
    ASSERT_NE(deactivated, nullptr);
    EXPECT_NE(HIWORD(deactivated->w_param), 0) << "minimised";
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(wait_until([&] { return has_text(xprop(window, "WM_STATE"), "Normal"); })) << xprop(window, "WM_STATE");
}

TEST_F(X11ManagedDesktop, AFramelessWindowOverTheWholeDesktopIsFullScreen) {
    // Under a window manager, a frameless window covering the screen is given
    // _NET_WM_STATE_FULLSCREEN and sits at 0,0 with size 640 by 480.
    HWND window = make_window("full screen", {0, 0, 640, 480}, 0, WS_POPUP);
    EXPECT_TRUE(wait_until([&] { return has_text(xprop(window, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); }))
        << xprop(window, "_NET_WM_STATE");
    const std::string geometry = xdotool("getwindowgeometry " + x_id(window));
    EXPECT_TRUE(has_text(geometry, "Position: 0,0")) << geometry;
    EXPECT_TRUE(has_text(geometry, "Geometry: 640x480")) << geometry;
}

TEST_F(X11ManagedDesktop, TopmostIsKeptAboveByTheWindowManager) {
    HWND window = make_focused_window("on top");
    // HWND_TOPMOST sets _NET_WM_STATE_ABOVE, and HWND_NOTOPMOST clears it.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_TRUE(wait_until([&] { return has_text(xprop(window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }));
    ASSERT_TRUE(SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_TRUE(wait_until([&] { return !has_text(xprop(window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(X11ManagedDesktop, TheForegroundIsAskedOfTheWindowManager) {
    HWND first = make_focused_window("first", {10, 10, 110, 110});
    make_focused_window("second", {200, 200, 300, 300});
    const std::size_t from = message_log().size();
    // SetForegroundWindow asks the window manager for the focus, and WM_SETFOCUS shows that it was
    // granted.
    SetForegroundWindow(first);
    EXPECT_TRUE(wait_for_message(from, first, WM_SETFOCUS));
}

TEST_F(X11ManagedDesktop, TheCloseBoxGivesWmClose) {
    if (test_x11::find_program("wmctrl").empty()) GTEST_SKIP() << "wmctrl is not installed";
    HWND window = make_focused_window("close box");
    const std::size_t from = message_log().size();
    // What the close box does: the window manager is asked to close it.
    run_command("wmctrl -i -c " + x_id(window));
    ASSERT_TRUE(wait_for_message(from, window, WM_CLOSE));
    EXPECT_TRUE(IsWindow(window));
}

}  // namespace

// On a German layout the keys type what their caps show there: u with
// diaeresis where US has the bracket, z and y swapped, sharp s beside 0.
TEST_F(X11Keyboard, ANonUsLayoutTypesItsOwnCharacters) {
    // The layout is switched before the window is made. Scan codes follow key positions: z and y
    // come at 0x15 and 0x2C, the reverse of the US layout. Virtual keys follow the symbol where it
    // has one, Z and Y. udiaeresis has none, so it takes VK_OEM_4 from scan 0x1A, and ssharp takes
    // VK_OEM_MINUS from 0x0C. Characters come as code page 1252 bytes.
    if (test_x11::find_program("setxkbmap").empty()) GTEST_SKIP() << "setxkbmap is not installed";
    ASSERT_EQ(test_x11::run_command("setxkbmap de").status, 0);
    HWND window = make_focused_window("layout");
    expect_key_messages(window, {
                                    {"udiaeresis", WM_KEYDOWN, VK_OEM_4, 0x1A, false, 0xFC},
                                    {"shift+udiaeresis", WM_KEYDOWN, VK_OEM_4, 0x1A, false, 0xDC},
                                    {"z", WM_KEYDOWN, 'Z', 0x15, false, 'z'},
                                    {"y", WM_KEYDOWN, 'Y', 0x2C, false, 'y'},
                                    {"ssharp", WM_KEYDOWN, VK_OEM_MINUS, 0x0C, false, 0xDF},
                                    {"a", WM_KEYDOWN, 'A', 0x1E, false, 'a'},
                                });
}
