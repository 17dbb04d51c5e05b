// Side-by-side measurement: a subject and its reference are measured in the
// same round, in alternating order, so load from other processes falls on
// both; each round gives one ratio and the rounds are summed up by median,
// minimum and maximum.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench {

struct Spread {
    double median, min, max;
};

inline Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Seconds taken by `calls` calls of `work`.
template <typename Work>
double seconds(int calls, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs both in each round, the reference first in even rounds and last in odd ones.
template <typename Subject, typename Reference>
void alternate(int round, Subject&& subject, Reference&& reference) {
    if (round % 2 == 0) reference();
    subject();
    if (round % 2 == 1) reference();
}

// One line: the ratio subject/reference over the rounds, then the median of
// each side in `unit` (the measured values multiplied by `scale`), and whether
// the median ratio meets the goal if there is one.
inline void printRatio(const char* what, const std::vector<double>& subject, const std::vector<double>& reference,
                       const char* unit, double scale, std::optional<double> goal = std::nullopt) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < subject.size(); ++i) ratios.push_back(subject[i] / reference[i]);
    const Spread ratio = spread(ratios);
    std::printf("%-34s ratio %8.2f  (min %8.2f, max %8.2f)   %10.3f %s against %9.3f %s", what, ratio.median, ratio.min,
                ratio.max, spread(subject).median * scale, unit, spread(reference).median * scale, unit);
    if (goal) std::printf("   goal <= %.2f: %s", *goal, ratio.median <= *goal ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace bench
