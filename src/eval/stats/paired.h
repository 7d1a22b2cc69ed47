#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bootstrap.h"
#include "result.h"

namespace vacuum {

// Two strategies compared room by room, over their rooms' results paired by
// position: the means, a paired bootstrap interval and the Wilcoxon p of each
// measure, repeating to the byte on every run and every machine.

// What the comparison measures of a room, in the order it prints them. The
// score and the squares lost count every room, one not ok as room_score
// counts it (score 0, all its squares lost); the moves count only the rooms
// ok in both, the efficiency only those where both also made a move.
enum class Measure : std::uint8_t { score, squaresLost, moves, efficiency };
inline constexpr std::size_t measureCount = 4;

// Returns the measure's name as the comparison prints it: "score", "squares
// lost", "moves" or "efficiency".
std::string_view measureName(Measure measure);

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

// Returns every measure's figures for the rooms of A and B paired by
// position (a and b of one size).
Comparison compareRooms(std::span<const RoomResult> a, std::span<const RoomResult> b);

// Returns one measure's figures, exactly as compareRooms gives them, for the
// rooms of A and B paired by position (a and b of one size).
MeasureComparison compareMeasure(Measure measure, std::span<const RoomResult> a,
                                 std::span<const RoomResult> b);

// Returns the same figures as compareMeasure but the interval, left 0 to 0:
// for a caller that has the resampled sums of the differences already.
MeasureComparison pairedFigures(Measure measure, std::span<const RoomResult> a,
                                std::span<const RoomResult> b);

}  // namespace vacuum
