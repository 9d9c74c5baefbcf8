/*
 * Turns a run's measurements into a text report and gives the sweep's pointer path. TimeHistogram
 * keeps per-test times as exact min and max plus counts in log-spaced bins flanked by two
 * open-ended bins. percentile walks the cumulative counts and reports a bin's geometric middle,
 * clamped to the observed range. format_report reads a RunRecord's figures line by line and
 * appends the legend. sweep_point maps a frame number to a position on fixed rows, running
 * alternately forward and back.
 */
#include "app/run_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

// Every argument is a double, so formats may use only floating conversions; output beyond 159
// characters is cut off.
std::string line(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Rows the sweep runs along (centre y) and its horizontal range and step.
constexpr int32_t kSweepRows[] = {144, 100, 190, 20, 270};
constexpr int32_t kSweepFrom = 0, kSweepTo = 420, kSweepStep = 3;
// (420 - 0) / 3 + 1 = 141 frames per row, covering x = 0, 3, ..., 420 inclusive.
constexpr int64_t kFramesPerRow = (kSweepTo - kSweepFrom) / kSweepStep + 1;

// What the report's figures mean. The codes are those of overlap_test with
// the moving sprite as a and the fixed one as b.
constexpr const char* kLegend =
    "legend\n"
    "  result code       0: the sprites' rectangles do not overlap. Otherwise two digits, positive\n"
    "                    when the sprites touch (a pixel opaque in both), negative when only their\n"
    "                    rectangles overlap. Tens digit: the moving sprite's columns against the fixed\n"
    "                    sprite's; units digit: its rows. 1: its left (top) edge lies within the fixed\n"
    "                    sprite, 2: only its right (bottom) edge does, 3: it spans the fixed sprite.\n"
    "  CPS               collision tests per second (1 / the time of one test), smoothed: at every\n"
    "                    tick, about 18 a second, it moves halfway to the latest test's rate\n"
    "                    (-2147483648: a test too quick for the clock).\n"
    "  frames per second bounded by the 1 ms sleep of each frame: at most about 1000.\n";

}  // namespace

void TimeHistogram::add(double seconds) {
    // The first sample sets both extremes; otherwise the initial 0 would stay the minimum.
    min_ = count_ == 0 ? seconds : std::min(min_, seconds);
    max_ = count_ == 0 ? seconds : std::max(max_, seconds);
    ++count_;
    ++counts_[static_cast<std::size_t>(bin_of(seconds))];
}

int TimeHistogram::bin_of(double seconds) {
    // Zero and negative times also land in kBelow.
    if (!(seconds >= kLowest)) return kBelow;  // NaN too
    if (seconds >= kHighest) return kAbove;
    // Rounding may put a time at a bin's edge into its neighbour; the
    // neighbour's middle is as close to it.
    int bin = 1 + static_cast<int>(std::log10(seconds / kLowest) * kBinsPerDecade);
    // E.g. 1 us: log10(1e-6 / 1e-9) = 3, times 480 is 1440, bin 1441; the clamp catches a time
    // just under kHighest whose rounding would give 4801.
    return std::clamp(bin, 1, kLogBins);
}

double TimeHistogram::value_of(int bin) const {
    if (bin == kBelow) return min_;
    if (bin == kAbove) return max_;
    // Bin 1441's middle is 1e-9 * 10^(1440.5 / 480), about 1.0024 us; clamping makes a single
    // sample report its exact value.
    double middle = kLowest * std::pow(10.0, (bin - 0.5) / kBinsPerDecade);
    return std::clamp(middle, min_, max_);
}

double TimeHistogram::percentile(double fraction) const {
    if (count_ == 0) return 0;
    // E.g. 100 times at 0.99: 0.99 * 99 + 0.5 = 98.51, truncated to rank 98, the 99th smallest.
    auto rank = static_cast<int64_t>(fraction * static_cast<double>(count_ - 1) + 0.5);
    int64_t seen = 0;
    for (int bin = kBelow; bin <= kAbove; ++bin) {
        seen += counts_[static_cast<std::size_t>(bin)];
        // The first bin whose running count passes the rank holds that rank.
        if (seen > rank) return value_of(bin);
    }
    // Reached only when the rank is count or more, as for a fraction above 1.
    return max_;
}

Pointer sweep_point(int64_t frame) {
    constexpr int64_t rows = sizeof kSweepRows / sizeof kSweepRows[0];
    int64_t pass = frame / kFramesPerRow;
    int64_t step = frame % kFramesPerRow;
    // Every other pass runs back, so the pointer never jumps along a row.
    int64_t offset = pass % 2 == 0 ? step : kFramesPerRow - 1 - step;
    // E.g. frame 141: pass 1, step 0, offset 140, so x = 420 on row 100.
    return {static_cast<int32_t>(kSweepFrom + offset * kSweepStep), kSweepRows[pass % rows]};
}

std::string format_report(const RunRecord& record) {
    std::string out = "collision benchmark report\n";
    out += line("  frames            %.0f\n", static_cast<double>(record.frames));
    if (!record.display_driver.empty()) out += "  display driver    " + record.display_driver + "\n";
    out += "  result codes     ";
    // The map yields codes in ascending order.
    for (const auto& [code, count] : record.codes) {
        char item[48];
        std::snprintf(item, sizeof item, " %d: %lld", code, static_cast<long long>(count));
        out += item;
    }
    out += "\n";
    const TimeHistogram& t = record.test_times;
    out += line("  test time (us)    min %.3f  median %.3f  p99 %.3f", t.min() * 1e6, t.percentile(0.5) * 1e6,
                t.percentile(0.99) * 1e6);
    // The test-time line has no newline of its own; this supplies it.
    out += record.fixed_clock ? "  (fixed clock: not measured)\n" : "\n";
    out += line("  last CPS          %.0f\n", record.last_cps);
    // A zero wall time reports 0 instead of dividing by it.
    double fps = record.wall_seconds > 0 ? static_cast<double>(record.frames) / record.wall_seconds : 0;
    out += line("  frames per second %.1f\n", fps);
    return out + kLegend;
}

}  // namespace app
