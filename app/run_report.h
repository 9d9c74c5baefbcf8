// What a run of the benchmark measured, and its summary.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "app/benchmark.h"

namespace app {

// The collision test's times in constant memory, however long the run: the
// exact minimum and maximum, and counts in bins spaced evenly on a log scale
// from 1 ns to 10 s, 480 to a decade. A percentile read from a bin's middle is
// then within 0.25% of the true value (a bin is 0.48% wide); below 1 ns it is
// within 1 ns, and at 10 s and above it is the maximum.
class TimeHistogram {
public:
    static constexpr double kLowest = 1e-9, kHighest = 10.0;
    static constexpr int kBinsPerDecade = 480, kDecades = 10;

    void add(double seconds);
    int64_t count() const { return count_; }
    double min() const { return count_ ? min_ : 0; }
    double max() const { return count_ ? max_ : 0; }
    // The time of rank round(fraction * (count - 1)) in ascending order; 0
    // while there is none.
    double percentile(double fraction) const;

private:
    static constexpr int kLogBins = kBinsPerDecade * kDecades;
    static constexpr int kBelow = 0, kAbove = kLogBins + 1;  // the two open-ended bins

    static int bin_of(double seconds);
    double value_of(int bin) const;

    std::array<int64_t, kLogBins + 2> counts_{};
    int64_t count_ = 0;
    double min_ = 0, max_ = 0;
};

struct RunRecord {
    int64_t frames = 0;
    std::map<int32_t, int64_t> codes;  // result code -> frames; at most 19 codes occur
    TimeHistogram test_times;          // the collision test's time per frame
    int32_t last_cps = 0;
    double wall_seconds = 0;  // the frame loop, by the real clock
    bool fixed_clock = false;
    std::string display_driver;  // the driver that showed the screen ("DirectX", "GDI", "Null"...)

    void add_frame(int32_t code, double seconds) {
        ++frames;
        ++codes[code];
        test_times.add(seconds);
    }
};

// A short readable summary: frames, counts per code, the test's time (min,
// median, 99th percentile in microseconds), the last CPS, frames per second,
// and a legend of what these mean.
std::string format_report(const RunRecord& record);

// The sweep path: sprite a's centre for a frame, moving row by row over and
// around the fixed sprite so that every region code, hits and misses occur.
Pointer sweep_point(int64_t frame);

}  // namespace app
