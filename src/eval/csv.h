#pragma once

#include <cstdio>

#include "result.h"

// The CSV that --csv writes: a header and one line per room.

// Writes the header line; its first column is `seed` or `room`.
void printCsvHeader(std::FILE* out, Numbering numbering);

// Writes one room's line. A room whose outcome is not ok leaves the
// strategy's figures empty.
void printCsvRow(std::FILE* out, const RoomResult& room);
