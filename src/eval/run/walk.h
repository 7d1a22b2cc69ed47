#pragma once

#include <cstdint>

#include "report.h"
#include "room.h"
#include "room_record.h"

namespace vacuum {

// A room's walk checked outside the room's process: the room as it was set
// up, and the move requests the room's process logged, each decided again
// under the move rule. What it counts is the room's result, whatever the process
// claims of itself.
class CheckedWalk {
public:
    // Starts the walk on the room as generated, the robot on (row, col),
    // inside the room, with no moves made.
    CheckedWalk(const char (&room)[numrows][numcols], int row, int col);

    // Decides the request under the move rule, moving and sweeping when it
    // is allowed, and returns whether it is. Counts the request either way.
    bool step(int r, int c);

    // Returns the figures of the walk so far, as the score report counts them.
    Figures figures() const;

    // Requests decided so far, allowed or not.
    std::uint64_t requests() const { return requests_; }

    // A hash (fnv.h) of the allowed moves so far, each its row and column as
    // eight bytes, in order: two walks that move alike share it; refused
    // requests leave no trace in it. emptyWalkFingerprint before any move.
    std::uint64_t fingerprint() const { return fingerprint_; }

private:
    char grid_[numrows][numcols];
    char original_[numrows][numcols];
    int row_;
    int col_;
    int moves_ = 0;
    std::uint64_t requests_ = 0;
    std::uint64_t fingerprint_ = emptyWalkFingerprint;
};

}  // namespace vacuum
