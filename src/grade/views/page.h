#pragma once

#include <cstddef>
#include <string>

#include "grade_options.h"
#include "leaderboard.h"

namespace vacuum::grade {

// leaderboard.html: the page's template with the leaderboard's data, one JSON
// object, and its script put in.

// Rooms the page's side-by-side view holds: the first of the evaluation.
inline constexpr std::size_t maxSideBySideRooms = 1000;

// Returns the page for the board of these entries: the settings, the
// leaderboard's columns and rows, each row's replay page, build log,
// summary, evaluation log and the page its name links to (the student's
// own page, studentPagePaths) (paths relative to
// the results folder, or null), whether it is the reference's, the first
// rooms, and each built entry's walks, what ended each room not ok, and the
// figures on them. Every text goes in through
// appendJsonString, names made safe to show first, so that none can end or
// break the page's scripts.
std::string leaderboardPage(const GradeOptions& options, const Leaderboard& board,
                            const std::vector<Entry>& entries);

}  // namespace vacuum::grade
