// A private X server for one test: Xvfb started on a display number of its
// own choosing (-displayfd, so tests running in parallel never collide),
// DISPLAY pointed at it for this process while it lives, and the server
// stopped (and DISPLAY restored) at the end. Optionally a window manager on
// it. Also a few helpers for driving it with the X command-line tools.
//
//   if (!Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
//   Xvfb server({.width = 320, .height = 240, .depth = 16});
//   ASSERT_TRUE(server.running());
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace test_x11 {

// The full path of a program on PATH, empty when there is none.
inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs a command line through the shell and returns what it printed on
// stdout (stderr goes nowhere), with its exit status.
struct CommandResult {
    int status = -1;
    std::string output;
};

inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Asks `done` until it says yes or the time is up.
template <typename Condition>
bool wait_until(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // What is waited for happens in another process, with nothing to
        // block on: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program run for a test, with its output thrown away, ended with the
// test (and by the kernel if the test dies first).
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `args` (args[0] a full path). `inherited_fd`, if not -1, stays
    // open in the child. False when it could not start.
    bool start(std::vector<std::string> args, int inherited_fd = -1) {
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (inherited_fd >= 0) fcntl(inherited_fd, F_SETFD, 0);
            if (null_fd >= 0) {
                dup2(null_fd, STDOUT_FILENO);
                dup2(null_fd, STDERR_FILENO);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (null_fd >= 0) close(null_fd);
        if (pid < 0) return false;
        pid_ = pid;
        return true;
    }

    bool started() const { return pid_ > 0; }

    // Ends it at once, as a crash would, and waits for it.
    void kill_now() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        reap(std::chrono::seconds(10));
    }

    // Ends it politely, then by force if it takes too long.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!reap(std::chrono::seconds(10))) kill_now();
    }

private:
    bool reap(std::chrono::seconds timeout) {
        return wait_until(
            [this] {
                int status = 0;
                const pid_t done = waitpid(pid_, &status, WNOHANG);
                if (done == pid_ || done < 0) pid_ = -1;
                return pid_ <= 0;
            },
            timeout);
    }

    pid_t pid_ = -1;
};

// The screen of the server.
struct XvfbOptions {
    int width = 640;
    int height = 480;
    int depth = 24;                              // 8, 16 or 24 bits (8: a colormap visual)
    std::vector<std::string> extra_arguments{};  // for example {"-extension", "MIT-SHM"}
};

class Xvfb {
public:
    using Options = XvfbOptions;

    static bool installed() { return !find_program("Xvfb").empty(); }

    explicit Xvfb(Options options = {}) {
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr) saved_display_ = display;
        start(options);
    }

    ~Xvfb() {
        process_.stop();
        if (saved_display_) {
            setenv("DISPLAY", saved_display_->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The server started and told its display number.
    bool running() const { return process_.started() && !display_.empty(); }
    const std::string& display() const { return display_; }

    // Ends the server at once, as a crash would.
    void kill_now() { process_.kill_now(); }

private:
    static constexpr auto kStartTimeout = std::chrono::seconds(20);

    void start(const Options& options) {
        const std::string program = find_program("Xvfb");
        if (program.empty()) return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string screen =
            std::to_string(options.width) + "x" + std::to_string(options.height) + "x" + std::to_string(options.depth);
        std::vector<std::string> arguments = {
            program, "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", screen};
        arguments.insert(arguments.end(), options.extra_arguments.begin(), options.extra_arguments.end());
        const bool started = process_.start(arguments, fds[1]);
        close(fds[1]);
        const std::string number = started ? read_display_number(fds[0]) : std::string();
        close(fds[0]);
        if (number.empty()) {
            process_.kill_now();
            return;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }

    // The server writes its number and a newline once it accepts clients.
    static std::string read_display_number(int fd) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (text.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[32];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) return {};  // the server ended without a number
            text.append(buffer, static_cast<std::size_t>(got));
        }
        text.erase(text.find('\n'));
        return text;
    }

    ChildProcess process_;
    std::string display_;
    std::optional<std::string> saved_display_;
};

// A window manager (openbox) on the display DISPLAY names, running once it
// has announced itself on the root window.
class WindowManager {
public:
    static bool installed() { return !find_program("openbox").empty(); }

    WindowManager() {
        const std::string program = find_program("openbox");
        if (program.empty() || !process_.start({program, "--sm-disable"})) return;
        // Openbox names its check window early in its start-up; a window
        // mapped before its event loop runs may never be managed. A desktop
        // switch asked of it and seen done proves the loop runs.
        running_ = wait_until([] {
                       return run_command("xprop -root _NET_SUPPORTING_WM_CHECK").output.find("window id") !=
                              std::string::npos;
                   }) &&
                   switch_desktop(1) && switch_desktop(0);
    }

    bool running() const { return running_; }

private:
    static bool switch_desktop(int number) {
        const std::string shown = "= " + std::to_string(number);
        return wait_until([&] {
            run_command("xdotool set_desktop " + std::to_string(number));
            return run_command("xprop -root _NET_CURRENT_DESKTOP").output.find(shown) != std::string::npos;
        });
    }

    ChildProcess process_;
    bool running_ = false;
};

}  // namespace test_x11
