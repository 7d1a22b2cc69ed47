/*
 * Explains the leaderboard's columns from a fixed table that pairs a column's name with a
 * sentence. columnMeaning searches the table from the front and returns a view of a string
 * literal, which stays valid for the whole run and needs no freeing. The table is constant, so
 * lookups share no state that changes and may come in any order.
 */
#include "column_legend.h"

#include <array>
#include <utility>

namespace {

using Meaning = std::pair<std::string_view, std::string_view>;

// The array's size and type are deduced from its entries, so a pair can be added without changing
// a count, but each must spell out Meaning for the deduction to work. The names are lookup keys
// and must match the columns' spelling exactly, hyphens and capitals included: 'timed-out',
// 'rankLow'. Some sentences lean on the one before them ('that interval', 'that share', 'that
// budget'), so moving a pair, or showing it away from its neighbour, can leave its text unclear.
constexpr std::array meanings = {
    Meaning{"rank",
            "the place on the leaderboard, from 1; rows equal on mean score, squares "
            "lost and moves share one, and those that did not build come last"},
    Meaning{"name", "the submission's name: its file's name without .cpp, or its folder's"},
    Meaning{"status", "ok when the submission built, did-not-build when it did not"},
    Meaning{"rooms", "the rooms it was evaluated on, the same rooms for every submission"},
    Meaning{"meanScore",
            "the mean score over all the rooms, a room not ok scoring 0: what "
            "ranks the rows first"},
    Meaning{"meanEfficiency",
            "the mean efficiency (garbage swept per 100 moves) over the rooms ok where it moved"},
    Meaning{"notOk", "the rooms whose outcome is not ok: they score 0 and lose every square"},
    Meaning{"scoreLow",
            "the low end of the 95% interval of the mean score, over the rooms "
            "resampled with replacement"},
    Meaning{"scoreHigh", "the high end of that interval"},
    Meaning{"squaresLost",
            "the mean squares lost a room: garbage missed plus obstacles run over, all 400 "
            "squares for a room not ok; fewer ranks ahead where the mean score is level"},
    Meaning{"meanMoves",
            "the mean moves over the rooms ok; fewer ranks ahead where both before are level"},
    Meaning{"movesAboveLeast",
            "over the rooms swept whole (all the garbage it could reach, no obstacle run over), "
            "the mean moves above the least that could have swept that garbage"},
    Meaning{"ok", "the rooms where the strategy returned"},
    Meaning{"crashed",
            "the rooms where it crashed: a signal, an uncaught exception, exit or abort"},
    Meaning{"timed-out", "the rooms where it passed the time limit"},
    Meaning{"move-limit", "the rooms where it asked for more moves than the limit"},
    Meaning{"tampered",
            "the rooms where the room, the robot's square or the move counter "
            "changed other than by moving"},
    Meaning{"forbidden", "the rooms where it made a system call that strategies may not make"},
    Meaning{"memory-limit", "the rooms where it ran out of the memory a room may use"},
    Meaning{"rankLow", "the best rank it takes on 95% of the rooms resampled with replacement"},
    Meaning{"rankHigh",
            "the worst rank it takes on those resamples; a row whose rankLow and "
            "rankHigh are equal holds its rank whatever rooms are drawn"},
    Meaning{"vsNext",
            "the row against the next one, on the key that ranked it ahead (mean "
            "score, then squares lost, then moves): by how much on average over the "
            "rooms, its 95% interval, and whether the rooms show it ahead"},
    Meaning{"nextKey", "the key that ranked the row ahead of the next"},
    Meaning{"nextDifference", "the mean difference on that key, the row minus the next"},
    Meaning{"nextLow", "the low end of its 95% interval"},
    Meaning{"nextHigh", "the high end of its 95% interval"},
    Meaning{"nextShown", "yes when the rooms show the row ahead of the next"},
    Meaning{"twin", "the submission that walks exactly alike on the most rooms, from half of them"},
    Meaning{"twinRooms", "on how many of the rooms compared it walks alike"},
    Meaning{"sourceTwin", "the submission whose source holds the largest share of this one's"},
    Meaning{"sourceShare", "that share in percent, as sim_c++ measures it on the code's tokens"},
    Meaning{"flagged", "what flags the row as a copy: its source share, its walk twin, or both"},
    Meaning{"firstError", "for a submission that did not build, the first error of its build"},
    Meaning{"not-run",
            "the rooms not run once it passed its budget of timed-out rooms; they score as "
            "rooms not ok"},
    Meaning{"stopped", "where its evaluation stopped past that budget, in words"},
    Meaning{"buildSeconds", "the wall time of its build, in seconds"},
    Meaning{"evaluationSeconds",
            "the wall time of its evaluation, in seconds, on its share of the cores"},
    Meaning{"warnings",
            "the warnings its build gave, as the project's own build gives them for a strategy"},
};

}  // namespace

std::string_view columnMeaning(std::string_view column) {
    // The comparison is exact: 'rank' is found at the first pair, while 'Rank' runs through the
    // whole table and finds nothing. Were a name entered twice, the earlier pair would win and the
    // later one never be seen.
    for (const auto& [name, meaning] : meanings) {
        if (name == column) {
            return meaning;
        }
    }
    // An unknown column is no error. No pair in the table has an empty meaning, so a caller can
    // take an empty result to mean that the column has no explanation.
    return "";
}
