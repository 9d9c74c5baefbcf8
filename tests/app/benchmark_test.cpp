#include "app/benchmark.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "../gfx/canvas.h"
#include "app/benchmark_state.h"
#include "app/options.h"
#include "app/run_report.h"
#include "gfx/drivers/key_buffer.h"
#include "runtime/strings.h"
#include "gfx/draw/images.h"

namespace {

TEST(CpsAverage, TakesTheFirstRateThenMovesHalfway) {
    struct Case {
        int32_t average, rate, expected;
    } cases[] = {
        {0, 1000, 1000},         {1000, 2000, 1500},      {2000, 1000, 1500},   {1000, 1001, 1000},
        {1001, 1000, 1000},      {-3, -2, -3},            {0, INT32_MIN, INT32_MIN},
        {INT32_MIN, 1000, -1073741324},  // the sum wraps in 32 bits before the shift: (-2^31 + 1000) >> 1
        {2000000000, 2100000000, -97483648},  // wrapping sum
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::next_cps_average(c.average, c.rate), c.expected) << c.average << " " << c.rate;
    }
}

TEST(Rate, IsTheFlooredQuotientOrTheIndefiniteValue) {
    EXPECT_EQ(app::rate_of(0.5), 2);
    EXPECT_EQ(app::rate_of(0.3), 3);
    EXPECT_EQ(app::rate_of(0.0), INT32_MIN) << "a test measured as taking no time";
    EXPECT_EQ(app::rate_of(1e-12), INT32_MIN);
}

TEST(CircleStep, BouncesAtTheEdgesBeforeMoving) {
    struct Case {
        app::CircleRecord before;
        int32_t x, y, dx, dy;
    } cases[] = {{{0, 100, -2, 1, 20, 10}, 2, 101, 2, 1},
                 {{400, 300, 2, 2, 20, 10}, 398, 298, -2, -2},
                 {{200, 0, 1, -1, 20, 10}, 201, 1, 1, 1},
                 {{10, 10, 1, 1, 20, 10}, 11, 11, 1, 1}};
    for (const Case& c : cases) {
        app::CircleRecord circle = c.before;
        app::circle_step(circle);  // without a background image the drawing does nothing
        EXPECT_EQ(circle.x, c.x);
        EXPECT_EQ(circle.y, c.y);
        EXPECT_EQ(circle.dx, c.dx);
        EXPECT_EQ(circle.dy, c.dy);
    }
}

class Benchmark : public canvas::CanvasTest {
protected:
    void SetUp() override {
        gfx::key_buffer_clear();
        app::border_enabled = 1;
        app::main_variables = {};
        app::use_fixed_clock(0.001);
        double seed = 5;
        ASSERT_EQ(app::start_up(&seed), app::StartUpError::none);
    }
    void TearDown() override {
        app::use_fixed_clock(0);
        rt::str_destroy(&app::main_variables.key);
        for (gfx::ImageHeader* image : {app::main_variables.sprite_a, app::main_variables.sprite_b,
                                        app::main_variables.background}) {
            gfx::image_destroy(image);
        }
    }
    app::FrameOutcome frame_at(int32_t x, int32_t y) {
        app::Pointer pointer{x, y};
        return app::run_frame(&pointer);
    }
};

TEST_F(Benchmark, StartsWithTheBenchmarkScreenImagesAndCircles) {
    const gfx::ScreenState& screen = *gfx::current_screen();
    EXPECT_EQ(screen.width, 400);
    EXPECT_EQ(screen.depth, 8);
    EXPECT_EQ(app::line_style, 0x5555);
    for (const app::CircleRecord& c : app::main_variables.circles) {
        ASSERT_TRUE(c.colour >= 20 && c.colour <= 25);
        ASSERT_TRUE(c.radius >= 10 && c.radius <= 50);
        ASSERT_TRUE(c.dx != 0 && c.dx >= -2 && c.dx <= 2);
        ASSERT_TRUE(c.dy != 0 && c.dy >= -2 && c.dy <= 2);
    }
    canvas::Surface a = canvas::Surface::of_image(app::main_variables.sprite_a);
    EXPECT_EQ(a.at(64, 64), 4u) << "the red centre";
    EXPECT_EQ(a.at(64, 10), 0u) << "the hole at angle 0";
    EXPECT_EQ(a.at(64, 30), 14u) << "the yellow disc";
    EXPECT_EQ(a.at(0, 0), 0u);
    canvas::Surface b = canvas::Surface::of_image(app::main_variables.sprite_b);
    EXPECT_EQ(b.at(50, 50), 2u) << "the filled outline";
    EXPECT_EQ(b.at(35, 33), 1u) << "a blue circle";
}

TEST_F(Benchmark, ThePointerDecidesTheResult) {
    EXPECT_EQ(app::run_frame(nullptr).code, 0) << "without a mouse the sprite stays at (-64, -64)";
    EXPECT_EQ(frame_at(214, 144).code, 11) << "the sprites coincide";
    EXPECT_EQ(app::main_variables.hit_since_tick, 1);
    canvas::Surface s = screen();
    EXPECT_EQ(s.at(150, 80), 12u) << "the intersection's frame, drawn last";
    EXPECT_EQ(frame_at(300, 144).code, 11);
    // Style 0x5555 leaves the first pixel of each 128-pixel edge out.
    EXPECT_EQ(screen().at(151, 80), 10u) << "sprite b's frame";
    EXPECT_EQ(screen().at(363, 81), 11u) << "sprite a's frame";
}

TEST_F(Benchmark, NegativeCodesLeaveTheCirclesStill) {
    // Find a point of the sweep with a negative code.
    int64_t frame = 0;
    for (; frame < 2000; ++frame) {
        app::SweepPoint p = app::sweep_point(frame);
        if (frame_at(p.x, p.y).code < 0) break;
    }
    ASSERT_LT(frame, 2000);
    app::main_variables.hit_since_tick = 0;
    app::SweepPoint p = app::sweep_point(frame);
    ASSERT_LT(frame_at(p.x, p.y).code, 0);
    EXPECT_EQ(app::main_variables.hit_since_tick, 0);
    app::CircleRecord before = app::main_variables.circles[7];
    app::run_tick(100);
    EXPECT_EQ(app::main_variables.circles[7].x, before.x);
    frame_at(214, 144);
    app::run_tick(100);
    EXPECT_EQ(app::main_variables.circles[7].x, before.x + before.dx * (before.x == 0 || before.x == 400 ? -1 : 1))
        << "after a hit the circles move";
    EXPECT_EQ(app::main_variables.hit_since_tick, 0);
}

TEST_F(Benchmark, TicksAlternateTheStyleAndAverageTheRate) {
    EXPECT_EQ(app::line_style, 0x5555);
    app::run_tick(1000);
    EXPECT_EQ(app::line_style, 0xAAAA);
    EXPECT_EQ(app::main_variables.cps_average, 1000);
    app::run_tick(INT32_MIN);
    EXPECT_EQ(app::line_style, 0x5555);
}

TEST_F(Benchmark, WithoutBorderNoFramesAreDrawn) {
    app::border_enabled = 0;
    frame_at(214, 144);
    canvas::Surface s = screen();
    for (int x = 150; x < 278; ++x) {
        ASSERT_NE(s.at(x, 80), 10u) << x;
        ASSERT_NE(s.at(x, 80), 11u) << x;
        ASSERT_NE(s.at(x, 80), 12u) << x;
    }
}

TEST_F(Benchmark, EnterTogglesTheBorderAndEscapeEnds) {
    gfx::key_buffer_push('\r');
    EXPECT_TRUE(frame_at(0, 0).go_on);
    EXPECT_EQ(app::border_enabled, 0);
    gfx::key_buffer_push(27);
    EXPECT_FALSE(frame_at(0, 0).go_on);
}

TEST(Options, ParseAndReject) {
    auto parse = [](std::vector<std::string> words, std::string& error) {
        std::vector<char*> argv{const_cast<char*>("collision")};
        for (std::string& w : words) argv.push_back(w.data());
        return app::parse_options(static_cast<int>(argv.size()), argv.data(), error);
    };
    std::string error;
    auto good = parse({"--frames", "20", "--mouse", "214,144", "--report", "--seed", "2.5", "--screenshot", "a.png"}, error);
    ASSERT_TRUE(good) << error;
    EXPECT_EQ(*good->frames, 20);
    EXPECT_EQ(*good->mouse_x, 214);
    EXPECT_EQ(*good->mouse_y, 144);
    EXPECT_EQ(*good->seed, 2.5);
    EXPECT_TRUE(good->report);
    EXPECT_EQ(good->screenshot, "a.png");
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--frames"}, {"--frames", "0"}, {"--frames", "x"}, {"--mouse", "3"},
             {"--mouse", "1,b"}, {"--path", "circle"}, {"--seed", "nan"}, {"--screenshot", ""},
             {"--mouse", "1,2", "--path", "sweep"}}) {
        EXPECT_FALSE(parse(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

//----------------------------------------------------------------------------
// The built program, run headless

struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun run_program(const std::string& arguments, const char* environment = "RIZOR=null") {
    std::string command = std::string(environment) + " " + COLLISION_PROGRAM + " " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Program, AFixedPointerOnTheSpriteHitsEveryFrame) {
    ProgramRun run = run_program("--mouse 214,144 --frames 20 --report");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frames            20"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 11: 20\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("test time (us)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frames per second"), std::string::npos) << run.output;
}

TEST(Program, TheSweepMeetsEveryRegionHitsAndMisses) {
    ProgramRun run = run_program("--path sweep --frames 2000 --report --fixed-clock");
    ASSERT_EQ(run.status, 0) << run.output;
    std::size_t codes = run.output.find("result codes");
    ASSERT_NE(codes, std::string::npos);
    std::string line = run.output.substr(codes, run.output.find('\n', codes) - codes);
    for (const char* code : {" 11:", " 12:", " 21:", " 22:", " 0:"}) {
        EXPECT_NE(line.find(code), std::string::npos) << code << " in " << line;
    }
    EXPECT_NE(line.find(" -"), std::string::npos) << "a negative code in " << line;
}

TEST(Program, TheSameSeedGivesTheSameScreenshot) {
    std::string first = testing::TempDir() + "collision_first.png", second = testing::TempDir() + "collision_second.png";
    std::string options = " --seed 7 --fixed-clock --path sweep --frames 300 --screenshot ";
    ProgramRun a = run_program(options + first);
    ProgramRun b = run_program(options + second);
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    std::string bytes = file_bytes(first);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_TRUE(bytes == file_bytes(second)) << "the screenshots differ";
    EXPECT_NE(a.output.find("screenshot: " + first), std::string::npos);
}

TEST(Program, BadOptionsAndNoDriverAreReported) {
    ProgramRun unknown = run_program("--frobnicate");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("unknown option"), std::string::npos) << unknown.output;
    EXPECT_NE(unknown.output.find("usage:"), std::string::npos);
    ProgramRun bad = run_program("--frames -3");
    EXPECT_EQ(bad.status, 2);
    ProgramRun help = run_program("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--path sweep"), std::string::npos);
    ProgramRun no_driver = run_program("--frames 1", "env -u RIZOR DISPLAY=");
    EXPECT_EQ(no_driver.status, 1);
    EXPECT_NE(no_driver.output.find("RIZOR=null"), std::string::npos) << no_driver.output;
}

}  // namespace
