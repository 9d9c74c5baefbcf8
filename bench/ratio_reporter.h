// A console reporter that also keeps every run's CPU time, so that a benchmark
// program can print ratios between runs measured in the same process.
//
// Ratios use the median CPU time over the repetitions of a run: real time
// swings with whatever else the machine does, and a single repetition can
// land on a bad moment. `with_default_repetitions` makes interleaved
// repetitions the default for a program's command line.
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
            const std::string name = run.run_name.str();
            if (run.error_occurred) {
                failed_.push_back(name);
                continue;
            }
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                samples_[name].push_back(run.GetAdjustedCPUTime());
                real_samples_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
                real_medians_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median CPU time of `slow` divided by that of `fast`, or 0 when either is missing.
    double ratio(const std::string& slow, const std::string& fast) const {
        double s = median(slow), f = median(fast);
        return s > 0 && f > 0 ? s / f : 0;
    }
    // The same with real (wall) time: for work that another process does
    // on our behalf, such as an X server drawing an image, whose CPU time
    // this process never sees.
    double real_ratio(const std::string& slow, const std::string& fast) const {
        double s = median_of(real_medians_, real_samples_, slow), f = median_of(real_medians_, real_samples_, fast);
        return s > 0 && f > 0 ? s / f : 0;
    }
    // Median real time of a run, in the unit the run reported.
    double real_time(const std::string& name) const { return median_of(real_medians_, real_samples_, name); }

    // Prints "label: ratio (target)" with a verdict, and counts the verdict.
    void print_speedup(const std::string& label, const std::string& slow, const std::string& fast, double target) {
        double r = ratio(slow, fast);
        if (!reported_left_out(label, slow, fast)) print_verdict(label, r, ">=", target, r >= target);
    }
    void print_at_most(const std::string& label, const std::string& slow, const std::string& fast, double limit) {
        double r = ratio(slow, fast);
        if (!reported_left_out(label, slow, fast)) print_verdict(label, r, "<=", limit, r > 0 && r <= limit);
    }
    void print_real_at_most(const std::string& label, const std::string& slow, const std::string& fast, double limit) {
        double r = real_ratio(slow, fast);
        if (!reported_left_out(label, slow, fast)) print_verdict(label, r, "<=", limit, r > 0 && r <= limit);
    }
    // Prints "label: value unit (target < limit)" for a figure measured
    // outside the library's runs (a CPU share, a time).
    void print_value_below(const std::string& label, double value, const char* unit, double limit) {
        const bool met = value > 0 && value < limit;
        std::printf("%-66s %7.3f%s (target < %.3g%s) %s\n", label.c_str(), value, unit, limit, unit,
                    met ? "met" : "NOT MET");
        ++(met ? met_ : missed_);
    }
    // Prints "label: value unit", a figure shown without a target.
    void print_value(const std::string& label, double value, const char* unit) const {
        std::printf("%-66s %7.3f%s\n", label.c_str(), value, unit);
    }
    // Prints "label: ratio" without a target.
    void print_ratio(const std::string& label, const std::string& slow, const std::string& fast) const {
        if (const double r = ratio(slow, fast); r > 0) {
            std::printf("%-66s %7.2fx\n", label.c_str(), r);
        } else {
            std::printf("%-66s     not run\n", label.c_str());
        }
    }
    // How many targets were met, of how many printed.
    void print_summary() const {
        std::printf("%d of %d targets met%s\n", met_, met_ + missed_, missed_ ? "" : ": all met");
    }
    bool all_met() const { return missed_ == 0; }

private:
    void print_verdict(const std::string& label, double r, const char* relation, double target, bool met) {
        std::printf("%-66s %7.2fx  (target %s %.2fx) %s\n", label.c_str(), r, relation, target,
                    met ? "met" : "NOT MET");
        ++(met ? met_ : missed_);
    }

    // Whether a run of the pair was left out of this selection (by
    // --benchmark_filter), printing "not run" for it: no verdict either way
    // then. A run that failed was not left out; its ratio of 0 misses its
    // target.
    bool reported_left_out(const std::string& label, const std::string& slow, const std::string& fast) const {
        auto seen = [&](const std::string& name) {
            return median(name) > 0 || std::find(failed_.begin(), failed_.end(), name) != failed_.end();
        };
        if (seen(slow) && seen(fast)) return false;
        std::printf("%-66s     not run\n", label.c_str());
        return true;
    }

    // The library's own median when it reported one, else the median of the
    // repetitions this reporter saw (a single one without repetitions).
    double median(const std::string& name) const { return median_of(medians_, samples_, name); }
    static double median_of(const std::map<std::string, double>& medians,
                            const std::map<std::string, std::vector<double>>& samples, const std::string& name) {
        if (auto m = medians.find(name); m != medians.end()) return m->second;
        auto s = samples.find(name);
        if (s == samples.end() || s->second.empty()) return 0;
        std::vector<double> sorted = s->second;
        std::sort(sorted.begin(), sorted.end());
        std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> samples_, real_samples_;
    std::map<std::string, double> medians_, real_medians_;
    std::vector<std::string> failed_;
    int met_ = 0, missed_ = 0;
};

// The command line with repetitions in front of the caller's own flags, which
// come later and so win: seven short repetitions, shown as their aggregates,
// run in random order among those of all other benchmarks, so that a busy
// moment of the machine falls on a routine and its reference alike.
inline std::vector<char*> with_default_repetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=7";
    static char min_time[] = "--benchmark_min_time=0.1";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions, min_time, interleaving, aggregates};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    return args;
}

}  // namespace bench
