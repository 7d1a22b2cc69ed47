#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fnv.h"
#include "result.h"
#include "room.h"
#include "room_log.h"

namespace vacuum {

// The fingerprint of a walk with no move made (see CheckedWalk::fingerprint).
inline constexpr std::uint64_t emptyWalkFingerprint = fnvStart;

// One room's record: filled where the room is watched, handed on as it is,
// in the rooms' order, and read by every output (the CSV, the summary, the
// transcript, the replay page, the rooms' data).
struct RoomRecord {
    RoomResult result;
    char room[numrows][numcols] = {};  // the room as generated
    int startRow = 0;                  // the robot's start
    int startCol = 0;
    // The log as keepRequest keeps it, from the first request; only for the
    // rooms that the settings log.
    std::vector<MoveRequest> moves;
    std::uint64_t movesRequested = 0;  // every request made, kept or not
    // The whole walk's fingerprint, as CheckedWalk hashes it.
    std::uint64_t walkFingerprint = emptyWalkFingerprint;
    std::string transcript;  // what the room's process printed, when the settings keep it
};

}  // namespace vacuum
