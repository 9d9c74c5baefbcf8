// The collision benchmark's entry point: options, start-up, the frame loop,
// and what a run leaves behind (screenshot, report).
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/benchmark.h"
#include "app/options.h"
#include "app/run_report.h"
#include "app/stop_signals.h"
#include "gfx/core/screen_state.h"
#include "gfx/drivers/driver.h"
#include "gfx/screen/screen.h"
#include "gfx/screen/snapshot.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "runtime/timer.h"

namespace {

constexpr double kFixedClockStep = 0.001;

//----------------------------------------------------------------------------
// Standard output

// The first failure writing standard output, as an errno value; 0 while all
// went well.
int g_output_error = 0;

// With standard output or error closed at start, the next file the program
// opens would take its number and the report would land in the screenshot.
// /dev/null opened for reading holds the number instead: writes to it fail
// (EBADF) and are reported as any failed write is.
void hold_closed_standard_descriptors() {
    for (;;) {
        int held = open("/dev/null", O_RDONLY);
        if (held < 0) return;
        if (held > STDERR_FILENO) {
            close(held);
            return;
        }
    }
}

void print(const std::string& text) {
    if (g_output_error == 0 && std::fputs(text.c_str(), stdout) == EOF) g_output_error = errno ? errno : EIO;
}

// Flushes standard output; a failure (a full disk, a closed output) is named
// on stderr and makes the run a failure.
bool finish_output(const char* program) {
    if (g_output_error == 0 && std::fflush(stdout) == EOF) g_output_error = errno ? errno : EIO;
    if (g_output_error == 0) return true;
    std::fprintf(stderr, "%s: could not write to standard output: %s\n", program, std::strerror(g_output_error));
    return false;
}

//----------------------------------------------------------------------------
// Screenshot
//
// A screenshot is written to a temporary file beside its name and renamed
// over it at the end, so that a failed write never leaves a truncated picture
// under the name, and a name that is not a regular file (a FIFO would block
// the program for ever) is never opened.

mode_t g_new_file_mode = 0644;  // 0666 less the umask, read at start

void read_new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    g_new_file_mode = 0666 & ~mask;
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An empty file with a fresh name in the folder of `path`, with the mode the
// picture will have: its descriptor, or -1 with errno set.
int create_beside(const std::string& path, std::string& temporary) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    temporary = folder_of(path) + "/." + name + ".XXXXXX";
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat existing {};
    mode_t mode = lstat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : g_new_file_mode;
    if (fchmod(descriptor, mode) != 0) {
        int reason = errno;
        unlink(temporary.c_str());
        close(descriptor);
        errno = reason;
        return -1;
    }
    return descriptor;
}

std::string cannot_create_in(const std::string& path) {
    return "no file can be created in " + folder_of(path) + ": " + std::strerror(errno);
}

// Why no screenshot can be written to `path`, or "" when one can. Checked
// before the run, which may be long, so that the run is not lost.
std::string screenshot_problem(const std::string& path) {
    if (path.back() == '/') return "it names a folder";
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return "it exists and is not a regular file";
    }
    std::string temporary;
    int descriptor = create_beside(path, temporary);
    if (descriptor < 0) return cannot_create_in(path);
    unlink(temporary.c_str());
    close(descriptor);
    return "";
}

// Writes the screen into the temporary file, through to the disk.
std::string write_picture(const gfx::ScreenState& screen, const std::string& temporary, int descriptor) {
    std::vector<uint8_t> rgb = gfx::screen_rgb(screen);
    std::string error;
    if (!gfx::write_png(temporary, screen.width, screen.height, rgb, &error)) return error;
    if (fsync(descriptor) != 0) return std::strerror(errno);
    return "";
}

// Writes the last frame to `path`: "" or why it failed.
std::string save_screenshot(const std::string& path) {
    const gfx::ScreenState* screen = gfx::current_screen();
    if (screen == nullptr) return "no screen";
    std::string temporary;
    int descriptor = create_beside(path, temporary);
    if (descriptor < 0) return cannot_create_in(path);
    std::string reason = write_picture(*screen, temporary, descriptor);
    if (close(descriptor) != 0 && reason.empty()) reason = std::strerror(errno);
    if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
    if (!reason.empty()) unlink(temporary.c_str());
    return reason;
}

void report_screenshot_failure(const char* program, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "%s: cannot write the screenshot '%s': %s\n", program, path.c_str(), reason.c_str());
}

//----------------------------------------------------------------------------
// Start-up failure

bool names_a_driver(const char* wanted) {
    if (strcasecmp(wanted, "null") == 0) return true;
    for (const gfx::DisplayDriver* const* entry = gfx::driver_list; *entry; ++entry) {
        if (strcasecmp((*entry)->name, wanted) == 0) return true;
    }
    return false;
}

std::string known_drivers() {
    std::string names;
    for (const gfx::DisplayDriver* const* entry = gfx::driver_list; *entry; ++entry) {
        names += std::string((*entry)->name) + ", ";
    }
    return names + "null";
}

[[noreturn]] void fail_start_up(const char* program, app::StartUpError error) {
    if (error == app::StartUpError::screen) {
        std::fprintf(stderr, "%s: could not open the 400 x 300 8-bit screen: no display driver opened.\n", program);
        const char* wanted = std::getenv("RIZOR");
        if (wanted && !names_a_driver(wanted)) {
            std::fprintf(stderr, "RIZOR='%s' names no display driver; known: %s.\n", wanted, known_drivers().c_str());
        }
        std::fprintf(
            stderr, "Try RIZOR=null to run without a window (for example with --path sweep --frames 2000 --report).\n");
    } else {
        std::fprintf(stderr, "%s: could not create the sprite and background images (out of memory?).\n", program);
    }
    rt::runtime_exit(1);
}

//----------------------------------------------------------------------------
// The run

std::optional<app::Pointer> scripted_pointer(const app::Options& options, int64_t frame) {
    if (options.mouse_x) return app::Pointer{*options.mouse_x, *options.mouse_y};
    if (!options.path.empty()) return app::sweep_point(frame);
    return std::nullopt;
}

bool run_is_over(const app::Options& options, const app::FrameOutcome& outcome, int64_t frames) {
    return !outcome.go_on || app::stop_requested() || (options.frames && frames >= *options.frames);
}

app::RunRecord run_frames(const app::Options& options) {
    app::RunRecord record;
    record.fixed_clock = options.fixed_clock;
    double wall_start = rt::timer_seconds();
    for (int64_t frame = 0;; ++frame) {
        std::optional<app::Pointer> pointer = scripted_pointer(options, frame);
        app::FrameOutcome outcome = app::run_frame(pointer ? &*pointer : nullptr);
        record.add_frame(outcome.code, outcome.duration);
        if (run_is_over(options, outcome, record.frames)) break;
    }
    record.wall_seconds = rt::timer_seconds() - wall_start;
    record.last_cps = app::main_variables.cps_average;
    const gfx::ScreenState* screen = gfx::current_screen();
    if (screen != nullptr && screen->driver != nullptr) record.display_driver = screen->driver->name;
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    hold_closed_standard_descriptors();
    std::string error;
    std::optional<app::Options> parsed = app::parse_options(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n\n%s", argv[0], error.c_str(), app::usage(argv[0]).c_str());
        return 2;
    }
    const app::Options& options = *parsed;
    if (options.help) {
        print(app::usage(argv[0]));
        return finish_output(argv[0]) ? 0 : 1;
    }
    read_new_file_mode();
    if (!options.screenshot.empty()) {
        std::string problem = screenshot_problem(options.screenshot);
        if (!problem.empty()) {
            report_screenshot_failure(argv[0], options.screenshot, problem);
            return 1;
        }
    }

    rt::runtime_set_args(argc, argv, 0);
    if (options.fixed_clock) app::use_fixed_clock(kFixedClockStep);
    app::StartUpError start = app::start_up(options.seed ? &*options.seed : nullptr);
    if (start != app::StartUpError::none) fail_start_up(argv[0], start);

    app::install_stop_signals();
    app::RunRecord record = run_frames(options);
    rt::str_destroy(&app::main_variables.key);

    std::string screenshot_failure = options.screenshot.empty() ? "" : save_screenshot(options.screenshot);
    if (!screenshot_failure.empty()) report_screenshot_failure(argv[0], options.screenshot, screenshot_failure);
    if (options.report) print(app::format_report(record));
    if (!options.screenshot.empty() && screenshot_failure.empty()) print("screenshot: " + options.screenshot + "\n");
    bool output_written = finish_output(argv[0]);
    rt::runtime_exit(screenshot_failure.empty() && output_written ? 0 : 1);
}
