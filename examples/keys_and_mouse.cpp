// Reading keys and the mouse in a window: prints every key and each change of
// the mouse until Escape (or the window's close box). Needs a display driver
// that opens a window; with RIZOR=null there is no window and no mouse, and
// the program ends after a few seconds.
#include <cstdio>

#include <rizor/rizor.h>

int main() {
    gfx::screen_res(320, 200, 8, 1, 0, 0);
    if (gfx::current_screen() == nullptr) {
        std::fprintf(stderr, "no display driver opened a window\n");
        return 1;
    }
    gfx::set_screen_title("keys and mouse: Escape ends");
    rt::print_cstr(0, "Press keys, move the mouse; Escape ends.", rt::PRINT_NEWLINE);

    const bool has_window = gfx::window_handle() != nullptr;
    const double give_up = rt::timer_seconds() + 5.0;
    int32_t last_x = -1, last_y = -1, last_buttons = -1;
    for (;;) {
        // Keys arrive as codes: characters 0..255, extended keys as scan * 256 + 255.
        int32_t code = rt::key_waiting() ? rt::key_wait() : rt::KEY_NONE;
        if (code == 27 || code == rt::KEY_CLOSE_REQUEST) break;
        if (code != rt::KEY_NONE) std::printf("key %d (0x%X)\n", code, static_cast<unsigned>(code));

        int32_t x, y, wheel, buttons, clip;
        if (rt::read_mouse_state(&x, &y, &wheel, &buttons, &clip) == 0 &&
            (x != last_x || y != last_y || buttons != last_buttons)) {
            std::printf("mouse %d,%d buttons %d wheel %d\n", x, y, buttons, wheel);
            last_x = x, last_y = y, last_buttons = buttons;
        }
        if (!has_window && rt::timer_seconds() > give_up) break;
        rt::sleep_for(10);
    }
    return 0;
}
