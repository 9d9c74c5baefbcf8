// The runtime's clock and sleep.
#pragma once

#include <cstdint>

namespace rt {

// Seconds of the monotonic clock (arbitrary origin).
double timer_seconds();

// Sleeps through the sleep_ms slot, else on the console: -1 waits for a key;
// 100 ms or more end early (within about 50 ms) when a key arrives; shorter
// sleeps do not look at keys.
void sleep_for(int32_t milliseconds);

// Plain sleep of the calling thread (negative: none).
void sleep_milliseconds(int32_t milliseconds);

// The sleep that watches for keys, given the test that reads and clears a
// key-arrived flag: -1 sleeps in 50 ms steps until a key has arrived; 100 ms
// or more test before each 50 ms step while more than 50 ms remain, then
// sleep the rest; shorter sleeps are one sleep; other negative values none.
void sleep_watching_keys(int32_t milliseconds, bool (*key_arrived)());

}  // namespace rt
