#pragma once

#include <cstddef>
#include <string_view>

#include "room.h"

// Console reports: the drawing of the room and the final score report. Both
// only read the room state.

// The score report's figures, counted over the whole room.
struct Figures {
    int garbageTotal = 0;      // squares of original holding garbage
    int obstaclesTotal = 0;    // squares of original holding an obstacle
    int garbageMissed = 0;     // squares of grid still holding garbage
    int obstaclesMissing = 0;  // obstacles of original that grid no longer holds
    int totalMoves = 0;        // moves the move rule allowed

    int garbageSweptUp() const { return garbageTotal - garbageMissed; }

    // Returns 100 for a clean room with every obstacle intact, one point less
    // for each four squares of garbage missed or obstacles run over.
    int score() const;

    // Returns the garbage swept up per move as a whole percentage, or 0 when
    // no move was made (the report then leaves the figure out).
    int efficiency() const { return totalMoves > 0 ? garbageSweptUp() * 100 / totalMoves : 0; }
};

// Counts the figures from grid, original and totalMoves.
Figures countFigures();

// Counts the figures of a room now `room`, generated as `generated`, after
// `moves` moves: the same count over a room kept elsewhere.
Figures countFigures(const char (&room)[numrows][numcols],
                     const char (&generated)[numrows][numcols], int moves);

// The run's banner, which carries its own newline, and the headings above the
// two drawings of the room.
inline constexpr std::string_view banner = "Qel - Robot Vacuum (starter) \n";
inline constexpr std::string_view dirtyHeading = "Dirty Room before sweeping: ";
inline constexpr std::string_view cleanHeading = "Clean Room after sweeping: ";

// The report's one-line verdicts on a normalized score, best first.
inline constexpr std::string_view verdicts[] = {
    "Well done!",
    "Not bad - your robot is a bit sloppy though",
    "So So - your robot might need a tune up",
    "Not so great - your robot seems to be having a bad day",
    "Hmmm - might want to call in some iRobot back-up for help.  Let me know if you have "
    "questions!",
};

// Returns the index in verdicts of the verdict that a score earns: the first
// for a score above 90, then one band per ten points, the last for 60 or less.
std::size_t verdictIndex(int score);

// Draws the current room in 22 lines of 62 characters: a border, one line per
// row with every square as a blank, its symbol and a blank between two bars,
// and a border. The robot's square shows "V".
void printGrid();

// Prints the score report: the totals of the room as generated, garbage swept
// and missed, obstacles run over, the moves taken, the cleaning efficiency
// (left out when no move was made), the normalized score and its verdict.
void printScore();
