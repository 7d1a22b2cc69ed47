/*
 * Sets a RoomResult member by member from the arguments, so members without a parameter here keep
 * what RoomResult itself gives them.
 */
#include "support_results.h"

#include <utility>

using namespace vacuum;

RoomResult roomResult(std::uint64_t number, Figures figures, int reachable, int least,
                      Outcome outcome, std::string detail) {
    RoomResult result;
    result.number = number;
    result.figures = figures;
    result.garbageReachable = reachable;
    result.leastMoves = least;
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
}
