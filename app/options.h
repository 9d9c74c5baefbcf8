// The benchmark's command line. Without options it runs as it always has: in
// a window, until Escape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct Options {
    std::optional<int64_t> frames;            // leave after this many frames
    std::optional<int32_t> mouse_x, mouse_y;  // a fixed pointer
    std::string path;                         // a named pointer path ("sweep")
    std::optional<double> seed;               // seed of the circles in place of the clock
    bool report = false;
    bool fixed_clock = false;  // every clock read advances 1 ms
    std::string screenshot;    // PNG of the last frame
    bool help = false;
};

// Parses the arguments; on an unknown option or a bad value returns nothing
// and puts the reason in `error`.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

// The usage text.
std::string usage(const char* program);

}  // namespace app
