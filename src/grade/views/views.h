#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "leaderboard.h"

namespace vacuum::grade {

// What of the leaderboard each of its views shows: the teacher's view holds
// every column; a student's own page and the view published to the class
// leave out what speaks of other submissions or of their logs.

// Returns the board's cell of the row under the column, or "" when the board
// has no such column.
const std::string& cellOf(const Leaderboard& board, std::size_t row, std::string_view column);

// Tells whether the column pairs the row with another submission (its walk
// twin, its source twin, the copy flag) or quotes its build log (its first
// error): what the view published to the class leaves out.
bool privateColumn(std::string_view column);

// Tells whether a student's own page shows the column: not one that
// privateColumn names, nor the comparison with the next row, which is
// another student's.
bool ownColumn(std::string_view column);

}  // namespace vacuum::grade
