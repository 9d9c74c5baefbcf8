/*
 * Runs the collision benchmark on program-wide state. start_up opens the 400 x 300 screen, draws
 * two 128 x 128 sprites, creates the background and scatters the circles. run_frame then calls
 * draw_frame, reads the key and says whether to go on. draw_frame composes the picture from the
 * background, the fixed sprite b and the pointer-driven sprite a, times overlap_test between the
 * two sprites and prints the result, the time and the averaged rate. Once clock_seconds has passed
 * tick_base by the threshold, it calls run_tick. clock_seconds is the runtime timer, or after
 * use_fixed_clock a counter that advances at every read.
 */
#include "app/benchmark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/benchmark_state.h"
#include "app/overlap.h"
#include "gfx/draw/circles.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/images.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/points.h"
#include "gfx/draw/put_image.h"
#include "gfx/screen/screen.h"
#include "runtime/context.h"
#include "runtime/float_convert.h"
#include "runtime/hooks.h"
#include "runtime/keys.h"
#include "runtime/print.h"
#include "runtime/random.h"
#include "runtime/strings.h"
#include "runtime/text_view.h"
#include "runtime/timer.h"

namespace app {

// Every function here reads and writes this one instance; start_up must run first, since it fills
// the image pointers and the circles.
MainVariables main_variables;

namespace {

constexpr double kDegreesToRadians = 0.01745328888888889;
constexpr double kRingRadius = 55.0;
constexpr double kSpriteCentre = 64.0;
constexpr double kSpriteBSeed = 33.0;
constexpr double kTickThreshold = 0.1;
constexpr double kTickAdvance = 0.05555555555555555;
constexpr int32_t kSpriteBX = 150, kSpriteBY = 80;

// A step at or below zero selects the runtime timer; use_fixed_clock also restarts the counted
// time at zero.
double g_fixed_step = 0.0;  // 0: the real clock
double g_fixed_now = 0.0;

// A fresh random number in [0, 1).
double r() { return rt::random_next(1.0f); }

int32_t nearest(double value) { return rt::to_int_nearest_even(value); }

uint32_t colour(int index) { return static_cast<uint32_t>(colour_table[index]); }

void filled_circle(gfx::ImageHeader* target, double x, double y, float radius, int colour_index) {
    gfx::draw_circle(target, static_cast<float>(x), static_cast<float>(y), radius, colour(colour_index), 0, 0,
                     gfx::CIRCLE_FULL_END, -1, gfx::COORD_POINT);
}

// Angles 0 to 360 in steps of 36 give eleven ring circles, the last on top of the first, so ten
// colour-0 circles ring a colour-14 disc before a colour-4 disc covers the centre.
void draw_sprite_a(gfx::ImageHeader* sprite) {
    filled_circle(sprite, kSpriteCentre, kSpriteCentre, 60, 14);
    for (int a = 0; a <= 360; a += 36) {
        // Computed in double and handed over as floats.
        double angle = a * kDegreesToRadians;
        filled_circle(sprite, kSpriteCentre + kRingRadius * std::sin(angle),
                      kSpriteCentre - kRingRadius * std::cos(angle), 15, 0);
    }
    filled_circle(sprite, kSpriteCentre, kSpriteCentre, 20, 4);
}

void line_from_last_point(gfx::ImageHeader* target, double x, double y) {
    gfx::draw_line(target, 0, 0, static_cast<float>(x), static_cast<float>(y), colour(2), gfx::LINE_SEGMENT,
                   gfx::STYLE_SOLID, gfx::COORD_STEP_ABS);
}

void draw_sprite_b(gfx::ImageHeader* sprite) {
    // A fixed seed gives sprite b the same random edges on every run; start_up reseeds afterwards
    // for the circles, so this drawing must come first.
    rt::random_seed(kSpriteBSeed, rt::RANDOM_DEFAULT);
    // Sets the pen at (10,10); each line_from_last_point call runs from the previous end point.
    gfx::draw_point(sprite, 10, 10, colour(2), gfx::COORD_POINT, 0);
    for (int i = 15; i <= 110; i += 2) line_from_last_point(sprite, i, r() * 10 + 5);
    // Puts the pen back at (10,10), so the second series of lines starts from the same corner as
    // the first.
    gfx::draw_point(sprite, 10, 10, 0, gfx::COLOUR_DEFAULT | gfx::COORD_POINT, 0);
    for (int i = 10; i <= 60; i += 2) line_from_last_point(sprite, r() * 10 + 5, i);
    for (int i = 15; i <= 110; i += 2) line_from_last_point(sprite, i, r() * 10 + 55);
    gfx::draw_line(sprite, 110, 5, 110, 65, colour(2), gfx::LINE_SEGMENT, gfx::STYLE_SOLID, gfx::COORD_ABS_ABS);
    static const char kEmpty[] = "";
    gfx::flood_fill(sprite, 50, 50, colour(2), colour(2), rt::str_from_bytes(kEmpty, 0), 0, gfx::COORD_POINT);
    for (int i = 5; i <= 120; i += 2) {
        gfx::draw_circle(sprite, 115, static_cast<float>(i), 5, colour(6), 0, 0, gfx::CIRCLE_FULL_END, 0,
                         gfx::COORD_POINT);
    }
    for (int i = 35; i <= 100; i += 27) filled_circle(sprite, i, (i & 15) + 30, 10, 1);
}

void place_circles() {
    for (CircleRecord& circle : main_variables.circles) {
        // Gives even x in 0..400 and even y in 0..300, colour indices 20..25 and radius 10..50;
        // the loops redraw a zero step, leaving -2, -1, 1 or 2.
        circle.x = nearest(r() * 400) & ~1;
        circle.y = nearest(r() * 300) & ~1;
        circle.colour = colour_table[nearest(r() * 5 + 20)];
        circle.radius = nearest(r() * 40 + 10);
        do {
            circle.dx = nearest(r() * 4 - 2);
        } while (circle.dx == 0);
        do {
            circle.dy = nearest(r() * 4 - 2);
        } while (circle.dy == 0);
        // Each circle is painted once at its start and moved one step.
        circle_step(circle);
    }
}

void put(gfx::ImageHeader* image, int32_t x, int32_t y, int32_t mode, gfx::Blender blender) {
    gfx::put_image(nullptr, static_cast<float>(x), static_cast<float>(y), image, gfx::PUT_REGION_NONE,
                   gfx::PUT_REGION_NONE, gfx::PUT_REGION_NONE, gfx::PUT_REGION_NONE, 0, mode, blender, -1, nullptr, 0);
}

// Sprite a's first column (row) for its centre. A mouse driver may report
// any position, and for one near the bottom of the 32-bit range the edge does
// not fit in 32 bits; such a sprite lies far from everything drawn, so moving
// it by up to 64 pixels changes neither picture nor result.
int32_t sprite_a_corner(int32_t centre) {
    // Done in 64 bits so that centre - 64 cannot overflow: 200 gives 136, and INT32_MIN + 10 is
    // held at INT32_MIN.
    constexpr int64_t kHalf = 64;
    return static_cast<int32_t>(std::max<int64_t>(centre - kHalf, INT32_MIN));
}

// Takes 64-bit corners because a sprite's far edge, left + 127, does not fit 32 bits when left is
// near INT32_MAX.
void frame_box(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int colour_index) {
    gfx::draw_line(nullptr, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                   static_cast<float>(y2), colour(colour_index), gfx::LINE_BOX, line_style, gfx::COORD_ABS_ABS);
}

void print_literal(const char* text, uint32_t length, int32_t mask) {
    rt::print_string(0, rt::str_from_bytes(text, length), mask);
}

// Whether the key read last is `text`: one character, or 0xFF and the scan
// code of an extended key.
bool key_is(std::string_view text) {
    return rt::str_compare(&main_variables.key, rt::STRING_DESCRIPTOR,
                           rt::str_from_bytes(text.data(), static_cast<uint32_t>(text.size())),
                           rt::STRING_DESCRIPTOR) == 0;
}

// The window's close box (and Alt+F4) give the close request; the loop
// knows only Escape, but a close box that does nothing fails its user.
constexpr std::string_view kCloseRequestText{"\xFF\x6B", 2};

}  // namespace

void use_fixed_clock(double step_seconds) {
    g_fixed_step = step_seconds;
    g_fixed_now = 0.0;
}

// With a step of 0.001 the reads return 0.001, 0.002, 0.003 and so on, so two back-to-back reads
// differ by one step up to rounding.
double clock_seconds() {
    if (g_fixed_step <= 0.0) return rt::timer_seconds();
    g_fixed_now += g_fixed_step;
    return g_fixed_now;
}

int32_t next_cps_average(int32_t average, int32_t rate) {
    auto halfway = [](int32_t a, int32_t b) {
        // The sum wraps in 32 bits; the shift is arithmetic.
        auto sum = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
        return sum >> 1;
    };
    // Example: 0 then rate 500 gives 500; 500 and rate 300 gives 800 >> 1 = 400; -3 and rate 0
    // gives -3 >> 1 = -2.
    if (average == 0) return rate;
    if (average < rate) average = halfway(average, rate);
    if (average > rate) average = halfway(average, rate);
    return average;
}

// Example: 0.0025 s gives 400.
int32_t rate_of(double duration) { return rt::to_int_floor(1.0 / duration); }

void circle_step(CircleRecord& circle) {
    // Paints onto the background, which is never cleared, so moving circles leave trails.
    gfx::draw_circle(main_variables.background, static_cast<float>(circle.x), static_cast<float>(circle.y),
                     static_cast<float>(circle.radius), static_cast<uint32_t>(circle.colour), 0, 0,
                     gfx::CIRCLE_FULL_END, -1, gfx::COORD_POINT);
    // The direction flips only when a coordinate equals 0 or the far edge exactly.
    if (circle.x == 0 || circle.x == 400) circle.dx = -circle.dx;
    if (circle.y == 0 || circle.y == 300) circle.dy = -circle.dy;
    circle.x += circle.dx;
    circle.y += circle.dy;
}

StartUpError start_up(const double* circle_seed) {
    MainVariables& v = main_variables;
    gfx::screen_res(400, 300, 8, 0, 0, 0);
    // A screen that fails to open stops start-up before any image is created.
    if (rt::get_error() != 0) return StartUpError::screen;
    std::memset(v.circles, 0, sizeof v.circles);
    v.sprite_a = gfx::image_create(128, 128, 0, 0, gfx::IMAGE_NO_COLOUR);
    v.sprite_b = gfx::image_create(128, 128, 0, 0, gfx::IMAGE_NO_COLOUR);
    v.background = gfx::image_create(400, 300, 0, 0, gfx::IMAGE_NO_COLOUR);
    if (v.sprite_a == nullptr || v.sprite_b == nullptr || v.background == nullptr) return StartUpError::image;
    // Filled before the sprites are drawn, since every colour() call reads it.
    for (int i = 0; i < kColourCount; ++i) colour_table[i] = i;
    draw_sprite_a(v.sprite_a);
    draw_sprite_b(v.sprite_b);
    // With the fixed clock, this is the first read, so a run without a seed still gets the same
    // seed every time.
    rt::random_seed(circle_seed ? *circle_seed : clock_seconds(), rt::RANDOM_DEFAULT);
    place_circles();
    rt::set_mouse_state(200, 150, 0, -1);
    // Each tick XORs this with 0xFFFF, giving 0xAAAA and then 0x5555 again.
    line_style = 0x5555;
    // Read last, so the first tick counts from the end of start-up.
    v.tick_base = clock_seconds();
    return StartUpError::none;
}

void run_tick(int32_t rate) {
    MainVariables& v = main_variables;
    v.cps_average = next_cps_average(v.cps_average, rate);
    // Circles move only in a tick that follows a frame with a hit: each moves one step, then the
    // flag clears.
    if (v.hit_since_tick == 1) {
        for (CircleRecord& circle : v.circles) circle_step(circle);
        v.hit_since_tick = 0;
    }
    line_style ^= 0xFFFF;
    // Advancing the base by a fixed amount, not to the current time, keeps a fixed cadence. When
    // frames fall behind, each later frame runs one tick until the base catches up.
    v.tick_base += kTickAdvance;
}

FrameOutcome draw_frame(const Pointer* pointer) {
    MainVariables& v = main_variables;
    int32_t mx = 0, my = 0, wheel = 0, buttons = 0, confined = 0;
    rt::read_mouse_state(&mx, &my, &wheel, &buttons, &confined);
    // Either coordinate at -1 keeps the previous position.
    if (mx != -1 && my != -1) {
        v.px = mx;
        v.py = my;
    }
    // A scripted pointer overrides the mouse position that was just read.
    if (pointer) {
        v.px = pointer->x;
        v.py = pointer->y;
    }

    int32_t left = sprite_a_corner(v.px), top = sprite_a_corner(v.py);
    // Draws the background, then sprite b and its frame, then sprite a and its frame; overlap_test
    // may then add the intersection's box on top.
    gfx::screen_lock();
    put(v.background, 0, 0, gfx::BLEND_COPY, gfx::blend_copy);
    put(v.sprite_b, kSpriteBX, kSpriteBY, gfx::BLEND_TRANSPARENT, gfx::blend_transparent);
    if (border_enabled) frame_box(kSpriteBX, kSpriteBY, kSpriteBX + 127, kSpriteBY + 127, 10);
    put(v.sprite_a, left, top, gfx::BLEND_TRANSPARENT, gfx::blend_transparent);
    if (border_enabled) frame_box(left, top, int64_t{left} + 127, int64_t{top} + 127, 11);

    // The timed span is overlap_test alone, its box drawing included.
    v.start_time = clock_seconds();
    v.value = overlap_test(v.sprite_a, left, top, v.sprite_b, kSpriteBX, kSpriteBY);
    v.duration = clock_seconds() - v.start_time;
    // value is overwritten by the rate below, so the code is kept here.
    int32_t code = v.value;

    rt::move_text_cursor(1, 1, -1);
    print_literal("result: ", 8, 0);
    rt::print_int(0, code, rt::PRINT_NEWLINE);
    // A positive code is a hit; a negative code means the boxes overlap with no common opaque
    // pixel; 0 means they are apart.
    if (code > 0) v.hit_since_tick = 1;
    rt::move_text_cursor(2, 1, -1);
    print_literal("time:", 5, 0);
    // Prints the duration in microseconds, rounded to the nearest.
    rt::print_int(0, nearest(1000000.0 * v.duration), 0);
    print_literal(" (1/1000000)", 12, rt::PRINT_NEWLINE);
    v.value = rate_of(v.duration);
    rt::move_text_cursor(3, 1, -1);
    print_literal("CPS:", 4, 0);
    rt::print_int(0, v.cps_average, rt::PRINT_NEWLINE);
    rt::move_text_cursor(37, 1, -1);
    print_literal("Enter to toggle border", 22, 0);
    gfx::screen_unlock(-1, -1);

    // The tick receives this frame's rate, floor(1 / duration).
    if (clock_seconds() - v.tick_base > kTickThreshold) run_tick(v.value);
    return {code, v.duration, true};
}

FrameOutcome run_frame(const Pointer* pointer) {
    MainVariables& v = main_variables;
    FrameOutcome outcome = draw_frame(pointer);
    // The pause falls after drawing and before the key is read.
    rt::sleep_for(1);
    rt::str_assign(&v.key, rt::STRING_DESCRIPTOR, rt::key_text(), rt::STRING_DESCRIPTOR, 0);
    // Enter flips the flag between 1 and 0.
    if (key_is("\r")) border_enabled = 1 - border_enabled;
    outcome.go_on = !key_is("\x1b") && !key_is(kCloseRequestText);
    return outcome;
}

}  // namespace app
