// A console reporter that also keeps every run's time, so that a benchmark
// program can print ratios between runs measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of `slow` divided by time of `fast`, or 0 when either is missing.
    double ratio(const std::string& slow, const std::string& fast) const {
        auto s = times_.find(slow), f = times_.find(fast);
        if (s == times_.end() || f == times_.end() || f->second <= 0) return 0;
        return s->second / f->second;
    }

    // Prints "label: ratio (target)" with a verdict.
    void print_speedup(const char* label, const std::string& slow, const std::string& fast, double target) const {
        double r = ratio(slow, fast);
        std::printf("%-58s %7.2fx  (target >= %.2fx) %s\n", label, r, target, r >= target ? "met" : "NOT MET");
    }
    void print_at_most(const char* label, const std::string& slow, const std::string& fast, double limit) const {
        double r = ratio(slow, fast);
        std::printf("%-58s %7.2fx  (target <= %.2fx) %s\n", label, r, limit, r > 0 && r <= limit ? "met" : "NOT MET");
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace bench
