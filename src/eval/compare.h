#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "csv_input.h"

// Two strategies compared room by room from their CSVs, with paired
// statistics that repeat to the byte on every run and every machine.

// Returns the comparison that `vacuum-eval --compare A.csv B.csv` prints:
// the rooms paired by number; for the score, the squares lost (garbage missed
// plus obstacles run over), the moves and the efficiency, the means of A and
// B, the mean of the differences A - B with its 95% paired bootstrap interval,
// the rooms where A is better, equal and worse and a two-sided Wilcoxon
// signed-rank p-value; then the five rooms where A lost most to B, and the
// rooms not ok in either file. The score and the squares lost count every
// room, one not ok as score 0 with all its squares lost; the moves count only
// the rooms ok in both, the efficiency only those where both also made a
// move. nameA and nameB name the files. When the rooms cannot be paired (a
// bad input, different numberings, a room in one file only) sets error to a
// one-line "vacuum-eval: ..." and returns "".
std::string compareStrategies(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                              std::string_view nameB, std::string& error);

// Returns how many resamples an interval over that many rooms draws: 10000,
// or fewer above 20000 rooms, so that the draws stay near 2 * 10^8, but
// never fewer than 1000.
std::size_t bootstrapResamples(std::size_t rooms);

// A confidence interval of a mean.
struct Interval {
    double low = 0;
    double high = 0;
};

// Returns the 95% percentile bootstrap interval of the mean of the values:
// bootstrapResamples(values.size()) resamples of as many values drawn with
// replacement, from a generator of fixed seed and fully defined here, so the
// same values always give the same interval. The values must not be empty,
// nor more than 2^32 - 1.
Interval bootstrapInterval(std::span<const std::int64_t> values);

// Returns the two-sided p-value of the Wilcoxon signed-rank test that the
// differences are centred on zero. Zero differences are dropped and tied
// magnitudes get their average rank. Up to exactSignedRankLimit differences
// without ties use the exact distribution; more, or any tie, the normal
// approximation with tie and continuity corrections. Returns 1 when no
// difference is left.
double wilcoxonSignedRankP(std::span<const std::int64_t> differences);

// The most nonzero differences for which the exact distribution is used.
inline constexpr std::size_t exactSignedRankLimit = 25;
