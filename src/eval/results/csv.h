#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "result.h"

namespace vacuum {

// The CSV that --csv writes: a header and one line per room.

// The columns, in order. For the rooms of a room file the first is "room"
// instead, and csvLineColumn follows it.
inline constexpr std::array<std::string_view, 12> csvColumns = {
    "seed",          "garbageTotal",     "obstaclesTotal", "garbageSweptUp",
    "garbageMissed", "obstaclesMissing", "totalMoves",     "efficiency",
    "score",         "garbageReachable", "leastMoves",     "outcome"};

// A room file's second column: the file's line where the room starts, so
// that a summary of the CSV names rooms as the run did.
inline constexpr std::string_view csvLineColumn = "line";

// Writes the header line; its first columns are `seed`, or `room` and `line`.
void printCsvHeader(std::FILE* out, Numbering numbering);

// Writes one room's line, with the columns of the numbering's header. A room
// whose outcome is not ok leaves the strategy's figures empty.
void printCsvRow(std::FILE* out, Numbering numbering, const RoomResult& room);

// Returns a text cell as a CSV field: quoted, its quotes doubled, when it
// holds a comma, a quote or a line break; and, when it starts with "=", "+",
// "-" or "@", which a spreadsheet would take for a formula, quoted with "'"
// put before it, so that the cell stays text. Only for text: a number's
// cell, a negative one too, is written as it is.
std::string csvTextField(std::string_view text);

}  // namespace vacuum
