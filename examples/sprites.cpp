// Sprites with a transparent colour, and translucent drawing, on a 32-bit
// screen. Runs without a window: RIZOR=null ./sprites [out.png]
#include <cstdio>
#include <string>

#include <rizor/rizor.h>

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "sprites.png";

    // SCREEN_WITH_ALPHA: colours whose alpha byte is below 0xFF blend.
    gfx::screen_res(256, 160, 32, 1, gfx::SCREEN_WITH_ALPHA, 0);
    if (gfx::current_screen() == nullptr) {
        std::fprintf(stderr, "no screen (set RIZOR=null to run without a window)\n");
        return 1;
    }
    gfx::draw_line(nullptr, 0, 0, 255, 159, 0xFF203040, gfx::LINE_BOX_FILLED, gfx::STYLE_SOLID, gfx::COORD_ABS_ABS);

    // A 32 x 32 sprite: new images with IMAGE_NO_COLOUR hold the transparent
    // colour (0xFFFF00FF at 32 bits); a disc drawn on it is the opaque part.
    gfx::ImageHeader* ball = gfx::image_create(32, 32, 0, 32, gfx::IMAGE_NO_COLOUR);
    gfx::draw_circle(ball, 15.5f, 15.5f, 14, 0xFFFFC000, 1.0f, 0, gfx::CIRCLE_FULL_END, 1, gfx::COORD_POINT);
    gfx::draw_circle(ball, 11, 10, 4, 0xFFFFFFE0, 1.0f, 0, gfx::CIRCLE_FULL_END, 1, gfx::COORD_POINT);

    // Put it along a diagonal: the transparent blender skips the mask colour.
    for (int i = 0; i < 6; ++i) {
        gfx::put_image(nullptr, 10.0f + i * 38.0f, 10.0f + i * 18.0f, ball, gfx::PUT_REGION_NONE, 0, 0, 0, 0,
                       gfx::BLEND_TRANSPARENT, gfx::blend_transparent, -1, nullptr, 0);
    }

    // A translucent box over the sprites: alpha 0x80 mixes half and half.
    gfx::draw_line(nullptr, 60, 40, 200, 120, 0x800080FF, gfx::LINE_BOX_FILLED, gfx::STYLE_SOLID, gfx::COORD_ABS_ABS);

    std::string error;
    const gfx::ScreenState& screen = *gfx::current_screen();
    bool written = gfx::write_png(path, screen.width, screen.height, gfx::screen_rgb(screen), &error);
    gfx::image_destroy(ball);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
