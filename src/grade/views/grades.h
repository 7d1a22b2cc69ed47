#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "leaderboard.h"
#include "results_layout.h"

namespace vacuum::grade {

// grades.csv: the figures a mark is made from, one row per student, for a
// gradebook to read.

// Returns grades.csv: the header name, built, rank, rankLow, rankHigh,
// rooms, meanScore, percentOfReference (the mean score in percent of the
// reference strategy's, two decimals), squaresLost, meanMoves,
// movesAboveLeast, then the rooms of each outcome (ok, crashed, ...); then a
// line per submission of the board, the reference's row left out, in the
// byte order of their names. The figures are the board's cells; built is
// yes or no, and a submission that did not build has only its rank besides.
// The name is written by csvTextField, quoted where needed and inert for a
// spreadsheet.
std::string gradesCsv(const Leaderboard& board, const std::vector<Entry>& entries);

}  // namespace vacuum::grade
