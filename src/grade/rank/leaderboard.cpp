#include "leaderboard.h"

#include <algorithm>
#include <numeric>

#include "number_text.h"
#include "paired.h"
#include "ranking.h"
#include "room_score.h"
#include "safe_text.h"
#include "submissions.h"

namespace vacuum::grade {

namespace {

std::string mean(std::int64_t sum, std::size_t count) {
    return count == 0 ? "" : decimalText(static_cast<double>(sum) / static_cast<double>(count));
}

std::vector<std::string> columnNames() {
    std::vector<std::string> columns = {
        "rank",  "name",     "status",    "rooms",       "meanScore", "meanEfficiency",
        "notOk", "scoreLow", "scoreHigh", "squaresLost", "meanMoves", "movesAboveLeast"};
    for (const std::string_view outcome : outcomeNames) {
        if (outcome != outcomeName(Outcome::notRun)) {
            columns.emplace_back(outcome);
        }
    }
    columns.insert(columns.end(), {"rankLow", "rankHigh", "vsNext", "nextKey", "nextDifference",
                                   "nextLow", "nextHigh", "nextShown", "twin", "twinRooms",
                                   "sourceTwin", "sourceShare", "flagged", "firstError"});
    columns.emplace_back("warnings");
    columns.insert(columns.end(), std::begin(budgetColumns), std::end(budgetColumns));
    return columns;
}

// The cells of a built entry from rooms to movesAboveLeast, then its outcome counts.
std::vector<std::string> figureCells(const Entry& entry, const Interval& interval) {
    const std::vector<RoomResult>& rooms = entry.rooms;
    std::int64_t score = 0;
    std::int64_t efficiency = 0;
    std::size_t withMoves = 0;
    std::int64_t lost = 0;
    std::int64_t moves = 0;
    std::size_t ok = 0;
    std::int64_t aboveLeast = 0;
    std::size_t exact = 0;
    std::vector<std::size_t> outcomes(outcomeCount);
    for (const RoomResult& room : rooms) {
        ++outcomes[static_cast<std::size_t>(room.outcome)];
        score += countedScore(room);
        lost += squaresLost(room);
        if (room.outcome != Outcome::ok) {
            continue;
        }
        const Figures& f = room.figures;
        ++ok;
        moves += f.totalMoves;
        if (f.totalMoves > 0) {
            ++withMoves;
            efficiency += f.efficiency();
        }
        if (sweptExactly(room)) {
            ++exact;
            aboveLeast += movesAboveLeast(room);
        }
    }
    std::vector<std::string> cells = {
        std::to_string(rooms.size()),      mean(score, rooms.size()), mean(efficiency, withMoves),
        std::to_string(rooms.size() - ok), decimalText(interval.low), decimalText(interval.high),
        mean(lost, rooms.size()),          mean(moves, ok),           mean(aboveLeast, exact)};
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (static_cast<Outcome>(i) != Outcome::notRun) {
            cells.push_back(std::to_string(outcomes[i]));
        }
    }
    return cells;
}

// The cells of budgetColumns: the rooms not run and, when there are any, the
// stop in words; the build's and the evaluation's wall times.
std::vector<std::string> budgetCells(const Entry& entry) {
    std::size_t notRun = 0;
    std::size_t timedOut = 0;
    for (const RoomResult& room : entry.rooms) {
        notRun += room.outcome == Outcome::notRun;
        timedOut += room.outcome == Outcome::timedOut;
    }
    const std::string stopped = notRun == 0 ? ""
                                            : "stopped after " + std::to_string(timedOut) +
                                                  (timedOut == 1 ? " room" : " rooms") +
                                                  " timed out: " + std::to_string(notRun) +
                                                  (notRun == 1 ? " room" : " rooms") + " not run";
    return {entry.built ? std::to_string(notRun) : "", stopped, entry.buildSeconds,
            entry.built ? entry.evaluationSeconds : ""};
}

// The key's name in nextKey.
std::string_view keyName(RankKey key) {
    switch (key) {
        case RankKey::score: return "score";
        case RankKey::squaresLost: return "squaresLost";
        case RankKey::moves: return "moves";
        case RankKey::none: break;
    }
    return "";
}

// The measure of --compare that is the key (never called with none).
Measure measureOf(RankKey key) {
    return key == RankKey::score         ? Measure::score
           : key == RankKey::squaresLost ? Measure::squaresLost
                                         : Measure::moves;
}

// The cells from vsNext to nextShown.
std::vector<std::string> versusCells(const VersusNext& versus) {
    if (versus.key == RankKey::none) {
        return {versusNextText(versus), "", "", "", "", "no"};
    }
    const MeasureComparison& f = versus.figures;
    return {versusNextText(versus),        std::string(keyName(versus.key)),
            decimalText(f.meanDifference), decimalText(f.interval.low),
            decimalText(f.interval.high),  versus.shown ? "yes" : "no"};
}

// The cells sourceTwin, sourceShare and flagged. The reference's row shows
// its twins but is never flagged: it is what a copy of it is flagged against.
std::vector<std::string> sourceCells(const Entry& entry, int copyThreshold, bool walkTwin) {
    const bool measured = entry.sourceShare >= 0;
    return {
        safeText(entry.sourceTwin), measured ? std::to_string(entry.sourceShare) : "",
        entry.name == referenceName ? "" : copyFlag(entry.sourceShare, copyThreshold, walkTwin)};
}

// The cell warnings: the count, or empty for a row with no build log of its own.
std::string warningsCell(const Entry& entry) {
    return entry.warnings >= 0 ? std::to_string(entry.warnings) : "";
}

}  // namespace

bool csvOnlyColumn(std::string_view column) {
    return column == "nextKey" || column == "nextDifference" || column == "nextLow" ||
           column == "nextHigh" || column == "nextShown";
}

std::string versusNextText(const VersusNext& versus) {
    constexpr std::string_view levelOn[] = {"", "score", "score and squares lost",
                                            "score, squares lost and moves"};
    const auto key = static_cast<std::size_t>(versus.key);
    if (versus.key == RankKey::none) {
        return "level with the next on " + std::string(levelOn[3]);
    }
    const MeasureComparison& f = versus.figures;
    // Shown although the key's interval reaches zero: the resamples level on
    // the key are those the next keys put ahead, as they rank it.
    const bool reachesZero =
        versus.key == RankKey::score ? f.interval.low <= 0 : f.interval.high >= 0;
    const std::string shown = !versus.shown ? ": not shown"
                              : reachesZero && versus.key != RankKey::moves
                                  ? ": shown, the tie-breakers deciding where it is level"
                                  : ": shown";
    if (versus.key == RankKey::score) {
        return "ahead of the next on score, by " + decimalText(f.meanDifference) + " (" +
               decimalText(f.interval.low) + " to " + decimalText(f.interval.high) + ")" + shown;
    }
    const std::string fewer = versus.key == RankKey::squaresLost ? "squares lost" : "moves";
    return "level with the next on " + std::string(levelOn[key]) +
           (versus.earlierVaries ? " in the mean only" : "") + "; ahead by " +
           decimalText(-f.meanDifference) + " fewer " + fewer + " (" +
           decimalText(-f.interval.high) + " to " + decimalText(-f.interval.low) + ")" + shown;
}

std::vector<std::pair<std::size_t, std::size_t>> walkTwins(const std::vector<Entry>& entries,
                                                           std::size_t& compared) {
    constexpr std::size_t none = std::string::npos;
    compared = 0;
    bool first = true;
    for (const Entry& entry : entries) {
        if (entry.built) {
            compared = first ? entry.walks.fingerprints.size()
                             : std::min(compared, entry.walks.fingerprints.size());
            first = false;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> twins(entries.size(), {none, 0});
    for (std::size_t a = 0; a < entries.size(); ++a) {
        for (std::size_t b = 0; b < entries.size() && entries[a].built; ++b) {
            if (b == a || !entries[b].built) {
                continue;
            }
            const std::vector<std::uint64_t>& x = entries[a].walks.fingerprints;
            const std::vector<std::uint64_t>& y = entries[b].walks.fingerprints;
            std::size_t same = 0;
            for (std::size_t room = 0; room < compared; ++room) {
                same += x[room] == y[room];
            }
            // Of equally alike entries the one first by name, so that the twin
            // does not depend on the order the submissions were given in.
            const bool better =
                same > twins[a].second || (same == twins[a].second && twins[a].first != none &&
                                           entries[b].name < entries[twins[a].first].name);
            if (2 * same >= compared && better) {
                twins[a] = {b, same};
            }
        }
    }
    return twins;
}

std::string copyFlag(int sourceShare, int copyThreshold, bool walkTwin) {
    const bool source = sourceShare >= copyThreshold;
    return source && walkTwin ? "source and walk" : source ? "source" : walkTwin ? "walk" : "";
}

Leaderboard makeLeaderboard(const std::vector<Entry>& entries, int copyThreshold) {
    Leaderboard board;
    board.columns = columnNames();
    board.copyThreshold = copyThreshold;
    for (const Entry& entry : entries) {
        board.sourcesCompared += entry.sourceShare >= 0;
    }
    std::vector<std::size_t> built;
    std::vector<std::size_t> broken;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        (entries[i].built ? built : broken).push_back(i);
    }
    std::vector<RoomValues> values;
    for (const std::size_t i : built) {
        values.push_back(roomValues(entries[i].rooms));
    }
    const std::vector<std::size_t> rank = ranks(values);
    // Built rows by rank, then name; then the ones that did not build, by name.
    std::vector<std::size_t> order(built.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rank[a] != rank[b] ? rank[a] < rank[b]
                                  : entries[built[a]].name < entries[built[b]].name;
    });
    std::sort(broken.begin(), broken.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
    const std::vector<std::pair<std::size_t, std::size_t>> twins =
        walkTwins(entries, board.walksCompared);
    // Each built row against the next, on the resamples of the rank intervals.
    std::vector<FollowedPair> neighbours;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        neighbours.push_back(
            {order[k], order[k + 1], decidingKey(values[order[k]], values[order[k + 1]])});
    }
    const Resampled resampled = resampleRanks(values, neighbours);
    const std::vector<RankInterval>& intervals = resampled.intervals;

    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t s = order[k];
        const Entry& entry = entries[built[s]];
        std::vector<std::string> row = {std::to_string(rank[s]), safeText(entry.name),
                                        std::string(builtWord)};
        const std::vector<std::string> figures = figureCells(entry, resampled.scores[s]);
        row.insert(row.end(), figures.begin(), figures.end());
        row.push_back(std::to_string(intervals[s].low));
        row.push_back(std::to_string(intervals[s].high));
        if (k + 1 < order.size()) {
            const std::size_t n = order[k + 1];
            VersusNext versus;
            versus.key = neighbours[k].key;
            if (versus.key == RankKey::moves) {
                // Over the rooms ok in both, as --compare counts moves: draws of their own.
                versus.figures =
                    compareMeasure(Measure::moves, entry.rooms, entries[built[n]].rooms);
            } else if (versus.key != RankKey::none) {
                versus.figures =
                    pairedFigures(measureOf(versus.key), entry.rooms, entries[built[n]].rooms);
                versus.figures.interval = resampled.differences[k];
            }
            if (versus.key != RankKey::none) {
                versus.shown = shownAhead(resampled.ahead[k], resampled.resamples);
                for (std::size_t earlier = 0; earlier < static_cast<std::size_t>(versus.key);
                     ++earlier) {
                    versus.earlierVaries =
                        versus.earlierVaries ||
                        differsInSomeRoom(values[s], values[n], static_cast<RankKey>(earlier));
                }
            }
            const std::vector<std::string> cells = versusCells(versus);
            row.insert(row.end(), cells.begin(), cells.end());
        } else {
            row.insert(row.end(), 6, std::string());
        }
        const auto [twin, rooms] = twins[built[s]];
        row.push_back(rooms > 0 ? safeText(entries[twin].name) : "");
        row.push_back(rooms > 0 ? std::to_string(rooms) : "");
        const std::vector<std::string> source = sourceCells(entry, copyThreshold, rooms > 0);
        row.insert(row.end(), source.begin(), source.end());
        row.emplace_back("");
        row.push_back(warningsCell(entry));
        const std::vector<std::string> budget = budgetCells(entry);
        row.insert(row.end(), budget.begin(), budget.end());
        board.rows.push_back(std::move(row));
        board.entries.push_back(built[s]);
    }
    for (const std::size_t i : broken) {
        std::vector<std::string> row(board.columns.size());
        row[0] = std::to_string(built.size() + 1);
        row[1] = safeText(entries[i].name);
        row[2] = notBuiltWord;
        const std::vector<std::string> source = sourceCells(entries[i], copyThreshold, false);
        const auto sourceAt = std::find(board.columns.begin(), board.columns.end(), "sourceTwin");
        std::copy(source.begin(), source.end(), row.begin() + (sourceAt - board.columns.begin()));
        const auto errorAt = std::find(board.columns.begin(), board.columns.end(), "firstError");
        row[static_cast<std::size_t>(errorAt - board.columns.begin())] =
            safeText(entries[i].firstError);
        const auto warningsAt = std::find(board.columns.begin(), board.columns.end(), "warnings");
        row[static_cast<std::size_t>(warningsAt - board.columns.begin())] =
            warningsCell(entries[i]);
        const std::vector<std::string> budget = budgetCells(entries[i]);
        std::copy(budget.begin(), budget.end(), row.end() - std::ssize(budget));
        board.rows.push_back(std::move(row));
        board.entries.push_back(i);
    }
    return board;
}

}  // namespace vacuum::grade
