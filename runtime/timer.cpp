/*
 * Supplies a monotonic clock in seconds and sleeps that may end early when a key arrives.
 * sleep_for uses the sleep_ms hook when one is set, else the console sleep, which polls console
 * input before each 50 ms step.
 */
#include "runtime/timer.h"

#include <time.h>

#include <cerrno>

#include "runtime/console_backend.h"
#include "runtime/keys.h"

namespace rt {

namespace {

constexpr int32_t kKeyCheckInterval = 50;

bool console_key_has_arrived() {
    // Input is polled first so keys already pending are taken in before the arrived flag is read.
    console_backend().poll_input();
    return console_key_arrived();
}

// The console version of the sleep slot: the key ring is the runtime's, so is
// this sleep.
void sleep_on_console(int32_t milliseconds) { sleep_watching_keys(milliseconds, console_key_has_arrived); }

}  // namespace

double timer_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleep_milliseconds(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    // Example: 1250 ms becomes 1 s and 250000000 ns.
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left back into `left`, so a signal interruption resumes for
    // only the remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void sleep_watching_keys(int32_t milliseconds, bool (*key_arrived)()) {
    if (milliseconds == -1) {
        while (!key_arrived()) sleep_milliseconds(kKeyCheckInterval);
        return;
    }
    // Example with 180 ms: test, sleep 50, giving 130; test, sleep 50, giving 80; test, sleep 50,
    // giving 30. The loop then stops and 30 ms are slept plainly. Under 100 ms there is no test at
    // all.
    if (milliseconds >= 100) {
        while (milliseconds > kKeyCheckInterval) {
            if (key_arrived()) return;
            sleep_milliseconds(kKeyCheckInterval);
            milliseconds -= kKeyCheckInterval;
        }
    }
    sleep_milliseconds(milliseconds);
}

void sleep_for(int32_t milliseconds) { dispatch_hook_or<&RuntimeHooks::sleep_ms>(sleep_on_console, milliseconds); }

}  // namespace rt
