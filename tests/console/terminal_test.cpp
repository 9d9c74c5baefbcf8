// The console on a real terminal: a child process runs with a pseudo-terminal
// as its standard input and output, and the test types into it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "runtime/keys.h"
#include "runtime/text_view.h"
#include "runtime/timer.h"

namespace {

// Reads what the child writes until `marker` appears (or the time is up).
std::string read_until(int master, const std::string& marker, double seconds = 10) {
    std::string seen;
    double end = rt::timer_seconds() + seconds;
    char buffer[256];
    while (seen.find(marker) == std::string::npos && rt::timer_seconds() < end) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(master, &ready);
        timeval wait{0, 100000};
        if (select(master + 1, &ready, nullptr, nullptr, &wait) <= 0) continue;
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return seen;
}

// The child: moves the cursor, then reports every key it gets until the close
// request, and whether the terminal is back in its own mode at the end.
[[noreturn]] void child_main() {
    // The parent's standard input and output are not the child's.
    console::reset_state();
    console::reset_input();
    while (rt::console_key_take() != rt::KEY_NONE) {
    }
    rt::move_text_cursor(2, 3, -1);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        int32_t code = rt::key_wait();
        std::printf("key %x\n", code);
        std::fflush(stdout);
        if (code == rt::KEY_CLOSE_REQUEST) break;
    }
    termios during{};
    tcgetattr(STDIN_FILENO, &during);
    std::printf("canonical %d\n", (during.c_lflag & ICANON) ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(0);
}

TEST(Terminal, KeysAreReadRawAndTerminationAsksToClose) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) child_main();

    std::string output = read_until(master, "ready");
    EXPECT_NE(output.find("\x1b[2;3H"), std::string::npos) << "the cursor move is an ANSI sequence";
    // The child polls the keyboard before reading, which switches to raw mode;
    // typed bytes then arrive one by one, without echo or Enter.
    const std::string typed = "a\x1b[A\x1bOP";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    output = read_until(master, "key 3bff");
    EXPECT_NE(output.find("key 61"), std::string::npos) << output;
    EXPECT_NE(output.find("key 48ff"), std::string::npos) << output;
    EXPECT_NE(output.find("key 3bff"), std::string::npos) << output;

    kill(child, SIGTERM);
    output = read_until(master, "canonical");
    EXPECT_NE(output.find("key 6bff"), std::string::npos) << "SIGTERM arrives as the close request: " << output;
    EXPECT_NE(output.find("canonical 1"), std::string::npos) << "the terminal mode was restored: " << output;
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
}

TEST(Terminal, WithoutATerminalThereAreNoSequencesAndTheSizeIs80By25) {
    int32_t columns = 0, rows = 0;
    console::text_size(&columns, &rows);
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal here";
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 25);
    testing::internal::CaptureStdout();
    rt::move_text_cursor(2, 3, -1);
    rt::clear_text(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
