// "opengl32.dll" of the platform layer: how it chooses pixel formats, and
// the rules its contexts keep (on the virtual desktop's OSMesa).
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/drivers/platform/opengl/wgl_module.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"
#include "gfx/drivers/platform/wgl.h"
#include "virtual_fixture.h"

namespace {

using namespace platform;
using opengl::PixelFormat;

// Fills every channel from the colour depth: 8 bits each at 24 or more, 5 otherwise, so format(16,
// 0, 16, 0) gets 5/5/5 and format(32, 8, 24, 8) gets 8/8/8.
PixelFormat format(int colour, int alpha, int depth, int stencil, int samples = 0, bool accelerated = true) {
    PixelFormat f;
    f.color_bits = colour;
    f.red_bits = f.green_bits = f.blue_bits = colour >= 24 ? 8 : 5;
    f.alpha_bits = alpha;
    f.depth_bits = depth;
    f.stencil_bits = stencil;
    f.samples = samples;
    f.accelerated = accelerated;
    return f;
}

// The tests number these formats from 1 by position, as the trailing comments show; only 4 and 5
// have samples, and only 7 is not accelerated.
const std::vector<PixelFormat> kFormats = {
    format(32, 8, 24, 8),            // 1
    format(24, 0, 24, 0),            // 2
    format(32, 8, 16, 0),            // 3
    format(32, 8, 24, 8, 4),         // 4
    format(32, 8, 24, 8, 2),         // 5
    format(16, 0, 16, 0),            // 6
    format(32, 8, 32, 8, 0, false),  // 7
};

// Attribute lists are key/value pairs ended by 0. In the first case colour 32 and acceleration
// rule out 2, 6 and 7. Among the rest, 3 (depth exactly 16) beats 1 (depth 24). The sampled
// formats 5 and 4 come last, fewer samples first.
TEST(GlModuleChoice, AttributesAreExactOrMinimumsAndTheLeastToSpareComesFirst) {
    struct Case {
        const char* what;
        std::vector<int> attributes;
        std::vector<int> chosen;
    } cases[] = {
        {"colour 32, depth 16, accelerated",
         {WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 32, WGL_DEPTH_BITS_ARB, 16, 0},
         {3, 1, 5, 4}},
        {"any acceleration, alpha 8, stencil 8", {WGL_ALPHA_BITS_ARB, 8, WGL_STENCIL_BITS_ARB, 8, 0}, {1, 7, 5, 4}},
        {"sample buffers: two samples or more", {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 2, 0}, {5, 4}},
        {"four samples", {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4, 0}, {4}},
        {"no acceleration only", {WGL_ACCELERATION_ARB, WGL_NO_ACCELERATION_ARB, 0}, {7}},
        {"nothing that deep", {WGL_DEPTH_BITS_ARB, 48, 0}, {}},
    };
    // Each case must succeed even when nothing matches: "nothing that deep" returns true with an
    // empty list, and only the unknown key below makes the call fail.
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share the same assertions.
        SCOPED_TRACE(c.what);
        std::vector<int> chosen;
        ASSERT_TRUE(opengl::choose_by_attributes(kFormats, c.attributes.data(), &chosen));
        EXPECT_EQ(chosen, c.chosen);
    }
    std::vector<int> chosen;
    // A key the chooser does not take, followed by its value and the 0 terminator.
    const int unknown[] = {0x7777, 1, 0};
    EXPECT_FALSE(opengl::choose_by_attributes(kFormats, unknown, &chosen));
}

// Returns one format number, with 0 for none. With (32, 8, 24, 8), format 1 wins over the equal
// but sampled 4 and 5.
TEST(GlModuleChoice, TheDescriptorGetsTheClosestFormatWithoutSamples) {
    auto descriptor = [](int colour, int alpha, int depth, int stencil) {
        PIXELFORMATDESCRIPTOR d{};
        d.nSize = sizeof d;
        d.nVersion = 1;
        d.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        d.cColorBits = static_cast<BYTE>(colour);
        d.cAlphaBits = static_cast<BYTE>(alpha);
        d.cDepthBits = static_cast<BYTE>(depth);
        d.cStencilBits = static_cast<BYTE>(stencil);
        return d;
    };
    EXPECT_EQ(opengl::choose_by_descriptor(kFormats, descriptor(32, 8, 16, 0)), 3);
    EXPECT_EQ(opengl::choose_by_descriptor(kFormats, descriptor(32, 8, 24, 8)), 1);
    EXPECT_EQ(opengl::choose_by_descriptor(kFormats, descriptor(16, 0, 16, 0)), 6);
    // More than any format has: the nearest below.
    EXPECT_EQ(opengl::choose_by_descriptor(kFormats, descriptor(32, 8, 64, 16)), 7);
    // Only RGBA is offered, so a colour-index request gets 0 whatever its sizes; so does any
    // request against an empty list.
    PIXELFORMATDESCRIPTOR indexed = descriptor(8, 0, 16, 0);
    indexed.iPixelType = PFD_TYPE_COLORINDEX;
    EXPECT_EQ(opengl::choose_by_descriptor(kFormats, indexed), 0);
    EXPECT_EQ(opengl::choose_by_descriptor({}, descriptor(32, 8, 16, 0)), 0);

    // Describing format 7, the unaccelerated one, sets PFD_GENERIC_FORMAT beside the window,
    // OpenGL and double-buffer flags; nSize is the 40-byte size of the structure.
    const PIXELFORMATDESCRIPTOR described = opengl::describe(kFormats[6]);
    EXPECT_EQ(described.nSize, 40);
    EXPECT_EQ(described.dwFlags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_GENERIC_FORMAT);
    EXPECT_EQ(described.cDepthBits, 32);
}

//----------------------------------------------------------------------------
// Contexts, on OSMesa

class GlModule : public platform_testing::VirtualDesktopTest {
protected:
    void SetUp() override {
        VirtualDesktopTest::SetUp();
        // A false return skips rather than fails, so machines without the library still pass the
        // suite.
        if (!vdesk::restore_opengl32()) GTEST_SKIP() << "libOSMesa is not installed";
        module_ = LoadLibraryA("opengl32.dll");
        ASSERT_NE(module_, nullptr);
        create_ = function<PFNWGLCREATECONTEXTPROC>("wglCreateContext");
        make_current_ = function<PFNWGLMAKECURRENTPROC>("wglMakeCurrent");
        delete_ = function<PFNWGLDELETECONTEXTPROC>("wglDeleteContext");
    }
    void TearDown() override {
        // TearDown still runs after a skip in SetUp, when module_ is still null, hence the check.
        if (module_ != nullptr) FreeLibrary(module_);
        VirtualDesktopTest::TearDown();
    }

    template <typename Function>
    Function function(const char* name) {
        // A missing export fails the test through EXPECT but still returns null, so later calls
        // through it would crash rather than stop cleanly.
        auto found = reinterpret_cast<Function>(GetProcAddress(module_, name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A window's device context with format `number` set.
    HDC formatted_window(int number) {
        HDC device = GetDC(make_window(100, 50, 200, 150, WS_POPUP | WS_VISIBLE));
        // A zeroed descriptor; the format is chosen by its number alone.
        PIXELFORMATDESCRIPTOR unused{};
        EXPECT_TRUE(SetPixelFormat(device, number, &unused));
        return device;
    }

    HMODULE module_ = nullptr;
    PFNWGLCREATECONTEXTPROC create_ = nullptr;
    PFNWGLMAKECURRENTPROC make_current_ = nullptr;
    PFNWGLDELETECONTEXTPROC delete_ = nullptr;
};

TEST_F(GlModule, AWindowTakesOneFormatAndContextsOnlyWindowsOfTheirFormat) {
    HDC first = formatted_window(1);
    PIXELFORMATDESCRIPTOR unused{};
    // Setting the format a window already has succeeds; a different one fails with
    // ERROR_INVALID_PIXEL_FORMAT and leaves format 1 in place.
    EXPECT_TRUE(SetPixelFormat(first, 1, &unused)) << "the same format again";
    EXPECT_FALSE(SetPixelFormat(first, 2, &unused));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    EXPECT_EQ(GetPixelFormat(first), 1);

    HDC unformatted = GetDC(make_window());
    EXPECT_EQ(create_(unformatted), nullptr) << "no context without a format";
    HDC second = formatted_window(2);
    HGLRC context = create_(first);
    ASSERT_NE(context, nullptr);
    // A context made for format 1 cannot become current on a format 2 window, and the error is the
    // same one SetPixelFormat gives.
    EXPECT_FALSE(make_current_(second, context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    EXPECT_TRUE(make_current_(first, context));
    EXPECT_EQ(function<PFNWGLGETCURRENTCONTEXTPROC>("wglGetCurrentContext")(), context);
    EXPECT_TRUE(SwapBuffers(first));
    EXPECT_FALSE(SwapBuffers(unformatted));
    EXPECT_TRUE(delete_(context)) << "deleting the current context releases it first";
    EXPECT_EQ(function<PFNWGLGETCURRENTCONTEXTPROC>("wglGetCurrentContext")(), nullptr);
    // The handle is gone after the first delete, so a second delete fails.
    EXPECT_FALSE(delete_(context));
}

TEST_F(GlModule, AContextCurrentOnAnotherThreadIsBusy) {
    HDC device = formatted_window(1);
    HGLRC context = create_(device);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(make_current_(device, context));
    // Starting at TRUE means the EXPECT_FALSE checks pass only if the other thread really wrote
    // FALSE.
    BOOL made = TRUE, deleted = TRUE;
    DWORD made_error = 0, deleted_error = 0;
    std::thread other([&] {
        made = make_current_(device, context);
        made_error = GetLastError();
        deleted = delete_(context);
        deleted_error = GetLastError();
    });
    // The lambda writes these locals by reference, so they are read only after join.
    other.join();
    EXPECT_FALSE(made);
    EXPECT_EQ(made_error, ERROR_BUSY);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(deleted_error, ERROR_BUSY);
    // Once the owning thread releases the context, the same delete that was busy elsewhere
    // succeeds.
    EXPECT_TRUE(make_current_(nullptr, nullptr));
    EXPECT_TRUE(delete_(context));
}

TEST_F(GlModule, ExtensionFunctionsNeedACurrentContext) {
    auto get_proc = function<PFNWGLGETPROCADDRESSPROC>("wglGetProcAddress");
    // With no current context, even the extensions-string entry is not handed out.
    EXPECT_EQ(get_proc("wglGetExtensionsStringARB"), nullptr);
    HDC device = formatted_window(1);
    HGLRC context = create_(device);
    ASSERT_TRUE(make_current_(device, context));
    auto extensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(get_proc("wglGetExtensionsStringARB"));
    ASSERT_NE(extensions, nullptr);
    // The string must match exactly, trailing space included.
    EXPECT_STREQ(extensions(device), "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format ");
    EXPECT_NE(get_proc("wglChoosePixelFormatARB"), nullptr);
    EXPECT_EQ(get_proc("wglNoSuchFunction"), nullptr);
    EXPECT_TRUE(delete_(context));
}

//----------------------------------------------------------------------------
// Surfaces of windows that are gone, with a recording backend

std::vector<HWND>& forgotten_windows() {
    // A function-local static, filled by the recording backend and cleared by the test before each
    // use.
    static std::vector<HWND> windows;
    return windows;
}

// One 32/8/24/8 format, calls that always succeed or return handle 1, and no extension functions.
// The third entry appends the window it is handed to forgotten_windows, which lets the test see
// when a surface is let go.
const opengl::GlBackend kRecordingBackend = {
    [] { return std::vector<PixelFormat>{format(32, 8, 24, 8)}; },
    [](HWND, const PixelFormat&) { return true; },
    [](HWND window) { forgotten_windows().push_back(window); },
    [](const PixelFormat&) -> uintptr_t { return 1; },
    [](uintptr_t) {},
    [](uintptr_t, HWND) { return true; },
    [](HWND) { return true; },
    [](const char*) -> FARPROC { return nullptr; },
};

using GlSurfaces = platform_testing::VirtualDesktopTest;

// A window's surface goes with the window, or, while a context still draws
// into it, as soon as that context is no longer current; format 0 is no
// format.
TEST_F(GlSurfaces, AWindowsSurfaceGoesWithItOnceNoContextDrawsIntoIt) {
    // Registered before the library is loaded, so opengl32.dll here runs on this backend rather
    // than on OSMesa.
    opengl::register_gl_module(kRecordingBackend);
    forgotten_windows().clear();
    HMODULE module = LoadLibraryA("opengl32.dll");
    ASSERT_NE(module, nullptr);
    auto create = reinterpret_cast<PFNWGLCREATECONTEXTPROC>(GetProcAddress(module, "wglCreateContext"));
    auto make_current = reinterpret_cast<PFNWGLMAKECURRENTPROC>(GetProcAddress(module, "wglMakeCurrent"));
    auto remove = reinterpret_cast<PFNWGLDELETECONTEXTPROC>(GetProcAddress(module, "wglDeleteContext"));
    PIXELFORMATDESCRIPTOR unused{};

    HWND plain = make_window();
    // Format numbers start at 1, so 0 is refused and the window stays unformatted until the next
    // call.
    EXPECT_FALSE(SetPixelFormat(GetDC(plain), 0, &unused)) << "format 0";
    ASSERT_TRUE(SetPixelFormat(GetDC(plain), 1, &unused));
    DestroyWindow(plain);
    // A window with a format and no context is recorded once, when it is destroyed.
    EXPECT_EQ(forgotten_windows(), std::vector<HWND>{plain});

    HWND drawn = make_window();
    HDC device = GetDC(drawn);
    ASSERT_TRUE(SetPixelFormat(device, 1, &unused));
    HGLRC context = create(device);
    ASSERT_TRUE(make_current(device, context));
    DestroyWindow(drawn);
    // While its context is still current, the destroyed window's surface is kept.
    EXPECT_EQ(forgotten_windows().size(), 1u) << "still drawn into";
    EXPECT_TRUE(make_current(nullptr, nullptr));
    // Releasing the context is what lets the destroyed window go.
    EXPECT_EQ(forgotten_windows().back(), drawn);
    EXPECT_TRUE(remove(context));
    FreeLibrary(module);
    // The same call GlModule::SetUp uses to get its module, made after this test's library is
    // freed.
    vdesk::restore_opengl32();
}

}  // namespace
