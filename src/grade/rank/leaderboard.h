#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "grade_options.h"
#include "paired.h"
#include "ranking.h"
#include "result.h"
#include "walks.h"

namespace vacuum::grade {

// The leaderboard: one row per submission, the reference strategy's
// included, in rank order, as leaderboard.csv holds it and the page shows it.

// The statuses a grading's record saves (see saveStamp): built, or not.
inline constexpr std::string_view builtStatus = "ok";
inline constexpr std::string_view notBuiltStatus = "did-not-build";

// The words of a row's status column, which tells whether it built and
// nothing of its rooms (notOk and the outcomes' columns count those).
inline constexpr std::string_view builtWord = "built";
inline constexpr std::string_view notBuiltWord = "did-not-build";

// The last columns: the rooms not run past the budget of timed-out rooms,
// the stop in words ("stopped after 5 rooms timed out: 995 rooms not run"),
// and the wall times of the build and the evaluation in seconds, which vary
// from run to run (a grading that reuses the results keeps the times of the
// run that made them).
inline constexpr std::string_view budgetColumns[] = {"not-run", "stopped", "buildSeconds",
                                                     "evaluationSeconds"};

// Tells whether the column is one that only leaderboard.csv holds: the
// figures that vsNext says in words (nextKey to nextShown), which the page
// leaves out (the printed table shows fewer columns still; see
// leaderboardTable).
bool csvOnlyColumn(std::string_view column);

// One graded submission, or the reference strategy.
struct Entry {
    std::string name;
    bool built = false;
    std::string firstError;         // for one that did not build, its first error line
    std::vector<RoomResult> rooms;  // its rooms' results by number, when built
    Walks walks;                    // its walks, when built
    std::string source;             // its C and C++ files as compared with the others'
    std::string sourceTwin;    // the other entry whose source holds most of its own; "" for none
    int sourceShare = -1;      // the percentage of its source found there; -1 when not measured
    int warnings = -1;         // the warnings its build log holds; -1 when it has none of its own
    std::string buildSeconds;  // its build's wall time, as reuse keeps it; "" when unknown
    std::string evaluationSeconds;  // its evaluation's wall time, likewise
};

// The table of all rows.
struct Leaderboard {
    std::vector<std::string> columns;            // leaderboard.csv's header
    std::vector<std::vector<std::string>> rows;  // one per entry, a cell per column
    std::vector<std::size_t> entries;            // the entry of each row
    std::size_t walksCompared = 0;               // rooms over which walks were compared
    std::size_t sourcesCompared = 0;  // sources whose twins were measured; 0 when not measured
    int copyThreshold = 0;            // the source share flagged as a copy, in percent
};

// Ranks the entries, every built one over the same rooms, and lays out their
// rows: rank, name, status, rooms, meanScore, meanEfficiency, notOk, then
// the 95% interval of the mean score, the mean squares lost, the mean moves,
// the mean moves above the least, the rooms per outcome, the rank interval,
// how the row stands against the next (vsNext in words, then the key that
// decided, the mean difference, its interval and whether the rooms show it),
// the walk twin and on how many rooms it walks alike, the source twin and its
// share, which of the two flag it as a copy (the source from copyThreshold
// percent; the reference's row is never flagged), the first error line, and
// the warnings of its build (empty for the reference), then budgetColumns.
// The status is builtWord or notBuiltWord. The ones that did not build share
// the last rank, by name. Every text of the entries' (names, first error
// lines) is made safe to show (safeText).
Leaderboard makeLeaderboard(const std::vector<Entry>& entries,
                            int copyThreshold = static_cast<int>(defaultCopyThreshold));

// Returns what flags a row as a copy: "source" when its source share is at
// least the threshold, "walk" when it has a walk twin, "source and walk"
// when both, or "".
std::string copyFlag(int sourceShare, int copyThreshold, bool walkTwin);

// How a row stands against the next row, the row as A and the next as B.
struct VersusNext {
    RankKey key = RankKey::none;  // the key that decided; none when they share a rank
    MeasureComparison figures;    // that key's paired figures, as --compare gives them
    bool shown = false;           // the resamples show the row ahead (shownAhead)
    bool earlierVaries = false;   // a key before it is level in the mean but not room by room
};

// Returns the row's standing against the next in words: "ahead of the next
// on score, by 1.20 (0.90 to 1.50): shown", "level with the next on score;
// ahead by 3.00 fewer squares lost (1.50 to 4.50): not shown", or "level
// with the next on score, squares lost and moves"; when shown although the
// key's interval reaches zero, ": shown, the tie-breakers deciding where it
// is level", since resamples level on the key are ranked by the next keys.
// The score's figures are
// the mean difference A - B and its interval, as --compare prints them; the
// squares lost and the moves, which are better fewer, are said as how many
// fewer, A - B negated.
std::string versusNextText(const VersusNext& versus);

// Returns, for each entry, the other built entry with which it walks
// identically (the same allowed moves in order, whatever it asked for and was
// refused; see Walks::fingerprints) on the most rooms, and on how many, when
// that is at least half of the rooms compared; else {npos, 0}.
// Of equal candidates the one first by name is taken, whatever their order.
std::vector<std::pair<std::size_t, std::size_t>> walkTwins(const std::vector<Entry>& entries,
                                                           std::size_t& compared);

}  // namespace vacuum::grade
