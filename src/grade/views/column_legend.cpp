/*
 * Answers a column's name with a text explaining it, from one fixed table of name and text pairs.
 * The lookup walks the table from the top and hands back a view of the text, so no text is copied
 * and nothing has to be set up first. Names must match byte for byte; one that is not in the table
 * gives an empty view rather than an error, which leaves it to the caller to notice. The table is
 * constant, so calls share no changing state and may come in any order, from several threads too.
 */
#include "column_legend.h"

#include <array>
#include <utility>

namespace vacuum::grade {

namespace {

using Meaning = std::pair<std::string_view, std::string_view>;

// The size is deduced from the entries, so one can be added without a count to update, but each
// must be spelled Meaning{...}, since the deduction needs them all of one type. Adjacent literals
// are joined with nothing between them, so a piece that continues must end with its own blank:
// "then fewer " and "meanMoves" give "then fewer meanMoves". The texts state rules and figures as
// fixed words, such as the 400 squares of a room not ok; nothing here derives them, so a change to
// such a rule must be carried into its text by hand.
constexpr std::array meanings = {
    Meaning{"rank",
            "the place in the ranking: by meanScore, then fewer squaresLost, then fewer "
            "meanMoves; rows equal on all three share a rank, and those that did not build "
            "come last"},
    Meaning{"name", "the submission: its file's name without .cpp, or its folder's"},
    Meaning{"status",
            "whether it built: built, or did-not-build (its build log says why); it says nothing "
            "of its rooms, which notOk and the outcomes' columns count"},
    Meaning{"rooms", "the rooms it was evaluated on, the same rooms for every submission"},
    Meaning{"meanScore",
            "the mean score over all the rooms, a room not ok scoring 0: what ranks the rows "
            "first"},
    Meaning{"meanEfficiency",
            "the mean efficiency (garbage swept per 100 moves) over the rooms ok where it moved"},
    Meaning{"notOk",
            "the rooms whose outcome is not ok (crashed, timed out, ...): they score 0 and lose "
            "every square"},
    Meaning{"scoreLow",
            "the low end of the 95% paired bootstrap interval of meanScore: other rooms drawn "
            "the same way would give a mean within it 95 times in 100"},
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
            "the rooms where the room, the robot's square or the move counter changed other "
            "than by moving"},
    Meaning{"forbidden",
            "the rooms where it made a system call that rooms forbid (opening a file, starting "
            "a thread, say)"},
    Meaning{"memory-limit", "the rooms where it ran out of the memory a room may use"},
    Meaning{"rankLow",
            "the best rank it takes on 95% of the rooms resampled with replacement (the "
            "resamples of --compare's intervals), every row ranked again on each"},
    Meaning{"rankHigh",
            "the worst rank it takes on those resamples; a row whose rankLow and rankHigh are "
            "equal holds its rank whatever rooms are drawn, and rows whose intervals overlap may "
            "well swap places on other rooms"},
    Meaning{"vsNext",
            "the row against the next one, on the key that ranked it ahead (mean score, then "
            "squares lost, then moves): the mean difference over the rooms and its 95% paired "
            "bootstrap interval, as --compare prints them for the two, then whether the rooms "
            "show it: shown (ahead on all but 2.5% of the resamples), not shown (other rooms "
            "may well put the next first), level (they share a rank), or in the mean only (an "
            "earlier key is level on average but not room by room)"},
    Meaning{"nextKey", "the key that ranked the row ahead of the next"},
    Meaning{"nextDifference", "the mean difference on that key, the row minus the next"},
    Meaning{"nextLow", "the low end of its 95% interval"},
    Meaning{"nextHigh", "the high end of its 95% interval"},
    Meaning{"nextShown", "yes when the rooms show the row ahead of the next"},
    Meaning{"twin",
            "the submission (or the reference) that walks exactly alike, the same allowed moves "
            "in order, on the most rooms, from half of them"},
    Meaning{"twinRooms", "on how many of the rooms compared it walks alike"},
    Meaning{"sourceTwin",
            "the submission (or the reference) whose source holds the largest share of this "
            "one's"},
    Meaning{"sourceShare",
            "that share in percent, as sim_c++ measures it on the code's tokens (names, layout "
            "and comments aside)"},
    Meaning{"flagged",
            "what flags the row as a copy: source (its sourceShare at or above the threshold), "
            "walk (it has a walk twin), or both"},
    Meaning{"firstError", "for a submission that did not build, the first error line of its build"},
    Meaning{"warnings",
            "the warnings its build gave, as the project's own build gives them for a strategy; "
            "empty for the reference"},
    Meaning{"not-run",
            "the rooms not run once it passed its budget of timed-out rooms (--max-timeouts); "
            "they score as rooms not ok"},
    Meaning{"stopped", "where its evaluation stopped past that budget, in words"},
    Meaning{"buildSeconds",
            "the wall time of its build, in seconds; it varies from run to run, and a grading "
            "that reuses the results keeps it"},
    Meaning{"evaluationSeconds",
            "the wall time of its evaluation, in seconds, on its share of the cores; likewise"},
    Meaning{"links",
            "its replay page, summary, evaluation log (what its rooms said on standard error) "
            "and build log"},
};

}  // namespace

// The view returned points into a string literal, so it stays valid for the whole run; the
// argument is only read during the call, so a temporary will do.
std::string_view columnMeaning(std::string_view column) {
    // A plain scan is enough for a few dozen entries. Their order has no effect on the result as
    // long as no name appears twice, since the first match wins.
    for (const auto& [name, meaning] : meanings) {
        if (name == column) {
            return meaning;
        }
    }
    // A column added to the leaderboard without an entry above ends here: nothing fails to
    // compile, its meaning just comes back empty. "Rank" ends here as well, as the comparison
    // heeds case.
    return "";
}

}  // namespace vacuum::grade
