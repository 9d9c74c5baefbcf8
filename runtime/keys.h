// Key input: key codes, the console's key ring and translation.
//
// A KeyCode is a character 0..255 (code page 437) or an extended key,
// scan * 256 + 255, with scan in the PC keyboard numbering (0x48 cursor up,
// 0x3B F1, 0x6B the close request). -1 means no key. Its text form is one
// byte, or 0xFF followed by the scan byte.
#pragma once

#include <cstdint>

#include "runtime/string_descriptor.h"

namespace rt {

inline constexpr int32_t KEY_NONE = -1;
inline constexpr int32_t KEY_CLOSE_REQUEST = 0x6BFF;

// Control-state bits of a key event.
inline constexpr uint32_t KEY_RIGHT_ALT = 0x1;
inline constexpr uint32_t KEY_LEFT_ALT = 0x2;
inline constexpr uint32_t KEY_RIGHT_CTRL = 0x4;
inline constexpr uint32_t KEY_LEFT_CTRL = 0x8;
inline constexpr uint32_t KEY_SHIFT = 0x10;
inline constexpr uint32_t KEY_ENHANCED = 0x100;

// The 20-byte console input record of a key event.
struct KeyEventRecord {
    uint16_t event_type;  // 1: key event
    uint16_t padding;
    int32_t key_down;
    uint16_t repeat_count;
    uint16_t virtual_key;
    uint16_t scan_code;
    uint16_t character;
    uint32_t control_state;
};
static_assert(sizeof(KeyEventRecord) == 20);

inline constexpr int kConsoleKeyRingSize = 512;

struct ConsoleKeyEntry {
    int32_t code;
    KeyEventRecord event;
};

// Ring of 512 entries (at most 511 codes; a push into a full ring drops the
// oldest), a key-arrived flag and the Alt-keypad accumulator.
struct ConsoleKeyBuffer {
    ConsoleKeyEntry entries[kConsoleKeyRingSize];
    int32_t head;  // next free entry
    int32_t tail;  // oldest entry
    int32_t key_arrived;
    int32_t alt_accumulator;
};

ConsoleKeyBuffer& console_key_buffer();
void console_key_push(int32_t code, const KeyEventRecord& event);
// Removes and returns the oldest code (clearing the key-arrived flag), or KEY_NONE.
int32_t console_key_take();
// The oldest code without removing it, or KEY_NONE.
int32_t console_key_peek();
// Reads and clears the key-arrived flag.
bool console_key_arrived();

// Turns a key event (character, PC scan code, virtual key, control state)
// into a KeyCode, or KEY_NONE.
int32_t console_key_translate(uint32_t character, uint32_t scan_code, uint32_t virtual_key, uint32_t control_state);

// The character a virtual key gives without modifiers (US layout), or 0.
uint32_t virtual_key_character(uint32_t virtual_key);

// A KeyCode's text form as a new temporary (the empty string for KEY_NONE or
// when no descriptor can be had).
StringDescriptor* key_code_text(int32_t code);

// The next key as text, without waiting (read_key_text slot, else the console).
StringDescriptor* key_text();
// Waits for the next key and returns its code (wait_key slot, else the console).
int32_t key_wait();
// 1 when a key waits (key_pending slot, else the console).
int32_t key_waiting();
// Console version of the key_down slot: a terminal reports no key state, so 0.
int32_t key_held(int32_t scan_code);

}  // namespace rt
