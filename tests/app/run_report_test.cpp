/*
 * Checks app::TimeHistogram and app::format_report. Each named distribution is fed into a fresh
 * histogram and into a plain vector. Count and minimum must match exactly. Median and p99 must
 * match a nearest-rank percentile of the sorted values within the tolerance expect_close sets. An
 * empty histogram must report zeros, and a one-frame report must contain each legend phrase.
 */
#include "app/run_report.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The statistics as the report defines them, from all values.
double exact_percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Nearest rank: fraction*(n-1), plus 0.5, truncated; for n=1000 and 0.99 that is 989.01+0.5,
    // giving index 989. Values must be non-empty, since size()-1 would wrap.
    auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

// The histogram's promise: within 0.25% of the value, and within 1 ns below 1 ns.
void expect_close(double estimate, double exact, const char* what, const std::string& distribution) {
    // Relative tolerance above 1 ns, absolute below it: an exact 2e-6 allows 5e-12 of error, an
    // exact 0.5e-9 allows 1e-9.
    double allowed = exact < 1e-9 ? 1e-9 : 0.0025 * exact;
    EXPECT_LE(std::fabs(estimate - exact), allowed)
        << what << " of " << distribution << ": " << estimate << " vs " << exact;
}

TEST(Report, TimesAgreeWithTheExactStatisticsWithinTheResolution) {
    std::mt19937_64 random(12345);
    // Each call builds a new distribution over the one seeded engine, so every run draws the same
    // sequence.
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    struct Distribution {
        std::string name;
        int count;
        std::function<double(int)> value;  // of the i-th time
    } distributions[] = {
        {"one value", 1, [](int) { return 3.7e-6; }},
        {"constant", 1000, [](int) { return 1e-6; }},
        {"fixed clock", 2000, [&](int) { return 0.001 + uniform(-1e-16, 1e-16); }},
        {"uniform 1..100 us", 10000, [&](int) { return uniform(1e-6, 100e-6); }},
        {"log-uniform 1 ns..10 s", 10000, [&](int) { return std::pow(10.0, uniform(-9, 1)); }},
        {"mostly quick, 2% slow", 5000,
         [&](int i) { return i % 50 == 0 ? uniform(400e-6, 600e-6) : uniform(1.9e-6, 2.1e-6); }},
        {"too quick for the clock", 500, [](int) { return 0.0; }},
        {"partly too quick", 1000, [&](int i) { return i % 3 == 0 ? 0.0 : uniform(1e-6, 2e-6); }},
        {"below 1 ns", 1000, [&](int) { return uniform(0.1e-9, 0.9e-9); }},
        {"some above 10 s", 1000, [&](int i) { return i % 10 == 0 ? 20.0 : uniform(1e-3, 2e-3); }},
        {"bin edges", 961, [](int i) { return 1e-9 * std::pow(10.0, i / 96.0); }},
    };
    // Each case uses its own histogram, so no case's values leak into another's statistics.
    for (Distribution& d : distributions) {
        app::TimeHistogram histogram;
        std::vector<double> values;
        for (int i = 0; i < d.count; ++i) {
            double value = d.value(i);
            values.push_back(value);
            histogram.add(value);
        }
        EXPECT_EQ(histogram.count(), d.count) << d.name;
        // The minimum is compared exactly, not within the histogram's resolution.
        EXPECT_EQ(histogram.min(), *std::min_element(values.begin(), values.end())) << d.name;
        expect_close(histogram.percentile(0.5), exact_percentile(values, 0.5), "median", d.name);
        expect_close(histogram.percentile(0.99), exact_percentile(values, 0.99), "p99", d.name);
    }
}

TEST(Report, AnEmptyRunReportsZeroTimes) {
    app::TimeHistogram histogram;
    EXPECT_EQ(histogram.min(), 0);
    EXPECT_EQ(histogram.percentile(0.5), 0);
    EXPECT_EQ(histogram.percentile(0.99), 0);
}

TEST(Report, ALegendExplainsCodesCpsAndFrameRate) {
    app::RunRecord record;
    record.add_frame(-22, 1e-6);
    std::string report = app::format_report(record);
    for (const char* part : {"legend", "0: the sprites' rectangles do not overlap", "positive", "negative",
                             "Tens digit", "units digit", "collision tests per second", "smoothed", "1 ms sleep"}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << " in\n" << report;
    }
}

}  // namespace
