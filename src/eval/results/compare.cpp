#include "compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "room.h"

namespace vacuum {

namespace {

constexpr std::size_t worstShown = 5;    // rooms where A lost most
constexpr std::size_t numbersShown = 5;  // numbers of left-out rooms shown per line

// An interval draws mostResamples resamples while they take at most
// drawBudget draws in all; over more rooms fewer, but never fewer than
// leastResamples, so that a comparison of 10^6 rooms takes seconds, not minutes.
constexpr std::size_t mostResamples = 10000;
constexpr std::size_t leastResamples = 1000;
constexpr std::size_t drawBudget = 200'000'000;

// The bootstrap intervals of the means of several columns of values over the
// same rooms, each resample drawing the same rooms for every column: one pass
// instead of one per column, with exactly the intervals that separate calls
// give. values holds the rooms' rows, `columns` values each; Value is the
// narrowest type that holds them, as the draws run at the speed of memory.
template <std::size_t columns, typename Value>
std::array<Interval, columns> bootstrapIntervals(const std::vector<Value>& values) {
    static_assert(columns >= 1 && columns <= 3);
    const std::size_t rooms = values.size() / columns;
    std::array<std::vector<std::int64_t>, columns> sums;
    for (std::vector<std::int64_t>& column : sums) {
        column.reserve(bootstrapResamples(rooms));
    }
    // Each resample counts how often it draws each room, then sums the rows
    // in order: the same sums as adding the drawn rows as they come, but
    // reading memory in order, several times faster once the rows outgrow
    // the caches.
    forEachResample(rooms, [&](std::span<const std::uint32_t> drawn) {
        // Sums in plain locals, which the compiler keeps in registers.
        std::int64_t first = 0;
        std::int64_t second = 0;
        std::int64_t third = 0;
        for (std::size_t room = 0; room < rooms; ++room) {
            const std::int64_t times = drawn[room];
            const Value* row = values.data() + room * columns;
            first += times * row[0];
            if constexpr (columns >= 2) {
                second += times * row[1];
            }
            if constexpr (columns == 3) {
                third += times * row[2];
            }
        }
        const std::array<std::int64_t, 3> sum = {first, second, third};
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

// The squares of a room, all lost when the strategy did not return.
constexpr std::int64_t roomSquares = numrows * numcols;

int squaresLost(const Figures& f) {
    return f.garbageMissed + f.obstaclesMissing;
}

// What is measured of a room. A measure over all rooms gives a room not ok
// the value notOk; the others count only the rooms ok in both files.
struct MeasureRule {
    std::string_view name;
    bool higherIsBetter;
    bool overAllRooms;
    std::int64_t notOk;
    std::int64_t (*of)(const Figures&);
};

constexpr std::array<MeasureRule, measureCount> measures = {{
    {"score", true, true, 0, [](const Figures& f) -> std::int64_t { return f.score(); }},
    {"squares lost", false, true, roomSquares,
     [](const Figures& f) -> std::int64_t { return squaresLost(f); }},
    {"moves", false, false, 0, [](const Figures& f) -> std::int64_t { return f.totalMoves; }},
    {"efficiency", true, false, 0, [](const Figures& f) -> std::int64_t { return f.efficiency(); }},
}};
constexpr std::size_t movesMeasure = 2;       // the first over the rooms ok in both
constexpr std::size_t efficiencyMeasure = 3;  // counted only where both made a move
static_assert(static_cast<std::size_t>(Measure::score) == 0 &&
              static_cast<std::size_t>(Measure::squaresLost) == 1 &&
              static_cast<std::size_t>(Measure::moves) == movesMeasure &&
              static_cast<std::size_t>(Measure::efficiency) == efficiencyMeasure);

// Returns the measure's value in a room.
std::int64_t valueOf(const MeasureRule& measure, const RoomResult& room) {
    return room.outcome == Outcome::ok ? measure.of(room.figures) : measure.notOk;
}

// One line of the table: a measure over the rooms it counts, named.
struct Row : MeasureComparison {
    std::string_view name;
};

// Fills a row from the rooms' values of A and B, and the differences A - B.
Row rowOf(const MeasureRule& measure, std::span<const std::int64_t> valuesA,
          std::span<const std::int64_t> valuesB, std::span<const std::int64_t> differences) {
    Row row;
    row.name = measure.name;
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
        values.a.push_back(valueOf(measures[m], roomA));
        values.b.push_back(valueOf(measures[m], roomB));
        values.differences.push_back(values.a.back() - values.b.back());
    }
    return values;
}

// Returns the comparison's rows, a measure each, with their intervals.
std::vector<Row> comparisonRows(std::span<const RoomResult> a, std::span<const RoomResult> b) {
    std::array<std::vector<std::int64_t>, measures.size()> differences;
    std::vector<Row> rows;
    for (std::size_t m = 0; m < measures.size(); ++m) {
        PairedValues values = pairedValues(m, a, b);
        rows.push_back(rowOf(measures[m], values.a, values.b, values.differences));
        differences[m] = std::move(values.differences);
    }
    const std::size_t rooms = differences[0].size();
    const std::size_t okInBoth = differences[movesMeasure].size();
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
        const auto intervals = bootstrapIntervals<3>(interleaved(0, movesMeasure + 1));
        for (std::size_t m = 0; m <= movesMeasure; ++m) {
            rows[m].interval = intervals[m];
        }
    } else if (rooms > 0) {
        const auto intervals = bootstrapIntervals<2>(interleaved(0, movesMeasure));
        for (std::size_t m = 0; m < movesMeasure; ++m) {
            rows[m].interval = intervals[m];
        }
        if (okInBoth > 0) {
            rows[movesMeasure].interval =
                bootstrapIntervals<1>(interleaved(movesMeasure, movesMeasure + 1)).front();
        }
    }
    if (!differences[efficiencyMeasure].empty()) {
        rows[efficiencyMeasure].interval =
            bootstrapIntervals<1>(interleaved(efficiencyMeasure, efficiencyMeasure + 1)).front();
    }
    return rows;
}

std::string padLeft(std::string_view text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

std::string padRight(std::string_view text, std::size_t width) {
    return std::string(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Lays out the rows as a table: names to the left, figures to the right,
// every column as wide as its widest cell.
std::string table(const std::vector<Row>& rows) {
    constexpr std::size_t columns = 10;  // the interval takes two: its low and high ends
    std::vector<std::array<std::string, columns>> cells;
    for (const Row& row : rows) {
        if (row.rooms == 0) {
            cells.push_back({std::string(row.name), "0", "-", "-", "-", "-", "-", "-", "-", "-"});
            continue;
        }
        cells.push_back({std::string(row.name), std::to_string(row.rooms), decimalText(row.meanA),
                         decimalText(row.meanB), decimalText(row.meanDifference),
                         decimalText(row.interval.low), decimalText(row.interval.high),
                         std::to_string(row.better), std::to_string(row.equal),
                         std::to_string(row.worse)});
    }
    std::array<std::size_t, columns> widths = {};
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < columns; ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    const std::array<std::string_view, 9> titles = {"rooms",    "mean A",        "mean B",
                                                    "mean A-B", "95% CI of A-B", "A better",
                                                    "equal",    "A worse",       "Wilcoxon p"};
    widths[1] = std::max(widths[1], titles[0].size());
    widths[2] = std::max(widths[2], titles[1].size());
    widths[3] = std::max(widths[3], titles[2].size());
    widths[4] = std::max(widths[4], titles[3].size());
    // "[low, high]" under its title, the ends widened together if the title is wider.
    while (widths[5] + widths[6] + 4 < titles[4].size()) {
        ++widths[widths[5] <= widths[6] ? 5 : 6];
    }
    widths[7] = std::max(widths[7], titles[5].size());
    widths[8] = std::max(widths[8], titles[6].size());
    widths[9] = std::max(widths[9], titles[7].size());
    const std::size_t intervalWidth = widths[5] + widths[6] + 4;
    std::vector<std::string> pValues;
    std::size_t pWidth = titles[8].size();
    for (const Row& row : rows) {
        pValues.push_back(row.rooms == 0 ? "-" : pValueText(row.p));
        pWidth = std::max(pWidth, pValues.back().size());
    }

    std::string out = padRight("", widths[0]);
    for (std::size_t i = 0; i < 4; ++i) {
        out += "  " + padLeft(titles[i], widths[i + 1]);
    }
    out += "  " + padLeft(titles[4], intervalWidth);
    for (std::size_t i = 5; i < 8; ++i) {
        out += "  " + padLeft(titles[i], widths[i + 2]);
    }
    out += "  " + padLeft(titles[8], pWidth) + "\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& line = cells[r];
        out += padRight(line[0], widths[0]);
        for (std::size_t i = 1; i < 5; ++i) {
            out += "  " + padLeft(line[i], widths[i]);
        }
        if (rows[r].rooms == 0) {
            out += "  " + padLeft("-", intervalWidth);
        } else {
            out += "  [" + padLeft(line[5], widths[5]) + ", " + padLeft(line[6], widths[6]) + "]";
        }
        for (std::size_t i = 7; i < columns; ++i) {
            out += "  " + padLeft(line[i], widths[i]);
        }
        out += "  " + padLeft(pValues[r], pWidth) + "\n";
    }
    return out;
}

// A room of both files, as the worst rooms' list needs it.
struct Paired {
    std::uint64_t number = 0;
    const RoomResult* a = nullptr;
    const RoomResult* b = nullptr;
};

// Returns the lines naming the rooms where A lost most to B: the largest drop
// in score, then in squares lost, then the lower number. A room not ok counts
// as score 0 with every square lost, and its line says what ended it.
std::string worstRooms(std::vector<Paired> paired, std::string_view numberName) {
    const auto score = [](const RoomResult& room) { return valueOf(measures[0], room); };
    const auto lost = [](const RoomResult& room) { return valueOf(measures[1], room); };
    const auto lostBy = [&](const Paired& room) {
        return std::pair(score(*room.a) - score(*room.b), lost(*room.b) - lost(*room.a));
    };
    std::erase_if(paired, [&](const Paired& room) {
        return lostBy(room) >= std::pair(std::int64_t{0}, std::int64_t{0});
    });
    const std::size_t shown = std::min(worstShown, paired.size());
    std::partial_sort(paired.begin(), paired.begin() + static_cast<std::ptrdiff_t>(shown),
                      paired.end(), [&](const Paired& x, const Paired& y) {
                          return std::pair(lostBy(x), x.number) < std::pair(lostBy(y), y.number);
                      });
    paired.resize(shown);
    if (paired.empty()) {
        return "Where A lost most to B: nowhere, A lost no room to B\n";
    }
    const auto efficiency = [](const RoomResult& room) {
        const Figures& f = room.figures;
        return room.outcome == Outcome::ok && f.totalMoves > 0 ? std::to_string(f.efficiency())
                                                               : std::string("-");
    };
    const auto ending = [](const Paired& room) {
        std::string text;
        for (const auto& [result, label] : {std::pair(room.a, "A "), std::pair(room.b, "B ")}) {
            if (result->outcome != Outcome::ok) {
                text += (text.empty() ? " (" : ", ") + std::string(label) +
                        std::string(outcomeName(result->outcome));
            }
        }
        return text.empty() ? text : text + ")";
    };
    std::array<std::size_t, 7> widths = {};
    std::vector<std::array<std::string, 7>> cells;
    for (const Paired& room : paired) {
        cells.push_back({std::to_string(room.number), std::to_string(score(*room.a)),
                         std::to_string(score(*room.b)), std::to_string(lost(*room.a)),
                         std::to_string(lost(*room.b)), efficiency(*room.a), efficiency(*room.b)});
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], cells.back()[i].size());
        }
    }
    std::string out = "Where A lost most to B:\n";
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const auto& line = cells[r];
        out += "  " + std::string(numberName) + " " + padLeft(line[0], widths[0]) + ": score " +
               padLeft(line[1], widths[1]) + " vs " + padLeft(line[2], widths[2]) +
               ", squares lost " + padLeft(line[3], widths[3]) + " vs " +
               padLeft(line[4], widths[4]) + ", efficiency " + padLeft(line[5], widths[5]) +
               " vs " + padLeft(line[6], widths[6]) + ending(paired[r]) + "\n";
    }
    return out;
}

// Returns the lines counting the rooms not ok, by file and outcome, with the
// first few numbers of each.
std::string notOkRooms(const CsvRooms& a, const CsvRooms& b, std::size_t notOk,
                       std::string_view numberName) {
    if (notOk == 0) {
        return "";
    }
    std::string out =
        "Not ok in A or B: " + std::to_string(notOk) + (notOk == 1 ? " room" : " rooms") + "\n";
    std::vector<std::array<std::string, 3>> lines;
    for (const auto& [file, label] : {std::pair(&a, "A "), std::pair(&b, "B ")}) {
        for (std::size_t kind = 1; kind < outcomeCount; ++kind) {
            std::size_t count = 0;
            std::string numbers;
            for (const RoomResult& room : file->rooms) {
                if (room.outcome != static_cast<Outcome>(kind)) {
                    continue;
                }
                if (count < numbersShown) {
                    numbers += (count == 0 ? "" : ", ") + std::to_string(room.number);
                } else if (count == numbersShown) {
                    numbers += ", ...";
                }
                ++count;
            }
            if (count > 0) {
                lines.push_back({std::string(label) + std::string(outcomeNames[kind]) + ":",
                                 std::to_string(count),
                                 std::string(numberName) + (count == 1 ? " " : "s ") + numbers});
            }
        }
    }
    std::size_t labelWidth = 0;
    std::size_t countWidth = 0;
    for (const auto& line : lines) {
        labelWidth = std::max(labelWidth, line[0].size());
        countWidth = std::max(countWidth, line[1].size());
    }
    for (const auto& line : lines) {
        out += "  " + padRight(line[0], labelWidth) + " " + padLeft(line[1], countWidth) + "  (" +
               line[2] + ")\n";
    }
    return out;
}

// Returns "" when the two files hold the same rooms, or what differs.
std::string pairingError(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                         std::string_view nameB) {
    const auto numbering = [](Numbering n) {
        return n == Numbering::seeds ? std::string("seed") : std::string("room (a room file)");
    };
    if (a.numbering != b.numbering) {
        return "vacuum-eval: cannot pair the rooms: " + std::string(nameA) + " numbers them by " +
               numbering(a.numbering) + ", " + std::string(nameB) + " by " + numbering(b.numbering);
    }
    std::string first;
    std::size_t unpaired = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.rooms.size() || j < b.rooms.size()) {
        const bool inA =
            j == b.rooms.size() || (i < a.rooms.size() && a.rooms[i].number < b.rooms[j].number);
        const bool inB =
            i == a.rooms.size() || (j < b.rooms.size() && b.rooms[j].number < a.rooms[i].number);
        if (!inA && !inB) {
            ++i;
            ++j;
            continue;
        }
        if (first.empty()) {
            const std::uint64_t number = inA ? a.rooms[i].number : b.rooms[j].number;
            first = roomName(a.numbering, number) + " is in " + std::string(inA ? nameA : nameB) +
                    " but not in " + std::string(inA ? nameB : nameA);
        }
        ++unpaired;
        i += inA;
        j += inB;
    }
    if (unpaired == 0) {
        return "";
    }
    std::string error = "vacuum-eval: " + first;
    if (unpaired > 1) {
        error += " (" + std::to_string(unpaired) + " rooms are in only one of the two)";
    }
    return error;
}

}  // namespace

std::string decimalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    const std::string_view shown = text;
    return shown == "-0.00" ? std::string("0.00") : std::string(shown);
}

std::string pValueText(double p) {
    if (p < smallestP) {
        return "<0.0001";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", p);
    return text;
}

std::size_t bootstrapResamples(std::size_t rooms) {
    if (rooms == 0) {
        return mostResamples;
    }
    return std::clamp(drawBudget / rooms, leastResamples, mostResamples);
}

Interval percentileInterval(std::vector<std::int64_t>& sums, std::size_t rooms) {
    // The percentile method: the resampled means 2.5% from either end.
    const std::size_t tail = sums.size() / 40;
    std::sort(sums.begin(), sums.end());
    const auto mean = [rooms](std::int64_t total) {
        return static_cast<double>(total) / static_cast<double>(rooms);
    };
    return {mean(sums[tail]), mean(sums[sums.size() - 1 - tail])};
}

Interval bootstrapInterval(std::span<const std::int64_t> values) {
    return bootstrapIntervals<1>(std::vector<std::int64_t>(values.begin(), values.end())).front();
}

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

std::string compareStrategies(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                              std::string_view nameB, std::string& error) {
    error = !a.error.empty() ? a.error : b.error;
    if (error.empty()) {
        error = pairingError(a, b, nameA, nameB);
    }
    if (!error.empty()) {
        return "";
    }
    const std::string numberName = a.numbering == Numbering::seeds ? "seed" : "room";

    std::vector<Paired> paired;
    for (std::size_t i = 0; i < a.rooms.size(); ++i) {
        paired.push_back({a.rooms[i].number, &a.rooms[i], &b.rooms[i]});
    }
    const std::vector<Row> rows = comparisonRows(a.rooms, b.rooms);
    const std::size_t rooms = paired.size();
    const std::size_t okInBoth = rows[movesMeasure].rooms;

    std::string out = "Rooms: " + std::to_string(rooms) + " paired by " + numberName +
                      " (A: " + std::string(nameA) + ", B: " + std::string(nameB) + ")\n";
    if (okInBoth < rooms) {
        out += "Ok in both: " + std::to_string(okInBoth) +
               "; not ok in A or B: " + std::to_string(rooms - okInBoth) + " (below)\n";
    }
    if (rooms == 0) {
        return out + "No room: nothing to compare\n";
    }
    out += "\n" + table(rows) + "\n";
    out += "Better: a higher score or efficiency, fewer squares lost or moves. Squares lost:\n";
    out += "garbage missed plus obstacles run over. A room not ok scores 0 with all " +
           std::to_string(roomSquares) + " squares\n";
    out += "lost; moves count only the rooms ok in both, efficiency only those where both also\n";
    // The resamples, and those of a measure over fewer rooms where they differ.
    std::string resamples = std::to_string(bootstrapResamples(rooms)) + " resamples";
    std::string fewer;
    for (const std::size_t m : {movesMeasure, efficiencyMeasure}) {
        const std::size_t counted = rows[m].rooms;
        if (counted > 0 && bootstrapResamples(counted) != bootstrapResamples(rooms)) {
            fewer += (fewer.empty() ? "" : ", ") + std::string(measures[m].name) + ": " +
                     std::to_string(bootstrapResamples(counted));
        }
    }
    if (!fewer.empty()) {
        resamples += " (" + fewer + ")";
    }
    out += "made a move. 95% CI: paired bootstrap, percentile method, " + resamples + ".\n";
    out += "p: Wilcoxon signed-rank, two-sided.\n\n";
    out += worstRooms(std::move(paired), numberName);
    const std::string apart = notOkRooms(a, b, rooms - okInBoth, numberName);
    if (!apart.empty()) {
        out += "\n" + apart;
    }
    return out;
}

Comparison compareRooms(std::span<const RoomResult> a, std::span<const RoomResult> b) {
    const std::vector<Row> rows = comparisonRows(a, b);
    Comparison comparison;
    comparison.rooms = rows[0].rooms;
    comparison.okInBoth = rows[movesMeasure].rooms;
    for (std::size_t m = 0; m < measures.size(); ++m) {
        comparison.measures[m] = rows[m];
    }
    return comparison;
}

MeasureComparison compareMeasure(Measure measure, std::span<const RoomResult> a,
                                 std::span<const RoomResult> b) {
    const auto m = static_cast<std::size_t>(measure);
    const PairedValues values = pairedValues(m, a, b);
    MeasureComparison comparison = rowOf(measures[m], values.a, values.b, values.differences);
    if (!values.differences.empty()) {
        comparison.interval = bootstrapInterval(values.differences);
    }
    return comparison;
}

MeasureComparison pairedFigures(Measure measure, std::span<const RoomResult> a,
                                std::span<const RoomResult> b) {
    const auto m = static_cast<std::size_t>(measure);
    const PairedValues values = pairedValues(m, a, b);
    return rowOf(measures[m], values.a, values.b, values.differences);
}

}  // namespace vacuum
