// The OpenGL driver on the virtual desktop: with a recording "opengl32.dll"
// put in place by the test (what the driver asks of OpenGL), and with the
// desktop's own OSMesa module (what GL then draws, read back from the
// window's pixels).
#include "gfx/drivers/gl/gl_driver.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/drivers/gdi/gdi_driver.h"
#include "gfx/drivers/platform/platform.h"
#include "gfx/drivers/platform/virtual_desktop.h"
#include "gfx/drivers/platform/wgl.h"
#include "gfx/drivers/window/window_state.h"
#include "gfx/screen/screen.h"
#include "runtime/keys.h"

namespace {

using namespace platform;

//----------------------------------------------------------------------------
// A recording "opengl32.dll": one pixel format per sample count up to
// `max_samples`, the extension strings the test sets, and a log of what the
// driver asked for.

struct Recording {
    // These defaults contain GL_EXT_bgra, so the driver's probe accepts the fake unless a test
    // replaces them. fake_get_string returns gl_extensions for GL_EXTENSIONS, and
    // fake_wgl_extensions returns wgl_extensions.
    std::string gl_extensions = "GL_ARB_multitexture GL_EXT_bgra";
    std::string wgl_extensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format";
    // fake_choose_arb offers a format only when the requested sample count is at most this. With
    // -1 even a list without a sample pair, which counts as 0, finds nothing.
    int max_samples = 0;
    std::vector<std::vector<int>> choices;  // every attribute list given to wglChoosePixelFormatARB
    // Capabilities passed to glEnable, in the order the driver enabled them.
    std::vector<GLenum> enabled;
    // fake_create raises this and fake_delete lowers it, so tests can check it returns to 0 after
    // a screen closes.
    int contexts = 0;  // alive
    int swaps = 0;
};
// The fakes have fixed WGL and GL signatures that carry no user data, so their state lives in this
// global. SetUp resets it for each test.
Recording g_recording;
// Every fake_create returns this same non-null handle, so only `contexts` tells how many are
// alive.
HGLRC const kContext = reinterpret_cast<HGLRC>(uintptr_t{0x5000});

// The descriptor path always offers format 1. fake_set accepts any positive format, so both that
// choice and an attribute choice (2 + samples) succeed.
int APIENTRY fake_choose(HDC, const PIXELFORMATDESCRIPTOR*) { return 1; }
BOOL APIENTRY fake_set(HDC, int format, const PIXELFORMATDESCRIPTOR*) { return format > 0; }
int APIENTRY fake_describe(HDC, int, UINT, PIXELFORMATDESCRIPTOR*) { return 1; }
BOOL APIENTRY fake_swap(HDC) {
    ++g_recording.swaps;
    return TRUE;
}
HGLRC APIENTRY fake_create(HDC) {
    ++g_recording.contexts;
    return kContext;
}
BOOL APIENTRY fake_make_current(HDC, HGLRC) { return TRUE; }
BOOL APIENTRY fake_delete(HGLRC) {
    --g_recording.contexts;
    return TRUE;
}
const char* APIENTRY fake_wgl_extensions(HDC) { return g_recording.wgl_extensions.c_str(); }

// Copies the zero-terminated pair list into `choices`, adding the 0 back, and offers one format, 2
// + samples, when samples <= max_samples and the caller has room. For example, with max_samples 2
// a request for 4 samples gets no format and a request for 2 gets format 4.
BOOL APIENTRY fake_choose_arb(HDC, const int* attributes, const FLOAT*, UINT max, int* formats, UINT* count) {
    std::vector<int> list;
    int samples = 0;
    // Stops at the first key that is 0, without reading the value after it.
    for (const int* pair = attributes; pair[0] != 0; pair += 2) {
        list.insert(list.end(), {pair[0], pair[1]});
        if (pair[0] == WGL_SAMPLES_ARB) samples = pair[1];
    }
    list.push_back(0);
    g_recording.choices.push_back(list);
    *count = samples <= g_recording.max_samples && max > 0 ? 1 : 0;
    // Attribute formats start at 2, so they never equal the descriptor path's format 1.
    if (*count) formats[0] = 2 + samples;
    return TRUE;
}

// Only the two WGL extension functions can be reached this way. Any other name gives null.
PROC APIENTRY fake_get_proc_address(LPCSTR name) {
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0) return reinterpret_cast<PROC>(&fake_wgl_extensions);
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0) return reinterpret_cast<PROC>(&fake_choose_arb);
    return nullptr;
}

void APIENTRY fake_enable(GLenum capability) { g_recording.enabled.push_back(capability); }
const GLubyte* APIENTRY fake_get_string(GLenum name) {
    // For any name other than GL_EXTENSIONS, the fake answers "fake".
    return reinterpret_cast<const GLubyte*>(name == GL_EXTENSIONS ? g_recording.gl_extensions.c_str() : "fake");
}
// A shared no-op for the entries the driver must find but the recording tests never use.
void APIENTRY fake_gl() {}

// Pairs an export name with the fake's address, cast to the FARPROC type that ModuleExport holds.
#define RIZOR_FAKE(name, function) \
    { name, reinterpret_cast<FARPROC>(&function) }

// Builds the export table for register_module. `left_out` drops one name so a test can act out a
// missing entry point.
std::vector<ModuleExport> fake_exports(const char* left_out = nullptr) {
    std::vector<ModuleExport> exports = {
        RIZOR_FAKE("wglCreateContext", fake_create),
        RIZOR_FAKE("wglMakeCurrent", fake_make_current),
        RIZOR_FAKE("wglDeleteContext", fake_delete),
        RIZOR_FAKE("wglGetProcAddress", fake_get_proc_address),
        RIZOR_FAKE("wglChoosePixelFormat", fake_choose),
        RIZOR_FAKE("wglSetPixelFormat", fake_set),
        RIZOR_FAKE("wglDescribePixelFormat", fake_describe),
        RIZOR_FAKE("wglSwapBuffers", fake_swap),
        RIZOR_FAKE("glEnable", fake_enable),
        RIZOR_FAKE("glGetString", fake_get_string),
    };
    for (const char* name :
         {"glDisable", "glViewport", "glMatrixMode", "glLoadIdentity", "glOrtho", "glShadeModel", "glDepthMask",
          "glClearColor", "glClear", "glGenTextures", "glDeleteTextures", "glBindTexture", "glTexImage2D"}) {
        // Never called with these arguments by the tests that use the fake.
        exports.push_back({name, reinterpret_cast<FARPROC>(&fake_gl)});
    }
    // A null left_out removes nothing. Passing "glTexImage2D" drops only that no-op entry.
    std::erase_if(exports, [&](const ModuleExport& e) { return left_out && std::strcmp(e.name, left_out) == 0; });
    // The table ends with a null name and null function.
    exports.push_back({nullptr, nullptr});
    return exports;
}

#undef RIZOR_FAKE

// Each test runs on a virtual desktop with only the GL driver enabled. Tests either register the
// recording module or use the desktop's own opengl32.
class GlDriver : public testing::Test {
protected:
    // The desktop has five modes, each given as {width, height, depth, refresh}. The 320x200 mode
    // at 70 Hz is the one AltEnter switches to, and ModesMatchTheDepthExactly reads the depths.
    void SetUp() override {
        VirtualDesktopConfig desktop;
        desktop.width = 1024;
        desktop.height = 768;
        desktop.modes = {
            {640, 480, 15, 60}, {800, 600, 16, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}, {320, 200, 32, 70}};
        ASSERT_TRUE(use_virtual_desktop(desktop));
        // The result decides, through has_osmesa_, whether GlDrawing tests run or are skipped.
        has_osmesa_ = vdesk::restore_opengl32();
        unsetenv("RIZOR");
        // The array is static so it stays valid after SetUp returns. The list ends with nullptr.
        static const gfx::DisplayDriver* const only_gl[] = {&gfx::gl_driver, nullptr};
        gfx::use_driver_list(only_gl);
        // GL attributes persist from one screen to the next, as AnOpeningAsksForTheDefaults shows.
        // They are zeroed here and in TearDown so no test sees another's values.
        clear_attributes();
        g_recording = Recording{};
    }

    // Closes the screen first, then puts back the default driver list and the desktop's opengl32,
    // which a test may have replaced with the recording module.
    void TearDown() override {
        gfx::screen_close();
        gfx::use_driver_list(nullptr);
        vdesk::restore_opengl32();
        clear_attributes();
    }

    // A zero attribute means "fill with the default" (see AttributeDefaultsFillOnlyWhatIsZero).
    static void clear_attributes() {
        for (int32_t i = 0; i < gfx::GL_ATTRIBUTE_COUNT; ++i) gfx::gl_set_attribute(i, 0);
    }

    // exports_ holds the table whose data() is registered as opengl32.dll.
    void use_recording_module(const char* left_out = nullptr) {
        exports_ = fake_exports(left_out);
        register_module("opengl32.dll", exports_.data());
    }

    // Returns true only when a screen opened and the GL driver made it. The OpenGL-window flag is
    // always added to `flags`.
    static bool open(int32_t width, int32_t height, int32_t depth, int32_t flags = 0) {
        gfx::screen_res(width, height, depth, 1, flags | gfx::SCREEN_OPENGL_WINDOW, 0);
        return gfx::current_screen() != nullptr && gfx::current_screen()->driver == &gfx::gl_driver;
    }

    // Looks the name up through the driver. A null result is reported with the name as a non-fatal
    // failure and is still returned.
    template <typename Function>
    static Function gl(const char* name) {
        auto found = reinterpret_cast<Function>(gfx::gl_get_proc_address(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Casts the driver's window handle to HWND for the vdesk and Win32 calls.
    static HWND window() { return static_cast<HWND>(gfx::window_handle()); }

    bool has_osmesa_ = false;
    std::vector<ModuleExport> exports_;
};

//----------------------------------------------------------------------------
// What the driver asks of OpenGL

TEST_F(GlDriver, TakesOnlyOpenGlScreensAndTheOtherDriversRefuseThem) {
    // gl_init refuses a request made without the OpenGL window layer, and gdi_init refuses one
    // made with it.
    use_recording_module();
    EXPECT_EQ(gfx::gl::gl_init("t", 320, 200, 32, 0, 0), -1);
    gfx::gl::gl_exit();
    EXPECT_EQ(gfx::gdi::gdi_init("t", 320, 200, 32, 0, gfx::window_layer::WINDOW_OPENGL), -1);
    gfx::gdi_driver.exit();

    // GDI is listed first. The OpenGL screen still ends up with the GL driver, which shows that
    // GDI declined it.
    const gfx::DisplayDriver* const both[] = {&gfx::gdi_driver, &gfx::gl_driver, nullptr};
    gfx::use_driver_list(both);
    gfx::screen_res(320, 200, 32, 1, 0, 0);
    ASSERT_NE(gfx::current_screen(), nullptr);
    EXPECT_EQ(gfx::current_screen()->driver, &gfx::gdi_driver);
    gfx::screen_res(320, 200, 32, 1, gfx::SCREEN_OPENGL_WINDOW, 0);
    ASSERT_NE(gfx::current_screen(), nullptr);
    EXPECT_EQ(gfx::current_screen()->driver, &gfx::gl_driver);
    EXPECT_TRUE(gfx::current_screen()->flags & gfx::SCREEN_OPENGL);
}

TEST_F(GlDriver, AttributeDefaultsFillOnlyWhatIsZero) {
    using gfx::gl::GlAttributes;
    // Every attribute list starts with these three pairs. Each case adds its own tail, and the
    // list ends with 0.
    constexpr int kHead[] = {0x2001, 1, 0x2003, 0x2027, 0x2011, 1};
    struct Case {
        const char* what;
        int32_t depth, flags;
        GlAttributes set;
        std::vector<int> tail;
    } cases[] = {
        {"all zero at 32 bits", 32, 0, {}, {0x2014, 32, 0x2015, 8, 0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16}},
        {"all zero at 16 bits", 16, 0, {}, {0x2014, 16, 0x2015, 5, 0x2017, 5, 0x2019, 5, 0x201B, 0, 0x2022, 16}},
        {"colour from the channels",
         32,
         0,
         GlAttributes{0, 5, 6, 5},
         {0x2014, 16, 0x2015, 5, 0x2017, 6, 0x2019, 5, 0x201B, 0, 0x2022, 16}},
        {"stencil, accumulation and samples by flags", 32, 0x70000, {}, {0x2014, 32, 0x2015, 8,  0x2017, 8,  0x2019, 8,
                                                                         0x201B, 8,  0x2022, 16, 0x201D, 32, 0x201E, 8,
                                                                         0x201F, 8,  0x2020, 8,  0x2021, 8,  0x2023, 8,
                                                                         0x2041, 1,  0x2042, 4}},
        {"accumulation channels from their sum",
         32,
         0,
         GlAttributes{0, 0, 0, 0, 0, 24, 0, 0, 5, 5, 5, 0},
         {0x2014, 32, 0x2015, 8,  0x2017, 8, 0x2019, 8, 0x201B, 8,
          0x2022, 24, 0x201D, 15, 0x201E, 5, 0x201F, 5, 0x2020, 5}},
    };
    // Each case fills `set` in place, then compares attribute_list's int32_t output, widened to
    // int, with head + tail + 0. In "colour from the channels", channels 5, 6, 5 give a total of
    // 16. In "accumulation channels from their sum", 5 + 5 + 5 give 15.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::gl::fill_attribute_defaults(c.set, c.depth, c.flags);
        std::vector<int> expected(std::begin(kHead), std::end(kHead));
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back(0);
        std::vector<int32_t> list = gfx::gl::attribute_list(c.set);
        EXPECT_EQ(std::vector<int>(list.begin(), list.end()), expected);
    }
}

// The first opening sends exactly the 32-bit defaults and stores them back, so COLOR_BITS reads 32
// afterwards.
TEST_F(GlDriver, AnOpeningAsksForTheDefaultsAndKeepsThemForLaterScreens) {
    use_recording_module();
    ASSERT_TRUE(open(320, 200, 32));
    ASSERT_EQ(g_recording.choices.size(), 1u);
    EXPECT_EQ(g_recording.choices[0], (std::vector<int>{0x2001, 1, 0x2003, 0x2027, 0x2011, 1, 0x2014, 32, 0x2015, 8,
                                                        0x2017, 8, 0x2019, 8, 0x201B, 8, 0x2022, 16, 0}));
    EXPECT_EQ(gfx::gl_get_attribute(gfx::GL_ATTRIBUTE_COLOR_BITS), 32);
    // The probe's context is deleted before the window's is made, so one context remains alive.
    EXPECT_EQ(g_recording.contexts, 1) << "the probe's context is gone, the window's stays";
    gfx::screen_close();
    EXPECT_EQ(g_recording.contexts, 0);
    // A 16-bit screen now still asks for the first screen's 32 bits.
    ASSERT_TRUE(open(320, 200, 16));
    // Index 7 is the value of the first pair after the three head pairs, which is the colour
    // total. It stays 32 because the stored attributes are no longer zero.
    EXPECT_EQ(g_recording.choices.back()[7], 32);
}

// With max_samples 2, the request for 4 samples finds nothing and the request for 2 gets format 2
// + 2 = 4. Then GL_MULTISAMPLE_ARB is enabled, once.
TEST_F(GlDriver, MultisamplingFallsBackTwoSamplesAtATime) {
    use_recording_module();
    g_recording.max_samples = 2;
    ASSERT_TRUE(open(320, 200, 32, gfx::SCREEN_GL_MULTISAMPLE));
    std::vector<int> tried;
    // The sample count is the last pair's value, just before the terminating 0.
    for (const std::vector<int>& list : g_recording.choices) tried.push_back(list[list.size() - 2]);
    EXPECT_EQ(tried, (std::vector<int>{4, 2}));
    EXPECT_TRUE(gfx::gl::gl_choice().chose_by_attributes);
    EXPECT_EQ(gfx::gl::gl_choice().format, 4);
    EXPECT_EQ(g_recording.enabled, std::vector<GLenum>{GL_MULTISAMPLE_ARB});
    gfx::screen_close();

    // Without any multisample format every count down to 0 is tried, then
    // the descriptor chooses, and multisampling stays off.
    g_recording = Recording{};
    g_recording.max_samples = -1;
    ASSERT_TRUE(open(320, 200, 32, gfx::SCREEN_GL_MULTISAMPLE));
    // Three lists, for 4, 2 and 0 samples, all find nothing. The driver then chooses through the
    // descriptor.
    EXPECT_EQ(g_recording.choices.size(), 3u);
    EXPECT_FALSE(gfx::gl::gl_choice().chose_by_attributes);
    EXPECT_TRUE(g_recording.enabled.empty());
}

TEST_F(GlDriver, TheProbeNeedsBgraAsAWholeWord) {
    struct Case {
        std::string gl, wgl;
        bool opens;
    } cases[] = {
        {"GL_EXT_bgra", "WGL_ARB_pixel_format", true},
        {"GL_ARB_imaging GL_EXT_bgra GL_ARB_x", "", true},
        {"GL_EXT_bgra_extended GL_ARB_x", "WGL_ARB_pixel_format", false},
        {"XGL_EXT_bgra", "", false},
        // The WGL string follows the GL one: neither swallows the other's name.
        {"GL_ARB_x GL_EXT_bgra", "WGL_ARB_pixel_format", true},
        {"GL_ARB_x", "GL_EXT_bgra", true},
    };
    // Each case opens and closes a screen. The check on `contexts` shows that a failed probe also
    // deletes its context.
    use_recording_module();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gl + " | " + c.wgl);
        g_recording.gl_extensions = c.gl;
        g_recording.wgl_extensions = c.wgl;
        EXPECT_EQ(open(320, 200, 32), c.opens);
        gfx::screen_close();
        EXPECT_EQ(g_recording.contexts, 0);
    }
    // A match must be a whole space-separated word. A longer word such as GL_EXT_bgra_x does not
    // count, and neither does a shorter one.
    EXPECT_TRUE(gfx::gl::has_word("a GL_EXT_bgra", "GL_EXT_bgra"));
    EXPECT_FALSE(gfx::gl::has_word("GL_EXT_bgra_x GL_EXT_bgr", "GL_EXT_bgra"));
}

// Each pass registers a fresh table missing one name, which must make the opening fail.
TEST_F(GlDriver, AMissingEntryPointFailsTheOpening) {
    for (const char* missing : {"wglCreateContext", "wglDeleteContext", "glGetString", "glTexImage2D"}) {
        SCOPED_TRACE(missing);
        use_recording_module(missing);
        EXPECT_FALSE(open(320, 200, 32));
        gfx::screen_close();
    }
    // Opening also fails once opengl32.dll is unregistered.
    unregister_module("opengl32.dll");
    EXPECT_FALSE(open(320, 200, 32));
}

TEST_F(GlDriver, ModesMatchTheDepthExactly) {
    // count starts at -1, so the check on 0 below shows the call wrote it.
    int32_t count = -1;
    // Returns a malloc'd array, freed with std::free, of width << 16 | height for modes whose
    // depth equals the request exactly. Of SetUp's modes only 800x600 and 1024x768 are 16 bits;
    // 640x480 is 15.
    int32_t* modes = gfx::gl::gl_fetch_modes(16, &count);
    // A null result gives an empty vector.
    std::vector<int32_t> found(modes, modes + (modes ? count : 0));
    std::free(modes);
    EXPECT_EQ(found, (std::vector<int32_t>{800 << 16 | 600, 1024 << 16 | 768}));
    // No mode has 24 bits, so the result is null and count is 0.
    EXPECT_EQ(gfx::gl::gl_fetch_modes(24, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(GlDriver, FlipSwapsAndPollEventsBringsTheKeys) {
    use_recording_module();
    ASSERT_TRUE(open(320, 200, 32));
    // The argument is a scan code.
    vdesk::tap_key(0x01);  // Escape
    // page_copy(-1, -1) swaps once and also pumps window messages, which is why the key is waiting
    // afterwards.
    gfx::page_copy(-1, -1);
    EXPECT_EQ(g_recording.swaps, 1);
    ASSERT_NE(rt::key_waiting(), 0);
    EXPECT_EQ(rt::key_wait(), 27);  // Escape types its character
    // Closing the window surfaces as KEY_CLOSE_REQUEST on the next page_copy.
    vdesk::close(window());
    gfx::page_copy(-1, -1);
    EXPECT_EQ(rt::key_wait(), rt::KEY_CLOSE_REQUEST);
}

TEST_F(GlDriver, AltEnterRestylesTheSameWindowAndKeepsTheContext) {
    use_recording_module();
    ASSERT_TRUE(open(320, 200, 32));
    const HWND first = window();
    // The mode switch only takes effect when the next page_copy pumps the messages.
    auto switch_mode = [] {
        vdesk::key_down(0x38);  // Alt
        vdesk::tap_key(0x1C);   // Enter
        vdesk::key_up(0x38);
        gfx::page_copy(-1, -1);
    };
    auto view = [&] {
        vdesk::WindowView shown;
        EXPECT_TRUE(vdesk::window_view(first, &shown));
        return shown;
    };
    EXPECT_TRUE(view().style & WS_CAPTION);
    switch_mode();
    // The same HWND is restyled instead of replaced, so the GL context stays bound to it.
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(view().style & WS_POPUP);
    EXPECT_FALSE(view().style & WS_CAPTION);
    EXPECT_TRUE(view().visible);
    EXPECT_EQ(view().client.right - view().client.left, 320);
    // The 320x200 mode is the desktop's 70 Hz entry, which is where refresh_rate 70 comes from.
    EXPECT_EQ(vdesk::desktop_view().mode.width, 320) << "the display took the screen's mode";
    EXPECT_EQ(gfx::current_screen()->refresh_rate, 70);
    switch_mode();
    EXPECT_TRUE(view().style & WS_CAPTION);
    EXPECT_EQ(vdesk::desktop_view().mode.width, 1024) << "and gave it back";
    EXPECT_EQ(g_recording.contexts, 1) << "one context all along";
    gfx::screen_close();
    // Closing the screen destroys the window.
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(GlDriver, RoutinesRefuseWithoutAnOpenGlScreen) {
    // A screen without a window is not an OpenGL screen, so the GL routines below refuse.
    gfx::screen_res(64, 48, 32, 1, gfx::SCREEN_NO_WINDOW, 0);
    const uint32_t pixel = 0;
    EXPECT_EQ(gfx::gl_setup_2d(), -1);
    EXPECT_EQ(gfx::gl_load_texture(0, &pixel, 1, 1, 4), 0u);
    EXPECT_EQ(gfx::gl_get_proc_address("glReadPixels"), nullptr);
    // gl_texture_size rounds up to a power of two: 0 gives 1, 65 gives 128 and 64 stays 64.
    EXPECT_EQ(gfx::gl_texture_size(0), 1);
    EXPECT_EQ(gfx::gl_texture_size(65), 128);
    EXPECT_EQ(gfx::gl_texture_size(64), 64);
    // Beyond 1 << 30 there is no power of two, and the result is 0.
    EXPECT_EQ(gfx::gl_texture_size((1 << 30) + 1), 0);
}

//----------------------------------------------------------------------------
// What GL draws (OSMesa)

class GlDrawing : public GlDriver {
protected:
    // Without OSMesa nothing would draw into the window's pixels, so these tests are skipped.
    void SetUp() override {
        GlDriver::SetUp();
        if (!has_osmesa_) GTEST_SKIP() << "libOSMesa is not installed";
    }
};

TEST_F(GlDrawing, TheTwoDimensionalSetUp) {
    // No recording module is registered here, so the desktop's own opengl32 serves the calls.
    ASSERT_TRUE(open(64, 48, 32));
    ASSERT_EQ(gfx::gl_setup_2d(), 0);
    GLint viewport[4] = {};
    gl<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 64, 48}));
    GLfloat projection[16] = {};
    gl<PFNGLGETFLOATVPROC>("glGetFloatv")(GL_PROJECTION_MATRIX, projection);
    // x' = 2x / 64 - 1 + 2 * 0.325 / 64; y' = -2y / 48 + 1 - 2 * 0.325 / 48.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 64);
    EXPECT_FLOAT_EQ(projection[5], -2.0f / 48);
    // The offset is -1 + 0.65/64, written as -(64 - 0.65)/64. The y offset below is its mirror, 1
    // - 0.65/48.
    EXPECT_FLOAT_EQ(projection[12], -(64 - 0.65f) / 64);
    EXPECT_FLOAT_EQ(projection[13], (48 - 0.65f) / 48);
    GLint shading = 0;
    gl<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_SHADE_MODEL, &shading);
    EXPECT_EQ(shading, static_cast<GLint>(GL_FLAT));
    EXPECT_FALSE(gl<PFNGLISENABLEDPROC>("glIsEnabled")(GL_DEPTH_TEST));
    GLboolean depth_writes = GL_TRUE;
    gl<PFNGLGETBOOLEANVPROC>("glGetBooleanv")(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_FALSE);
    GLfloat clear[4] = {};
    gl<PFNGLGETFLOATVPROC>("glGetFloatv")(GL_COLOR_CLEAR_VALUE, clear);
    // The clear colour is opaque black, so after page_copy every pixel must be desktop_pixel(0).
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
    gfx::page_copy(-1, -1);
    const uint32_t black = vdesk::desktop_pixel(0);
    EXPECT_EQ(vdesk::window_pixels(window()), std::vector<uint32_t>(64 * 48, black));
}

TEST_F(GlDrawing, ATextureShowsItsPicturePixelForPixel) {
    constexpr int32_t kWidth = 50, kHeight = 30;
    ASSERT_TRUE(open(64, 48, 32));
    ASSERT_EQ(gfx::gl_setup_2d(), 0);
    std::vector<uint32_t> picture(kWidth * kHeight);
    for (int32_t i = 0; i < kWidth * kHeight; ++i)
        picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    // The row stride is kWidth * 4 bytes, with no padding.
    const uint32_t texture = gfx::gl_load_texture(0, picture.data(), kWidth, kHeight, kWidth * 4);
    ASSERT_NE(texture, 0u);

    GLint size[3] = {};
    auto level_parameter = gl<PFNGLGETTEXLEVELPARAMETERIVPROC>("glGetTexLevelParameteriv");
    level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size[0]);
    level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size[1]);
    level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &size[2]);
    // The 50x30 picture is stored in a texture padded to powers of two, 64x32.
    EXPECT_EQ(std::vector<GLint>(size, size + 3), (std::vector<GLint>{64, 32, static_cast<GLint>(GL_RGBA)}));
    // Filled with 1 so texels that glGetTexImage leaves unwritten would show. The padding must
    // read 0.
    std::vector<uint32_t> stored(64 * 32, 1);
    gl<PFNGLGETTEXIMAGEPROC>("glGetTexImage")(GL_TEXTURE_2D, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, stored.data());
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const uint32_t expected = x < kWidth && y < kHeight ? picture[y * kWidth + x] : 0;
            ASSERT_EQ(stored[y * 64 + x], expected) << x << "," << y;
        }
    }

    // Drawn as a quad at (5, 7) in window pixels, each texel on one pixel.
    gl<PFNGLENABLEPROC>("glEnable")(GL_TEXTURE_2D);
    auto begin = gl<PFNGLBEGINPROC>("glBegin");
    auto coordinate = gl<PFNGLTEXCOORD2FPROC>("glTexCoord2f");
    auto vertex = gl<PFNGLVERTEX2FPROC>("glVertex2f");
    // u = 50/64 and v = 30/32 are the fraction of the padded texture that holds the picture, so
    // the quad samples only the picture.
    const float u = kWidth / 64.0f, v = kHeight / 32.0f;
    begin(GL_QUADS);
    coordinate(0, 0), vertex(5, 7);
    coordinate(u, 0), vertex(5 + kWidth, 7);
    coordinate(u, v), vertex(5 + kWidth, 7 + kHeight);
    coordinate(0, v), vertex(5, 7 + kHeight);
    gl<PFNGLENDPROC>("glEnd")();
    gfx::page_copy(-1, -1);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool inside = x >= 5 && x < 5 + kWidth && y >= 7 && y < 7 + kHeight;
            // Window pixels carry no alpha, so only the picture's RGB is compared. Everything
            // outside the quad stays at the black clear colour.
            const uint32_t rgb = inside ? picture[(y - 7) * kWidth + (x - 5)] & 0xFFFFFF : 0;
            ASSERT_EQ(vdesk::window_pixel(window(), x, y), vdesk::desktop_pixel(rgb)) << x << "," << y;
        }
    }
    gfx::gl_delete_texture(texture);
}

}  // namespace
