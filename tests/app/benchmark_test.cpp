/*
 * Tests the collision benchmark at three levels. The first is its pure helpers plus single frames
 * and ticks on a test canvas. The second is option parsing and stop-signal handling, the signals
 * only inside death-test children. The third is the built program, run through /bin/sh headless
 * with RIZOR=null and then in a window on a private X server. ProgramProcess forks the shell with
 * standard output and error on one pipe. finish() reads until end of file or a 60-second deadline,
 * and destroying the object kills and reaps a child still running. Window checks compare pixels
 * read with ImageMagick against the program's own screenshot.
 */
#include "app/benchmark.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "../gfx/canvas.h"
#include "../gfx/platform/xvfb.h"
#include "app/benchmark_state.h"
#include "app/options.h"
#include "app/run_report.h"
#include "app/stop_signals.h"
#include "gfx/draw/images.h"
#include "gfx/drivers/key_buffer.h"
#include "runtime/strings.h"

namespace {

// Once an average exists, the expected values follow (average + rate) >> 1 in wrapping 32-bit
// arithmetic; an average of 0 takes the rate itself. Example: 1000 and 1001 give 2001 >> 1 = 1000,
// and -3 and -2 give -5 >> 1 = -3.
TEST(CpsAverage, TakesTheFirstRateThenMovesHalfway) {
    struct Case {
        int32_t average, rate, expected;
    } cases[] = {
        {0, 1000, 1000},
        {1000, 2000, 1500},
        {2000, 1000, 1500},
        {1000, 1001, 1000},
        {1001, 1000, 1000},
        {-3, -2, -3},
        {0, INT32_MIN, INT32_MIN},
        {INT32_MIN, 1000, -1073741324},       // the sum wraps in 32 bits before the shift: (-2^31 + 1000) >> 1
        {2000000000, 2100000000, -97483648},  // wrapping sum
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::next_cps_average(c.average, c.rate), c.expected) << c.average << " " << c.rate;
    }
}

// The cases match floor(1 / seconds): 0.5 gives 2, 0.3 gives 3.33 floored to 3. A quotient too
// large for 32 bits, as from 1e-12, gives INT32_MIN like zero does.
TEST(Rate, IsTheFlooredQuotientOrTheIndefiniteValue) {
    EXPECT_EQ(app::rate_of(0.5), 2);
    EXPECT_EQ(app::rate_of(0.3), 3);
    EXPECT_EQ(app::rate_of(0.0), INT32_MIN) << "a test measured as taking no time";
    EXPECT_EQ(app::rate_of(1e-12), INT32_MIN);
}

// The expectations read the first four initialisers as x, y, dx and dy. A step toward an edge the
// circle touches is flipped before the move: x 0 with dx -2 ends at dx 2 and x 2. An interior
// circle just moves.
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
    // Every test starts from an empty key buffer, frames enabled, zeroed variables, a fixed clock
    // and start_up with seed 5.
    void SetUp() override {
        gfx::key_buffer_clear();
        app::border_enabled = 1;
        app::main_variables = {};
        app::use_fixed_clock(0.001);
        double seed = 5;
        ASSERT_EQ(app::start_up(&seed), app::StartUpError::none);
    }
    void TearDown() override {
        // TearDown undoes the fixed clock and frees the key string and the three images held in
        // main_variables.
        app::use_fixed_clock(0);
        rt::str_destroy(&app::main_variables.key);
        for (gfx::ImageHeader* image :
             {app::main_variables.sprite_a, app::main_variables.sprite_b, app::main_variables.background}) {
            gfx::image_destroy(image);
        }
    }
    app::FrameOutcome frame_at(int32_t x, int32_t y) {
        app::Pointer pointer{x, y};
        // One frame with the pointer at (x, y); run_frame also takes a null pointer for "no
        // mouse".
        return app::run_frame(&pointer);
    }
};

TEST_F(Benchmark, StartsWithTheBenchmarkScreenImagesAndCircles) {
    const gfx::ScreenState& screen = *gfx::current_screen();
    EXPECT_EQ(screen.width, 400);
    EXPECT_EQ(screen.depth, 8);
    EXPECT_EQ(app::line_style, 0x5555);
    // Each circle is checked against colour 20..25, radius 10..50 and nonzero steps within -2..2.
    for (const app::CircleRecord& c : app::main_variables.circles) {
        ASSERT_TRUE(c.colour >= 20 && c.colour <= 25);
        ASSERT_TRUE(c.radius >= 10 && c.radius <= 50);
        ASSERT_TRUE(c.dx != 0 && c.dx >= -2 && c.dx <= 2);
        ASSERT_TRUE(c.dy != 0 && c.dy >= -2 && c.dy <= 2);
    }
    // The sampled pixels are palette indices on the 8-bit image surfaces.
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
    // (150, 80) is the top-left corner of sprite b's frame, the same edge that frame_edge reads in
    // a window.
    EXPECT_EQ(s.at(150, 80), 12u) << "the intersection's frame, drawn last";
    EXPECT_EQ(frame_at(300, 144).code, 11);
    // Style 0x5555 leaves the first pixel of each 128-pixel edge out.
    EXPECT_EQ(screen().at(151, 80), 10u) << "sprite b's frame";
    EXPECT_EQ(screen().at(363, 81), 11u) << "sprite a's frame";
}

TEST_F(Benchmark, NegativeCodesLeaveTheCirclesStill) {
    // Find a point of the sweep with a negative code.
    int64_t frame = 0;
    // The sweep is searched over its first 2000 points for one giving a negative code.
    for (; frame < 2000; ++frame) {
        app::Pointer p = app::sweep_point(frame);
        if (frame_at(p.x, p.y).code < 0) break;
    }
    ASSERT_LT(frame, 2000);
    // The hit count is cleared and that point replayed, so a negative code must not add to it.
    app::main_variables.hit_since_tick = 0;
    app::Pointer p = app::sweep_point(frame);
    ASSERT_LT(frame_at(p.x, p.y).code, 0);
    EXPECT_EQ(app::main_variables.hit_since_tick, 0);
    app::CircleRecord before = app::main_variables.circles[7];
    // Without a hit since the last tick, the tick must leave circle 7 where it was.
    app::run_tick(100);
    EXPECT_EQ(app::main_variables.circles[7].x, before.x);
    frame_at(214, 144);
    app::run_tick(100);
    // The expected x allows for a bounce: at x 0 or 400 the step is flipped before the move.
    EXPECT_EQ(app::main_variables.circles[7].x, before.x + before.dx * (before.x == 0 || before.x == 400 ? -1 : 1))
        << "after a hit the circles move";
    EXPECT_EQ(app::main_variables.hit_since_tick, 0);
}

TEST_F(Benchmark, TicksAlternateTheStyleAndAverageTheRate) {
    EXPECT_EQ(app::line_style, 0x5555);
    // Each tick swaps 0x5555 and 0xAAAA; from an average of 0 the first rate, 1000, becomes the
    // average.
    app::run_tick(1000);
    EXPECT_EQ(app::line_style, 0xAAAA);
    EXPECT_EQ(app::main_variables.cps_average, 1000);
    // A tick with the indefinite rate INT32_MIN still swaps the style.
    app::run_tick(INT32_MIN);
    EXPECT_EQ(app::line_style, 0x5555);
}

TEST_F(Benchmark, WithoutBorderNoFramesAreDrawn) {
    app::border_enabled = 0;
    frame_at(214, 144);
    canvas::Surface s = screen();
    // Row 80 across sprite b's top edge must hold none of the three frame colours 10, 11 and 12.
    for (int x = 150; x < 278; ++x) {
        ASSERT_NE(s.at(x, 80), 10u) << x;
        ASSERT_NE(s.at(x, 80), 11u) << x;
        ASSERT_NE(s.at(x, 80), 12u) << x;
    }
}

TEST_F(Benchmark, PointersAtTheEndsOfTheRangeMissWithoutOverflow) {
    // A mouse driver may report any 32-bit position; the frames round the
    // sprite are drawn too.
    struct Case {
        int32_t x, y;
    } cases[] = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MAX},
                 {INT32_MAX, INT32_MIN}, {INT32_MIN + 63, 144},  {214, INT32_MIN + 64}};
    for (const Case& c : cases) {
        app::FrameOutcome outcome = frame_at(c.x, c.y);
        EXPECT_EQ(outcome.code, 0) << c.x << "," << c.y;
        EXPECT_TRUE(outcome.go_on);
    }
    EXPECT_EQ(frame_at(214, 144).code, 11) << "and back on the sprite";
}

TEST_F(Benchmark, EnterTogglesTheBorderAndEscapeEnds) {
    // Enter clears the border_enabled value of 1 set in SetUp; 27 is Escape.
    gfx::key_buffer_push('\r');
    EXPECT_TRUE(frame_at(0, 0).go_on);
    EXPECT_EQ(app::border_enabled, 0);
    gfx::key_buffer_push(27);
    EXPECT_FALSE(frame_at(0, 0).go_on);
}

TEST_F(Benchmark, TheWindowsCloseBoxEndsTheLoopAsEscapeDoes) {
    EXPECT_TRUE(frame_at(0, 0).go_on);
    gfx::key_buffer_push(0x6BFF);  // what the close box and Alt+F4 push
    EXPECT_FALSE(frame_at(0, 0).go_on);
    gfx::key_buffer_push(0x48FF);  // another extended key (Up) goes on
    EXPECT_TRUE(frame_at(0, 0).go_on);
}

TEST(Options, ParseAndReject) {
    // argv points into the strings of `words`, which the lambda owns by value, so they live until
    // parse_options returns. The program name comes first, as in a real command line.
    auto parse = [](std::vector<std::string> words, std::string& error) {
        std::vector<char*> argv{const_cast<char*>("collision")};
        for (std::string& w : words) argv.push_back(w.data());
        return app::parse_options(static_cast<int>(argv.size()), argv.data(), error);
    };
    std::string error;
    auto good =
        parse({"--frames", "20", "--mouse", "214,144", "--report", "--seed", "2.5", "--screenshot", "a.png"}, error);
    ASSERT_TRUE(good) << error;
    EXPECT_EQ(*good->frames, 20);
    EXPECT_EQ(*good->mouse_x, 214);
    EXPECT_EQ(*good->mouse_y, 144);
    EXPECT_EQ(*good->seed, 2.5);
    EXPECT_TRUE(good->report);
    EXPECT_EQ(good->screenshot, "a.png");
    // Each bad line must fail and leave a message; the last one gives --mouse and --path together.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--bogus"},
                                                                              {"--frames"},
                                                                              {"--frames", "0"},
                                                                              {"--frames", "x"},
                                                                              {"--mouse", "3"},
                                                                              {"--mouse", "1,b"},
                                                                              {"--path", "circle"},
                                                                              {"--seed", "nan"},
                                                                              {"--screenshot", ""},
                                                                              {"--mouse", "1,2", "--path", "sweep"}}) {
        EXPECT_FALSE(parse(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, ThePointerStaysWithinWhatAPointerCanReport) {
    auto parse_mouse = [](std::string position, std::string& error) {
        std::string name = "--mouse";
        char* argv[] = {const_cast<char*>("collision"), name.data(), position.data()};
        return app::parse_options(3, argv, error);
    };
    std::string error;
    // The bounds of the signed 16-bit range pass; one past either bound fails with the range in
    // the message.
    for (const char* good : {"-32768,32767", "32767,-32768", "0,0"}) {
        EXPECT_TRUE(parse_mouse(good, error)) << good << ": " << error;
    }
    for (const char* bad : {"2147483647,2147483647", "-2147483648,0", "0,-2147483648", "32768,0", "0,-32769"}) {
        error.clear();
        EXPECT_FALSE(parse_mouse(bad, error)) << bad;
        EXPECT_NE(error.find("-32768..32767"), std::string::npos) << error;
    }
}

TEST(Options, HelpNamesTheExitStatuses) {
    std::string text = app::usage("collision");
    // The usage text must name each exit status with its meaning.
    for (const char* status : {"0 success", "1 a failure while running", "2 a bad command line"}) {
        EXPECT_NE(text.find(status), std::string::npos) << status;
    }
}

//----------------------------------------------------------------------------
// Stop signals. The handlers are installed only in the children of death
// tests, so the test process keeps its own.

volatile std::sig_atomic_t g_earlier_handler_runs = 0;
void earlier_handler(int) { g_earlier_handler_runs = g_earlier_handler_runs + 1; }

// Exits 0 when the first signal only asked to stop (and the handler found at
// installation still ran); the second should end the process before that.
void raise_twice(int first, int second) {
    std::signal(first, earlier_handler);
    app::install_stop_signals();
    std::raise(first);
    // Exit 3 marks a failed first step. The death test expects the second signal to kill the
    // process, so exit 3 or 0 both fail it.
    if (!app::stop_requested() || g_earlier_handler_runs != 1) std::_Exit(3);
    std::raise(second);
    std::_Exit(0);
}

TEST(StopSignals, TheFirstAsksToStopTheSecondEndsTheProcess) {
    struct Case {
        int first, second;
    } cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGINT, SIGTERM}, {SIGTERM, SIGINT}};
    for (const Case& c : cases) {
        // The expectation is death by the second signal itself, not a normal exit.
        EXPECT_EXIT(raise_twice(c.first, c.second), testing::KilledBySignal(c.second), "")
            << c.first << " then " << c.second;
    }
}

void raise_ignored() {
    // Ignoring SIGINT before installation must keep it ignored: a raised SIGINT then sets no stop
    // request, and the exit is 0.
    std::signal(SIGINT, SIG_IGN);
    app::install_stop_signals();
    std::raise(SIGINT);
    std::_Exit(app::stop_requested() ? 3 : 0);
}

TEST(StopSignals, AnIgnoredSignalStaysIgnored) { EXPECT_EXIT(raise_ignored(), testing::ExitedWithCode(0), ""); }

//----------------------------------------------------------------------------
// The built program, run headless

struct ProgramRun {
    int status;  // the exit status; -1 when killed or still running at the deadline
    std::string output;
};

using Clock = std::chrono::steady_clock;
// Bounds both finish() and wait_until_catching.
constexpr auto kProgramDeadline = std::chrono::seconds(60);

// A shell command run by /bin/sh (for redirections and limits), with its
// standard output and error read together through a pipe.
class ProgramProcess {
public:
    explicit ProgramProcess(const std::string& command) {
        int ends[2];
        // O_CLOEXEC stops the pipe ends from leaking into the exec'd shell; the dup2 copies are
        // not close-on-exec and stay. If the pipe fails, pid_ stays -1 and finish() returns status
        // -1.
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached only when exec fails; _exit skips the test process's exit handlers in the
            // forked copy.
            _exit(127);
        }
        // The parent drops its write end, so read sees end of file once the child's copies close.
        close(ends[1]);
        output_ = ends[0];
    }
    ~ProgramProcess() {
        if (pid_ > 0) {
            // Only a child not yet reaped by finish() is killed, then waited for so no zombie
            // remains.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Reads the output until the program closes it, then takes its status.
    ProgramRun finish() {
        ProgramRun run{-1, ""};
        if (pid_ <= 0) return run;
        Clock::time_point deadline = Clock::now() + kProgramDeadline;
        char buffer[512];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{output_, POLLIN, 0};
            // A timeout or poll error ends with status -1 and a marker in the output.
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
                run.output += "\n[still running at the deadline]";
                return run;  // the destructor ends it
            }
            ssize_t count = read(output_, buffer, sizeof buffer);
            // 0 is end of file, when every writer has closed; a read error also ends the loop.
            if (count <= 0) break;
            run.output.append(buffer, static_cast<std::size_t>(count));
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the child as reaped so the destructor sends no kill to a pid that may be reused.
        pid_ = -1;
        // A child killed by a signal also reports -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

std::string program_command(const std::string& arguments, const char* environment = "RIZOR=null") {
    // `exec env` replaces the shell with env, which then runs the program, so the child's pid ends
    // up being the program's. That is what catches() relies on. `environment` may also hold env
    // options such as "-u RIZOR".
    return std::string("exec env ") + environment + " " + COLLISION_PROGRAM + " " + arguments;
}

ProgramRun run_program(const std::string& arguments, const char* environment = "RIZOR=null") {
    // The temporary is finished, then destroyed at the end of the statement.
    return ProgramProcess(program_command(arguments, environment)).finish();
}

std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh empty folder for one test's files.
std::string fresh_folder(const char* name) {
    std::string folder = testing::TempDir() + "collision_" + name;
    // Leftovers from an earlier run are removed, so entry lists start empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Program, AFixedPointerOnTheSpriteHitsEveryFrame) {
    ProgramRun run = run_program("--mouse 214,144 --frames 20 --report");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frames            20"), std::string::npos) << run.output;
    // " 11: 20" is the report's tally of code 11 over all 20 frames.
    EXPECT_NE(run.output.find(" 11: 20\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("test time (us)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frames per second"), std::string::npos) << run.output;
}

TEST(Program, TheSweepMeetsEveryRegionHitsAndMisses) {
    ProgramRun run = run_program("--path sweep --frames 2000 --report --fixed-clock");
    ASSERT_EQ(run.status, 0) << run.output;
    std::size_t codes = run.output.find("result codes");
    ASSERT_NE(codes, std::string::npos);
    // Only the "result codes" line is searched, up to its newline.
    std::string line = run.output.substr(codes, run.output.find('\n', codes) - codes);
    for (const char* code : {" 11:", " 12:", " 21:", " 22:", " 0:"}) {
        EXPECT_NE(line.find(code), std::string::npos) << code << " in " << line;
    }
    EXPECT_NE(line.find(" -"), std::string::npos) << "a negative code in " << line;
}

TEST(Program, TheSameSeedGivesTheSameScreenshot) {
    std::string first = testing::TempDir() + "collision_first.png",
                second = testing::TempDir() + "collision_second.png";
    std::string options = " --seed 7 --fixed-clock --path sweep --frames 300 --screenshot ";
    ProgramRun a = run_program(options + first);
    ProgramRun b = run_program(options + second);
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    std::string bytes = file_bytes(first);
    EXPECT_GT(bytes.size(), 1000u);
    // Bytes 1..3 of a PNG file's signature are "PNG".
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
    // env unsets RIZOR and sets DISPLAY empty, so no driver can open; the message must mention
    // RIZOR=null.
    ProgramRun no_driver = run_program("--frames 1", "env -u RIZOR DISPLAY=");
    EXPECT_EQ(no_driver.status, 1);
    EXPECT_NE(no_driver.output.find("RIZOR=null"), std::string::npos) << no_driver.output;
}

TEST(Program, FailedOutputIsReported) {
    struct Case {
        const char* arguments;
        const char* reason;
    } cases[] = {
        {"--mouse 214,144 --frames 3 --report >/dev/full", "No space left on device"},
        {"--mouse 214,144 --frames 3 --report >&-", "Bad file descriptor"},
        {"--help >/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        ProgramRun run = run_program(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "could not write to standard output")) << run.output;
        EXPECT_TRUE(contains(run.output, c.reason)) << run.output;
    }
}

TEST(Program, AScreenshotThatCannotBeWrittenIsRefusedBeforeTheRun) {
    std::string folder = fresh_folder("refused");
    std::string fifo = folder + "/fifo.png";
    // A fifo and a folder under .png names, a path in a missing folder and a trailing slash cover
    // the refused cases.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder + "/folder.png");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {folder + "/folder.png", "not a regular file"},
        {folder + "/missing/shot.png", "No such file or directory"},
        {folder + "/", "names a folder"},
    };
    for (const Case& c : cases) {
        // Without --frames the run would not end by itself.
        ProgramRun run = run_program("--path sweep --report --screenshot " + c.path);
        EXPECT_EQ(run.status, 1) << c.path << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, c.reason)) << run.output;
        EXPECT_FALSE(contains(run.output, "collision benchmark report")) << "the run should not start";
    }
    // The refused runs must leave only the two entries the test made.
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"fifo.png", "folder.png"}));
}

TEST(Program, AFailedScreenshotKeepsTheOldPictureAndNamesTheReason) {
    std::string folder = fresh_folder("too_large");
    std::string shot = folder + "/shot.png";
    std::ofstream(shot) << "the previous picture";
    // Files may grow to 512 bytes: the screenshot fails while being written.
    // The signal that the limit raises is ignored, so the write itself fails.
    std::string limited =
        "trap '' XFSZ; ulimit -f 1; " + program_command("--path sweep --frames 50 --report --screenshot " + shot);
    ProgramRun run = ProgramProcess(limited).finish();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(contains(run.output, "cannot write the screenshot '" + shot + "': File too large")) << run.output;
    EXPECT_TRUE(contains(run.output, "collision benchmark report")) << "the report is still printed";
    // The old contents must survive the failed write, with no other entry left in the folder.
    EXPECT_EQ(file_bytes(shot), "the previous picture");
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"shot.png"}) << "no temporary file left";
}

TEST(Program, AScreenshotReplacesTheOldPicture) {
    std::string folder = fresh_folder("replaced");
    std::string shot = folder + "/shot.png";
    std::ofstream(shot) << "the previous picture";
    // The 0640 mode is set first so the run's replacement can be checked for keeping it.
    ASSERT_EQ(chmod(shot.c_str(), 0640), 0);
    ProgramRun run = run_program("--path sweep --frames 5 --screenshot " + shot);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(file_bytes(shot).substr(1, 3), "PNG");
    struct stat status {};
    ASSERT_EQ(stat(shot.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the old picture's mode is kept";
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"shot.png"});
}

// True once the process runs the collision program and catches `signal`:
// its frame loop is about to start or running.
bool catches(pid_t pid, int signal) {
    // /proc/<pid>/comm names the running executable; while the child is still sh or env it does
    // not read "collision".
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "collision") return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // SigCgt is a hex mask of caught signals with bit signal - 1: SIGINT (2) is bit 1. `>>`
        // binds tighter than `&`, so the mask is shifted, then masked.
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1;
    }
    return false;
}

bool wait_until_catching(pid_t pid, int signal) {
    Clock::time_point deadline = Clock::now() + kProgramDeadline;
    // Polled every 5 ms until the deadline.
    while (!catches(pid, signal)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // between looks at the condition
    }
    return true;
}

TEST(Program, AStopSignalEndsTheRunWithItsReportAndScreenshot) {
    std::string folder = fresh_folder("stopped");
    for (int signal : {SIGINT, SIGTERM}) {
        std::string shot = folder + "/shot" + std::to_string(signal) + ".png";
        ProgramProcess process(program_command("--path sweep --report --screenshot " + shot));
        // The signal is sent only once the program catches it; before that, the default action
        // would kill it and fail the status check.
        ASSERT_TRUE(wait_until_catching(process.pid(), signal)) << "signal " << signal << " is not caught";
        ASSERT_EQ(kill(process.pid(), signal), 0);
        ProgramRun run = process.finish();
        EXPECT_EQ(run.status, 0) << signal << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "collision benchmark report")) << run.output;
        EXPECT_TRUE(contains(run.output, "screenshot: " + shot)) << run.output;
        EXPECT_EQ(file_bytes(shot).substr(1, 3), "PNG");
    }
}

TEST(Program, AnUnknownDriverNameIsNamedWithTheKnownOnes) {
    // DISPLAY is unset so no window driver is found by default, and the bad name must be reported
    // with the known driver names.
    ProgramRun run = run_program("--frames 1", "env -u DISPLAY RIZOR=garbage");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.output, "RIZOR='garbage' names no display driver; known: ")) << run.output;
    EXPECT_TRUE(contains(run.output, "null.")) << run.output;
}

}  // namespace

//----------------------------------------------------------------------------
// The built program in a window, on an X server of the test's own

namespace window_run {

// The window of the running benchmark, found by its title; empty when it
// does not appear within the deadline.
std::string benchmark_window() {
    std::string id;
    test_x11::wait_until(
        [&] {
            // xdotool prints matching window ids one per line; the title is anchored to match
            // "collision" exactly.
            id = test_x11::run_command("xdotool search --name '^collision$'").output;
            return !id.empty();
        },
        std::chrono::seconds(20));
    // Only the first id is kept; an empty result stays empty.
    return id.substr(0, id.find('\n'));
}

// The first `rows` rows of a picture as 8-bit RGB triples: a window's, read
// with ImageMagick's import, or a PNG file's, read with its convert.
// The status text "result:  11": its first 11 cells of 8 x 8 pixels. The
// picture beside it moves from frame to frame; the text does not.
constexpr int kTextWidth = 11 * 8, kTextRows = 8;

std::string text_cells(const std::string& rgb) {
    std::string cells;
    for (int y = 0; y < kTextRows; ++y) {
        // Rows of a 400-pixel-wide picture, 3 bytes a pixel; each row gives kTextWidth * 3 = 264
        // bytes. A picture too short gives an empty string.
        const std::size_t row = static_cast<std::size_t>(y) * 400 * 3;
        if (rgb.size() < row + kTextWidth * 3) return {};
        cells.append(rgb, row, kTextWidth * 3);
    }
    return cells;
}

std::string window_text(const std::string& window) {
    // import writes the window as raw 8-bit RGB to standard output.
    return text_cells(test_x11::run_command("import -window " + window + " -depth 8 rgb:-").output);
}

std::string png_text(const std::string& path) {
    // The screenshot is read into the same raw RGB layout, so the two compare byte for byte.
    return text_cells(test_x11::run_command("convert " + path + " -depth 8 rgb:-").output);
}

// The top edge of sprite b's frame as the window shows it: 128 RGB triples.
// With the pointer on sprite b, sprite a's frame lies on it too.
std::string frame_edge(const std::string& window) {
    // The crop is 128 x 1 pixels at (150, 80).
    return test_x11::run_command("import -window " + window + " -crop 128x1+150+80 -depth 8 rgb:-").output;
}

// The colour that most of the pixels have, and how many have it.
std::pair<std::string, int> commonest_colour(const std::string& rgb) {
    std::map<std::string, int> counts;
    // Each 3-byte triple is one key.
    for (std::size_t i = 0; i + 3 <= rgb.size(); i += 3) ++counts[rgb.substr(i, 3)];
    std::pair<std::string, int> commonest{"", 0};
    for (const auto& [colour, count] : counts) {
        // The strict `>` keeps the first colour in map order on a tie.
        if (count > commonest.second) commonest = {colour, count};
    }
    return commonest;
}

int count_colour(const std::string& rgb, const std::string& colour) {
    int count = 0;
    for (std::size_t i = 0; i + 3 <= rgb.size(); i += 3) count += rgb.compare(i, 3, colour) == 0;
    return count;
}

// What a 5-6-5 display keeps of each colour.
std::string as_565(std::string rgb) {
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // Green keeps 6 bits (0xFC), red and blue 5 (0xF8): white FF FF FF becomes F8 FC F8.
        const unsigned keep = i % 3 == 1 ? 0xFCu : 0xF8u;
        rgb[i] = static_cast<char>(static_cast<unsigned char>(rgb[i]) & keep);
    }
    return rgb;
}

}  // namespace window_run

TEST(ProgramInAWindow, EscapeAndTheCloseBoxEachEndItWithStatusZero) {
    if (!test_x11::Xvfb::installed() || !test_x11::WindowManager::installed() ||
        test_x11::find_program("xdotool").empty() || test_x11::find_program("wmctrl").empty()) {
        GTEST_SKIP() << "needs Xvfb, openbox, xdotool and wmctrl";
    }
    test_x11::Xvfb server({.width = 1024, .height = 768, .depth = 24});
    ASSERT_TRUE(server.running());
    test_x11::WindowManager manager;
    ASSERT_TRUE(manager.running());
    struct Case {
        const char* name;
        const char* command;  // given the window's id
    } cases[] = {
        {"Escape", "xdotool windowactivate --sync {} key Escape"},
        {"the close box", "wmctrl -i -c {}"},
    };
    // "-u RIZOR" is passed to env to run with RIZOR unset.
    for (const char* environment : {"RIZOR=GDI", "-u RIZOR"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << environment);
            // Each case runs its own program, which must end with status 0 after the key or close
            // request.
            ProgramProcess program(program_command("--mouse 214,144", environment));
            const std::string window = window_run::benchmark_window();
            ASSERT_FALSE(window.empty()) << "no window titled collision";
            std::string command = c.command;
            // The "{}" placeholder is replaced by the window id.
            command.replace(command.find("{}"), 2, window);
            test_x11::run_command(command);
            ProgramRun run = program.finish();
            EXPECT_EQ(run.status, 0) << run.output;
        }
    }
}

// With the pointer held on sprite b, the window's status row reads the hit
// ("result:  11") in the colours of the framebuffer's own screenshot, on X
// screens of 24, 16 and 8 bits; the report names the driver that showed it.
namespace {

void expect_window_shows_the_picture(const char* environment, const char* driver) {
    // Each depth starts its own X server.
    for (int depth : {24, 16, 8}) {
        SCOPED_TRACE(testing::Message() << depth << "-bit X screen");
        test_x11::Xvfb server({.width = 1024, .height = 768, .depth = depth});
        ASSERT_TRUE(server.running());
        // A folder of each driver's own: the two tests may run at once.
        const std::string shot = fresh_folder((std::string("window-picture-") + driver).c_str()) + "/last.png";
        ProgramProcess program(program_command("--mouse 214,144 --report --screenshot " + shot, environment));
        const std::string window = window_run::benchmark_window();
        ASSERT_FALSE(window.empty()) << "no window titled collision";
        // The window first shows whatever came before the first frame; wait
        // for the status text (white) to stand still between two reads.
        std::string shown;
        test_x11::wait_until([&] {
            std::string before = shown;
            shown = window_run::window_text(window);
            // The loop ends once the status row holds white pixels and two reads in a row match.
            return shown.find("\xFF\xFF\xFF") != std::string::npos && shown == before;
        });
        // Without a window manager the window takes the focus itself.
        test_x11::run_command("xdotool key Escape");
        ProgramRun run = program.finish();
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(contains(run.output, std::string("display driver    ") + driver)) << run.output;
        // The screenshot is written when the program ends, so it is read only after finish().
        const std::string expected = window_run::png_text(shot);
        ASSERT_FALSE(expected.empty());
        // A 16-bit server drops the low bits of each colour, so both sides are masked the same way
        // before comparing.
        if (depth == 16) {
            EXPECT_EQ(window_run::as_565(shown), window_run::as_565(expected));
        } else {
            EXPECT_EQ(shown, expected);
        }
    }
}

bool picture_tools_installed() {
    return test_x11::Xvfb::installed() && !test_x11::find_program("xdotool").empty() &&
           !test_x11::find_program("import").empty();
}

}  // namespace

TEST(ProgramInAWindow, TheWindowShowsTheFramebuffersPicture) {
    if (!picture_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    expect_window_shows_the_picture("RIZOR=GDI", "GDI");
}

// A desktop run with RIZOR unset opens through the first driver of the
// search, DirectX.
TEST(ProgramInAWindow, WithoutRizorItOpensThroughDirectXAndShowsThePicture) {
    if (!picture_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    expect_window_shows_the_picture("-u RIZOR", "DirectX");
}

// A server without shared-memory images cannot serve DirectDraw: the modules
// are missing, as on a system without them, and the search takes GDI.
TEST(ProgramInAWindow, WithoutMitShmTheSearchMovesOnToGdi) {
    if (!test_x11::Xvfb::installed()) GTEST_SKIP() << "needs Xvfb";
    // `-extension MIT-SHM` starts the server with that extension disabled.
    test_x11::Xvfb server({.width = 1024, .height = 768, .depth = 24, .extra_arguments = {"-extension", "MIT-SHM"}});
    ASSERT_TRUE(server.running());
    ProgramRun run = run_program("--mouse 214,144 --frames 3 --report", "-u RIZOR");
    EXPECT_EQ(run.status, 0) << run.output;
    // With RIZOR unset, the report must name GDI as the driver taken.
    EXPECT_TRUE(contains(run.output, "display driver    GDI")) << run.output;
}

// Enter, typed into the window, takes the frames away and brings them back:
// the frame's colour leaves the edge of sprite b and returns.
TEST(ProgramInAWindow, EnterTogglesTheFrames) {
    if (!test_x11::Xvfb::installed() || test_x11::find_program("xdotool").empty() ||
        test_x11::find_program("import").empty()) {
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    }
    test_x11::Xvfb server({.width = 1024, .height = 768, .depth = 24});
    ASSERT_TRUE(server.running());
    ProgramProcess program(program_command("--mouse 214,144", "RIZOR=GDI"));
    const std::string window = window_run::benchmark_window();
    ASSERT_FALSE(window.empty()) << "no window titled collision";
    // The frames are drawn: the two frames' dashes fill the whole edge with
    // one colour (not the black of a window before its first frame). The
    // background there has none of it in more than 100 pixels.
    const std::string black(3, '\0');
    std::pair<std::string, int> frame;
    ASSERT_TRUE(test_x11::wait_until([&] {
        frame = window_run::commonest_colour(window_run::frame_edge(window));
        // All 128 edge pixels must share one colour that is not black.
        return frame.second == 128 && frame.first != black;
    })) << "no frame on the edge of sprite b";
    const auto frame_pixels = [&] { return window_run::count_colour(window_run::frame_edge(window), frame.first); };
    // Without a window manager the window takes the focus itself.
    test_x11::run_command("xdotool key Return");
    // Fewer than 100 pixels of the frame colour means the frames are gone from the edge.
    EXPECT_TRUE(test_x11::wait_until([&] { return frame_pixels() < 100; })) << "Enter left the frames on";
    test_x11::run_command("xdotool key Return");
    // The frames are back when the whole edge shows their colour again.
    EXPECT_TRUE(test_x11::wait_until([&] { return frame_pixels() == 128; })) << "Enter did not bring the frames back";
    test_x11::run_command("xdotool key Escape");
    ProgramRun run = program.finish();
    EXPECT_EQ(run.status, 0) << run.output;
}
