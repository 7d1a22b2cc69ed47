#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv_input.h"

namespace vacuum {

// Two strategies compared room by room from their CSVs, with paired
// statistics that repeat to the byte on every run and every machine.

// Returns the comparison that `vacuum-eval --compare A.csv B.csv` prints:
// the rooms paired by number; the figures of compareRooms() as a table, then
// the five rooms where A lost most to B, and the rooms not ok in either file.
// nameA and nameB name the files. When the rooms cannot be paired (a bad
// input, different numberings, a room in one file only) sets error to a
// one-line "vacuum-eval: ..." and returns "".
std::string compareStrategies(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                              std::string_view nameB, std::string& error);

// The seed of every bootstrap's draws: any constant, so that the draws repeat.
inline constexpr std::uint64_t bootstrapSeed = 0x5eed0fb00757a9;

// 32-bit random values from xoshiro256** (seeded through splitmix64), two
// from each 64-bit output: a generator fully defined here, so the draws are
// the same on every standard library and machine, and a fast one, since an
// interval takes up to drawBudget of them.
class Draws {
public:
    explicit Draws(std::uint64_t seed) {
        for (std::uint64_t& word : state_) {
            seed += 0x9e3779b97f4a7c15;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
            z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
            word = z ^ (z >> 31);
        }
    }

    // Returns a value from 0 to bound - 1, every one equally likely:
    // Lemire's multiply-and-reject. bound must be from 1 to 2^32 - 1.
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t product = std::uint64_t{next()} * bound;
        auto low = static_cast<std::uint32_t>(product);
        if (low < bound) {
            const std::uint32_t threshold = static_cast<std::uint32_t>(0u - bound) % bound;
            while (low < threshold) {
                product = std::uint64_t{next()} * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

private:
    std::uint32_t next() {
        if (haveLow_) {
            haveLow_ = false;
            return static_cast<std::uint32_t>(saved_);
        }
        saved_ = nextWord();
        haveLow_ = true;
        return static_cast<std::uint32_t>(saved_ >> 32);
    }

    static std::uint64_t rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t nextWord() {
        const std::uint64_t result = rotate(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotate(state_[3], 45);
        return result;
    }

    std::uint64_t state_[4] = {};
    std::uint64_t saved_ = 0;
    bool haveLow_ = false;
};

// p-values below this print as "<0.0001".
inline constexpr double smallestP = 0.0001;

// Returns the value with two decimals, as the comparison prints figures, never
// as "-0.00".
std::string decimalText(double value);

// Returns the p-value as the comparison prints it: four decimals, or
// "<0.0001" below smallestP.
std::string pValueText(double p);

// Returns how many resamples an interval over that many rooms draws: 10000,
// or fewer above 20000 rooms, so that the draws stay near 2 * 10^8, but
// never fewer than 1000.
std::size_t bootstrapResamples(std::size_t rooms);

// A confidence interval of a mean.
struct Interval {
    double low = 0;
    double high = 0;
};

// Draws the resamples that every bootstrap interval over `rooms` rooms is
// made of: bootstrapResamples(rooms) resamples of `rooms` rooms drawn with
// replacement, one after another from one Draws(bootstrapSeed). Calls
// visit(drawn) for each in turn, drawn[r] being how often room r was drawn.
// rooms must be from 1 to 2^32 - 1.
template <typename Visit>
void forEachResample(std::size_t rooms, Visit&& visit) {
    const std::size_t resamples = bootstrapResamples(rooms);
    const auto bound = static_cast<std::uint32_t>(rooms);
    Draws draws(bootstrapSeed);
    std::vector<std::uint32_t> drawn(rooms);
    for (std::size_t resample = 0; resample < resamples; ++resample) {
        std::fill(drawn.begin(), drawn.end(), 0);
        for (std::size_t draw = 0; draw < rooms; ++draw) {
            ++drawn[draws.below(bound)];
        }
        visit(std::span<const std::uint32_t>(drawn));
    }
}

// Returns the 95% percentile interval of a mean over `rooms` rooms from its
// resampled sums, one per resample: the sums 2.5% from either end (the
// (resamples / 40)-th from each), over `rooms`. Sorts the sums; they must
// not be empty.
Interval percentileInterval(std::vector<std::int64_t>& sums, std::size_t rooms);

// What the comparison measures of a room, in the order it prints them. The
// score and the squares lost (garbage missed plus obstacles run over) count
// every room, one not ok as score 0 with all its squares lost; the moves
// count only the rooms ok in both, the efficiency only those where both also
// made a move.
enum class Measure : std::uint8_t { score, squaresLost, moves, efficiency };
inline constexpr std::size_t measureCount = 4;

// One measure of A against B, over the rooms it counts.
struct MeasureComparison {
    std::size_t rooms = 0;      // the rooms counted
    double meanA = 0;           // A's mean over them
    double meanB = 0;           // B's mean over them
    double meanDifference = 0;  // the mean of A - B
    Interval interval;          // its 95% paired bootstrap interval (bootstrapInterval)
    std::size_t better = 0;     // rooms where A is better: a higher score or efficiency,
    std::size_t equal = 0;      // fewer squares lost or moves; equal; worse
    std::size_t worse = 0;
    double p = 1;  // the two-sided Wilcoxon signed-rank p of the differences
};

// The figures of a comparison.
struct Comparison {
    std::size_t rooms = 0;                                 // rooms paired
    std::size_t okInBoth = 0;                              // of them, ok in both
    std::array<MeasureComparison, measureCount> measures;  // by Measure
};

// Returns the figures that compareStrategies prints for the rooms of A and B
// paired by position (a and b of one size).
Comparison compareRooms(std::span<const RoomResult> a, std::span<const RoomResult> b);

// Returns one measure's figures, exactly as compareRooms gives them, for the
// rooms of A and B paired by position (a and b of one size).
MeasureComparison compareMeasure(Measure measure, std::span<const RoomResult> a,
                                 std::span<const RoomResult> b);

// Returns the same figures as compareMeasure but the interval, left 0 to 0:
// for a caller that has the resampled sums of the differences already.
MeasureComparison pairedFigures(Measure measure, std::span<const RoomResult> a,
                                std::span<const RoomResult> b);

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

}  // namespace vacuum
