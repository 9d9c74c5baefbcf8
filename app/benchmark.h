// The collision benchmark: start-up, one frame and one tick.
//
// The program's state is program-wide, as in the original program: the
// variables of benchmark_state.h and the main routine's variables below. The
// functions are the seams through which the program, and its tests, drive it.
#pragma once

#include <cstdint>

#include "gfx/core/image.h"
#include "runtime/string_descriptor.h"

namespace app {

struct CircleRecord {
    int32_t x, y;    // centre in the background
    int32_t dx, dy;  // step per move
    int32_t colour;  // palette index
    int32_t radius;
};
static_assert(sizeof(CircleRecord) == 24);

inline constexpr int kCircleCount = 501;

// The main routine's variables.
struct MainVariables {
    gfx::ImageHeader* sprite_a;
    gfx::ImageHeader* sprite_b;
    gfx::ImageHeader* background;
    CircleRecord circles[kCircleCount];
    int32_t px, py;  // sprite a's centre: the last valid mouse position
    int32_t hit_since_tick;
    int32_t cps_average;
    double tick_base;
    double start_time, duration;
    int32_t value;  // the loop index, the result code and the rate in turn
    rt::StringDescriptor key;
};

extern MainVariables main_variables;

// The clock the benchmark reads: the runtime's timer, or for reproducible
// runs a clock that advances by a fixed step at every read.
void use_fixed_clock(double step_seconds);
double clock_seconds();

// Failures of the start-up that the program reports.
enum class StartUpError { none, screen, image };

// Steps of the start-up after recording the arguments: the screen, the
// images and their drawings, the circles (seeded with `circle_seed`, or
// from the clock when it is null), the hidden pointer, the tick base.
StartUpError start_up(const double* circle_seed);

// One frame. When `pointer` is given it replaces the mouse position read
// this frame (the mouse is still read). Returns false after Escape.
struct FrameOutcome {
    int32_t code;     // the collision test's result
    double duration;  // its measured time, seconds
    bool go_on;
};
struct Pointer {
    int32_t x, y;
};
FrameOutcome run_frame(const Pointer* pointer);

// The part of a frame before the pause: the mouse, the picture, the
// collision test, the status rows and the tick; the key is not read (go_on
// is true). For benchmarks of the frame itself.
FrameOutcome draw_frame(const Pointer* pointer);

// The tick: the CPS average, the circles after a hit, the crawling style.
void run_tick(int32_t rate);

// Draws a circle on the background, bounces it at the edges, moves it.
void circle_step(CircleRecord& circle);

// The average's rule: the first rate is taken as it is; later it moves
// halfway to the rate (sums wrap in 32 bits, shifts round toward minus
// infinity).
int32_t next_cps_average(int32_t average, int32_t rate);

// floor(1 / duration), or -2147483648 when that does not fit.
int32_t rate_of(double duration);

}  // namespace app
