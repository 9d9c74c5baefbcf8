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

}  // namespace rt
