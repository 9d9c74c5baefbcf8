#include "app/run_report.h"

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::string line(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Rows the sweep runs along (centre y) and its horizontal range and step.
constexpr int32_t kSweepRows[] = {144, 100, 190, 20, 270};
constexpr int32_t kSweepFrom = 0, kSweepTo = 420, kSweepStep = 3;
constexpr int64_t kFramesPerRow = (kSweepTo - kSweepFrom) / kSweepStep + 1;

}  // namespace

SweepPoint sweep_point(int64_t frame) {
    constexpr int64_t rows = sizeof kSweepRows / sizeof kSweepRows[0];
    int64_t pass = frame / kFramesPerRow;
    int64_t step = frame % kFramesPerRow;
    // Every other pass runs back, so the pointer never jumps along a row.
    int64_t offset = pass % 2 == 0 ? step : kFramesPerRow - 1 - step;
    return {static_cast<int32_t>(kSweepFrom + offset * kSweepStep), kSweepRows[pass % rows]};
}

std::string format_report(const RunRecord& record) {
    std::string out = "collision benchmark report\n";
    out += line("  frames            %.0f\n", static_cast<double>(record.frames));
    out += "  result codes     ";
    for (const auto& [code, count] : record.codes) {
        char item[48];
        std::snprintf(item, sizeof item, " %d: %lld", code, static_cast<long long>(count));
        out += item;
    }
    out += "\n";
    const std::vector<double>& t = record.test_seconds;
    double min = t.empty() ? 0 : *std::min_element(t.begin(), t.end());
    out += line("  test time (us)    min %.3f  median %.3f  p99 %.3f", min * 1e6, percentile(t, 0.5) * 1e6,
                percentile(t, 0.99) * 1e6);
    out += record.fixed_clock ? "  (fixed clock: not measured)\n" : "\n";
    out += line("  last CPS          %.0f\n", record.last_cps);
    double fps = record.wall_seconds > 0 ? static_cast<double>(record.frames) / record.wall_seconds : 0;
    out += line("  frames per second %.1f\n", fps);
    return out;
}

}  // namespace app
