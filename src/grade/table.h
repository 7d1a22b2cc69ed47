#pragma once

#include <string>

#include "leaderboard.h"

// The leaderboard as text: its CSV file and the table printed for reading.

// Returns leaderboard.csv: the header, then one line per row. The cells of
// the columns of words (name, status, vsNext, twin, sourceTwin, flagged,
// firstError) are written as text by csvTextField (quoted where needed, and
// inert for a spreadsheet), the figures as they are.
std::string leaderboardCsv(const Leaderboard& board);

// Returns the same rows as the CSV, but for the columns that only the CSV
// holds (csvOnlyColumn), a column each as wide as its widest cell:
// names and words to the left, figures to the right; an empty cell shows "-".
// A line below says over which rooms the walks were compared, and one over
// how many sources the source twins were measured, and from which share
// they are flagged.
std::string leaderboardTable(const Leaderboard& board);
