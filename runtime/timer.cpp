#include "runtime/timer.h"

#include <time.h>

#include <cerrno>

#include "console/console.h"
#include "runtime/hooks.h"
#include "runtime/keys.h"

namespace rt {

namespace {

constexpr int32_t kKeyCheckInterval = 50;

bool console_key_has_arrived() {
    console::poll_input();
    return console_key_arrived();
}

}  // namespace

double timer_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleep_milliseconds(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void sleep_watching_keys(int32_t milliseconds, bool (*key_arrived)()) {
    if (milliseconds == -1) {
        while (!key_arrived()) sleep_milliseconds(kKeyCheckInterval);
        return;
    }
    if (milliseconds >= 100) {
        while (milliseconds > kKeyCheckInterval) {
            if (key_arrived()) return;
            sleep_milliseconds(kKeyCheckInterval);
            milliseconds -= kKeyCheckInterval;
        }
    }
    sleep_milliseconds(milliseconds);
}

void sleep_for(int32_t milliseconds) {
    if (auto handler = hooks().sleep_ms) {
        handler(milliseconds);
        return;
    }
    sleep_watching_keys(milliseconds, console_key_has_arrived);
}

}  // namespace rt
