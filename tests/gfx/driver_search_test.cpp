/*
 * Tests how opening a screen searches the display drivers, using three logging test drivers that
 * DriverScope installs. A DriverScope takes one init rule per driver (return 0 to open, -1 to
 * fail) and a driver name standing in for the variable. The shared log records every init, with
 * its arguments, and every call as "<driver>.<call>". Each test reads that log to check which
 * drivers were tried, in what order and with what arguments. It also checks what is left open or
 * installed once a search succeeds or fails.
 */
#include <gtest/gtest.h>

#include "gfx/screen/screen.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "test_drivers.h"

namespace {

using testing_drivers::always_fail;
using testing_drivers::always_open;
using testing_drivers::DriverScope;
using testing_drivers::log;

// Turns each logged init into "driver@rate", e.g. "GDI@75" or "GDI@0", so that a whole search can
// be compared against one vector.
std::vector<std::string> init_order() {
    std::vector<std::string> order;
    for (const auto& call : log().inits) order.push_back(call.driver + "@" + std::to_string(call.refresh_rate));
    return order;
}

// True only when none of the rt::kHookSlotCount slots is filled; used after a failed search to
// show that nothing was left installed.
bool all_hooks_zero() {
    for (int slot = 0; slot < rt::kHookSlotCount; ++slot) {
        if (rt::hook_slot_filled(slot)) return false;
    }
    return true;
}

// The name is matched without regard to case: each spelling selects the null driver, and no
// driver's init runs at all.
TEST(DriverSearch, NullInAnyCaseOpensWithoutCallingAnyInit) {
    for (const char* name : {"null", "NULL", "nUlL"}) {
        DriverScope scope(always_open, always_open, always_open, name);
        gfx::screen_res(400, 300, 8, 0, 0, 0);
        ASSERT_EQ(rt::get_error(), 0) << name;
        EXPECT_EQ(gfx::current_screen()->driver, &gfx::null_driver) << name;
        EXPECT_TRUE(log().inits.empty()) << name;
    }
}

// Flags of -1 choose the null driver even though GDI is named, so no driver's init is called.
TEST(DriverSearch, FlagsMinusOneOpensWithoutAWindowWhateverTheVariableSays) {
    DriverScope scope(always_open, always_open, always_open, "GDI");
    gfx::screen_res(64, 48, 8, 0, -1, 0);
    ASSERT_EQ(rt::get_error(), 0);
    EXPECT_EQ(gfx::current_screen()->driver, &gfx::null_driver);
    EXPECT_TRUE(log().inits.empty());
}

// With no name and every init failing, one attempt tries DirectX, GDI and OpenGL in turn, each
// first at the requested rate (75) and then at 0. The whole attempt runs twice, which gives 12
// inits; the search then fails with error 1 and no screen.
TEST(DriverSearch, WithoutTheVariableEveryDriverIsTriedTwiceInTwoAttempts) {
    DriverScope scope(always_fail, always_fail, always_fail, nullptr);
    gfx::screen_res(400, 300, 8, 0, 0, 75);
    EXPECT_EQ(rt::get_error(), 1);
    EXPECT_EQ(gfx::current_screen(), nullptr);
    EXPECT_TRUE(all_hooks_zero());
    std::vector<std::string> one_attempt{"DirectX@75", "DirectX@0", "GDI@75", "GDI@0", "OpenGL@75", "OpenGL@0"};
    std::vector<std::string> expected = one_attempt;
    expected.insert(expected.end(), one_attempt.begin(), one_attempt.end());
    EXPECT_EQ(init_order(), expected);
    // Every failed init is followed by that driver's exit.
    ASSERT_EQ(log().calls.size(), 24u);
    // Calls come in pairs, e.g. "GDI.init" then "GDI.exit": the text before '.' names the driver,
    // and the next call must be that driver's exit.
    for (std::size_t i = 0; i < log().calls.size(); i += 2) {
        std::string driver = log().calls[i].substr(0, log().calls[i].find('.'));
        EXPECT_EQ(log().calls[i + 1], driver + ".exit");
    }
    // The second attempt toggles full screen.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(log().inits[i].flags & 1, 0);
    for (std::size_t i = 6; i < 12; ++i) EXPECT_EQ(log().inits[i].flags & 1, 1);
}

// The lowercase "gdi" matches GDI. The rate-60 inits read as GDI alone, then the whole list, then
// GDI alone, then the whole list again.
TEST(DriverSearch, ANamedDriverIsTriedAloneFirstAndThirdAndTheOthersOnlyInBetweenAndLast) {
    DriverScope scope(always_fail, always_fail, always_fail, "gdi");
    gfx::screen_res(400, 300, 8, 0, 0, 60);
    EXPECT_EQ(rt::get_error(), 1);
    std::vector<std::string> drivers;
    for (const auto& call : log().inits) {
        if (call.refresh_rate == 60) drivers.push_back(call.driver);
    }
    EXPECT_EQ(drivers,
              (std::vector<std::string>{"GDI", "DirectX", "GDI", "OpenGL", "GDI", "DirectX", "GDI", "OpenGL"}));
    for (const auto& call : log().inits) {
        // Compares element addresses, so this is true only for the last six inits: the last
        // attempt over all three drivers, at both rates.
        bool fourth_attempt = &call >= &log().inits[log().inits.size() - 6];
        EXPECT_EQ(call.flags & 1, fourth_attempt ? 1 : 0) << call.driver;
    }
}

TEST(DriverSearch, TheFirstInitThatSucceedsEndsTheSearch) {
    // GDI fails at the requested rate and opens only at rate 0. The search stops at "GDI@0", and
    // OpenGL is never tried even though its rule always opens.
    auto open_at_any_rate = [](int32_t refresh, int32_t) { return refresh == 0 ? 0 : -1; };
    DriverScope scope(always_fail, open_at_any_rate, always_open, nullptr);
    gfx::screen_res(400, 300, 8, 0, 0, 85);
    ASSERT_EQ(rt::get_error(), 0);
    EXPECT_STREQ(gfx::current_screen()->driver->name, "GDI");
    EXPECT_EQ(init_order(), (std::vector<std::string>{"DirectX@85", "DirectX@0", "GDI@85", "GDI@0"}));
    const auto& opened = log().inits.back();
    EXPECT_EQ(opened.width, 400);
    EXPECT_EQ(opened.height, 300);
    EXPECT_EQ(opened.depth, 8);
    EXPECT_EQ(opened.title, gfx::screen_title());
}

TEST(DriverSearch, InitGetsDisplayRowsAndTheWindowFlags) {
    // Succeeds only when bit 0 of the flags is set, which happens first on the second attempt,
    // when full screen is toggled.
    auto open_second_attempt = [](int32_t, int32_t flags) { return flags & 1 ? 0 : -1; };
    DriverScope scope(open_second_attempt, always_fail, always_fail, nullptr);
    // screen_mode returns 0 once a driver has opened.
    EXPECT_EQ(gfx::screen_mode(2, 0, 0, 0x10, 0), 0);
    const auto& opened = log().inits.back();
    EXPECT_EQ(opened.height, 400) << "mode 2 doubles every row";
    EXPECT_EQ(opened.flags, 0x1D) << "0x10 brings 0x04 and 0x08; full screen toggled";
    EXPECT_STREQ(gfx::current_screen()->driver->name, "DirectX");
}

// Asking for an OpenGL window at 8 bits raises the depth to 16, both in the screen state and in
// the depth passed to init, and sets SCREEN_OPENGL on the screen.
TEST(DriverSearch, OpenGLFlagRaisesTheDepth) {
    DriverScope scope(always_fail, always_fail, always_open, nullptr);
    gfx::screen_res(320, 200, 8, 0, gfx::SCREEN_OPENGL_WINDOW, 0);
    ASSERT_EQ(rt::get_error(), 0);
    EXPECT_EQ(gfx::current_screen()->depth, 16);
    EXPECT_EQ(log().inits.back().depth, 16);
    EXPECT_TRUE(gfx::current_screen()->flags & gfx::SCREEN_OPENGL);
}

TEST(DriverSearch, AFailedOpeningClosesTheScreenThatWasOpen) {
    // Only the first rule, DirectX's, opens, so the first screen uses DirectX; that rule is then
    // made to fail for the second opening.
    DriverScope scope(always_open, always_fail, always_fail, nullptr);
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    ASSERT_NE(gfx::current_screen(), nullptr);
    testing_drivers::TestDriver<0>::rule = always_fail;
    // The log is cleared so that the first call it records belongs to the second opening.
    log() = {};
    gfx::screen_res(320, 200, 8, 0, 0, 0);
    EXPECT_EQ(rt::get_error(), 1);
    EXPECT_EQ(gfx::current_screen(), nullptr);
    EXPECT_TRUE(all_hooks_zero());
    ASSERT_FALSE(log().calls.empty());
    EXPECT_EQ(log().calls.front(), "DirectX.exit") << "the open screen's driver was closed first";
}

// Without a DriverScope the real list is searched; with the variable unset it opens nothing and
// fails with error 1.
TEST(DriverSearch, TheRealListOpensNothingYet) {
    const char* saved = std::getenv("RIZOR");
    // The value is copied before unsetenv, because the pointer from getenv may not stay valid;
    // only EXPECT checks follow, so the restore below still runs when a check fails.
    std::string kept = saved ? saved : "";
    unsetenv("RIZOR");
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    EXPECT_EQ(rt::get_error(), 1);
    EXPECT_EQ(gfx::current_screen(), nullptr);
    EXPECT_TRUE(all_hooks_zero());
    if (saved) setenv("RIZOR", kept.c_str(), 1);
}

}  // namespace
