// The GDI driver on the virtual desktop: a real screen opened through it,
// drawn on, and read back from the window it shows.
#include "gfx/drivers/gdi/gdi_driver.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "gfx/core/palette.h"
#include "gfx/draw/lines.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"
#include "gfx/screen/screen.h"
#include "runtime/keys.h"

namespace {

using namespace platform;

// Waits for the update thread to show something, with a deadline.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class GdiDriver : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(use_virtual_desktop(desktop())); }
    void TearDown() override {
        gfx::screen_close();
        gfx::use_driver_list(nullptr);
    }

    virtual VirtualDesktopConfig desktop() { return {}; }

    // Opens a screen through the GDI driver alone.
    void open(int32_t width, int32_t height, int32_t depth, int32_t flags = 0) {
        static const gfx::DisplayDriver* const only_gdi[] = {&gfx::gdi_driver, nullptr};
        gfx::use_driver_list(only_gdi);
        unsetenv("RIZOR");
        gfx::screen_res(width, height, depth, 1, flags, 0);
        ASSERT_NE(gfx::current_screen(), nullptr);
        ASSERT_EQ(gfx::current_screen()->driver, &gfx::gdi_driver);
    }

    static HWND window() { return static_cast<HWND>(gfx::window_handle()); }

    // A filled box of `colour` (the screen's form of it) over the whole screen.
    static void fill(uint32_t colour) {
        const gfx::ScreenState& screen = *gfx::current_screen();
        gfx::draw_line(nullptr, 0, 0, static_cast<float>(screen.width - 1), static_cast<float>(screen.height - 1),
                       colour, gfx::LINE_BOX_FILLED, gfx::STYLE_SOLID, 0);
    }

    static bool window_shows(int32_t x, int32_t y, uint32_t rgb) {
        return vdesk::window_pixel(window(), x, y) == vdesk::desktop_pixel(rgb);
    }
};

TEST_F(GdiDriver, RowsGoStraightOrThroughARowBufferAsTheScreenNeeds) {
    struct Case {
        int32_t width, depth;
        bool row_buffer;
        int32_t row_pitch;
    } cases[] = {
        {400, 8, false, 0},    // a width that is a multiple of 4: rows as they are
        {401, 8, true, 404},   // padded to 4-byte rows
        {400, 16, true, 800},  // 16-bit bitmaps are 5-5-5: converted
        {400, 32, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide at " << c.depth << " bits");
        open(c.width, 300, c.depth);
        gfx::gdi::GdiLayout layout{};
        // The layout is the update thread's; read it under the screen lock.
        gfx::screen_lock();
        layout = gfx::gdi::gdi_layout();
        gfx::screen_unlock(0, -1);
        EXPECT_EQ(layout.has_row_buffer, c.row_buffer);
        EXPECT_EQ(layout.row_buffer_pitch, c.row_pitch);
        gfx::screen_close();
    }
}

TEST_F(GdiDriver, TheWindowShowsTheFramebuffersColours) {
    open(400, 300, 8);
    gfx::set_palette_colour(5, 0xFC, 0x80, 0x00);  // kept as 6-bit components, shown widened
    fill(5);
    const uint32_t expected = 0xFF8100;
    EXPECT_TRUE(eventually([&] { return window_shows(0, 0, expected) && window_shows(399, 299, expected); }));
    gfx::screen_close();

    for (int32_t depth : {16, 32}) {
        SCOPED_TRACE(depth);
        open(401, 300, depth);
        fill(0x00F08040);
        // Through 5-5-5 the low bits go: the window shows what 5 bits keep.
        uint32_t shown = depth == 16 ? 0x00F78442 : 0x00F08040;
        EXPECT_TRUE(eventually([&] { return window_shows(0, 0, shown) && window_shows(400, 299, shown); }));
        gfx::screen_close();
    }
}

TEST_F(GdiDriver, ModesPairFifteenWithSixteenAndTwentyFourWithThirtyTwo) {
    ASSERT_TRUE(use_virtual_desktop(VirtualDesktopConfig{
        .modes = {
            {640, 480, 15, 60}, {800, 600, 16, 60}, {1024, 768, 24, 60}, {1280, 1024, 32, 60}, {320, 200, 8, 70}}}));
    struct Case {
        int32_t depth;
        std::vector<int32_t> modes;
    } cases[] = {
        {16, {640 << 16 | 480, 800 << 16 | 600}},
        {15, {640 << 16 | 480, 800 << 16 | 600}},
        {32, {1024 << 16 | 768, 1280 << 16 | 1024}},
        {8, {320 << 16 | 200}},
        {4, {}},
    };
    for (const Case& c : cases) {
        int32_t count = -1;
        int32_t* modes = gfx::gdi::gdi_fetch_modes(c.depth, &count);
        std::vector<int32_t> found(modes, modes + (modes ? count : 0));
        std::free(modes);
        EXPECT_EQ(found, c.modes) << c.depth;
        EXPECT_EQ(count, static_cast<int32_t>(c.modes.size()));
    }
}

TEST_F(GdiDriver, AShapedWindowKeysOutTheMaskColour) {
    for (int32_t depth : {8, 32}) {
        SCOPED_TRACE(depth);
        open(400, 300, depth, gfx::SCREEN_SHAPED);
        vdesk::WindowView view;
        ASSERT_TRUE(vdesk::window_view(window(), &view));
        EXPECT_TRUE(view.keyed);
        EXPECT_EQ(view.colour_key, depth == 8 ? 0u : 0xFF00FFu);
        EXPECT_TRUE(view.ex_style & WS_EX_LAYERED);
        gfx::screen_close();
    }
}

TEST_F(GdiDriver, TheCloseBoxReachesTheProgramAsTheCloseRequest) {
    open(400, 300, 8);
    vdesk::close(window());
    EXPECT_TRUE(eventually([] { return rt::key_waiting() != 0; }));
    EXPECT_EQ(rt::key_wait(), rt::KEY_CLOSE_REQUEST);
}

}  // namespace
