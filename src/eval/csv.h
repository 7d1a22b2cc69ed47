#pragma once

#include <array>
#include <cstdio>
#include <string_view>

#include "result.h"

// The CSV that --csv writes: a header and one line per room.

// The columns, in order; the first is "room" instead for the rooms of a room
// file.
inline constexpr std::array<std::string_view, 12> csvColumns = {
    "seed",          "garbageTotal",     "obstaclesTotal", "garbageSweptUp",
    "garbageMissed", "obstaclesMissing", "totalMoves",     "efficiency",
    "score",         "garbageReachable", "leastMoves",     "outcome"};

// Writes the header line; its first column is `seed` or `room`.
void printCsvHeader(std::FILE* out, Numbering numbering);

// Writes one room's line. A room whose outcome is not ok leaves the
// strategy's figures empty.
void printCsvRow(std::FILE* out, const RoomResult& room);
