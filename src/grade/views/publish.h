#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grade_options.h"
#include "leaderboard.h"
#include "results_layout.h"

namespace vacuum::grade {

// The view of the leaderboard that a teacher publishes to the class: the
// ranks and figures, with what each column means, and nothing that pairs a
// submission with another (twins, source shares, copy flags) or quotes its
// logs. The rooms graded are hidden unless --practice says the students
// know them: then the seeds are shown and each submission's replay page is
// published with its row.

// Returns the board without the columns that privateColumn names.
Leaderboard publishedBoard(const Leaderboard& board);

// Returns the published index.html: the published board's rows (all but the
// columns only its CSV holds) with each column's meaning, the rooms' count
// and limits, and whether each row built; and, for practice rooms only, the
// first seed and each built row's link to publishedReplays/STEM.html. Every text goes in through
// appendJsonString.
std::string publishedPage(const GradeOptions& options, const Leaderboard& board,
                          const std::vector<Entry>& entries);

// Writes the published view into options.publish, made if missing:
// leaderboard.csv of the published board (as leaderboardCsv writes it),
// index.html and, for practice rooms, each built row's replay page as
// publishedReplays/STEM.html (see fileStems). For hidden rooms it removes
// publishedReplays/ of an earlier publishing, so that no walk stays there;
// nothing else of the folder is touched. Returns "" or one line saying what
// could not be written.
std::string publishView(const GradeOptions& options, const Leaderboard& board,
                        const std::vector<Entry>& entries);

// Returns the line that refuses a published folder that is something other
// than a folder, or that is the results folder, lies inside it or holds it
// (so that the teacher's view would be published with the students'); or ""
// for a folder, or a name still free, apart from it.
std::string publishRefusal(const GradeOptions& options);

// Returns the line that warns of hidden rooms the students may well have
// evaluated: those among the seeds vacuum-eval takes by default; or "".
std::string hiddenRoomsWarning(const GradeOptions& options);

}  // namespace vacuum::grade
