// The OpenGL example end to end, on an X server of the test's own with
// Mesa's GLX: its window appears, shows what its own screenshot (read back
// from the GL frame buffer) shows, and Escape ends it with status 0.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "gfx/platform/xvfb.h"

namespace {

#ifdef OPENGL_SPRITES_PROGRAM

// The program with its output in a file; ended by force if the test ends first.
class Program {
public:
    Program(const std::string& command, const std::string& log) {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status, or -1 when it has not ended by the deadline.
    int finish() {
        int status = -1;
        const bool ended = test_x11::wait_until(
            [&] {
                int raw = 0;
                if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                pid_ = -1;
                return true;
            },
            std::chrono::seconds(60));
        return ended ? status : -1;
    }

private:
    pid_t pid_ = -1;
};

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr std::size_t kPictureBytes = 320 * 240 * 3;

TEST(OpenGlExample, TheWindowShowsItsOwnScreenshotAndEscapeEndsIt) {
    if (!test_x11::Xvfb::installed() || test_x11::find_program("xdotool").empty() ||
        test_x11::find_program("import").empty()) {
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    }
    test_x11::Xvfb server({.width = 640, .height = 480, .depth = 24});
    ASSERT_TRUE(server.running());
    const std::string folder = testing::TempDir() + "opengl_example";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string shot = folder + "/shot.png", log = folder + "/output.txt";
    // Mesa keeps some of its objects until the process ends.
    Program program(std::string("exec env LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS + " " +
                        OPENGL_SPRITES_PROGRAM + " --still --screenshot " + shot,
                    log);

    std::string window;
    ASSERT_TRUE(test_x11::wait_until(
        [&] {
            window = test_x11::run_command("xdotool search --name '^rizor OpenGL sprites$'").output;
            return !window.empty();
        },
        std::chrono::seconds(30)))
        << file_text(log);
    window.erase(window.find('\n'));

    // Every frame is the same: once the sprites show (the orange one's
    // colour), the window holds the picture.
    std::string shown;
    const std::string orange("\xFF\xC0\x00", 3);
    EXPECT_TRUE(test_x11::wait_until(
        [&] {
            shown = test_x11::run_command("import -window " + window + " -depth 8 rgb:-").output;
            return shown.size() == kPictureBytes && shown.find(orange) != std::string::npos;
        },
        std::chrono::seconds(30)));

    // Without a window manager the window has taken the focus itself.
    test_x11::run_command("xdotool key Escape");
    ASSERT_EQ(program.finish(), 0) << file_text(log);
    EXPECT_NE(file_text(log).find("wrote " + shot), std::string::npos) << file_text(log);
    const std::string saved = test_x11::run_command("convert " + shot + " -depth 8 rgb:-").output;
    ASSERT_EQ(saved.size(), kPictureBytes);
    EXPECT_TRUE(saved == shown) << "the window and the screenshot differ";
}

TEST(OpenGlExample, TheCloseBoxEndsItUnderAWindowManager) {
    if (!test_x11::Xvfb::installed() || !test_x11::WindowManager::installed() ||
        test_x11::find_program("xdotool").empty() || test_x11::find_program("wmctrl").empty()) {
        GTEST_SKIP() << "needs Xvfb, openbox, xdotool and wmctrl";
    }
    test_x11::Xvfb server({.width = 640, .height = 480, .depth = 24});
    ASSERT_TRUE(server.running());
    test_x11::WindowManager manager;
    ASSERT_TRUE(manager.running());
    const std::string log = testing::TempDir() + "opengl_example_close.txt";
    Program program(
        std::string("exec env LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS + " " + OPENGL_SPRITES_PROGRAM, log);
    std::string window;
    ASSERT_TRUE(test_x11::wait_until(
        [&] {
            window = test_x11::run_command("xdotool search --name '^rizor OpenGL sprites$'").output;
            return !window.empty();
        },
        std::chrono::seconds(30)))
        << file_text(log);
    window.erase(window.find('\n'));
    test_x11::run_command("wmctrl -i -c " + window);
    EXPECT_EQ(program.finish(), 0) << file_text(log);
}

#endif

}  // namespace
