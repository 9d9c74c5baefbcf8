/*
 * Tests how key input becomes program key codes. A plain character is its own code, and an
 * extended key is its scan code in the high byte with 0xFF in the low byte. The tests cover the
 * console translation tables, turning a code into text, the console key ring and its limit of 511
 * entries, and the key-reading functions that take from that ring. The last test feeds terminal
 * byte sequences through console::decode_input and then through the same translation, so both
 * input paths must give the same codes.
 */
#include "runtime/keys.h"

#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "runtime/strings.h"
#include "runtime/timer.h"

namespace {

using rt::KEY_ENHANCED;
using rt::KEY_LEFT_ALT;
using rt::KEY_LEFT_CTRL;
using rt::KEY_SHIFT;

// Copies the bytes before releasing the temporary descriptor. The length is masked with
// STR_LENGTH_MASK, and a null data pointer gives an empty string.
std::string text_of(rt::StringDescriptor* d) {
    std::string s = d->data ? std::string(d->data, d->length & rt::STR_LENGTH_MASK) : "";
    rt::str_temp_release(d);
    return s;
}

// Empties the ring and then reads the arrived flag, which clears it, so keys and flags left by an
// earlier test do not leak into the next.
void drain_console_keys() {
    while (rt::console_key_take() != rt::KEY_NONE) {}
    rt::console_key_arrived();
}

TEST(KeyTranslation, TheConsoleTables) {
    struct Case {
        const char* name;
        uint32_t character, scan, virtual_key, state;
        int32_t expected;
    } cases[] = {
        {"a", 'a', 0x1E, 'A', 0, 'a'},
        {"A with Shift", 'A', 0x1E, 'A', KEY_SHIFT, 'A'},
        {"Ctrl+A", 1, 0x1E, 'A', KEY_LEFT_CTRL, 1},
        {"Alt+A", 'a', 0x1E, 'A', KEY_LEFT_ALT, 0x1EFF},
        {"F1", 0, 0x3B, 0x70, 0, 0x3BFF},
        {"Shift+F1", 0, 0x3B, 0x70, KEY_SHIFT, 0x54FF},
        {"Alt+F10", 0, 0x44, 0x79, KEY_LEFT_ALT, 0x71FF},
        {"F12", 0, 0x58, 0x7B, 0, 0x86FF},
        {"cursor up", 0, 0x48, 0x26, KEY_ENHANCED, 0x48FF},
        {"Ctrl+cursor left", 0, 0x4B, 0x25, KEY_ENHANCED | KEY_LEFT_CTRL, 0x73FF},
        {"Alt+Delete", 0, 0x53, 0x2E, KEY_ENHANCED | KEY_LEFT_ALT, 0xA3FF},
        {"an enhanced key not in the table", 0, 0x30, 0, KEY_ENHANCED, -1},
        {"Escape", 27, 0x01, 0x1B, 0, 27},
        {"Alt+Escape", 27, 0x01, 0x1B, KEY_LEFT_ALT, 0x01FF},
        {"Enter", 13, 0x1C, 0x0D, 0, 13},
        {"keypad 7 without NumLock", 0, 0x47, 0x24, 0, 0x47FF},
        {"a key without character or table entry", 0, 0x59, 0, 0, -1},
        {"a character from an unknown scan code", 0x82, 0, 0, 0, 0x82},
    };
    // An expected value of -1 marks inputs that produce no key code at all.
    for (const Case& c : cases) {
        EXPECT_EQ(rt::console_key_translate(c.character, c.scan, c.virtual_key, c.state), c.expected) << c.name;
    }
}

TEST(KeyText, OneByteOrTheExtendedPair) {
    EXPECT_EQ(text_of(rt::key_code_text('a')), "a");
    // An extended code becomes two bytes, 0xFF followed by its high byte, and KEY_NONE becomes an
    // empty string.
    EXPECT_EQ(text_of(rt::key_code_text(0x48FF)), "\xFF\x48") << "cursor up";
    EXPECT_EQ(text_of(rt::key_code_text(rt::KEY_CLOSE_REQUEST)), "\xFFk");
    EXPECT_EQ(text_of(rt::key_code_text(rt::KEY_NONE)), "");
}

TEST(ConsoleKeyBuffer, HoldsAtMost511AndDropsTheOldest) {
    drain_console_keys();
    rt::KeyEventRecord event{};
    // Each code is its own index, so the oldest one left shows how many were dropped.
    for (int32_t code = 0; code < 600; ++code) rt::console_key_push(code, event);
    // 600 pushes into 511 slots drop codes 0 to 88, so the oldest kept is 89.
    EXPECT_EQ(rt::console_key_peek(), 600 - 511);
    EXPECT_TRUE(rt::console_key_arrived());
    EXPECT_FALSE(rt::console_key_arrived()) << "reading clears the flag";
    int32_t count = 0;
    while (rt::console_key_take() != rt::KEY_NONE) ++count;
    // Taking until KEY_NONE empties exactly the 511 codes held.
    EXPECT_EQ(count, 511);
}

TEST(ConsoleKeys, KeyTextWaitAndSleepUseTheRing) {
    drain_console_keys();
    EXPECT_EQ(text_of(rt::key_text()), "") << "no key";
    // key_waiting reports 1 with two keys queued, so it answers whether a key waits and does not
    // count them.
    EXPECT_EQ(rt::key_waiting(), 0);
    rt::KeyEventRecord event{};
    rt::console_key_push(0x48FF, event);
    rt::console_key_push('q', event);
    EXPECT_EQ(rt::key_waiting(), 1);
    // The extended key pushed first comes out first, as the two-byte text.
    EXPECT_EQ(text_of(rt::key_text()), "\xFF\x48");
    rt::console_key_push('r', event);
    rt::sleep_for(-1);  // a key has arrived since the last take: returns at once
    // The remaining keys come out in the order they were pushed.
    EXPECT_EQ(rt::key_wait(), 'q');
    EXPECT_EQ(rt::key_wait(), 'r');
    EXPECT_EQ(rt::key_held(0x1E), 0) << "a terminal reports no held keys";
}

TEST(TerminalInput, BytesBecomeKeyEvents) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int32_t> codes;
    } cases[] = {
        {"letters and digits", "aZ1!", {'a', 'Z', '1', '!'}},
        {"enter, tab, backspace", "\r\t\x7F", {13, 9, 8}},
        {"a lone escape", "\x1B", {27}},
        {"cursor keys", "\x1B[A\x1B[B\x1B[C\x1B[D", {0x48FF, 0x50FF, 0x4DFF, 0x4BFF}},
        {"home end insert delete", "\x1B[H\x1BOF\x1B[2~\x1B[3~", {0x47FF, 0x4FFF, 0x52FF, 0x53FF}},
        {"page keys", "\x1B[5~\x1B[6~", {0x49FF, 0x51FF}},
        {"function keys", "\x1BOP\x1BOS\x1B[15~\x1B[21~\x1B[24~", {0x3BFF, 0x3EFF, 0x3FFF, 0x44FF, 0x86FF}},
        {"modified cursor keys", "\x1B[1;5D\x1B[1;3A", {0x73FF, 0x98FF}},
        {"Alt and a letter", "\x1Bx", {0x2DFF}},
        {"Ctrl and a letter", "\x03", {3}},
        {"an unknown sequence is skipped", "\x1B[99zq", {'q'}},
        {"UTF-8 in code page 437", "\xC3\xA9", {0x82}},
        {"a stray continuation byte",
         "\x80"
         "b",
         {'b'}},
    };
    for (const Case& c : cases) {
        std::vector<console::TerminalKey> keys =
            console::decode_input(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        std::vector<int32_t> codes;
        for (const console::TerminalKey& key : keys) {
            // Sequences that decode to no key, such as an unknown escape or a stray continuation
            // byte, give KEY_NONE and are left out, so only real keys are compared.
            int32_t code = rt::console_key_translate(key.character, key.scan_code, key.virtual_key, key.control_state);
            if (code != rt::KEY_NONE) codes.push_back(code);
        }
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

}  // namespace
