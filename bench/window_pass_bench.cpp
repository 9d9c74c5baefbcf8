// The DirectX driver's windowed pass on a real X server: the changed rows of
// a whole 400 x 300 8-bit frame converted into the DirectDraw back surface,
// which is then blitted to the window through the clipper, against a bare
// XShmPutImage of a frame of the same size in the server's format, the least
// any X program pays to show it. Both wait for the server to have taken the
// pixels (XSync), as the platform's presentation does.
//
// The benchmark starts its own Xvfb (1024 x 768, 24 bits) and says so and
// stops when there is none. The times are real (wall-clock) times: most of
// the work of a put happens in the server, not in this process. The ratio is
// printed at the end with its target: at most 2x.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "gfx/core/screen_state.h"
#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/pixels/converters.h"
#include "gfx/screen/screen.h"
#include "ratio_reporter.h"
#include "tests/gfx/platform/xvfb.h"

namespace {

using namespace platform;

constexpr int32_t kWidth = 400, kHeight = 300;
char kMinTime[] = "--benchmark_min_time=0.2";
constexpr const char* kPassName = "DirectX windowed pass (convert + Blt)";
constexpr const char* kBareName = "bare XShmPutImage";

//----------------------------------------------------------------------------
// The DirectX side, through the platform layer as the driver uses it

struct DirectXWindow {
    HWND window = nullptr;
    IDirectDraw2* draw = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawSurface* back = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    gfx::PixelConverter converter = nullptr;

    bool open() {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.lpszClassName = "window pass bench";
        RegisterClassA(&window_class);
        RECT outer{0, 0, kWidth, kHeight};
        AdjustWindowRect(&outer, WS_POPUP, FALSE);
        window = CreateWindowExA(0, "window pass bench", "pass", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                 nullptr, nullptr, nullptr);
        HMODULE module = LoadLibraryA("ddraw.dll");
        auto create = reinterpret_cast<DirectDrawCreateFn>(GetProcAddress(module, "DirectDrawCreate"));
        IDirectDraw* first = nullptr;
        if (window == nullptr || create == nullptr || create(nullptr, &first, nullptr) != DD_OK) return false;
        void* second = nullptr;
        first->QueryInterface(IID_IDirectDraw2, &second);
        first->Release();
        draw = static_cast<IDirectDraw2*>(second);
        if (draw == nullptr || draw->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK ||
            draw->CreateClipper(0, &clipper, nullptr) != DD_OK || clipper->SetHWnd(0, window) != DD_OK) {
            return false;
        }
        DDSURFACEDESC description{};
        description.dwSize = kDdSurfaceDescSize;
        description.dwFlags = DDSD_CAPS;
        description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (draw->CreateSurface(&description, &primary, nullptr) != DD_OK || primary->SetClipper(clipper) != DD_OK)
            return false;
        description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        description.dwWidth = kWidth;
        description.dwHeight = kHeight;
        description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (draw->CreateSurface(&description, &back, nullptr) != DD_OK) return false;
        DDPIXELFORMAT format{};
        format.dwSize = sizeof format;
        primary->GetPixelFormat(&format);
        int32_t bits = static_cast<int32_t>(format.dwRGBBitCount);
        bool swapped = (bits > 23 && format.dwRBitMask == 0xFF) || (bits == 16 && format.dwRBitMask == 0x1F);
        if (bits == 16 && format.dwGBitMask == 0x3E0) bits = 15;
        converter = gfx::select_converter(bits, swapped);
        return converter != nullptr;
    }

    // One pass: every changed row into the back surface, the surface to the window.
    bool pass() {
        DDSURFACEDESC locked{};
        locked.dwSize = kDdSurfaceDescSize;
        if (back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) != DD_OK) return false;
        converter(static_cast<uint8_t*>(locked.lpSurface), locked.lPitch);
        back->Unlock(locked.lpSurface);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        RECT destination{origin.x, origin.y, origin.x + kWidth, origin.y + kHeight};
        RECT source{0, 0, kWidth, kHeight};
        return primary->Blt(&destination, back, &source, DDBLT_WAIT, nullptr) == DD_OK;
    }

    ~DirectXWindow() {
        if (back) back->Release();
        if (primary) primary->Release();
        if (clipper) clipper->Release();
        if (draw) draw->Release();
        if (window) DestroyWindow(window);
    }
};

// The framebuffer the pass converts from: an 8-bit screen without a window,
// random pixels, every row changed (converters leave the marks set).
bool open_frame() {
    gfx::screen_res(kWidth, kHeight, 8, 1, gfx::SCREEN_NO_WINDOW, 0);
    gfx::ScreenState* screen = gfx::current_screen();
    if (screen == nullptr) return false;
    std::mt19937 random(7);
    for (int32_t i = 0; i < kWidth * kHeight; ++i) screen->visible_buffer[i] = static_cast<uint8_t>(random());
    std::memset(screen->dirty_rows, 1, static_cast<std::size_t>(screen->height));
    return true;
}

//----------------------------------------------------------------------------
// The bare Xlib side

struct BareWindow {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;

    bool open() {
        display = XOpenDisplay(nullptr);
        if (display == nullptr || !XShmQueryExtension(display)) return false;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window = XCreateWindow(display, RootWindow(display, screen), 500, 0, kWidth, kHeight, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(display, window);
        gc = XCreateGC(display, window, 0, nullptr);
        image = XShmCreateImage(display, DefaultVisual(display, screen),
                                static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr, &segment,
                                kWidth, kHeight);
        if (image == nullptr) return false;
        segment.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
        if (segment.shmid < 0) return false;
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        shmctl(segment.shmid, IPC_RMID, nullptr);
        segment.readOnly = False;
        attached = XShmAttach(display, &segment) != 0;
        XSync(display, False);
        std::memset(image->data, 0x5A, static_cast<std::size_t>(image->bytes_per_line) * kHeight);
        return attached;
    }

    void put() {
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, kWidth, kHeight, False);
        XSync(display, False);
    }

    ~BareWindow() {
        if (display == nullptr) return;
        if (attached) XShmDetach(display, &segment);
        if (segment.shmaddr != nullptr) shmdt(segment.shmaddr);
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (gc != nullptr) XFreeGC(display, gc);
        XCloseDisplay(display);
    }
};

DirectXWindow* g_directx = nullptr;
BareWindow* g_bare = nullptr;

void directx_pass(benchmark::State& state) {
    for (auto _ : state) {
        if (!g_directx->pass()) {
            state.SkipWithError("the pass failed");
            break;
        }
    }
}

void bare_put(benchmark::State& state) {
    for (auto _ : state) g_bare->put();
}

}  // namespace

int main(int argc, char** argv) {
    if (!test_x11::Xvfb::installed()) {
        std::printf("window_pass_bench: Xvfb is not installed; nothing measured\n");
        return 0;
    }
    test_x11::Xvfb server({.width = 1024, .height = 768, .depth = 24});
    if (!server.running()) {
        std::printf("window_pass_bench: Xvfb did not start; nothing measured\n");
        return 0;
    }
    std::vector<char*> args = bench::with_default_repetitions(argc, argv);
    args.insert(args.begin() + 1, kMinTime);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    setenv("RIZOR", "null", 1);
    DirectXWindow directx;
    BareWindow bare;
    if (!open_frame() || !directx.open() || !bare.open()) {
        std::printf("window_pass_bench: could not set up the windows on Xvfb; nothing measured\n");
        return 1;
    }
    g_directx = &directx;
    g_bare = &bare;
    benchmark::RegisterBenchmark(kPassName, directx_pass)->UseRealTime();
    benchmark::RegisterBenchmark(kBareName, bare_put)->UseRealTime();
    bench::RatioReporter reporter(bench::RatioReporter::kRealTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio measured in this run (400 x 300 frame, 8-bit framebuffer, 24-bit Xvfb, wall-clock time)\n");
    // Runs timed by the wall clock carry this suffix in their names.
    const std::string suffix = "/real_time";
    reporter.print_at_most("DirectX windowed pass / bare XShmPutImage", kPassName + suffix, kBareName + suffix, 2.0);
    reporter.print_summary();
    benchmark::Shutdown();
    gfx::screen_exit_handler();
    return 0;
}
