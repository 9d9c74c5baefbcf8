// Two sprites moving over each other, drawn with the library into a 32-bit
// image every frame and shown through OpenGL: the image goes into a texture
// (gl_load_texture), a quad draws it over the window (after gl_setup_2d),
// and page_copy presents the frame (the OpenGL driver's flip, which also
// serves the window: keys, the close box). Prints "hit" and "miss" as the
// sprites meet and part. Escape or the close box ends it.
//
//   ./opengl_sprites [--frames N] [--still] [--screenshot FILE.png]
//
//   --frames N           leave after N frames
//   --still              the sprites stand still (every frame the same)
//   --screenshot FILE    the last frame as GL drew it (read back with
//                        glReadPixels) as a PNG file
//
// Needs OpenGL: on X11 a server with GLX (any desktop, or Xvfb).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rizor/rizor.h>

namespace {

constexpr int32_t kWidth = 320, kHeight = 240, kSprite = 48;

// The GL calls this program makes besides the library's, by the types of
// their C declarations (GLenum is unsigned int, GLint int, GLfloat float).
using Begin = void (*)(unsigned int mode);
using End = void (*)();
using Enable = void (*)(unsigned int capability);
using TexCoord2f = void (*)(float s, float t);
using Vertex2f = void (*)(float x, float y);
using ReadPixels = void (*)(int x, int y, int width, int height, unsigned int format, unsigned int type, void* pixels);
using PixelStorei = void (*)(unsigned int name, int value);
constexpr unsigned int GL_QUADS = 0x0007, GL_TEXTURE_2D = 0x0DE1, GL_RGBA = 0x1908, GL_UNSIGNED_BYTE = 0x1401,
                       GL_PACK_ALIGNMENT = 0x0D05;

struct Gl {
    Begin begin;
    End end;
    Enable enable;
    TexCoord2f tex_coord;
    Vertex2f vertex;
    ReadPixels read_pixels;
    PixelStorei pixel_store;
};

template <typename Function>
bool find(const char* name, Function* slot) {
    *slot = reinterpret_cast<Function>(gfx::gl_get_proc_address(name));
    if (*slot == nullptr) std::fprintf(stderr, "OpenGL has no %s\n", name);
    return *slot != nullptr;
}

bool find_all(Gl& gl) {
    return find("glBegin", &gl.begin) && find("glEnd", &gl.end) && find("glEnable", &gl.enable) &&
           find("glTexCoord2f", &gl.tex_coord) && find("glVertex2f", &gl.vertex) &&
           find("glReadPixels", &gl.read_pixels) && find("glPixelStorei", &gl.pixel_store);
}

struct Options {
    long frames = -1;  // -1: until Escape
    bool still = false;
    std::string screenshot;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            char* end = nullptr;
            options.frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.frames < 1) return false;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else if (arg == "--still") {
            options.still = true;
        } else {
            return false;
        }
    }
    return true;
}

// A disc on the mask colour: the mask is what the transparent blender skips.
gfx::ImageHeader* make_sprite(uint32_t colour) {
    gfx::ImageHeader* sprite = gfx::image_create(kSprite, kSprite, 0, 32, gfx::IMAGE_NO_COLOUR);
    if (sprite != nullptr) {
        gfx::draw_circle(sprite, kSprite / 2 - 0.5f, kSprite / 2 - 0.5f, kSprite / 2 - 2, colour, 1.0f, 0,
                         gfx::CIRCLE_FULL_END, 1, gfx::COORD_POINT);
    }
    return sprite;
}

bool opaque(const gfx::ImageLayout& layout, int32_t x, int32_t y) {
    uint32_t pixel;
    std::memcpy(&pixel, layout.pixels + static_cast<std::ptrdiff_t>(y) * layout.pitch + 4 * x, 4);
    return (pixel & 0xFFFFFF) != 0xFF00FF;
}

// Pixel-exact: some pixel is opaque in both sprites where they overlap.
bool sprites_touch(const gfx::ImageHeader* a, int32_t ax, int32_t ay, const gfx::ImageHeader* b, int32_t bx,
                   int32_t by) {
    const gfx::ImageLayout la = gfx::image_layout(a, 4), lb = gfx::image_layout(b, 4);
    for (int32_t y = std::max(ay, by); y < std::min(ay, by) + kSprite; ++y) {
        for (int32_t x = std::max(ax, bx); x < std::min(ax, bx) + kSprite; ++x) {
            if (opaque(la, x - ax, y - ay) && opaque(lb, x - bx, y - by)) return true;
        }
    }
    return false;
}

void draw_frame(gfx::ImageHeader* frame, gfx::ImageHeader* a, int32_t ax, int32_t ay, gfx::ImageHeader* b, int32_t bx,
                int32_t by) {
    gfx::draw_line(frame, 0, 0, kWidth - 1, kHeight - 1, 0xFF102040, gfx::LINE_BOX_FILLED, gfx::STYLE_SOLID,
                   gfx::COORD_ABS_ABS);
    auto put = [&](gfx::ImageHeader* sprite, int32_t x, int32_t y) {
        gfx::put_image(frame, static_cast<float>(x), static_cast<float>(y), sprite, gfx::PUT_REGION_NONE, 0, 0, 0, 0,
                       gfx::BLEND_TRANSPARENT, gfx::blend_transparent, -1, nullptr, 0);
    };
    put(b, bx, by);
    put(a, ax, ay);
}

// The texture over the whole window, one texel on each pixel.
void draw_quad(const Gl& gl) {
    const float u = static_cast<float>(kWidth) / static_cast<float>(gfx::gl_texture_size(kWidth));
    const float v = static_cast<float>(kHeight) / static_cast<float>(gfx::gl_texture_size(kHeight));
    gl.enable(GL_TEXTURE_2D);
    gl.begin(GL_QUADS);
    gl.tex_coord(0, 0), gl.vertex(0, 0);
    gl.tex_coord(u, 0), gl.vertex(kWidth, 0);
    gl.tex_coord(u, v), gl.vertex(kWidth, kHeight);
    gl.tex_coord(0, v), gl.vertex(0, kHeight);
    gl.end();
}

// The back buffer as RGB rows from the top (GL counts rows from the bottom).
std::vector<uint8_t> read_back(const Gl& gl) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    gl.pixel_store(GL_PACK_ALIGNMENT, 1);
    gl.read_pixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int32_t y = kHeight - 1; y >= 0; --y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            rgb.insert(rgb.end(), pixel, pixel + 3);
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--still] [--screenshot FILE.png]\n", argv[0]);
        return 2;
    }
    gfx::set_screen_title("rizor OpenGL sprites");
    gfx::screen_res(kWidth, kHeight, 32, 1, gfx::SCREEN_OPENGL_WINDOW, 0);
    if (gfx::current_screen() == nullptr) {
        std::fprintf(stderr, "no OpenGL screen could be opened (no display, or no OpenGL on it)\n");
        return 1;
    }
    Gl gl{};
    gfx::ImageHeader* frame = gfx::image_create(kWidth, kHeight, 0, 32, 0);
    gfx::ImageHeader* a = make_sprite(0xFFFFC000);
    gfx::ImageHeader* b = make_sprite(0xFF40C0FF);
    if (!find_all(gl) || frame == nullptr || a == nullptr || b == nullptr || gfx::gl_setup_2d() != 0) return 1;

    const gfx::ImageLayout pixels = gfx::image_layout(frame, 4);
    const int32_t bx = (kWidth - kSprite) / 2, by = (kHeight - kSprite) / 2;
    uint32_t texture = 0;
    int last_result = -1;
    std::vector<uint8_t> last_frame;
    for (long count = 0; options.frames < 0 || count < options.frames; ++count) {
        const int32_t code = rt::key_waiting() ? rt::key_wait() : rt::KEY_NONE;
        if (code == 27 || code == rt::KEY_CLOSE_REQUEST) break;
        // Sprite a sweeps to and fro across b, a little above its middle.
        const int32_t span = kWidth - kSprite,
                      step = options.still ? span / 2 - 8 : static_cast<int32_t>(count * 2 % (2 * span));
        const int32_t ax = step < span ? step : 2 * span - step, ay = by - 12;
        draw_frame(frame, a, ax, ay, b, bx, by);
        const int result = sprites_touch(a, ax, ay, b, bx, by) ? 1 : 0;
        if (result != last_result) std::printf("frame %ld: %s\n", count, result ? "hit" : "miss");
        last_result = result;

        texture = gfx::gl_load_texture(texture, pixels.pixels, kWidth, kHeight, pixels.pitch);
        draw_quad(gl);
        if (!options.screenshot.empty()) last_frame = read_back(gl);
        gfx::page_copy(-1, -1);  // flip, then the window's messages
        rt::sleep_for(15);
    }
    gfx::gl_delete_texture(texture);
    int status = 0;
    if (!options.screenshot.empty() && !last_frame.empty()) {
        std::string error;
        if (gfx::write_png(options.screenshot, kWidth, kHeight, last_frame, &error)) {
            std::printf("wrote %s\n", options.screenshot.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", options.screenshot.c_str(), error.c_str());
            status = 1;
        }
    }
    gfx::image_destroy(a);
    gfx::image_destroy(b);
    gfx::image_destroy(frame);
    gfx::screen_close();
    return status;
}
