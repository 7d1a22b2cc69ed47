#pragma once

#include <string_view>

// What each column of the leaderboard means, in a sentence for a reader who
// has not read the manual: the pages that explain a row take it from here.

// Returns the meaning of the leaderboard's column of that name (a column of
// leaderboard.csv, or an outcome's name), or "" for a name it does not know.
std::string_view columnMeaning(std::string_view column);
