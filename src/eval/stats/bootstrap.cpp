#include "bootstrap.h"

namespace vacuum {

namespace {

// An interval draws mostResamples resamples while they take at most
// drawBudget draws in all; over more rooms fewer, but never fewer than
// leastResamples, so that a comparison of 10^6 rooms takes seconds, not minutes.
constexpr std::size_t mostResamples = 10000;
constexpr std::size_t leastResamples = 1000;
constexpr std::size_t drawBudget = 200'000'000;

}  // namespace

std::size_t bootstrapResamples(std::size_t rooms) {
    if (rooms == 0) {
        return mostResamples;
    }
    return std::clamp(drawBudget / rooms, leastResamples, mostResamples);
}

Interval percentileInterval(std::vector<std::int64_t>& sums, std::size_t rooms) {
    const auto [low, high] = percentileEnds(sums);
    const auto mean = [rooms](std::int64_t total) {
        return static_cast<double>(total) / static_cast<double>(rooms);
    };
    return {mean(low), mean(high)};
}

Interval bootstrapInterval(std::span<const std::int64_t> values) {
    std::vector<std::int64_t> sums;
    sums.reserve(bootstrapResamples(values.size()));
    forEachResampledSum<1>(values, 1,
                           [&](std::span<const std::int64_t> sum) { sums.push_back(sum[0]); });
    return percentileInterval(sums, values.size());
}

}  // namespace vacuum
