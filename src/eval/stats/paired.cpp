#include "paired.h"

#include <utility>
#include <vector>

#include "room_score.h"
#include "wilcoxon.h"

namespace vacuum {

namespace {

// What is measured of a room. The measures over all rooms count a room not
// ok as room_score says; the others count only the rooms ok in both files.
struct MeasureRule {
    std::string_view name;
    bool higherIsBetter;
    bool overAllRooms;
    std::int64_t (*of)(const RoomResult&);
};

constexpr std::array<MeasureRule, measureCount> measures = {{
    {"score", true, true, [](const RoomResult& r) -> std::int64_t { return countedScore(r); }},
    {"squares lost", false, true,
     [](const RoomResult& r) -> std::int64_t { return squaresLost(r); }},
    {"moves", false, false,
     [](const RoomResult& r) -> std::int64_t { return r.figures.totalMoves; }},
    {"efficiency", true, false,
     [](const RoomResult& r) -> std::int64_t { return r.figures.efficiency(); }},
}};
constexpr std::size_t movesMeasure = 2;       // the first over the rooms ok in both
constexpr std::size_t efficiencyMeasure = 3;  // counted only where both made a move
static_assert(static_cast<std::size_t>(Measure::score) == 0 &&
              static_cast<std::size_t>(Measure::squaresLost) == 1 &&
              static_cast<std::size_t>(Measure::moves) == movesMeasure &&
              static_cast<std::size_t>(Measure::efficiency) == efficiencyMeasure);

// Returns a measure's figures but the interval from the rooms' values of A
// and B, and the differences A - B.
MeasureComparison figuresOf(const MeasureRule& measure, std::span<const std::int64_t> valuesA,
                            std::span<const std::int64_t> valuesB,
                            std::span<const std::int64_t> differences) {
    MeasureComparison row;
    row.rooms = differences.size();
    if (row.rooms == 0) {
        return row;
    }
    std::int64_t sumA = 0;
    std::int64_t sumB = 0;
    std::int64_t sumDifference = 0;
    for (std::size_t i = 0; i < row.rooms; ++i) {
        sumA += valuesA[i];
        sumB += valuesB[i];
        sumDifference += differences[i];
        const std::int64_t d = differences[i];
        if (d == 0) {
            ++row.equal;
        } else if ((d > 0) == measure.higherIsBetter) {
            ++row.better;
        } else {
            ++row.worse;
        }
    }
    const auto n = static_cast<double>(row.rooms);
    row.meanA = static_cast<double>(sumA) / n;
    row.meanB = static_cast<double>(sumB) / n;
    row.meanDifference = static_cast<double>(sumDifference) / n;
    row.p = wilcoxonSignedRankP(differences);
    return row;
}

// The values of a measure in the rooms it counts, of A and of B, and the
// differences A - B.
struct PairedValues {
    std::vector<std::int64_t> a;
    std::vector<std::int64_t> b;
    std::vector<std::int64_t> differences;
};

// Returns the measure's values over the rooms of A and B paired by position.
PairedValues pairedValues(std::size_t m, std::span<const RoomResult> a,
                          std::span<const RoomResult> b) {
    PairedValues values;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const RoomResult& roomA = a[i];
        const RoomResult& roomB = b[i];
        const bool bothOk = roomA.outcome == Outcome::ok && roomB.outcome == Outcome::ok;
        const bool bothMoved =
            bothOk && roomA.figures.totalMoves > 0 && roomB.figures.totalMoves > 0;
        if ((!measures[m].overAllRooms && !bothOk) || (m == efficiencyMeasure && !bothMoved)) {
            continue;
        }
        values.a.push_back(measures[m].of(roomA));
        values.b.push_back(measures[m].of(roomB));
        values.differences.push_back(values.a.back() - values.b.back());
    }
    return values;
}

// The bootstrap intervals of the means of several columns of values over the
// same rooms, each resample drawing the same rooms for every column: one pass
// instead of one per column, with exactly the intervals that separate calls
// give. values holds the rooms' rows, `columns` values each, in 32 bits, as
// the draws run at the speed of memory.
template <std::size_t columns>
std::array<Interval, columns> intervalsOf(const std::vector<std::int32_t>& values) {
    const std::size_t rooms = values.size() / columns;
    std::array<std::vector<std::int64_t>, columns> sums;
    for (std::vector<std::int64_t>& column : sums) {
        column.reserve(bootstrapResamples(rooms));
    }
    forEachResampledSum<columns>(std::span<const std::int32_t>(values), columns,
                                 [&](std::span<const std::int64_t> sum) {
                                     for (std::size_t column = 0; column < columns; ++column) {
                                         sums[column].push_back(sum[column]);
                                     }
                                 });
    std::array<Interval, columns> intervals;
    for (std::size_t column = 0; column < columns; ++column) {
        intervals[column] = percentileInterval(sums[column], rooms);
    }
    return intervals;
}

}  // namespace

std::string_view measureName(Measure measure) {
    return measures[static_cast<std::size_t>(measure)].name;
}

Comparison compareRooms(std::span<const RoomResult> a, std::span<const RoomResult> b) {
    Comparison comparison;
    std::array<MeasureComparison, measureCount>& rows = comparison.measures;
    std::array<std::vector<std::int64_t>, measures.size()> differences;
    for (std::size_t m = 0; m < measures.size(); ++m) {
        PairedValues values = pairedValues(m, a, b);
        rows[m] = figuresOf(measures[m], values.a, values.b, values.differences);
        differences[m] = std::move(values.differences);
    }
    const std::size_t rooms = differences[0].size();
    const std::size_t okInBoth = differences[movesMeasure].size();
    comparison.rooms = rooms;
    comparison.okInBoth = okInBoth;
    // Every difference fits 32 bits: moves range over 0..2147483647.
    const auto interleaved = [&](std::size_t from, std::size_t to) {
        std::vector<std::int32_t> values;
        values.reserve(differences[from].size() * (to - from));
        for (std::size_t i = 0; i < differences[from].size(); ++i) {
            for (std::size_t m = from; m < to; ++m) {
                values.push_back(static_cast<std::int32_t>(differences[m][i]));
            }
        }
        return values;
    };
    // Measures over the same rooms share one pass of draws: the score, the
    // squares lost and, when every room is ok in both, the moves; the others
    // get a pass of their own.
    if (rooms > 0 && okInBoth == rooms) {
        const auto intervals = intervalsOf<3>(interleaved(0, movesMeasure + 1));
        for (std::size_t m = 0; m <= movesMeasure; ++m) {
            rows[m].interval = intervals[m];
        }
    } else if (rooms > 0) {
        const auto intervals = intervalsOf<2>(interleaved(0, movesMeasure));
        for (std::size_t m = 0; m < movesMeasure; ++m) {
            rows[m].interval = intervals[m];
        }
        if (okInBoth > 0) {
            rows[movesMeasure].interval =
                intervalsOf<1>(interleaved(movesMeasure, movesMeasure + 1)).front();
        }
    }
    if (!differences[efficiencyMeasure].empty()) {
        rows[efficiencyMeasure].interval =
            intervalsOf<1>(interleaved(efficiencyMeasure, efficiencyMeasure + 1)).front();
    }
    return comparison;
}

MeasureComparison compareMeasure(Measure measure, std::span<const RoomResult> a,
                                 std::span<const RoomResult> b) {
    const auto m = static_cast<std::size_t>(measure);
    const PairedValues values = pairedValues(m, a, b);
    MeasureComparison comparison = figuresOf(measures[m], values.a, values.b, values.differences);
    if (!values.differences.empty()) {
        comparison.interval = bootstrapInterval(values.differences);
    }
    return comparison;
}

MeasureComparison pairedFigures(Measure measure, std::span<const RoomResult> a,
                                std::span<const RoomResult> b) {
    const auto m = static_cast<std::size_t>(measure);
    const PairedValues values = pairedValues(m, a, b);
    return figuresOf(measures[m], values.a, values.b, values.differences);
}

}  // namespace vacuum
