// The collision benchmark's entry point: options, start-up, the frame loop,
// and what a run leaves behind (screenshot, report).
#include <cstdio>
#include <string>

#include "app/benchmark.h"
#include "app/options.h"
#include "app/run_report.h"
#include "gfx/screen/screen.h"
#include "gfx/screen/snapshot.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "runtime/timer.h"

namespace {

constexpr double kFixedClockStep = 0.001;

void fail_start_up(const char* program, app::StartUpError error) {
    if (error == app::StartUpError::screen) {
        std::fprintf(stderr,
                     "%s: could not open the 400 x 300 8-bit screen: no display driver opened.\n"
                     "Try RIZOR=null to run without a window (for example with --path sweep --frames 2000 --report).\n",
                     program);
    } else {
        std::fprintf(stderr, "%s: could not create the sprite and background images (out of memory?).\n", program);
    }
    rt::runtime_exit(1);
}

bool write_screenshot(const std::string& path) {
    const gfx::ScreenState* screen = gfx::current_screen();
    std::string error;
    if (screen && gfx::write_png(path, screen->width, screen->height, gfx::screen_rgb(*screen), &error)) return true;
    std::fprintf(stderr, "screenshot: %s\n", screen ? error.c_str() : "no screen");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<app::Options> parsed = app::parse_options(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n\n%s", argv[0], error.c_str(), app::usage(argv[0]).c_str());
        return 2;
    }
    const app::Options& options = *parsed;
    if (options.help) {
        std::fputs(app::usage(argv[0]).c_str(), stdout);
        return 0;
    }

    rt::runtime_set_args(argc, argv, 0);
    if (options.fixed_clock) app::use_fixed_clock(kFixedClockStep);
    app::StartUpError start = app::start_up(options.seed ? &*options.seed : nullptr);
    if (start != app::StartUpError::none) fail_start_up(argv[0], start);

    app::RunRecord record;
    record.fixed_clock = options.fixed_clock;
    double wall_start = rt::timer_seconds();
    for (int64_t frame = 0;; ++frame) {
        app::Pointer pointer{};
        const app::Pointer* scripted = nullptr;
        if (options.mouse_x) {
            pointer = {*options.mouse_x, *options.mouse_y};
            scripted = &pointer;
        } else if (!options.path.empty()) {
            app::SweepPoint point = app::sweep_point(frame);
            pointer = {point.x, point.y};
            scripted = &pointer;
        }
        app::FrameOutcome outcome = app::run_frame(scripted);
        record.add_frame(outcome.code, outcome.duration);
        if (!outcome.go_on || (options.frames && record.frames >= *options.frames)) break;
    }
    record.wall_seconds = rt::timer_seconds() - wall_start;
    record.last_cps = app::main_variables.cps_average;

    rt::str_destroy(&app::main_variables.key);
    bool written = options.screenshot.empty() || write_screenshot(options.screenshot);
    if (options.report) std::fputs(app::format_report(record).c_str(), stdout);
    if (!options.screenshot.empty() && written) std::printf("screenshot: %s\n", options.screenshot.c_str());
    std::fflush(stdout);
    rt::runtime_exit(written ? 0 : 1);
}
