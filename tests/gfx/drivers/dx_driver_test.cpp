// The DirectX driver on the virtual desktop: screens opened through it (and
// through the driver search, where it comes first), drawn on and read back
// from the window; full-screen mode search, lost surfaces, mode changes
// behind its back and the DirectInput keyboard. Below them the DirectDraw
// objects themselves, where a fault is easier to see than through a driver.
#include "gfx/drivers/dx/dx_driver.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/benchmark.h"
#include "app/benchmark_state.h"
#include "gfx/core/palette.h"
#include "gfx/draw/images.h"
#include "gfx/draw/lines.h"
#include "gfx/drivers/gdi/gdi_driver.h"
#include "gfx/drivers/key_buffer.h"
#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"
#include "gfx/screen/screen.h"
#include "runtime/strings.h"

namespace {

using namespace platform;

// Polls every 2 ms for up to 10 s, because the update thread shows changes some time after they
// are made. It checks once more after the deadline, so a condition that becomes true at the last
// moment still counts.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

HWND window() { return static_cast<HWND>(gfx::window_handle()); }

// What the driver chose; it belongs to the update thread, so it is read
// under the screen lock.
gfx::dx::DxLayout layout() {
    gfx::screen_lock();
    gfx::dx::DxLayout now = gfx::dx::dx_layout();
    gfx::screen_unlock(0, -1);
    return now;
}

// A filled box of `colour` over the whole screen.
void fill(uint32_t colour) {
    // A filled box from (0, 0) to (width-1, height-1) covers every pixel. On an 8-bit screen the
    // colour is a palette index (fill(5)); otherwise it is 0x00RRGGBB.
    const gfx::ScreenState& screen = *gfx::current_screen();
    gfx::draw_line(nullptr, 0, 0, static_cast<float>(screen.width - 1), static_cast<float>(screen.height - 1), colour,
                   gfx::LINE_BOX_FILLED, gfx::STYLE_SOLID, 0);
}

// Compares against desktop_pixel(rgb), the desktop's own encoding of the colour, so the same check
// works on any desktop format.
bool window_shows(int32_t x, int32_t y, uint32_t rgb) {
    return vdesk::window_pixel(window(), x, y) == vdesk::desktop_pixel(rgb);
}

// Each test gets a fresh default virtual desktop, with RIZOR unset so the search keeps its default
// order. TearDown closes the screen, restores the full driver list and registers the DirectX
// modules again, because one test unregisters them.
class DxDriver : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(use_virtual_desktop({}));
        unsetenv("RIZOR");
    }
    void TearDown() override {
        gfx::screen_close();
        gfx::use_driver_list(nullptr);
        register_directx_modules();
        gfx::key_buffer_clear();  // keys typed here are for no later test
    }

    // Opens a screen through the DirectX driver alone.
    static void open(int32_t width, int32_t height, int32_t depth, int32_t flags = 0) {
        // A null-terminated list, so the search can reach only the DirectX driver.
        static const gfx::DisplayDriver* const only_dx[] = {&gfx::dx_driver, nullptr};
        gfx::use_driver_list(only_dx);
        gfx::screen_res(width, height, depth, 1, flags, 0);
        ASSERT_NE(gfx::current_screen(), nullptr);
        ASSERT_EQ(gfx::current_screen()->driver, &gfx::dx_driver);
    }
};

//----------------------------------------------------------------------------
// The benchmark's picture on every desktop format

struct DesktopFormat {
    // Bits per pixel of the virtual desktop; blue_high asks for a desktop with blue in the high
    // bits.
    int32_t bits;
    bool blue_high;
    int32_t converter_bits;  // what the driver hands select_converter
    // Whether the driver is expected to pick a converter that swaps red and blue; this matches
    // blue_high in every row of the table.
    bool swapped;
};

// The pixel the window must hold for framebuffer pixel `index`.
uint32_t expected_pixel(const gfx::ScreenState& screen, uint8_t index, int32_t desktop_bits) {
    // An 8-bit desktop holds palette indices, so the window must hold the framebuffer's index
    // itself.
    if (desktop_bits == 8) return index;
    const uint32_t bgr = screen.palette_rgb[index];
    // Swaps the low and high bytes of the palette entry, e.g. 0x00112233 becomes 0x00332211, then
    // encodes the result for the desktop.
    const uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    return vdesk::desktop_pixel(rgb);
}

// The first wrong pixel, or "" when the window shows the framebuffer.
std::string first_difference(const gfx::ScreenState& screen, int32_t desktop_bits) {
    const std::vector<uint32_t> shown = vdesk::window_pixels(window());
    if (shown.size() != static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height)) return "window size";
    // On a 32-bit desktop only the low 24 bits are compared, so whatever the top byte holds is
    // ignored.
    const uint32_t mask = desktop_bits == 32 ? 0xFFFFFF : 0xFFFFFFFF;
    for (int32_t y = 0; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
            // The framebuffer is addressed by its pitch, while the window's pixels come packed
            // width to a row.
            const uint8_t index = screen.visible_buffer[static_cast<size_t>(y) * static_cast<size_t>(screen.pitch) +
                                                        static_cast<size_t>(x)];
            const uint32_t want = expected_pixel(screen, index, desktop_bits) & mask;
            const uint32_t got =
                shown[static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(x)] & mask;
            // Reports the first mismatch only, e.g. "(3, 7): 0 instead of 16711680".
            if (want != got) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                       " instead of " + std::to_string(want);
            }
        }
    }
    return "";
}

// Frees what start_up made (the key string and three images), clears the benchmark state and the
// fixed clock, then runs the driver fixture's teardown.
class DxBenchmarkPicture : public DxDriver {
protected:
    void TearDown() override {
        rt::str_destroy(&app::main_variables.key);
        for (gfx::ImageHeader* image :
             {app::main_variables.sprite_a, app::main_variables.sprite_b, app::main_variables.background}) {
            gfx::image_destroy(image);
        }
        app::main_variables = {};
        app::use_fixed_clock(0);
        DxDriver::TearDown();
    }
};

TEST_F(DxBenchmarkPicture, TheFirstFrameReadsBackFromTheWindowOnEveryDesktopFormat) {
    // The converter depth always equals the desktop depth, and every blue-high desktop needs the
    // swapped converter.
    const DesktopFormat formats[] = {
        {8, false, 8, false},   {15, false, 15, false}, {15, true, 15, true},
        {16, false, 16, false}, {16, true, 16, true},   {24, false, 24, false},
        {24, true, 24, true},   {32, false, 32, false}, {32, true, 32, true},
    };
    for (const DesktopFormat& format : formats) {
        SCOPED_TRACE(testing::Message() << format.bits << " bits" << (format.blue_high ? ", blue high" : ""));
        ASSERT_TRUE(use_virtual_desktop({.bits_per_pixel = format.bits, .blue_high = format.blue_high}));
        gfx::key_buffer_clear();
        app::main_variables = {};
        app::use_fixed_clock(0.001);
        double seed = 5;
        // The search itself, with RIZOR unset: DirectX comes first.
        ASSERT_EQ(app::start_up(&seed), app::StartUpError::none);
        const gfx::ScreenState& screen = *gfx::current_screen();
        ASSERT_EQ(screen.driver, &gfx::dx_driver);
        gfx::dx::DxLayout chosen = layout();
        EXPECT_EQ(chosen.converter_bits, format.converter_bits);
        EXPECT_EQ(chosen.converter_swapped, format.swapped);

        app::Pointer pointer{214, 144};
        EXPECT_EQ(app::run_frame(&pointer).code, 11);
        std::string difference;
        // The framebuffer is read under the screen lock, so the update thread cannot change it
        // mid-comparison. The last difference is kept for the failure message.
        EXPECT_TRUE(eventually([&] {
            gfx::screen_lock();
            difference = first_difference(screen, format.bits);
            gfx::screen_unlock(0, -1);
            return difference.empty();
        })) << difference;
        if (format.bits == 8) {
            // The palette went to the desktop along with the indices.
            const uint32_t bgr = screen.palette_rgb[14];
            EXPECT_EQ(vdesk::desktop_view().palette[14], (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF));
        }
        // Torn down by hand so that the next format starts from nothing; the fixture's own
        // TearDown still runs after the last pass.
        TearDown();
    }
}

//----------------------------------------------------------------------------
// Full screen

TEST_F(DxDriver, TheModeSearchTakesTheTwinDepthThenTallerModesWithThePictureCentred) {
    // The desktop offers only `modes`. display_height is the mode the driver must choose, and
    // y_offset is (display_height - height) / 2: e.g. (240 - 200) / 2 = 20, (480 - 350) / 2 = 65,
    // (600 - 500) / 2 = 50. A 16-bit request may take a 15-bit mode, and a 32-bit request a 24-bit
    // one.
    struct Case {
        const char* name;
        int32_t width, height, depth;
        std::vector<DisplayMode> modes;
        int32_t display_height, y_offset;
        uint32_t flags;
    } cases[] = {
        {"standard VGA", 320, 200, 8, {{320, 200, 8, 70}}, 200, 0, DDSDM_STANDARDVGAMODE},
        {"taller than VGA, without its flag", 320, 200, 8, {{320, 240, 8, 60}}, 240, 20, 0},
        {"350 rows refused", 640, 350, 8, {{640, 480, 8, 60}}, 480, 65, 0},
        {"twin depth", 640, 480, 16, {{640, 480, 15, 60}}, 480, 0, 0},
        {"twin then taller", 800, 500, 32, {{800, 600, 24, 60}}, 600, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(use_virtual_desktop({.width = 1024, .height = 768, .modes = c.modes}));
        open(c.width, c.height, c.depth, gfx::SCREEN_FULL_SCREEN);
        gfx::dx::DxLayout chosen = layout();
        EXPECT_TRUE(chosen.back_is_primary);
        EXPECT_EQ(chosen.display_height, c.display_height);
        EXPECT_EQ(chosen.y_offset, c.y_offset);
        EXPECT_EQ(chosen.set_mode_flags, c.flags);
        EXPECT_EQ(vdesk::desktop_view().mode.height, c.display_height);
        // Checks the picture's first row at y_offset and its last pixel, and requires the row just
        // above the picture to be black.
        if (c.y_offset > 0) {
            // Components 0xFC, 0x80, 0x00 show as 0xFF8100 on the desktop.
            if (c.depth == 8) gfx::set_palette_colour(5, 0xFC, 0x80, 0x00);
            fill(c.depth == 8 ? 5 : 0x00F08040);
            const uint32_t shown = c.depth == 8 ? 0xFF8100 : 0xF08040;
            EXPECT_TRUE(eventually([&] {
                return window_shows(0, c.y_offset, shown) &&
                       window_shows(c.width - 1, c.y_offset + c.height - 1, shown);
            }));
            EXPECT_EQ(vdesk::window_pixel(window(), 0, c.y_offset - 1), vdesk::desktop_pixel(0)) << "above the picture";
        }
        gfx::screen_close();
        EXPECT_EQ(vdesk::desktop_view().mode.height, 768) << "the desktop's mode comes back";
    }
}

// The only mode offered is 1280x1024, so a 640x480 full screen finds nothing, and init returns -1
// without touching the desktop's mode.
TEST_F(DxDriver, AModeNoDisplayAcceptsFailsTheDriverCleanly) {
    ASSERT_TRUE(use_virtual_desktop({.width = 1024, .height = 768, .modes = {{1280, 1024, 32, 60}}}));
    EXPECT_EQ(gfx::dx::dx_init("refused", 640, 480, 32, 0, gfx::SCREEN_FULL_SCREEN), -1);
    gfx::dx_driver.exit();
    gfx::dx_driver.exit();  // a second exit does nothing
    EXPECT_EQ(vdesk::desktop_view().mode.height, 768);
    EXPECT_EQ(vdesk::desktop_view().mode_changes, 0);
    EXPECT_EQ(GetForegroundWindow(), nullptr) << "no window is left behind";
    // Nothing is held either: the next screen opens in a window.
    open(400, 300, 32);
    EXPECT_FALSE(layout().back_is_primary);
}

// Drawing continues while the focus is away; once the focus returns, that drawing must appear
// while opens stays 1 and the window stays the same, so the surfaces were restored, not reopened.
TEST_F(DxDriver, LosingTheFocusInFullScreenLosesTheSurfacesAndComingBackRestoresThemWithoutReopening) {
    ASSERT_TRUE(use_virtual_desktop({.width = 640, .height = 480, .modes = {{640, 480, 32, 60}}}));
    open(640, 480, 32, gfx::SCREEN_FULL_SCREEN);
    fill(0x00102030);
    ASSERT_TRUE(eventually([] { return window_shows(639, 479, 0x102030); }));
    HWND shown = window();
    vdesk::focus(nullptr);  // Alt+Tab away
    fill(0x00405060);
    vdesk::focus(shown);
    EXPECT_TRUE(eventually([] { return window_shows(639, 479, 0x405060); }));
    EXPECT_EQ(layout().opens, 1);
    EXPECT_EQ(window(), shown);
}

TEST_F(DxDriver, AModeChangeBehindItsBackReopensTheDisplayInTheNewFormat) {
    open(400, 300, 32);
    ASSERT_EQ(layout().converter_bits, 32);
    // Width and height of 0 leave the size alone and change only the depth. The driver must notice
    // on its own, reopen (opens becomes 2) and choose a 16-bit converter.
    vdesk::change_mode({0, 0, 16, 60});
    EXPECT_TRUE(eventually([] { return layout().opens == 2; }));
    EXPECT_EQ(layout().converter_bits, 16);
    fill(0x00F08040);
    EXPECT_TRUE(eventually([] { return window_shows(0, 0, 0xF08040) && window_shows(399, 299, 0xF08040); }));
}

// While the new mode has no converter (a true-colour screen on an 8-bit
// display), the driver keeps trying without holding the program up; once a
// mode it can show comes back, the picture does too.
TEST_F(DxDriver, WhileNoModeCanBeShownTheProgramGoesOnAndThePictureComesBackWithTheMode) {
    open(400, 300, 32);
    // A 32-bit screen cannot be shown on an 8-bit mode, so the driver drops its window.
    vdesk::change_mode({0, 0, 8, 60});
    EXPECT_TRUE(eventually([] { return vdesk::desktop_view().mode.bits_per_pixel == 8 && window() == nullptr; }));
    // Each fill takes the screen lock; they run beside the test so that a
    // lock held for good fails the test instead of stopping it.
    std::atomic<bool> drawn{false};
    // If a fill blocked for good, the wait below would time out and fail the test instead of
    // hanging it.
    std::thread drawer([&drawn] {
        for (int i = 0; i < 3; ++i) fill(0x00F08040);
        drawn = true;
    });
    EXPECT_TRUE(eventually([&drawn] { return drawn.load(); })) << "the program was held up";
    // Returning to 32 bits must bring back a window that shows the fills made while there was
    // none.
    vdesk::change_mode({0, 0, 32, 60});
    drawer.join();
    EXPECT_TRUE(eventually([] { return window() != nullptr && window_shows(399, 299, 0xF08040); }));
}

//----------------------------------------------------------------------------
// The keyboard

TEST_F(DxDriver, KeyStatesComeFromDirectInputWithExtendedKeysOnTheirPlainTwins) {
    open(400, 300, 8);
    const uint8_t* keys = gfx::current_screen()->key_states;
    // key_states is indexed by scan code and holds 1 while a key is down and 0 once it is up; it
    // is read under the screen lock because the update thread writes it.
    auto key_is = [keys](int scan, uint8_t value) {
        return eventually([&] {
            gfx::screen_lock();
            const bool same = keys[scan] == value;
            gfx::screen_unlock(0, -1);
            return same;
        });
    };
    struct Case {
        UINT scan;
        bool extended;
    } cases[] = {{0x1D, false}, {0x1D, true}, {0x48, true}, {0x1E, false}};  // Ctrl, right Ctrl, Up, A
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.scan << (c.extended ? " extended" : ""));
        vdesk::key_down(c.scan, c.extended);
        // An extended key lands on the same index as its plain twin, e.g. 0x48 extended at 0x48.
        EXPECT_TRUE(key_is(static_cast<int>(c.scan), 1));
        vdesk::key_up(c.scan, c.extended);
        EXPECT_TRUE(key_is(static_cast<int>(c.scan), 0));
    }

    // The keyboard is lost while the focus is elsewhere, and acquired again
    // when it comes back.
    HWND shown = window();
    // Taking the focus away and giving it back must leave the keyboard working again with no
    // further action from the test.
    vdesk::focus(nullptr);
    vdesk::focus(shown);
    vdesk::key_down(0x39);
    EXPECT_TRUE(key_is(0x39, 1));
    vdesk::key_up(0x39);
    EXPECT_TRUE(key_is(0x39, 0));
}

//----------------------------------------------------------------------------
// Modes, retrace, a missing module

TEST_F(DxDriver, FetchModesWorksBeforeAnyScreenAndCountsGreenMask3E0AsFifteen) {
    // A 15-bit desktop, with no screen open yet. Modes come packed as width << 16 | height, e.g.
    // 640 << 16 | 480 = 41943520. The two 800x600 rates count once, and a depth with no modes,
    // such as 24, gives an empty list and a count of 0.
    ASSERT_TRUE(use_virtual_desktop(
        {.bits_per_pixel = 15,
         .modes = {
             {640, 480, 15, 60}, {800, 600, 16, 60}, {800, 600, 16, 75}, {1024, 768, 32, 60}, {320, 200, 8, 70}}}));
    ASSERT_EQ(gfx::current_screen(), nullptr);
    struct Case {
        int32_t depth;
        std::vector<int32_t> modes;
    } cases[] = {
        {15, {640 << 16 | 480}},  {16, {800 << 16 | 600}},  // once, whatever its rates
        {32, {1024 << 16 | 768}}, {8, {320 << 16 | 200}},  {24, {}},
    };
    for (const Case& c : cases) {
        int32_t count = -1;
        int32_t* modes = gfx::dx::dx_fetch_modes(c.depth, &count);
        // A null result gives an empty vector; the caller owns the array and frees it with
        // std::free.
        std::vector<int32_t> found(modes, modes + (modes ? count : 0));
        std::free(modes);
        EXPECT_EQ(found, c.modes) << c.depth;
        EXPECT_EQ(count, static_cast<int32_t>(c.modes.size())) << c.depth;
    }
    // With the screen open its own object answers.
    open(640, 480, 16);
    int32_t count = 0;
    int32_t* modes = gfx::dx::dx_fetch_modes(15, &count);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(count, 1);
    std::free(modes);
}

TEST_F(DxDriver, TheRetraceWaitReturnsAndThePassesGoOn) {
    open(400, 300, 32);
    // Each wait must return; the fill afterwards shows that the update thread still draws.
    for (int i = 0; i < 3; ++i) gfx::dx_driver.wait_vsync();
    fill(0x00123456);
    EXPECT_TRUE(eventually([] { return window_shows(200, 150, 0x123456); }));
}

TEST_F(DxDriver, WithoutTheModulesTheSearchMovesOnToGdi) {
    // With the modules gone DirectX cannot open, so the default search falls through to GDI, and
    // fetching modes gives nullptr with a count of 0.
    unregister_directx_modules();
    gfx::use_driver_list(nullptr);
    gfx::screen_res(400, 300, 8, 1, 0, 0);
    ASSERT_NE(gfx::current_screen(), nullptr);
    EXPECT_EQ(gfx::current_screen()->driver, &gfx::gdi_driver);
    int32_t count = -1;
    EXPECT_EQ(gfx::dx::dx_fetch_modes(32, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(DxDriver, OpenGlAndShapedWindowsAreRefused) {
    // Both flags are refused with -1, and exit is called after each refusal.
    for (int32_t flags : {0x02, 0x10}) {
        EXPECT_EQ(gfx::dx::dx_init("refused", 400, 300, 8, 0, flags), -1) << flags;
        gfx::dx_driver.exit();
    }
}

//----------------------------------------------------------------------------
// The DirectDraw objects

class DirectDraw : public testing::Test {
protected:
    // Loads ddraw.dll, creates an IDirectDraw, keeps only its IDirectDraw2 interface and releases
    // the first. The desktop offers 640x480 and 800x600, so the mode can be changed under a
    // surface.
    void SetUp() override {
        ASSERT_TRUE(
            use_virtual_desktop({.width = 640, .height = 480, .modes = {{640, 480, 32, 60}, {800, 600, 32, 60}}}));
        HMODULE module = LoadLibraryA("ddraw.dll");
        ASSERT_NE(module, nullptr);
        auto create = reinterpret_cast<DirectDrawCreateFn>(GetProcAddress(module, "DirectDrawCreate"));
        ASSERT_NE(create, nullptr);
        IDirectDraw* first = nullptr;
        ASSERT_EQ(create(nullptr, &first, nullptr), DD_OK);
        void* second = nullptr;
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, &second), DD_OK);
        first->Release();
        draw = static_cast<IDirectDraw2*>(second);
        FreeLibrary(module);
    }
    void TearDown() override {
        if (draw) draw->Release();
    }

    // An offscreen system-memory surface. A failure is reported through EXPECT, and the caller
    // still receives the null pointer.
    IDirectDrawSurface* surface(DWORD width, DWORD height) {
        DDSURFACEDESC description{};
        description.dwSize = kDdSurfaceDescSize;
        description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        description.dwWidth = width;
        description.dwHeight = height;
        description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface* made = nullptr;
        EXPECT_EQ(draw->CreateSurface(&description, &made, nullptr), DD_OK);
        return made;
    }

    IDirectDraw2* draw = nullptr;
};

TEST_F(DirectDraw, ASurfaceLostDuringALockKeepsItsMemoryAndRestoresOnlyInItsOwnMode) {
    IDirectDrawSurface* back = surface(64, 32);
    ASSERT_NE(back, nullptr);
    DDSURFACEDESC locked{};
    locked.dwSize = kDdSurfaceDescSize;
    ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    DDSURFACEDESC again{};
    again.dwSize = kDdSurfaceDescSize;
    // A second lock of the same surface is refused while the first is held.
    EXPECT_EQ(back->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    vdesk::change_mode({800, 600, 32, 60});
    // The caller still writes what it meant to: the memory stays until Release.
    std::memset(locked.lpSurface, 0xAB, static_cast<size_t>(locked.lPitch) * 32);
    // The unlock after the mode change reports the loss, and a second unlock finds nothing locked.
    EXPECT_EQ(back->Unlock(locked.lpSurface), DDERR_SURFACELOST);
    EXPECT_EQ(back->Unlock(locked.lpSurface), DDERR_NOTLOCKED);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // A lost surface cannot be restored while the display is in a different mode from the one it
    // was made in.
    EXPECT_EQ(back->Restore(), DDERR_WRONGMODE);
    vdesk::change_mode({640, 480, 32, 60});
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST) << "lost until restored, even in its own mode again";
    EXPECT_EQ(back->Restore(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    back->Release();
}

TEST_F(DirectDraw, BadArgumentsAreRefused) {
    IDirectDrawSurface* made = nullptr;
    DDSURFACEDESC description{};
    description.dwSize = 12;  // no size this interface knows
    description.dwFlags = DDSD_CAPS;
    EXPECT_EQ(draw->CreateSurface(&description, &made, nullptr), DDERR_INVALIDPARAMS);
    description.dwSize = kDdSurfaceDescSize;
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    description.dwWidth = 0;
    description.dwHeight = 10;
    EXPECT_EQ(draw->CreateSurface(&description, &made, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(made, nullptr);
    // Setting the mode requires exclusive cooperation first.
    EXPECT_EQ(draw->SetDisplayMode(640, 480, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
    EXPECT_EQ(draw->EnumDisplayModes(0, nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(draw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGINEVENT, nullptr), DDERR_UNSUPPORTED);

    IDirectDrawSurface* small = surface(8, 8);
    ASSERT_NE(small, nullptr);
    DDSURFACEDESC locked{};
    locked.dwSize = kDdSurfaceDescSize;
    // The right edge 9 lies past the 8-pixel width, so the lock is refused.
    RECT outside{4, 4, 9, 8};
    EXPECT_EQ(small->Lock(&outside, &locked, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
    // A fill reaching past the surface fills what lies inside it.
    DDBLTFX effects{};
    effects.dwSize = kDdBltFxSize;
    effects.dwFillColor = 0x00FF00FF;
    // Clipped to the surface, this fills columns 0 to 7 of rows 0 to 2: row 2 is filled to its
    // last pixel, and row 3 stays 0.
    RECT over{-5, -5, 100, 3};
    EXPECT_EQ(small->Blt(&over, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects), DD_OK);
    ASSERT_EQ(small->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    // lPitch counts bytes, so it is divided by 4 to step in 32-bit pixels.
    const auto* row2 = static_cast<const uint32_t*>(locked.lpSurface) + 2 * (locked.lPitch / 4);
    const auto* row3 = static_cast<const uint32_t*>(locked.lpSurface) + 3 * (locked.lPitch / 4);
    EXPECT_EQ(row2[7], 0x00FF00FFu);
    EXPECT_EQ(row3[0], 0u);
    small->Unlock(locked.lpSurface);
    small->Release();
}

// The keyboard device through its whole life: format, acquisition, state,
// loss with the focus and acquisition again.
TEST_F(DirectDraw, TheKeyboardDeviceIsLostWithTheFocusAndAcquiredAgain) {
    HMODULE module = LoadLibraryA("dinput.dll");
    auto create = reinterpret_cast<DirectInputCreateAFn>(GetProcAddress(module, "DirectInputCreateA"));
    ASSERT_NE(create, nullptr);
    IDirectInputA* input = nullptr;
    // Version 0x0200 is refused as too old; version 3 is accepted.
    EXPECT_EQ(create(nullptr, 0x0200, &input, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    ASSERT_EQ(create(nullptr, DIRECTINPUT_VERSION_3, &input, nullptr), DI_OK);
    IDirectInputDeviceA* keyboard = nullptr;
    EXPECT_EQ(input->CreateDevice(GUID_Key, &keyboard, nullptr), DIERR_DEVICENOTREG);
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);

    BYTE keys[256];
    // The device refuses to be acquired before a data format is set, and refuses a format whose
    // object size is wrong.
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
    DIDATAFORMAT bad = gfx::dx::keyboard_format();
    bad.dwObjSize = 20;
    EXPECT_EQ(keyboard->SetDataFormat(&bad), DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->SetDataFormat(&gfx::dx::keyboard_format()), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // A state buffer of 128 bytes is refused, since the state needs the whole 256 bytes.
    EXPECT_EQ(keyboard->GetDeviceState(128, keys), DIERR_INVALIDPARAM);

    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "dx keyboard test";
    RegisterClassA(&window_class);
    // The device's state is read while this window holds the focus.
    HWND focused = CreateWindowExA(0, "dx keyboard test", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    vdesk::focus(focused);
    // The extended right Alt shows at 0xB8 (0x38 | 0x80), with 0x80 meaning down; the plain 0x38
    // stays up.
    vdesk::key_down(0x38, true);  // right Alt
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0xB8], 0x80);
    EXPECT_EQ(keys[0x38], 0);
    vdesk::focus(nullptr);
    // Losing the focus reports INPUTLOST once; later reads report NOTACQUIRED until Acquire is
    // called again.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    vdesk::focus(focused);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0xB8], 0) << "keys held when the focus left count as released";

    DestroyWindow(focused);
    UnregisterClassA("dx keyboard test", nullptr);
    keyboard->Release();
    input->Release();
    FreeLibrary(module);
}

}  // namespace
