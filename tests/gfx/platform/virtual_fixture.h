// A fresh virtual desktop per test, a window class whose procedure records
// what it is given, and helpers to take messages off the queue.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"

namespace platform_testing {

using namespace platform;

struct Call {
    HWND window;
    UINT message;
    WPARAM w_param;
    LPARAM l_param;
};

// What the recording procedure saw, from any thread.
struct CallLog {
    std::mutex mutex;
    std::vector<Call> calls;
    LRESULT result = 0;  // what the procedure returns for WM_USER and above

    void clear() {
        std::lock_guard lock(mutex);
        calls.clear();
        result = 0;
    }
    std::vector<Call> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

inline CallLog& call_log() {
    static CallLog log;
    return log;
}

inline LRESULT recording_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    CallLog& log = call_log();
    LRESULT result = 0;
    {
        std::lock_guard lock(log.mutex);
        log.calls.push_back(Call{window, message, w_param, l_param});
        result = log.result;
    }
    if (message >= WM_USER) return result;
    return DefWindowProcA(window, message, w_param, l_param);
}

inline constexpr const char* kClass = "rizor platform test";
inline constexpr const char* kDoubleClickClass = "rizor platform test dblclk";

inline void register_test_classes() {
    static const bool registered = [] {
        WNDCLASSA plain{};
        plain.lpfnWndProc = recording_procedure;
        plain.lpszClassName = kClass;
        plain.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        WNDCLASSA clicks = plain;
        clicks.style = CS_DBLCLKS;
        clicks.lpszClassName = kDoubleClickClass;
        return RegisterClassA(&plain) != 0 && RegisterClassA(&clicks) != 0;
    }();
    ASSERT_TRUE(registered);
}

// Waits for a condition with a deadline far beyond any machine's pace; the
// test fails, instead of hanging, if it never holds.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class VirtualDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualDesktopConfig config;
        config.width = 800;
        config.height = 600;
        config.manual_clock = true;
        config.clock_start_ms = 1000;
        adjust(config);
        ASSERT_TRUE(use_virtual_desktop(config));
        register_test_classes();
        call_log().clear();
    }

    void TearDown() override {
        for (HWND window : windows_) {
            if (IsWindow(window)) DestroyWindow(window);
        }
    }

    // Changes the desktop a test runs on.
    virtual void adjust(VirtualDesktopConfig& /*config*/) {}

    // A window of the recording class, its frame at (x, y) sized w x h;
    // the queue is emptied of what creation posted.
    HWND make_window(int x = 100, int y = 50, int width = 400, int height = 300,
                     DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD ex_style = 0,
                     const char* window_class = kClass) {
        HWND window = CreateWindowExA(ex_style, window_class, "test", style, x, y, width, height, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        windows_.push_back(window);
        take_all();
        call_log().clear();
        return window;
    }

    // Every queued message of the calling thread, taken off without
    // dispatching (WM_PAINT, which stays until validated, only once).
    std::vector<MSG> take_all(HWND window = nullptr) {
        std::vector<MSG> taken;
        MSG message{};
        while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
            if (message.message == WM_PAINT) {
                PAINTSTRUCT paint{};
                BeginPaint(message.hwnd, &paint);
                EndPaint(message.hwnd, &paint);
            }
            taken.push_back(message);
        }
        return taken;
    }

    // The messages of one kind among those.
    static std::vector<MSG> only(const std::vector<MSG>& messages, UINT kind) {
        std::vector<MSG> found;
        for (const MSG& message : messages) {
            if (message.message == kind) found.push_back(message);
        }
        return found;
    }

    std::vector<HWND> windows_;
};

}  // namespace platform_testing
