#pragma once

#include "result.h"
#include "room.h"

namespace vacuum {

// How one room counts in every figure taken over rooms (the summary,
// --compare, the ranking, the leaderboard and the students' pages): a room
// whose strategy did not return scores 0 and loses every square, whatever its
// process wrote.

// The squares of a room, all lost in a room not ok.
inline constexpr int roomSquares = numrows * numcols;

// Returns the score the room counts for: its score when the outcome is ok,
// else 0.
int countedScore(const RoomResult& room);

// Returns the room's efficiency when it ended ok with a move made, else -1,
// below every efficiency: for ordering rooms by it.
int countedEfficiency(const RoomResult& room);

// Returns the squares the room lost: garbage missed plus obstacles run over
// when the outcome is ok, else roomSquares.
int squaresLost(const RoomResult& room);

// Tells whether the room ended ok having swept exactly the reachable garbage
// without running over an obstacle, so that its moves bear comparing with
// leastMoves.
bool sweptExactly(const RoomResult& room);

// Returns the moves of a room swept exactly above its leastMoves, 0 for any
// other room. leastMoves is a lower bound (the CSV reader refuses a row below
// it); should a room come below it all the same, it counts as at the least.
int movesAboveLeast(const RoomResult& room);

}  // namespace vacuum
