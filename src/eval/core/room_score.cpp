/*
 * Turns a room's outcome and figures into the numbers that totals and orderings use, testing the
 * outcome first so that a room not ok never contributes its own figures.
 */
#include "room_score.h"

#include <algorithm>

namespace vacuum {

int countedScore(const RoomResult& room) {
    return room.outcome == Outcome::ok ? room.figures.score() : 0;
}

int countedEfficiency(const RoomResult& room) {
    return room.outcome == Outcome::ok && room.figures.totalMoves > 0 ? room.figures.efficiency()
                                                                      : -1;
}

int squaresLost(const RoomResult& room) {
    const Figures& f = room.figures;
    return room.outcome == Outcome::ok ? f.garbageMissed + f.obstaclesMissing : roomSquares;
}

bool sweptExactly(const RoomResult& room) {
    const Figures& f = room.figures;
    return room.outcome == Outcome::ok && f.garbageSweptUp() == room.garbageReachable &&
           f.obstaclesMissing == 0;
}

int movesAboveLeast(const RoomResult& room) {
    // max keeps the difference from going negative: 40 moves against a least of 42 give 0, not -2.
    return sweptExactly(room) ? std::max(0, room.figures.totalMoves - room.leastMoves) : 0;
}

}  // namespace vacuum
