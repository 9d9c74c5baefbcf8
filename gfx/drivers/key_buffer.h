// The window's key buffer: a ring of 16 key codes that the window fills and
// the graphics key input empties, with the key-available flag that the
// graphics sleep watches.
//
// Both sides touch it with the screen lock held (the window runs under it).
#pragma once

#include <cstdint>

namespace gfx {

inline constexpr int kKeyBufferSize = 16;

struct KeyBuffer {
    int32_t codes[kKeyBufferSize];
    int32_t write_index;
    int32_t read_index;
    int32_t key_available;
};

KeyBuffer& key_buffer();

// Stores a code; a push into a full ring (15 codes) drops the oldest.
void key_buffer_push(int32_t code);
// True when a code waits.
bool key_buffer_pending();
// Takes the oldest code into `code`; false (code untouched) when none waits.
// Taking a code clears the key-available flag.
bool key_buffer_pop(int32_t& code);
// Reads and clears the key-available flag.
bool key_buffer_hit();
// Empties the ring.
void key_buffer_clear();

}  // namespace gfx
