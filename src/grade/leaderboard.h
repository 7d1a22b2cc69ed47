#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csv_input.h"
#include "walks.h"

// The leaderboard: one row per submission, the reference strategy's
// included, in rank order, as leaderboard.csv holds it and the page shows it.

// The statuses of a row.
inline constexpr std::string_view builtStatus = "ok";
inline constexpr std::string_view notBuiltStatus = "did-not-build";

// One graded submission, or the reference strategy.
struct Entry {
    std::string name;
    bool built = false;
    std::string firstError;  // for one that did not build, its first error line
    CsvRooms rooms;          // its rooms' results, when built
    Walks walks;             // its walks, when built
};

// The table of all rows.
struct Leaderboard {
    std::vector<std::string> columns;            // leaderboard.csv's header
    std::vector<std::vector<std::string>> rows;  // one per entry, a cell per column
    std::vector<std::size_t> entries;            // the entry of each row
    std::size_t walksCompared = 0;               // rooms over which walks were compared
};

// Ranks the entries, every built one over the same rooms, and lays out their
// rows: rank, name, status, rooms, meanScore, meanEfficiency, notOk, then
// the 95% interval of the mean score, the mean squares lost, the mean moves,
// the mean moves above the least, the rooms per outcome, the rank interval,
// the Wilcoxon p against the next row and whether that is below 0.05, the
// walk twin and on how many rooms it walks alike, and the first error line.
// The ones that did not build share the last rank, by name. Every text of
// the entries' (names, first error lines) is made safe to show (safeText).
Leaderboard makeLeaderboard(const std::vector<Entry>& entries);

// Returns, for each entry, the other built entry with which it walks
// identically (the same allowed moves in order, whatever it asked for and was
// refused; see Walks::fingerprints) on the most rooms, and on how many, when
// that is at least half of the rooms compared; else {npos, 0}.
// The earlier of two equal candidates is taken.
std::vector<std::pair<std::size_t, std::size_t>> walkTwins(const std::vector<Entry>& entries,
                                                           std::size_t& compared);
