// Display drivers for tests: they succeed or fail on demand and record every
// call in one shared log, in order.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gfx/drivers/driver.h"
#include "gfx/screen/screen.h"

namespace testing_drivers {

// Holds one entry per init call. A null title is kept as "".
struct InitCall {
    std::string driver;
    std::string title;
    int32_t width, height, depth, refresh_rate, flags;
};

// A single log is shared by all three drivers, so their calls stay interleaved in the order they
// happened.
struct DriverLog {
    std::vector<std::string> calls;  // "GDI.init", "GDI.exit", "GDI.lock", ...
    std::vector<InitCall> inits;
    std::vector<std::vector<int32_t>> palette;  // index, red, green, blue
    std::vector<std::string> titles;
};

// The function-local static gives one log for the whole program. DriverScope resets it.
inline DriverLog& log() {
    static DriverLog instance;
    return instance;
}

// Decides an init: (refresh rate, flags) -> 0 to open, non-zero to fail.
using InitRule = std::function<int(int32_t refresh_rate, int32_t flags)>;

// Each N has its own static name, rule and table, so three drivers can be installed at once. A
// later make with the same N overwrites them.
template <int N>
struct TestDriver {
    static inline std::string name;
    static inline InitRule rule;
    static inline gfx::DisplayDriver table;

    static void record(const char* operation) { log().calls.push_back(name + "." + operation); }
    static int init(const char* title, int32_t w, int32_t h, int32_t depth, int32_t refresh, int32_t flags) {
        record("init");
        log().inits.push_back({name, title ? title : "", w, h, depth, refresh, flags});
        // Without a rule, init fails with −1. Otherwise the rule's answer is returned as it
        // stands.
        return rule ? rule(refresh, flags) : -1;
    }
    static void exit() { record("exit"); }
    static void lock() { record("lock"); }
    static void unlock() { record("unlock"); }
    static void set_palette(int32_t index, int32_t red, int32_t green, int32_t blue) {
        // Palette writes are logged here only, not in calls.
        log().palette.push_back({index, red, green, blue});
    }
    static void set_window_title(const char* text) { log().titles.push_back(text); }

    static const gfx::DisplayDriver* make(const char* driver_name, InitRule init_rule) {
        name = driver_name;
        rule = std::move(init_rule);
        // Only name, init, exit, lock, unlock, set_palette and set_window_title are filled, and
        // the other entries are null. The name pointer stays valid until the next make for this N.
        table = gfx::DisplayDriver{name.c_str(), init,    exit,    lock,    unlock,
                                   set_palette,  nullptr, nullptr, nullptr, set_window_title,
                                   nullptr,      nullptr, nullptr, nullptr};
        return &table;
    }
};

inline int always_fail(int32_t, int32_t) { return -1; }
inline int always_open(int32_t, int32_t) { return 0; }

// Installs DirectX, GDI and OpenGL test drivers with the given rules, clears
// the log, and restores everything (driver list, RIZOR, the screen) at the end.
class DriverScope {
public:
    // RIZOR is saved before it is overwritten so the destructor can restore it, or unset it if it
    // had been absent. The log is reset after the drivers are installed.
    DriverScope(InitRule directx, InitRule gdi, InitRule opengl, const char* rizor) {
        const char* saved = std::getenv("RIZOR");
        had_rizor_ = saved != nullptr;
        if (had_rizor_) saved_rizor_ = saved;
        if (rizor) {
            setenv("RIZOR", rizor, 1);
        } else {
            unsetenv("RIZOR");
        }
        list_[0] = TestDriver<0>::make("DirectX", std::move(directx));
        list_[1] = TestDriver<1>::make("GDI", std::move(gdi));
        list_[2] = TestDriver<2>::make("OpenGL", std::move(opengl));
        // A null entry ends the list.
        list_[3] = nullptr;
        previous_ = gfx::use_driver_list(list_);
        log() = DriverLog{};
    }
    ~DriverScope() {
        // The screen is closed while the test drivers are still installed, before the previous
        // list comes back.
        gfx::screen_close();
        gfx::use_driver_list(previous_);
        if (had_rizor_) {
            setenv("RIZOR", saved_rizor_.c_str(), 1);
        } else {
            unsetenv("RIZOR");
        }
    }
    // A copy would restore the list and RIZOR twice.
    DriverScope(const DriverScope&) = delete;
    DriverScope& operator=(const DriverScope&) = delete;

private:
    const gfx::DisplayDriver* list_[4];
    const gfx::DisplayDriver* const* previous_;
    bool had_rizor_;
    std::string saved_rizor_;
};

}  // namespace testing_drivers
