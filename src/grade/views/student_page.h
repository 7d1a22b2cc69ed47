#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "grade_options.h"
#include "leaderboard.h"
#include "result.h"
#include "results_layout.h"

namespace vacuum::grade {

// A page for each submission that a teacher can hand to that student alone:
// its rank and figures with what each means, its worst rooms against the
// reference strategy replayed side by side with the reference's, its build's
// warnings and errors and what ended its rooms that were not ok. Nothing of
// any other submission is on it: no other name, no twin, no other row.

// Rooms of the worst a page lists and replays.
inline constexpr std::size_t worstRoomsShown = 5;

// The most of a submission's evaluation log a page holds, from its start.
inline constexpr std::size_t mostLogShown = 64 * 1024;

// Returns the indices of the `count` rooms, among the first `among`, where
// `own` loses most against `reference` (both over the same rooms): the most
// points of score below the reference's first (a room not ok scoring 0),
// then the most squares lost beyond the reference's (all 400 for a room not
// ok), then the earlier room.
std::vector<std::size_t> worstRooms(const std::vector<RoomResult>& own,
                                    const std::vector<RoomResult>& reference, std::size_t among,
                                    std::size_t count);

// What a page shows that is read from the submission's results folder.
struct StudentFiles {
    std::string buildLog;         // its build.log
    std::string evaluationLog;    // the start of its evaluation.log, past mostLogShown if longer
    std::string replayFolder;     // its results folder, which holds its replay page
    std::string referenceFolder;  // the reference's results folder
};

// Returns the page of the board's row `row` (not the reference's): the
// row's name, rank and the cells of the columns a student's page shows
// (ownColumn) beside the reference's, with each column's meaning; the worst
// rooms, each with its seed, both scores and outcomes and what ended it, and
// two replay pages of just those rooms, the submission's and the
// reference's, side by side; what ended its rooms not ok, by outcome and
// text, with how many rooms and the first; its build log and the start of
// its evaluation log. Every text goes in through appendJsonString, the
// submission's own texts made safe to show first. On a replay page that
// cannot be read sets error and returns "".
std::string studentPage(const GradeOptions& options, const Leaderboard& board,
                        const std::vector<Entry>& entries, std::size_t row,
                        const StudentFiles& files, std::string& error);

// Returns, for each row of the board, its student's page relative to the
// results folder, "students/STEM.html", or "" for the reference's row.
std::vector<std::string> studentPagePaths(const Leaderboard& board,
                                          const std::vector<Entry>& entries);

// Writes the page of every submission of the board into OUT/students/,
// named by fileStems, and removes the pages there of names no longer graded.
// Returns "" or one line saying what could not be written.
std::string writeStudentPages(const GradeOptions& options, const Leaderboard& board,
                              const std::vector<Entry>& entries);

}  // namespace vacuum::grade
