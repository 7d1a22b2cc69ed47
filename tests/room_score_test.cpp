// How a room counts in the figures over rooms, over a table of rooms: ok
// ones swept exactly or not, and each outcome that is not ok.

#include "room_score.h"

#include <gtest/gtest.h>

#include <string>

using namespace vacuum;

namespace {

// A room of 300 squares of garbage, 298 of them reachable, at least 310
// moves to sweep those; the figures as given, whatever the outcome.
RoomResult roomOf(Outcome outcome, int garbageMissed, int obstaclesMissing, int moves) {
    RoomResult room;
    room.figures = {300, 100, garbageMissed, obstaclesMissing, moves};
    room.garbageReachable = 298;
    room.leastMoves = 310;
    room.outcome = outcome;
    return room;
}

struct ScoreCase {
    RoomResult room;
    int score;
    int lost;
    bool exact;
    int aboveLeast;
    std::string name;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.name;
}

const ScoreCase scoreCases[] = {
    {roomOf(Outcome::ok, 2, 0, 310), 99, 2, true, 0, "OkSweptExactlyAtTheLeast"},
    {roomOf(Outcome::ok, 2, 0, 350), 99, 2, true, 40, "OkSweptExactlyAboveTheLeast"},
    // Below the lower bound no run can come; counted as at the least, not below.
    {roomOf(Outcome::ok, 2, 0, 300), 99, 2, true, 0, "OkSweptExactlyBelowTheLeast"},
    {roomOf(Outcome::ok, 40, 0, 260), 90, 40, false, 0, "OkGarbageLeft"},
    // All the reachable garbage and more, by running over an obstacle.
    {roomOf(Outcome::ok, 0, 1, 400), 99, 1, false, 0, "OkRanOverAnObstacle"},
    {roomOf(Outcome::ok, 2, 4, 400), 98, 6, false, 0, "OkSweptTheReachableButRanOverObstacles"},
    {roomOf(Outcome::ok, 300, 0, 0), 25, 300, false, 0, "OkNoMove"},
    // Not ok: figures that would say swept exactly count for nothing.
    {roomOf(Outcome::crashed, 2, 0, 350), 0, 400, false, 0, "Crashed"},
    {roomOf(Outcome::timedOut, 2, 0, 350), 0, 400, false, 0, "TimedOut"},
    {roomOf(Outcome::moveLimit, 2, 0, 350), 0, 400, false, 0, "MoveLimit"},
    {roomOf(Outcome::tampered, 0, 0, 0), 0, 400, false, 0, "Tampered"},
    {roomOf(Outcome::forbidden, 2, 0, 350), 0, 400, false, 0, "Forbidden"},
    {roomOf(Outcome::memoryLimit, 2, 0, 350), 0, 400, false, 0, "MemoryLimit"},
    {roomOf(Outcome::notRun, 0, 0, 0), 0, 400, false, 0, "NotRun"},
};

class RoomScore : public testing::TestWithParam<ScoreCase> {};

TEST_P(RoomScore, CountsTheRoomAsItsOutcomeAndSweepSay) {
    const ScoreCase& c = GetParam();
    EXPECT_EQ(countedScore(c.room), c.score);
    EXPECT_EQ(squaresLost(c.room), c.lost);
    EXPECT_EQ(sweptExactly(c.room), c.exact);
    EXPECT_EQ(movesAboveLeast(c.room), c.aboveLeast);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomScore, testing::ValuesIn(scoreCases),
                         [](const testing::TestParamInfo<ScoreCase>& param) {
                             return param.param.name;
                         });

}  // namespace
