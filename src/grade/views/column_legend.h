#pragma once

#include <string_view>

namespace vacuum::grade {

// What each column of the leaderboard means, in a sentence for a reader who
// has not read the manual: every page that explains a column (the
// leaderboard's legend, a student's page, the published view) takes it from
// here.

// Returns the meaning of the leaderboard's column of that name (a column of
// leaderboard.csv, an outcome's name, or "links", the leaderboard page's
// column of each row's files), or "" for a name it does not know.
std::string_view columnMeaning(std::string_view column);

}  // namespace vacuum::grade
