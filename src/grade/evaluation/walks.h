#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "room.h"

namespace vacuum::grade {

// A submission's walks, read back from the rooms' data that vacuum-eval
// wrote (see room_data.h): for the side-by-side view of the leaderboard page
// and to find submissions that walk alike.

// One room's walk, as the leaderboard page shows it.
struct ShownWalk {
    std::uint64_t number = 0;               // the room's seed
    std::array<std::string, numrows> room;  // the room as generated
    int startRow = 0;
    int startCol = 0;
    // The room's log, compactly: a letter a..i per step, (r,c) otherwise, for
    // a refused run of N requests followed by *N, or by +N when it also asked
    // for other squares.
    std::string moves;
    std::uint64_t movesRequested = 0;  // every request made
    bool movesCut = false;             // the log kept only the first requests
    std::string outcome;
};

// The walks of one evaluation's rooms.
struct Walks {
    // Per room: its whole walk, the allowed moves in order, hashed (see
    // CheckedWalk::fingerprint in the evaluator); refused requests leave no trace.
    std::vector<std::uint64_t> fingerprints;
    std::vector<ShownWalk> kept;  // the first rooms' walks in full
    // Per room: what ended it, as the evaluator said, made safe to show; or "".
    std::vector<std::string> details;
    std::string error;  // "vacuum-grade: FILE:LINE: what does not parse"; empty if all did
};

// Reads every room of the rooms' data at `path` (as vacuum-eval's
// --rooms-data writes it), keeping the first `kept` walks in full (at most
// maxDataWalks: the data holds no more). Refuses (through error) a file that
// cannot be read, a line that RoomDataReader refuses, one of the first `kept`
// rooms without its log, or a log that says of an entry other than what the
// move rule decides.
Walks readWalks(const std::string& path, std::size_t kept);

// Returns the replay page at `path` with only the rooms of the given
// indices (from 0, in the page's order), in the order given: the page's own
// template, script and settings around them, each room's line as it is, so
// that the page replays them as it replayed them there. An index past the
// page's rooms is left out. On a page that cannot be read or holds no rooms
// of a replay page, returns "" with error set to one line.
std::string pageOfRooms(const std::string& path, const std::vector<std::size_t>& rooms,
                        std::string& error);

// Returns the request (row, col) from the robot's square (fromRow, fromCol)
// as the page's compact moves write it.
std::string compactMove(int fromRow, int fromCol, int row, int col);

}  // namespace vacuum::grade
