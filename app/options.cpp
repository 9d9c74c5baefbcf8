/*
 * Parses the benchmark's command line into Options. Each value must be one whole, well-formed
 * token, and any mistake returns no options with a one-line reason in error. Numbers go through
 * strtoll or strtod with errno reset and the end pointer checked, so empty text, trailing text and
 * out-of-range input all fail. An option given twice keeps its last value. Only after every
 * argument has been read are --mouse and --path checked against each other.
 */
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

bool parse_int64(const char* text, int64_t& value) {
    char* end = nullptr;
    // strtoll sets errno only on overflow, so it must be cleared first; "12x" fails on the end
    // check and "" fails because nothing was consumed.
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    value = parsed;
    return true;
}

bool parse_int32(const char* text, int32_t& value) {
    int64_t wide = 0;
    // "3000000000" parses as 64 bits but fails the range check.
    if (!parse_int64(text, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
    value = static_cast<int32_t>(wide);
    return true;
}

// A pointer reports 16-bit positions; the frame's arithmetic is made safe for
// any 32-bit one, but a position no pointer can reach is a mistyped option.
constexpr int32_t kPointerLowest = -32768, kPointerHighest = 32767;

bool on_pointer_range(int32_t x, int32_t y) {
    return x >= kPointerLowest && x <= kPointerHighest && y >= kPointerLowest && y <= kPointerHighest;
}

// "10,20" gives x = 10 and y = 20; "1,2,3" fails because "2,3" is not a number, and a missing
// comma or an empty half fails too.
bool parse_point(const char* text, int32_t& x, int32_t& y) {
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) return false;
    std::string first(text, comma);
    return parse_int32(first.c_str(), x) && parse_int32(comma + 1, y);
}

bool parse_double(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    // isfinite rejects "inf" and "nan"; an overflowing or underflowing value such as 1e-400 sets
    // ERANGE and fails as well.
    return errno == 0 && end != text && *end == '\0' && std::isfinite(value);
}

}  // namespace

std::string usage(const char* program) {
    return std::string("usage: ") + program +
           " [options]\n"
           "Pixel-exact collision benchmark: move the sprite with the mouse; Enter toggles the frames,\n"
           "Escape ends (so do Ctrl+C and SIGTERM; a second one ends at once, without a report).\n"
           "Set RIZOR=null to run without a window.\n"
           "\n"
           "  --frames N          leave after N frames, as if Escape had been pressed\n"
           "  --mouse X,Y         keep the pointer at X,Y (screen pixels, -32768..32767)\n"
           "  --path sweep        move the pointer along a path over and around the fixed sprite\n"
           "  --seed S            place the circles from seed S instead of the clock\n"
           "  --fixed-clock       a clock that advances 1 ms at every read, for reproducible runs\n"
           "                      (the times reported are then not measurements)\n"
           "  --report            print a summary after the run\n"
           "  --screenshot FILE   write the last frame as a PNG file\n"
           "  --help              show this text\n"
           "\n"
           "Exit status: 0 success, 1 a failure while running (no screen could be opened, the report\n"
           "or the screenshot could not be written), 2 a bad command line.\n";
}

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Consumes the next argument, so the loop does not read it as an option. At the end of
        // argv it records the error and returns null, which every caller turns into no options.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--report") {
            options.report = true;
        } else if (name == "--fixed-clock") {
            options.fixed_clock = true;
        } else if (name == "--frames") {
            const char* text = value();
            int64_t frames = 0;
            if (!text) return std::nullopt;
            // Zero and negative counts are rejected, as is a following option taken as the value,
            // such as "--frames --report".
            if (!parse_int64(text, frames) || frames <= 0) {
                error = "--frames needs a positive whole number, not '" + std::string(text) + "'";
                return std::nullopt;
            }
            options.frames = frames;
        } else if (name == "--mouse") {
            const char* text = value();
            int32_t x = 0, y = 0;
            if (!text) return std::nullopt;
            if (!parse_point(text, x, y)) {
                error = "--mouse needs X,Y, not '" + std::string(text) + "'";
                return std::nullopt;
            }
            if (!on_pointer_range(x, y)) {
                error = "--mouse " + std::string(text) + " lies outside what a pointer can report (-32768..32767)";
                return std::nullopt;
            }
            // Both coordinates are set together, so testing mouse_x alone tells whether a fixed
            // pointer was given.
            options.mouse_x = x;
            options.mouse_y = y;
        } else if (name == "--path") {
            const char* text = value();
            if (!text) return std::nullopt;
            // Only "sweep" is known.
            if (std::string(text) != "sweep") {
                error = "unknown path '" + std::string(text) + "' (known: sweep)";
                return std::nullopt;
            }
            options.path = text;
        } else if (name == "--seed") {
            const char* text = value();
            double seed = 0;
            if (!text) return std::nullopt;
            if (!parse_double(text, seed)) {
                error = "--seed needs a number, not '" + std::string(text) + "'";
                return std::nullopt;
            }
            options.seed = seed;
        } else if (name == "--screenshot") {
            const char* text = value();
            if (!text) return std::nullopt;
            // An empty name is rejected here; main treats an empty screenshot as none and reads
            // the name's last character.
            if (*text == '\0') {
                error = "--screenshot needs a file name";
                return std::nullopt;
            }
            options.screenshot = text;
        } else {
            // Covers anything else, including arguments that are not options.
            error = "unknown option '" + name + "'";
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.mouse_x && !options.path.empty()) {
        error = "--mouse and --path exclude each other";
        return std::nullopt;
    }
    return options;
}

}  // namespace app
