// The collision benchmark's entry point.
//
// For now it opens the benchmark's 400 x 300 8-bit screen, reports what it
// got, and exits through the runtime.
#include <cstdio>

#include "gfx/core/screen.h"
#include "runtime/context.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
    rt::runtime_set_args(argc, argv, 0);
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    if (rt::get_error() != 0) {
        std::fprintf(stderr,
                     "%s: could not open a 400 x 300 8-bit screen: no display driver opened.\n"
                     "Try RIZOR=null for a run without a window.\n",
                     argv[0]);
        rt::runtime_exit(1);
    }
    const gfx::ScreenState& screen = *gfx::current_screen();
    std::printf("screen open: %d x %d, %d bits, %d x %d text cells, driver \"%s\"\n", screen.width, screen.height,
                screen.depth, screen.text_columns, screen.text_rows, screen.driver->name);
    rt::runtime_exit(0);
}
