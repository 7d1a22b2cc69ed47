#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vacuum {

// The Wilcoxon signed-rank test of paired differences.

// The most nonzero differences for which the exact distribution is used.
inline constexpr std::size_t exactSignedRankLimit = 25;

// Returns the two-sided p-value of the Wilcoxon signed-rank test that the
// differences are centred on zero. Zero differences are dropped and tied
// magnitudes get their average rank. Up to exactSignedRankLimit differences
// without ties use the exact distribution; more, or any tie, the normal
// approximation with tie and continuity corrections. Returns 1 when no
// difference is left.
double wilcoxonSignedRankP(std::span<const std::int64_t> differences);

}  // namespace vacuum
