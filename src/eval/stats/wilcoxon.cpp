#include "wilcoxon.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vacuum {

double wilcoxonSignedRankP(std::span<const std::int64_t> differences) {
    // Magnitudes with their signs, smallest first.
    std::vector<std::pair<std::uint64_t, bool>> ranked;
    for (const std::int64_t d : differences) {
        if (d != 0) {
            const auto magnitude =
                d > 0 ? static_cast<std::uint64_t>(d)
                      : static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(d);
            ranked.emplace_back(magnitude, d > 0);
        }
    }
    const std::size_t n = ranked.size();
    if (n == 0) {
        return 1;
    }
    std::sort(ranked.begin(), ranked.end());
    // Twice the sum of the positive differences' ranks, so that average ranks
    // stay whole; and the ties' sum of t^3 - t for the variance.
    std::uint64_t twicePositive = 0;
    double tieSum = 0;
    bool ties = false;
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first;
        while (last + 1 < n && ranked[last + 1].first == ranked[first].first) {
            ++last;
        }
        const std::uint64_t twiceRank = first + 1 + last + 1;  // average of ranks first+1..last+1
        for (std::size_t k = first; k <= last; ++k) {
            twicePositive += ranked[k].second ? twiceRank : 0;
        }
        const auto t = static_cast<double>(last - first + 1);
        tieSum += t * t * t - t;
        ties = ties || last > first;
        first = last + 1;
    }
    if (n <= exactSignedRankLimit && !ties) {
        // Exact: with no ties the ranks are 1..n, and under the null each sign
        // is + or - alike, so W+ counts the subsets of 1..n of each sum.
        const std::size_t most = n * (n + 1) / 2;
        std::vector<std::uint64_t> subsets(most + 1, 0);
        subsets[0] = 1;
        for (std::size_t rank = 1; rank <= n; ++rank) {
            for (std::size_t sum = most; sum >= rank; --sum) {
                subsets[sum] += subsets[sum - rank];
            }
        }
        const std::size_t w = twicePositive / 2;
        std::uint64_t atMost = 0;
        for (std::size_t sum = 0; sum <= w; ++sum) {
            atMost += subsets[sum];
        }
        std::uint64_t atLeast = 0;
        for (std::size_t sum = w; sum <= most; ++sum) {
            atLeast += subsets[sum];
        }
        const double all = std::ldexp(1.0, static_cast<int>(n));
        return std::min(1.0, 2 * static_cast<double>(std::min(atMost, atLeast)) / all);
    }
    // Normal approximation: W+ has mean n(n+1)/4 and variance
    // n(n+1)(2n+1)/24 less sum(t^3 - t)/48 over the ties; half a rank of
    // continuity correction toward the mean.
    const auto count = static_cast<double>(n);
    const double mean = count * (count + 1) / 4;
    const double variance = count * (count + 1) * (2 * count + 1) / 24 - tieSum / 48;
    const double distance = std::abs(static_cast<double>(twicePositive) / 2 - mean);
    const double z = std::max(0.0, distance - 0.5) / std::sqrt(variance);
    return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

}  // namespace vacuum
