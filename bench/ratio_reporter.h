// A console reporter that also keeps every run's CPU time, so that a benchmark
// program can print ratios between runs measured in the same process.
//
// Ratios use the median CPU time over the repetitions of a run: real time
// swings with whatever else the machine does, and a single repetition can
// land on a bad moment. `with_default_repetitions` makes repetitions the
// default for a program's command line.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                samples_[name].push_back(run.GetAdjustedCPUTime());
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median CPU time of `slow` divided by that of `fast`, or 0 when either is missing.
    double ratio(const std::string& slow, const std::string& fast) const {
        double s = median(slow), f = median(fast);
        return s > 0 && f > 0 ? s / f : 0;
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
    // The library's own median when it reported one, else the median of the
    // repetitions this reporter saw (a single one without repetitions).
    double median(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto s = samples_.find(name);
        if (s == samples_.end() || s->second.empty()) return 0;
        std::vector<double> sorted = s->second;
        std::sort(sorted.begin(), sorted.end());
        std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

// The command line with repetitions in front of the caller's own flags, which
// come later and so win: five repetitions, shown as their aggregates.
inline std::vector<char*> with_default_repetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions, aggregates};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    return args;
}

}  // namespace bench
