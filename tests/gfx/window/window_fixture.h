// A window driver for tests of the window layer, on the virtual desktop.
//
// TestWindowDriver is a threaded driver like GDI without the pixels: its init
// clears WindowState, stores its window steps and calls start_window_driver;
// open_window makes a 400 x 300 client area (windowed at a fixed place, or a
// popup at the desktop's corner in full screen) and can be told to fail;
// its update pass counts what it is asked to do.
//
// WindowLayerTest gives every test a fresh virtual desktop and a screen record
// of 400 x 300 (dirty rows, key states, the event queue) that the window layer
// works on, and helpers that wait for the update thread with a deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/core/display_driver.h"
#include "gfx/core/screen_state.h"
#include "gfx/drivers/key_buffer.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"
#include "gfx/drivers/window/update_thread.h"
#include "gfx/drivers/window/window_driver.h"
#include "gfx/drivers/window/window_events.h"
#include "gfx/drivers/window/window_state.h"
#include "runtime/lock.h"

namespace window_testing {

namespace wl = gfx::window_layer;

inline constexpr int32_t kWidth = 400;
inline constexpr int32_t kHeight = 300;
inline constexpr int kWindowX = 100;  // where the windowed frame goes
inline constexpr int kWindowY = 80;

enum class OpenRule { kOpen, kFailAlways, kFailFullScreen };

struct TestWindowDriver {
    static inline std::atomic<OpenRule> rule{OpenRule::kOpen};
    static inline std::atomic<int> opens{0}, closes{0}, paints{0}, palettes_applied{0};
    static inline std::atomic<int> passes{0};
    // Rows found changed by the latest pass that found any.
    static inline std::atomic<int> last_dirty_rows{0};

    static void reset() {
        rule = OpenRule::kOpen;
        opens = closes = paints = palettes_applied = passes = last_dirty_rows = 0;
    }

    static bool open_fails(int32_t flags) {
        OpenRule now = rule;
        return now == OpenRule::kFailAlways || (now == OpenRule::kFailFullScreen && (flags & wl::WINDOW_FULL_SCREEN));
    }

    static int open_window() {
        ++opens;
        int32_t flags = wl::window_state().flags;
        if (open_fails(flags)) return -1;
        if (flags & wl::WINDOW_FULL_SCREEN) {
            return wl::make_main_window(platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 0, kWidth, kHeight);
        }
        platform::DWORD style = platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE;
        if (flags & wl::WINDOW_NO_SWITCH) style &= ~platform::WS_MAXIMIZEBOX;
        platform::RECT frame{0, 0, kWidth, kHeight};
        platform::AdjustWindowRect(&frame, style, platform::FALSE);
        return wl::make_main_window(style, 0, kWindowX, kWindowY, frame.right - frame.left, frame.bottom - frame.top);
    }

    static void close_window() {
        ++closes;
        wl::WindowState& state = wl::window_state();
        if (state.window) platform::DestroyWindow(state.window);
        state.window = nullptr;
    }

    static void paint() { ++paints; }

    static void apply_palette() { ++palettes_applied; }

    static void present() {
        ++passes;
        const gfx::ScreenState* screen = gfx::current_screen();
        if (screen == nullptr) return;
        int dirty = 0;
        for (int32_t y = 0; y < screen->height; ++y) dirty += screen->dirty_rows[y] ? 1 : 0;
        if (dirty) last_dirty_rows = dirty;
    }

    static constexpr wl::UpdatePass kPass{0, 1, nullptr, apply_palette, present, nullptr};

    static void thread_proc(void* startup_event) { wl::update_thread(startup_event, kPass); }

    static int init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                    int32_t flags) {
        wl::clear_window_state();
        wl::WindowState& state = wl::window_state();
        state.open_window = open_window;
        state.close_window = close_window;
        state.paint = paint;
        state.thread_proc = thread_proc;
        return wl::start_window_driver(title, width, height, depth, refresh_rate, flags);
    }

    static inline const gfx::DisplayDriver table{
        "Test",
        init,
        wl::window_driver_exit,
        wl::lock,
        wl::unlock,
        wl::set_palette,
        wl::wait_vsync,
        wl::get_mouse,
        wl::set_mouse,
        wl::set_window_title,
        wl::set_window_pos,
        nullptr,
        nullptr,
        nullptr,
    };
};

// The parts of a screen record that the window layer touches.
struct TestScreen {
    gfx::ScreenState state{};
    std::vector<uint8_t> dirty_rows = std::vector<uint8_t>(kHeight, 0);
    std::vector<uint8_t> key_states = std::vector<uint8_t>(gfx::kKeyStateCount, 0);
    std::vector<gfx::ScreenEvent> queue = std::vector<gfx::ScreenEvent>(gfx::kEventQueueSize);
    std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0);

    TestScreen() {
        state.width = kWidth;
        state.height = kHeight;
        state.depth = 8;
        state.bytes_per_pixel = 1;
        state.pitch = kWidth;
        state.scanline_size = 1;
        state.dirty_rows = dirty_rows.data();
        state.key_states = key_states.data();
        state.event_queue = queue.data();
        state.event_lock = rt::lock_create();
        state.palette_rgb = palette.data();
        state.driver = &TestWindowDriver::table;
    }
    ~TestScreen() { rt::lock_destroy(state.event_lock); }
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;
};

class WindowLayerTest : public testing::Test {
protected:
    void SetUp() override {
        platform::VirtualDesktopConfig config;
        config.width = 1024;
        config.height = 768;
        ASSERT_TRUE(platform::use_virtual_desktop(config));
        TestWindowDriver::reset();
        gfx::key_buffer_clear();
        wl::window_input().track_mouse_event = nullptr;  // found afresh at start-up
        gfx::set_current_screen(&screen_.state);
    }

    void TearDown() override {
        TestWindowDriver::table.exit();
        gfx::set_current_screen(nullptr);
    }

    // Opens the test driver's window and waits until it has the focus.
    int open(int32_t flags = 0, const char* title = "window test") {
        int result = TestWindowDriver::table.init(title, kWidth, kHeight, 8, 0, flags);
        if (result == 0) {
            wait_for_event(wl::EVENT_WINDOW_GAINED_FOCUS);
            forget_events();
        }
        return result;
    }

    platform::HWND window() { return static_cast<platform::HWND>(wl::open_window_handle()); }

    platform::POINT client_origin() {
        platform::POINT origin{0, 0};
        platform::ClientToScreen(window(), &origin);
        return origin;
    }

    void move_to_client(int32_t x, int32_t y) {
        platform::POINT origin = client_origin();
        platform::vdesk::move_mouse(origin.x + x, origin.y + y);
    }

    // Runs `read` with the screen lock held, as the program thread reads the
    // shared records.
    template <typename Read>
    auto locked(Read read) {
        wl::lock();
        auto result = read();
        wl::unlock();
        return result;
    }

    // Polls `condition` (under the screen lock) until it holds or a generous
    // deadline passes.
    bool eventually(const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (locked(condition)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Waits until every message queued so far has been handled: two passes
    // that begin after this call each drain the queue.
    void settle() {
        int target = TestWindowDriver::passes + 2;
        ASSERT_TRUE(eventually([&] { return TestWindowDriver::passes >= target; }));
    }

    // Moves the events posted so far from the screen's queue to seen_.
    void collect_events() {
        gfx::ScreenState& screen = screen_.state;
        rt::lock_acquire(screen.event_lock);
        while (screen.event_read != screen.event_write) {
            seen_.push_back(screen.event_queue[screen.event_read]);
            screen.event_read = (screen.event_read + 1) % gfx::kEventQueueSize;
        }
        rt::lock_release(screen.event_lock);
    }

    const std::vector<gfx::ScreenEvent>& events() {
        collect_events();
        return seen_;
    }

    std::vector<int32_t> event_types() {
        std::vector<int32_t> types;
        for (const gfx::ScreenEvent& event : events()) types.push_back(event.type);
        return types;
    }

    void forget_events() {
        collect_events();
        seen_.clear();
        waited_ = 0;
    }

    // The next event of `type` after the one the previous wait returned,
    // waiting for it if it has not come yet.
    gfx::ScreenEvent wait_for_event(int32_t type) {
        gfx::ScreenEvent found{};
        bool arrived = eventually([&] {
            collect_events();
            for (std::size_t i = waited_; i < seen_.size(); ++i) {
                if (seen_[i].type != type) continue;
                found = seen_[i];
                waited_ = i + 1;
                return true;
            }
            return false;
        });
        EXPECT_TRUE(arrived) << "no event of type " << type;
        return found;
    }

    // Takes every code from the key buffer, as the program reads keys.
    std::vector<int32_t> take_keys() {
        return locked([] {
            std::vector<int32_t> codes;
            int32_t code = 0;
            while (gfx::key_buffer_pop(code)) codes.push_back(code);
            return codes;
        });
    }

    TestScreen screen_;
    std::vector<gfx::ScreenEvent> seen_;
    std::size_t waited_ = 0;  // seen_ before this index is done with
};

}  // namespace window_testing
