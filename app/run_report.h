// What a run of the benchmark measured, and its summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace app {

struct RunRecord {
    int64_t frames = 0;
    std::map<int32_t, int64_t> codes;  // result code -> frames
    std::vector<double> test_seconds;  // the collision test's time per frame
    int32_t last_cps = 0;
    double wall_seconds = 0;           // the frame loop, by the real clock
    bool fixed_clock = false;

    void add_frame(int32_t code, double seconds) {
        ++frames;
        ++codes[code];
        test_seconds.push_back(seconds);
    }
};

// A short readable summary: frames, counts per code, the test's time (min,
// median, 99th percentile in microseconds), the last CPS, frames per second.
std::string format_report(const RunRecord& record);

// The sweep path: sprite a's centre for a frame, moving row by row over and
// around the fixed sprite so that every region code, hits and misses occur.
struct SweepPoint {
    int32_t x, y;
};
SweepPoint sweep_point(int64_t frame);

}  // namespace app
