#pragma once
// What the view benchmarks time with: one run of some work in nanoseconds, and the median of rounds.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace vantle::views_testing {

inline double elapsedNs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

inline double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace vantle::views_testing
