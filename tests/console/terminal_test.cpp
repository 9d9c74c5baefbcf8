// The console on a real terminal: a child process runs with a pseudo-terminal
// as its standard input and output, and the test types into it.
#include <pty.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "console/console.h"
#include "runtime/console_backend.h"
#include "runtime/hooks.h"
#include "runtime/keys.h"
#include "runtime/text_view.h"
#include "runtime/timer.h"

namespace {

// Reads what the child writes until `done` holds for it, the child has gone,
// or the time is up.
std::string read_until(int master, const std::function<bool(const std::string&)>& done, double seconds = 10) {
    std::string seen;
    double end = rt::timer_seconds() + seconds;
    char buffer[256];
    while (!done(seen) && rt::timer_seconds() < end) {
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

std::string read_until(int master, const std::string& marker) {
    return read_until(master, [&](const std::string& seen) { return seen.find(marker) != std::string::npos; });
}

// Everything the child writes until it ends.
std::string read_to_end(int master) {
    return read_until(master, [](const std::string&) { return false; });
}

std::size_t reported_key_count(const std::string& output) {
    std::size_t count = 0;
    for (std::size_t at = output.find("key "); at != std::string::npos; at = output.find("key ", at + 1)) ++count;
    return count;
}

// The codes of the child's "key" lines before the close request.
std::vector<int32_t> reported_keys(const std::string& output) {
    std::vector<int32_t> codes;
    for (std::size_t at = output.find("key "); at != std::string::npos; at = output.find("key ", at + 1)) {
        auto code = static_cast<int32_t>(std::strtol(output.c_str() + at + 4, nullptr, 16));
        if (code == rt::KEY_CLOSE_REQUEST) break;
        codes.push_back(code);
    }
    return codes;
}

// The codes of the keys `bytes` name when they are read in one block.
std::vector<int32_t> codes_in_one_block(const std::string& bytes) {
    std::vector<int32_t> codes;
    for (const console::TerminalKey& key :
         console::decode_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
        int32_t code = rt::console_key_translate(key.character, key.scan_code, key.virtual_key, key.control_state);
        if (code != rt::KEY_NONE) codes.push_back(code);
    }
    return codes;
}

bool terminal_is_canonical(int master) {
    // On the master side, the terminal's mode is the one its user (the child) set.
    termios mode{};
    return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON);
}

// Ends the child (by force if it has not ended by itself) and returns its status.
int status_after_end(pid_t child, int master) {
    read_to_end(master);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return status;
}

// The child's own handler, as a program that catches signals itself has.
void report_own_handler(int signal_number) {
    char line[] = "own handler 00\n";
    line[12] = static_cast<char>('0' + signal_number / 10);
    line[13] = static_cast<char>('0' + signal_number % 10);
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, line, sizeof line - 1);
}

void install_own_handler(int signal_number) {
    struct sigaction action {};
    action.sa_handler = report_own_handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Starts the child's console afresh on the terminal it was given: raw mode
// from here on, so that nothing typed later is echoed or held for a line.
void start_console() {
    // A signal that ends the child must not leave a core file behind.
    prctl(PR_SET_DUMPABLE, 0);
    // The parent's standard input and output are not the child's.
    console::reset_state();
    console::reset_input();
    while (rt::console_key_take() != rt::KEY_NONE) {}
    console::poll_input();
}

// Waits until `count` bytes are waiting on standard input, so that the
// keyboard's first read takes them together.
void wait_for_input(std::size_t count) {
    double end = rt::timer_seconds() + 10;
    int waiting = 0;
    while (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) < count &&
           rt::timer_seconds() < end) {
        sched_yield();
    }
}

// The child: moves the cursor, then (once `typed_bytes` bytes are waiting)
// reports every key it gets until the close request, and whether the terminal
// is back in its own mode at the end.
[[noreturn]] void child_main(std::size_t typed_bytes = 0) {
    start_console();
    rt::move_text_cursor(2, 3, -1);
    std::printf("ready\n");
    std::fflush(stdout);
    wait_for_input(typed_bytes);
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

// Types `typed` into a child's terminal at once and returns the keys the child
// reads, waiting for `expected_count` of them.
std::vector<int32_t> keys_read_from_terminal(const std::string& typed, std::size_t expected_count) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    if (child == 0) child_main(typed.size());

    read_until(master, "ready");
    EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string output =
        read_until(master, [&](const std::string& seen) { return reported_key_count(seen) >= expected_count; });
    kill(child, SIGTERM);
    output += read_until(master, "canonical");
    status_after_end(child, master);
    close(master);
    return reported_keys(output);
}

// The keys after `filler` 'b' keys, or all of them when they do not start so.
std::vector<int32_t> after_filler(const std::vector<int32_t>& codes, std::size_t filler) {
    auto is_filler = [](int32_t code) { return code == 'b'; };
    bool filled = codes.size() >= filler && std::all_of(codes.begin(), codes.begin() + filler, is_filler);
    return filled ? std::vector<int32_t>(codes.begin() + filler, codes.end()) : codes;
}

TEST(Terminal, KeysSplitBetweenReadsAreTheKeysTheirBytesName) {
    // 'b's before each sequence fill the keyboard's read block up to each place
    // inside the sequence, so that its rest comes with the next read.
    const std::string sequences[] = {
        "\x1b[A", "\x1b[1;5D", "\x1b[15~", "\x1bOP", "\x1bx", "\xc3\xa9", "\x1b\xc3\xa9",
    };
    for (const std::string& sequence : sequences) {
        for (std::size_t in_first_block = 1; in_first_block < sequence.size(); ++in_first_block) {
            std::size_t filler = console::kInputBlockSize - in_first_block;
            std::string typed = std::string(filler, 'b') + sequence;
            std::vector<int32_t> expected = codes_in_one_block(typed);
            EXPECT_EQ(after_filler(keys_read_from_terminal(typed, expected.size()), filler),
                      after_filler(expected, filler))
                << testing::PrintToString(sequence) << " split after " << in_first_block << " bytes";
        }
    }
}

TEST(Terminal, AnEscapeWithNothingAfterItIsTheEscapeKey) {
    EXPECT_EQ(keys_read_from_terminal("\x1b", 1), std::vector<int32_t>{27});
}

// The child for signals: enters raw mode and waits for them.
[[noreturn]] void raw_child_main() {
    start_console();
    std::printf("raw\n");
    std::fflush(stdout);
    for (;;) pause();
}

TEST(Terminal, SignalsThatEndTheProgramRestoreTheTerminalFirst) {
    for (int signal_number : {SIGQUIT, SIGABRT}) {
        int master = -1;
        pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) raw_child_main();

        read_until(master, "raw");
        ASSERT_FALSE(terminal_is_canonical(master)) << "the child's console is in raw mode";
        kill(child, signal_number);
        int status = status_after_end(child, master);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << strsignal(signal_number) << " acts as it does by default";
        EXPECT_TRUE(terminal_is_canonical(master)) << strsignal(signal_number) << " restores the terminal";
        close(master);
    }
}

TEST(Terminal, HandlersTheProgramHadBeforeTheConsoleStillRun) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_own_handler(SIGQUIT);
        install_own_handler(SIGTERM);
        child_main();
    }

    read_until(master, "ready");
    kill(child, SIGQUIT);
    std::string output = read_until(master, "own handler 03");
    EXPECT_NE(output.find("own handler 03"), std::string::npos) << output;
    // The program carried on: keys are read raw again, without Enter.
    ASSERT_EQ(write(master, "a", 1), 1);
    output = read_until(master, "key 61");
    EXPECT_NE(output.find("key 61"), std::string::npos) << output;

    kill(child, SIGTERM);
    output = read_until(master, "canonical");
    EXPECT_NE(output.find("own handler 15"), std::string::npos) << output;
    EXPECT_NE(output.find("key 6bff"), std::string::npos) << "SIGTERM still asks to close: " << output;
    EXPECT_NE(output.find("canonical 1"), std::string::npos) << output;
    int status = status_after_end(child, master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
}

TEST(ConsoleBackend, TheConsoleRegistersItselfBeforeMain) {
    EXPECT_EQ(&rt::console_backend(), &console::backend());
    // The console's answer, not the runtime's without a console (error 1).
    EXPECT_EQ(rt::select_pages(0, 0), 0) << "the console's one page";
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
