#pragma once

#include <string>
#include <vector>

#include "result.h"

namespace vacuum {

// Reading back CSV files that --csv wrote, for merging and comparing.

// The rooms of one or more CSV files.
struct CsvRooms {
    Numbering numbering = Numbering::seeds;  // from the header's first column
    std::vector<RoomResult> rooms;           // sorted by number
    std::string error;  // "vacuum-eval: FILE:LINE: what is wrong"; empty if all is well
};

// Reads the files in turn. Refuses (through error) a file that cannot be
// read or is not such a CSV (wrong header, wrong field count, a number out of
// range, figures that contradict each other or that no run can give), files
// with different first columns, a room that appears twice, or no rooms at all.
CsvRooms readCsvFiles(const std::vector<std::string>& paths);

}  // namespace vacuum
