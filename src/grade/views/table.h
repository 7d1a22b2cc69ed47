#pragma once

#include <string>

#include "leaderboard.h"

namespace vacuum::grade {

// The leaderboard as text: its CSV file and the table printed for reading.

// Returns leaderboard.csv: the header, then one line per row. The cells of
// the columns of words (name, status, vsNext, twin, sourceTwin, flagged,
// firstError) are written as text by csvTextField (quoted where needed, and
// inert for a spreadsheet), the figures as they are.
std::string leaderboardCsv(const Leaderboard& board);

// Returns the table printed for reading: a line per row with the columns a
// teacher reads at a glance (rank; ranks, the rank interval rankLow-rankHigh
// or one rank; name; status; meanScore; notOk, the rooms not
// ok by outcome, as "22 crashed, 3 timed-out", or 0; warnings; flagged), each
// as wide as its widest cell on a terminal (displayWidth), names and words to
// the left, figures to the right; an empty cell shows "-". Under it, a line
// per row that did not build with its first error, a line per row flagged as
// a copy with its twins, a line that says over which rooms the walks were
// compared, and one over how many sources the source twins were measured,
// and from which share they are flagged. leaderboard.csv holds every column.
std::string leaderboardTable(const Leaderboard& board);

}  // namespace vacuum::grade
