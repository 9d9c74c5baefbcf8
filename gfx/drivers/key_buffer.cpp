/*
 * Keeps one shared ring of key codes: pushes set the key-available flag, and pops and
 * key_buffer_hit clear it. One slot stays empty, so equal indices mean the ring is empty.
 */
#include "gfx/drivers/key_buffer.h"

namespace gfx {

namespace {

KeyBuffer g_keys;

}  // namespace

KeyBuffer& key_buffer() { return g_keys; }

void key_buffer_push(int32_t code) {
    g_keys.codes[g_keys.write_index] = code;
    int32_t next = (g_keys.write_index + 1) % kKeyBufferSize;
    // When the ring is full, the read index moves one past `next`, dropping the oldest code: with
    // read 5 and write 4, next is 5 and read becomes 6.
    if (next == g_keys.read_index) g_keys.read_index = (g_keys.write_index + 2) % kKeyBufferSize;
    g_keys.write_index = next;
    g_keys.key_available = 1;
}

bool key_buffer_pending() { return g_keys.read_index != g_keys.write_index; }

bool key_buffer_pop(int32_t& code) {
    if (!key_buffer_pending()) return false;
    code = g_keys.codes[g_keys.read_index];
    g_keys.read_index = (g_keys.read_index + 1) % kKeyBufferSize;
    g_keys.key_available = 0;
    return true;
}

bool key_buffer_hit() {
    bool hit = g_keys.key_available != 0;
    g_keys.key_available = 0;
    return hit;
}

// Value-initialising zeroes the codes, both indices and the flag.
void key_buffer_clear() { g_keys = KeyBuffer{}; }

}  // namespace gfx
