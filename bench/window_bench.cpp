// What it costs to show the framebuffer in a real window through the GDI and
// DirectX drivers, on an Xvfb that this program starts for itself (so runs
// never share a server, and a desktop's compositor never takes part):
//
//   - each driver presenting a whole changed 400 x 300 frame (the GDI
//     pass; DirectX's conversion into its back surface and the blit),
//     against a bare XShmPutImage of a frame of the same size into a window
//     of our own, followed by the XSync that the drivers' presentation makes
//     too (the server must have read the shared memory before it is written
//     again). Both are timed in real time: the server copies the pixels in
//     its own process, whose CPU time this one never sees.
//   - a pass with nothing to present (the update thread's steady state).
//   - an idle window: the CPU time of the whole process (getrusage) over 10
//     seconds in which the program thread only sleeps, as a share of one core,
//     beside the same measure of a bare thread that wakes every 10 ms.
//
// Without Xvfb the program says so and measures nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/dx/dx_driver.h"
#include "gfx/drivers/gdi/gdi_driver.h"
#include "gfx/drivers/window/update_thread.h"
#include "gfx/drivers/window/window_state.h"
#include "gfx/screen/screen.h"
#include "ratio_reporter.h"
#include "tests/gfx/platform/xvfb.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr double kIdleSeconds = 10.0;

//----------------------------------------------------------------------------
// The reference: a bare MIT-SHM put into a plain window

class BareShmWindow {
public:
    BareShmWindow() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr || !XShmQueryExtension(display_)) return;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(display_, window_);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr, &segment_,
                                 kWidth, kHeight);
        if (image_ == nullptr) return;
        const auto bytes = static_cast<std::size_t>(image_->bytes_per_line) * kHeight;
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) return;
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = False;
        attached_ = XShmAttach(display_, &segment_) != False;
        XSync(display_, False);
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        for (std::size_t i = 0; i < bytes; ++i) image_->data[i] = static_cast<char>(i * 7);
    }
    ~BareShmWindow() {
        if (display_ == nullptr) return;
        if (attached_) XShmDetach(display_, &segment_);
        if (image_ != nullptr) {
            if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        XCloseDisplay(display_);
    }
    bool ready() const { return attached_; }
    void put() {
        XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, kWidth, kHeight, False);
        XSync(display_, False);
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool attached_ = false;
};

void BM_BareXShmPutImage(benchmark::State& state) {
    static BareShmWindow window;
    if (!window.ready()) {
        state.SkipWithError("the server offers no MIT-SHM");
        return;
    }
    for (auto _ : state) window.put();
}

//----------------------------------------------------------------------------
// The drivers' windows

enum Driver { kGdi, kDirectX };
constexpr const char* kDriverNames[] = {"GDI", "DirectX"};

// Opens `driver`'s 400 x 300 window at `depth` unless it is open.
bool ensure_screen(Driver driver, int32_t depth) {
    static int open_driver = -1;
    const gfx::ScreenState* screen = gfx::current_screen();
    if (screen != nullptr && open_driver == driver && screen->depth == depth) return true;
    gfx::screen_close();
    setenv("RIZOR", kDriverNames[driver], 1);
    gfx::screen_res(kWidth, kHeight, depth, 1, 0, 0);
    screen = gfx::current_screen();
    open_driver = driver;
    if (screen == nullptr || gfx::window_handle() == nullptr) return false;
    uint8_t* pixels = screen->visible_buffer;
    const std::size_t bytes = static_cast<std::size_t>(screen->pitch) * kHeight;
    for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    return true;
}

// One pass of the driver's update thread, run on this thread with `rows`
// rows marked changed first. The lock nests, so the marks and the pass are
// one unit that the driver's own thread cannot split.
void pass_with_rows_changed(Driver driver, int32_t rows) {
    using namespace gfx::window_layer;
    platform::EnterCriticalSection(&window_input().lock);
    fill_dirty_rows(rows, 1);
    if (driver == kGdi) {
        run_pass_under_lock(gfx::gdi::gdi_update_pass());
    } else if (rows > 0) {
        gfx::dx::dx_present_changed_rows();
    } else {
        gfx::dx::dx_pass_under_lock();
    }
    platform::LeaveCriticalSection(&window_input().lock);
}

void BM_Pass(benchmark::State& state) {
    const auto driver = static_cast<Driver>(state.range(0));
    const auto depth = static_cast<int32_t>(state.range(1));
    const auto rows = static_cast<int32_t>(state.range(2));
    if (!ensure_screen(driver, depth)) {
        state.SkipWithError("the driver opened no window");
        return;
    }
    for (auto _ : state) pass_with_rows_changed(driver, rows);
}

// "BM_Pass/driver/depth/rows/real_time", as the library names the runs.
std::string pass_name(Driver driver, int depth, int rows) {
    return "BM_Pass/" + std::to_string(driver) + "/" + std::to_string(depth) + "/" + std::to_string(rows) +
           "/real_time";
}

//----------------------------------------------------------------------------
// The idle window

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core, in percent, that the process uses while `driver`'s
// window stays open with nothing changing; -1 when no window opened.
double idle_window_share(Driver driver) {
    if (!ensure_screen(driver, 8)) return -1;
    // The first pass after opening presents the whole frame; idle is after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    const double cpu_before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    const double cpu = process_cpu_seconds() - cpu_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * cpu / wall;
}

// The same measure of a thread that does nothing but wake every 10 ms, as
// the update thread does: the floor that the machine's timers and scheduler
// set for any such thread, whatever it does when it wakes.
double sleeping_thread_share() {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_before = process_cpu_seconds();
    std::thread sleeper([] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kIdleSeconds);
        while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    sleeper.join();
    const double cpu = process_cpu_seconds() - cpu_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * cpu / wall;
}

void print_results(bench::RatioReporter& r, const double (&idle_share)[2], double sleeping_share) {
    std::printf("\nMeasured in this run on Xvfb (400 x 300; real time for the passes)\n");
    const char* bare = "BM_BareXShmPutImage/real_time";
    for (Driver driver : {kGdi, kDirectX}) {
        const std::string name = kDriverNames[driver];
        for (int depth : {8, 32}) {
            r.print_real_at_most(name + " presents a whole " + std::to_string(depth) + "-bit frame / bare XShmPutImage",
                                 pass_name(driver, depth, kHeight), bare, 2.0);
        }
    }
    // The window layer's own costs, on the GDI driver, whose pass presents
    // only what changed.
    r.print_value_below("GDI pass with nothing to present (us)", r.real_time(pass_name(kGdi, 8, 0)) / 1000.0, " us",
                        50.0);
    r.print_value_below("GDI idle window over 10 s, share of one core (%)", idle_share[kGdi], " %", 1.0);
    r.print_value("  for reference: a thread waking every 10 ms, share of one core (%)", sleeping_share, " %");
    // DirectX blits its whole back surface to the window on every pass,
    // changed or not, and reads the key map from the server.
    r.print_value("DirectX pass with nothing changed (us)", r.real_time(pass_name(kDirectX, 8, 0)) / 1000.0, " us");
    r.print_value("DirectX idle window over 10 s, share of one core (%)", idle_share[kDirectX], " %");
    r.print_summary();
}

}  // namespace

int main(int argc, char** argv) {
    if (!test_x11::Xvfb::installed()) {
        std::printf("window_bench: Xvfb is not installed; nothing measured\n");
        return 0;
    }
    test_x11::Xvfb server({.width = 1024, .height = 768, .depth = 24});
    if (!server.running()) {
        std::printf("window_bench: Xvfb did not start; nothing measured\n");
        return 1;
    }
    std::vector<char*> args = bench::with_default_repetitions(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    benchmark::RegisterBenchmark("BM_BareXShmPutImage", BM_BareXShmPutImage)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Pass", BM_Pass)
        ->ArgsProduct({{kGdi, kDirectX}, {8, 32}, {kHeight}})
        ->Args({kGdi, 8, 0})
        ->Args({kDirectX, 8, 0})
        ->UseRealTime();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double idle_share[2] = {idle_window_share(kGdi), idle_window_share(kDirectX)};
    gfx::screen_close();
    const double sleeping_share = sleeping_thread_share();
    print_results(reporter, idle_share, sleeping_share);
    benchmark::Shutdown();
    gfx::screen_close();
    gfx::screen_exit_handler();
    return 0;
}
