#include "leaderboard.h"

#include <algorithm>
#include <numeric>
#include <optional>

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
        if (const int counted = countedEfficiency(room); counted >= 0) {
            ++withMoves;
            efficiency += counted;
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

// The built entries as their rows stand: by rank, then name.
struct RankedRows {
    std::vector<std::size_t> entries;  // each row's entry
    std::vector<RoomValues> values;    // each row's values per room
    std::vector<std::size_t> ranks;    // each row's rank
};

// Ranks the built entries and puts them in the rows' order.
RankedRows rankedRows(const std::vector<Entry>& entries) {
    std::vector<std::size_t> built;
    std::vector<RoomValues> values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].built) {
            built.push_back(i);
            values.push_back(roomValues(entries[i].rooms));
        }
    }
    const std::vector<std::size_t> rank = ranks(values);
    std::vector<std::size_t> order(built.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rank[a] != rank[b] ? rank[a] < rank[b]
                                  : entries[built[a]].name < entries[built[b]].name;
    });
    RankedRows rows;
    for (const std::size_t s : order) {
        rows.entries.push_back(built[s]);
        rows.values.push_back(std::move(values[s]));
        rows.ranks.push_back(rank[s]);
    }
    return rows;
}

// The entries that did not build, by name: the rows after the built ones.
std::vector<std::size_t> notBuiltByName(const std::vector<Entry>& entries) {
    std::vector<std::size_t> broken;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].built) {
            broken.push_back(i);
        }
    }
    std::sort(broken.begin(), broken.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
    return broken;
}

// Each row and the next, on the key that decides between them: the pairs
// that the resamples follow, pair k being row k and row k + 1.
std::vector<FollowedPair> neighbours(const std::vector<RoomValues>& values) {
    std::vector<FollowedPair> pairs;
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        pairs.push_back({k, k + 1, decidingKey(values[k], values[k + 1])});
    }
    return pairs;
}

// How the pair's first row stands against its second, on the resamples that
// followed the pair (the pair's index is its first row's).
VersusNext versusNext(const std::vector<Entry>& entries, const RankedRows& ranked,
                      const Resampled& resampled, const FollowedPair& pair) {
    VersusNext versus;
    versus.key = pair.key;
    if (versus.key == RankKey::none) {
        return versus;
    }
    const std::vector<RoomResult>& a = entries[ranked.entries[pair.first]].rooms;
    const std::vector<RoomResult>& b = entries[ranked.entries[pair.second]].rooms;
    if (versus.key == RankKey::moves) {
        // Over the rooms ok in both, as --compare counts moves: draws of their own.
        versus.figures = compareMeasure(Measure::moves, a, b);
    } else {
        versus.figures = pairedFigures(measureOf(versus.key), a, b);
        versus.figures.interval = resampled.differences[pair.first];
    }
    versus.shown = shownAhead(resampled.ahead[pair.first], resampled.resamples);
    for (std::size_t earlier = 0; earlier < static_cast<std::size_t>(versus.key); ++earlier) {
        versus.earlierVaries =
            versus.earlierVaries ||
            differsInSomeRoom(ranked.values[pair.first], ranked.values[pair.second],
                              static_cast<RankKey>(earlier));
    }
    return versus;
}

// What a built row shows beside its entry's own fields.
struct Standing {
    std::size_t rank = 0;
    Interval score;                    // the 95% interval of its mean score
    RankInterval ranks;                // its 95% rank interval
    std::optional<VersusNext> versus;  // against the next row; none for the last
    std::string twin;                  // its walk twin's name; "" for none
    std::size_t twinRooms = 0;         // the rooms it walks alike with its twin
};

// The standing of each ranked row, its walk twin taken from twins (by entry).
std::vector<Standing> standingsOf(const std::vector<Entry>& entries, const RankedRows& ranked,
                                  const std::vector<std::pair<std::size_t, std::size_t>>& twins) {
    // Each row against the next, on the resamples of the rank intervals.
    const std::vector<FollowedPair> pairs = neighbours(ranked.values);
    const Resampled resampled = resampleRanks(ranked.values, pairs);
    std::vector<Standing> standings(ranked.entries.size());
    for (std::size_t row = 0; row < standings.size(); ++row) {
        Standing& standing = standings[row];
        standing.rank = ranked.ranks[row];
        standing.score = resampled.scores[row];
        standing.ranks = resampled.intervals[row];
        if (row < pairs.size()) {
            standing.versus = versusNext(entries, ranked, resampled, pairs[row]);
        }
        const auto [twin, rooms] = twins[ranked.entries[row]];
        if (rooms > 0) {
            standing.twin = entries[twin].name;
            standing.twinRooms = rooms;
        }
    }
    return standings;
}

// Appends the cells to the row.
void append(std::vector<std::string>& row, const std::vector<std::string>& cells) {
    row.insert(row.end(), cells.begin(), cells.end());
}

// The cells of a built entry's row, column by column.
std::vector<std::string> builtRow(const Entry& entry, const Standing& standing, int copyThreshold) {
    const bool walkTwin = standing.twinRooms > 0;
    std::vector<std::string> row = {std::to_string(standing.rank), safeText(entry.name),
                                    std::string(builtWord)};
    append(row, figureCells(entry, standing.score));
    row.push_back(std::to_string(standing.ranks.low));
    row.push_back(std::to_string(standing.ranks.high));
    append(row, standing.versus ? versusCells(*standing.versus) : std::vector<std::string>(6));
    row.push_back(walkTwin ? safeText(standing.twin) : "");
    row.push_back(walkTwin ? std::to_string(standing.twinRooms) : "");
    append(row, sourceCells(entry, copyThreshold, walkTwin));
    row.emplace_back("");  // firstError
    row.push_back(warningsCell(entry));
    append(row, budgetCells(entry));
    return row;
}

// The cells of the row of an entry that did not build, at `rank`: its name,
// status, source cells, first error, warnings and budget cells, the others empty.
std::vector<std::string> notBuiltRow(const Entry& entry, std::size_t rank,
                                     const std::vector<std::string>& columns, int copyThreshold) {
    const auto at = [&](std::string_view column) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), column) -
                                        columns.begin());
    };
    std::vector<std::string> row(columns.size());
    row[0] = std::to_string(rank);
    row[1] = safeText(entry.name);
    row[2] = notBuiltWord;
    const std::vector<std::string> source = sourceCells(entry, copyThreshold, false);
    std::copy(source.begin(), source.end(),
              row.begin() + static_cast<std::ptrdiff_t>(at("sourceTwin")));
    row[at("firstError")] = safeText(entry.firstError);
    row[at("warnings")] = warningsCell(entry);
    const std::vector<std::string> budget = budgetCells(entry);
    std::copy(budget.begin(), budget.end(), row.end() - std::ssize(budget));
    return row;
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
    board.sourcesCompared = static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const Entry& entry) { return entry.sourceShare >= 0; }));
    const RankedRows ranked = rankedRows(entries);
    const std::vector<Standing> standings =
        standingsOf(entries, ranked, walkTwins(entries, board.walksCompared));
    for (std::size_t row = 0; row < ranked.entries.size(); ++row) {
        const std::size_t i = ranked.entries[row];
        board.rows.push_back(builtRow(entries[i], standings[row], copyThreshold));
        board.entries.push_back(i);
    }
    for (const std::size_t i : notBuiltByName(entries)) {
        board.rows.push_back(
            notBuiltRow(entries[i], ranked.entries.size() + 1, board.columns, copyThreshold));
        board.entries.push_back(i);
    }
    return board;
}

}  // namespace vacuum::grade
