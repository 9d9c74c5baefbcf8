// Drawing primitives and text on an 8-bit screen, saved as a PNG.
// Runs without a window: RIZOR=null ./draw_to_png [out.png]
#include <cstdio>
#include <string>

#include <rizor/rizor.h>

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "draw_to_png.png";

    // 320 x 200, 256 palette colours, one page, no window.
    gfx::screen_res(320, 200, 8, 1, gfx::SCREEN_NO_WINDOW, 0);
    if (gfx::current_screen() == nullptr) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }

    // Colours are palette indices at 8 bits; index 1 becomes a dark blue.
    gfx::set_palette_colour(1, 0x10, 0x10, 0x30);
    gfx::draw_line(nullptr, 0, 0, 319, 199, 1, gfx::LINE_BOX_FILLED, gfx::STYLE_SOLID, gfx::COORD_ABS_ABS);
    gfx::draw_line(nullptr, 10, 10, 309, 189, 15, gfx::LINE_BOX, 0xF0F0, gfx::COORD_ABS_ABS);
    gfx::draw_line(nullptr, 20, 180, 300, 40, 14, gfx::LINE_SEGMENT, gfx::STYLE_SOLID, gfx::COORD_ABS_ABS);
    gfx::draw_circle(nullptr, 80, 100, 40, 12, 0, 0, gfx::CIRCLE_FULL_END, 1, gfx::COORD_POINT);
    gfx::draw_circle(nullptr, 240, 100, 40, 10, 0, 0.5f, 2.5f, 0, gfx::COORD_POINT);

    // Text goes through the runtime's printing: file 0 draws on the screen.
    rt::move_text_cursor(2, 3, -1);
    rt::print_cstr(0, "Hello from rizor", rt::PRINT_NEWLINE);

    std::string error;
    const gfx::ScreenState& screen = *gfx::current_screen();
    if (!gfx::write_png(path, screen.width, screen.height, gfx::screen_rgb(screen), &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
