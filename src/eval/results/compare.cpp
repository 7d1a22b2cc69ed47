/*
 * Compares two evaluations of the same rooms, A and B, and turns them into figures and a printed
 * report. compareFiles gathers everything into a StrategyComparison, comparisonText words it
 * without going back to the rooms, and compareStrategies runs one after the other. The check that
 * both hold the same rooms has to come first, since the search for lost rooms pairs the lists by
 * position alone. A failure travels in the caller's error string, so a returned comparison means
 * something only when that string is empty. No state is kept between calls.
 */
#include "compare.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "number_text.h"
#include "paired.h"
#include "room_score.h"

namespace vacuum {

namespace {

// Right-aligns text. The test before the subtraction matters because sizes are unsigned: a text
// wider than width would otherwise wrap to a huge count of spaces. Such a text comes back whole,
// never cut.
std::string padLeft(std::string_view text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

// Left-aligns text, with the same guard: a text that is already too wide is returned unchanged.
std::string padRight(std::string_view text, std::size_t width) {
    return std::string(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Lays out the rows as a table: names to the left, figures to the right,
// every column as wide as its widest cell.
std::string table(const std::array<MeasureComparison, measureCount>& rows) {
    // Cell order: 0 name, 1 rooms, 2 and 3 the means, 4 their difference, 5 and 6 the interval's
    // ends, 7 to 9 better, equal and worse. The p-value is not a cell; it is kept in a list of its
    // own below.
    constexpr std::size_t columns = 10;  // the interval takes two: its low and high ends
    std::vector<std::array<std::string, columns>> cells;
    for (std::size_t m = 0; m < rows.size(); ++m) {
        const MeasureComparison& row = rows[m];
        // The position in the array is the measure itself, so rows must stay in the order of the
        // Measure values.
        const std::string name(measureName(static_cast<Measure>(m)));
        // With no room counted there is no mean or interval to show, so dashes stand in. The row
        // must still be added, because cells[r] is later read beside rows[r].
        if (row.rooms == 0) {
            cells.push_back({name, "0", "-", "-", "-", "-", "-", "-", "-", "-"});
            continue;
        }
        cells.push_back({name, std::to_string(row.rooms), decimalText(row.meanA),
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
    // One title fewer than the cells, plus one for the p-value: titles[4] covers cells 5 and 6. So
    // titles 0 to 3 belong to the cell one further on, and titles 5 to 7 to the cell two further
    // on.
    const std::array<std::string_view, 9> titles = {"rooms",    "mean A",        "mean B",
                                                    "mean A-B", "95% CI of A-B", "A better",
                                                    "equal",    "A worse",       "Wilcoxon p"};
    widths[1] = std::max(widths[1], titles[0].size());
    widths[2] = std::max(widths[2], titles[1].size());
    widths[3] = std::max(widths[3], titles[2].size());
    widths[4] = std::max(widths[4], titles[3].size());
    // "[low, high]" under its title, the ends widened together if the title is wider.
    while (widths[5] + widths[6] + 4 < titles[4].size()) {
        // Widens the narrower end, the low one on a tie, so the two stay balanced. With ends of 3
        // and 3 under the 13-character title, 3 + 3 + 4 = 10 is too narrow; the steps go 4 and 3,
        // 4 and 4, then 5 and 4, which makes 13.
        ++widths[widths[5] <= widths[6] ? 5 : 6];
    }
    widths[7] = std::max(widths[7], titles[5].size());
    widths[8] = std::max(widths[8], titles[6].size());
    widths[9] = std::max(widths[9], titles[7].size());
    // The 4 is the bracket on each side plus the comma and space between the ends. Taken after the
    // widening, so that the title, the dash and the bracketed interval all fill the same width.
    const std::size_t intervalWidth = widths[5] + widths[6] + 4;
    std::vector<std::string> pValues;
    std::size_t pWidth = titles[8].size();
    for (const MeasureComparison& row : rows) {
        pValues.push_back(row.rooms == 0 ? "-" : pValueText(row.p));
        pWidth = std::max(pWidth, pValues.back().size());
    }

    // The column of names has no title, only blanks of its width.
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
        // A row without rooms gets a single dash across the whole interval column, not brackets
        // around two dashes.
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

// Returns the rooms where A lost most to B, paired by position: the largest
// drop in score, then in squares lost, then the lower number.
std::vector<LostRoom> lostRooms(const std::vector<RoomResult>& a,
                                const std::vector<RoomResult>& b) {
    std::vector<LostRoom> lost;
    // Stops at the shorter list, so it cannot read past either one, but it does not compare
    // numbers: that position i is the same room in both has to be settled before the call.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The values fill LostRoom by position, A before B in each pair, so they must follow the
        // order of its fields.
        const LostRoom room = {
            a[i].number,       countedScore(a[i]),      countedScore(b[i]),      squaresLost(a[i]),
            squaresLost(b[i]), countedEfficiency(a[i]), countedEfficiency(b[i]), a[i].outcome,
            b[i].outcome};
        // A room counts as lost if A scored less, or scored the same but lost more squares. The
        // squares are crossed over to make "less" mean "worse for A": at 300 each with 5 squares
        // lost by A and 2 by B, (300, 2) < (300, 5) holds. Full ties are left out.
        if (std::pair(room.scoreA, room.lostB) < std::pair(room.scoreB, room.lostA)) {
            lost.push_back(room);
        }
    }
    const auto lostBy = [](const LostRoom& room) {
        // Both differences are negative when A did worse, so the smallest key is the heaviest
        // loss: 250 against 300 gives -50 and comes before -10. The room number makes the order
        // the same on every run.
        return std::tuple(room.scoreA - room.scoreB, room.lostB - room.lostA, room.number);
    };
    const std::size_t shown = std::min(worstRoomsShown, lost.size());
    // Only the part that is shown gets sorted; what lies behind it is in no useful order and is
    // dropped by the resize.
    std::partial_sort(lost.begin(), lost.begin() + static_cast<std::ptrdiff_t>(shown), lost.end(),
                      [&](const LostRoom& x, const LostRoom& y) { return lostBy(x) < lostBy(y); });
    lost.resize(shown);
    return lost;
}

// Returns the lines naming the rooms where A lost most to B, each saying what
// ended a room not ok.
std::string worstRoomsText(const std::vector<LostRoom>& worst, std::string_view numberName) {
    if (worst.empty()) {
        return "Where A lost most to B: nowhere, A lost no room to B\n";
    }
    // A negative efficiency stands for none and is printed as a dash.
    const auto efficiency = [](int value) {
        return value >= 0 ? std::to_string(value) : std::string("-");
    };
    // Gives " (A x, B y)" when neither room was ok, " (B y)" when only B's was not, and nothing
    // when both were. The bracket is opened by the first part added and closed only if there was
    // one.
    const auto ending = [](const LostRoom& room) {
        std::string text;
        for (const auto& [outcome, label] :
             {std::pair(room.outcomeA, "A "), std::pair(room.outcomeB, "B ")}) {
            if (outcome != Outcome::ok) {
                text += (text.empty() ? " (" : ", ") + std::string(label) +
                        std::string(outcomeName(outcome));
            }
        }
        return text.empty() ? text : text + ")";
    };
    std::array<std::size_t, 7> widths = {};
    std::vector<std::array<std::string, 7>> cells;
    for (const LostRoom& room : worst) {
        cells.push_back({std::to_string(room.number), std::to_string(room.scoreA),
                         std::to_string(room.scoreB), std::to_string(room.lostA),
                         std::to_string(room.lostB), efficiency(room.efficiencyA),
                         efficiency(room.efficiencyB)});
        // Widths grow while the cells are collected, so the lines can only be put together in a
        // second pass.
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
               " vs " + padLeft(line[6], widths[6]) + ending(worst[r]) + "\n";
    }
    return out;
}

// Returns the rooms not ok in A, then in B, by outcome, with the first few
// numbers of each.
std::vector<NotOkRooms> notOkRoomsOf(const CsvRooms& a, const CsvRooms& b) {
    std::vector<NotOkRooms> found;
    for (const CsvRooms* file : {&a, &b}) {
        // Starts at 1 to pass over the ok rooms, which relies on Outcome::ok having the value 0.
        for (std::size_t kind = 1; kind < outcomeCount; ++kind) {
            NotOkRooms rooms;
            rooms.inA = file == &a;
            rooms.outcome = static_cast<Outcome>(kind);
            for (const RoomResult& room : file->rooms) {
                if (room.outcome != rooms.outcome) {
                    continue;
                }
                // Only the list of numbers is capped; the count below goes on, and a count larger
                // than the list is what later shows that numbers were left out.
                if (rooms.rooms < notOkNumbersShown) {
                    rooms.first.push_back(room.number);
                }
                ++rooms.rooms;
            }
            if (rooms.rooms > 0) {
                found.push_back(std::move(rooms));
            }
        }
    }
    return found;
}

// Returns the lines counting the rooms not ok, by file and outcome, with the
// first few numbers of each; "" when every room is ok in both.
std::string notOkRoomsText(const std::vector<NotOkRooms>& notOk, std::size_t rooms,
                           std::string_view numberName) {
    if (rooms == 0) {
        return "";
    }
    // The heading counts a room once even if it was not ok in both, while the lines below count it
    // under A and again under B. One room that failed in both gives "1 room" above two lines of 1
    // each.
    std::string out =
        "Not ok in A or B: " + std::to_string(rooms) + (rooms == 1 ? " room" : " rooms") + "\n";
    std::vector<std::array<std::string, 3>> lines;
    for (const NotOkRooms& group : notOk) {
        std::string numbers;
        for (const std::uint64_t number : group.first) {
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
        }
        if (group.rooms > group.first.size()) {
            numbers += ", ...";
        }
        lines.push_back(
            {std::string(group.inA ? "A " : "B ") + std::string(outcomeName(group.outcome)) + ":",
             std::to_string(group.rooms),
             std::string(numberName) + (group.rooms == 1 ? " " : "s ") + numbers});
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
    // Checked before the numbers, because a seed and a position in a room file can be equal
    // without meaning the same room.
    if (a.numbering != b.numbering) {
        return "vacuum-eval: cannot pair the rooms: " + std::string(nameA) + " numbers them by " +
               numbering(a.numbering) + ", " + std::string(nameB) + " by " + numbering(b.numbering);
    }
    std::string first;
    std::size_t unpaired = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both lists as in a merge, which needs each in ascending order of number. For A with 1,
    // 2, 4 and B with 1, 3, 4, the 1s match, 2 is only in A, 3 is only in B and the 4s match: two
    // unpaired, with room 2 named.
    while (i < a.rooms.size() || j < b.rooms.size()) {
        const bool inA =
            j == b.rooms.size() || (i < a.rooms.size() && a.rooms[i].number < b.rooms[j].number);
        const bool inB =
            i == a.rooms.size() || (j < b.rooms.size() && b.rooms[j].number < a.rooms[i].number);
        // Neither number is the smaller and neither list has ended, so both are at the same room.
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
        // At most one of the two flags is set, so just the list with the unmatched room moves on.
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

// Sets error on every call, clearing it when all is well, and reports A's own error ahead of B's.
// After an error the result holds nothing but the two names.
StrategyComparison compareFiles(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                                std::string_view nameB, std::string& error) {
    StrategyComparison comparison;
    comparison.nameA = nameA;
    comparison.nameB = nameB;
    error = !a.error.empty() ? a.error : b.error;
    if (error.empty()) {
        error = pairingError(a, b, nameA, nameB);
    }
    if (!error.empty()) {
        return comparison;
    }
    comparison.numbering = a.numbering;
    comparison.figures = compareRooms(a.rooms, b.rooms);
    comparison.worst = lostRooms(a.rooms, b.rooms);
    comparison.notOk = notOkRoomsOf(a, b);
    return comparison;
}

// Expects a comparison that was made without an error.
std::string comparisonText(const StrategyComparison& comparison) {
    const std::string numberName(numberingName(comparison.numbering));
    const Comparison& figures = comparison.figures;
    const std::size_t rooms = figures.rooms;
    const std::size_t okInBoth = figures.okInBoth;

    std::string out = "Rooms: " + std::to_string(rooms) + " paired by " + numberName +
                      " (A: " + comparison.nameA + ", B: " + comparison.nameB + ")\n";
    if (okInBoth < rooms) {
        out += "Ok in both: " + std::to_string(okInBoth) +
               "; not ok in A or B: " + std::to_string(rooms - okInBoth) + " (below)\n";
    }
    // Returns before the table and the notes on method, which would have no figures to describe.
    if (rooms == 0) {
        return out + "No room: nothing to compare\n";
    }
    out += "\n" + table(figures.measures) + "\n";
    out += "Better: a higher score or efficiency, fewer squares lost or moves. Squares lost:\n";
    out += "garbage missed plus obstacles run over. A room not ok scores 0 with all " +
           std::to_string(roomSquares) + " squares\n";
    out += "lost; moves count only the rooms ok in both, efficiency only those where both also\n";
    // The resamples, and those of a measure over fewer rooms where they differ.
    std::string resamples = std::to_string(bootstrapResamples(rooms)) + " resamples";
    std::string fewer;
    // Moves and efficiency may count fewer rooms than were paired, and the number of resamples
    // depends on the number of rooms. A measure is named only where its number differs, and not
    // when it counted no room, since its row then has no interval.
    for (const Measure m : {Measure::moves, Measure::efficiency}) {
        const std::size_t counted = figures.measures[static_cast<std::size_t>(m)].rooms;
        if (counted > 0 && bootstrapResamples(counted) != bootstrapResamples(rooms)) {
            fewer += (fewer.empty() ? "" : ", ") + std::string(measureName(m)) + ": " +
                     std::to_string(bootstrapResamples(counted));
        }
    }
    if (!fewer.empty()) {
        resamples += " (" + fewer + ")";
    }
    out += "made a move. 95% CI: paired bootstrap, percentile method, " + resamples + ".\n";
    out += "p: Wilcoxon signed-rank, two-sided.\n\n";
    out += worstRoomsText(comparison.worst, numberName);
    const std::string apart = notOkRoomsText(comparison.notOk, rooms - okInBoth, numberName);
    if (!apart.empty()) {
        out += "\n" + apart;
    }
    return out;
}

// An empty result means failure, with the reason in error.
std::string compareStrategies(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                              std::string_view nameB, std::string& error) {
    const StrategyComparison comparison = compareFiles(a, b, nameA, nameB, error);
    return error.empty() ? comparisonText(comparison) : "";
}

}  // namespace vacuum
