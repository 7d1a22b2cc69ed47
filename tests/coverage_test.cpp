// The reference strategy in strategies/coverage.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bounds.h"
#include "report.h"
#include "room.h"
#include "support.h"
#include "sweep.h"

namespace {

// A square is named by one number, row times numcols plus column, so dividing by numcols gives
// back the row and the remainder the column.
constexpr int squares = numrows * numcols;

// The squares the robot has been on, and every move it made, as the move
// observer hears of them.
std::vector<bool> visited;
std::vector<int> moves;

// Refused moves leave no trace. The write to visited has no range check, so sweepRecorded must
// size the vector before it installs this observer.
void recordMove(int r, int c, bool allowed) {
    if (allowed) {
        visited[static_cast<std::size_t>(r * numcols + c)] = true;
        moves.push_back(r * numcols + c);
    }
}

// Sweeps the current room from where the robot stands, recording its moves,
// and returns what it printed.
std::string sweepRecorded() {
    visited.assign(squares, false);
    // The observer hears of moves only, so the starting square is marked by hand; it also gives
    // pocketsLeft a square to search from when no move was made.
    visited[static_cast<std::size_t>(getRow() * numcols + getCol())] = true;
    moves.clear();
    setMoveObserver(recordMove);
    std::string printed;
    {
        CoutCapture capture;
        sweepGrid();
        printed = capture.text();
    }
    // Later moves no longer reach the two records, so they keep describing this sweep until the
    // next one.
    setMoveObserver(nullptr);
    return printed;
}

// A pocket left: open squares holding garbage, joined without entering an
// obstacle, none of them visited.
struct Pocket {
    int garbage = 0;
    int wayIn = 0;  // the fewest obstacles in a row run over from a visited square to enter it
};

// Finds the pockets of the current room, the cheapest way into each by a
// search that counts one for each obstacle entered from the visited squares.
std::vector<Pocket> pocketsLeft() {
    // Marks a square not reached yet. A way in can't cost more than the number of squares, so this
    // exceeds every real cost, and adding a step of 1 can't overflow.
    constexpr int far = 1 << 20;
    std::vector<int> cost(squares, far);
    std::deque<int> queue;
    for (int square = 0; square < squares; ++square) {
        if (visited[static_cast<std::size_t>(square)]) {
            // All visited squares start at 0 together, so a cost is measured from whichever of
            // them is cheapest, not from where the robot stopped.
            cost[static_cast<std::size_t>(square)] = 0;
            queue.push_back(square);
        }
    }
    while (!queue.empty()) {
        const int square = queue.front();
        queue.pop_front();
        for (int r = square / numcols - 1; r <= square / numcols + 1; ++r) {
            for (int c = square % numcols - 1; c <= square % numcols + 1; ++c) {
                if (r < 0 || r >= numrows || c < 0 || c >= numcols) {
                    continue;
                }
                const int next = r * numcols + c;
                // The charge is for entering, so leaving an obstacle is free: with two obstacles
                // between a visited square and garbage, the costs run 0, 1, 2, 2.
                const int step = grid[r][c] == obstacle ? 1 : 0;
                const int through = cost[static_cast<std::size_t>(square)] + step;
                if (through < cost[static_cast<std::size_t>(next)]) {
                    cost[static_cast<std::size_t>(next)] = through;
                    // Free steps go to the front and charged ones to the back, which keeps the
                    // deque in order of cost, so the cheapest square is taken up next.
                    step == 0 ? queue.push_front(next) : queue.push_back(next);
                }
            }
        }
    }
    std::vector<Pocket> pockets;
    std::vector<bool> counted(squares, false);
    for (int square = 0; square < squares; ++square) {
        if (counted[static_cast<std::size_t>(square)] ||
            grid[square / numcols][square % numcols] != garbage) {
            continue;
        }
        Pocket pocket;
        // The default of 0 would win every min below.
        pocket.wayIn = far;
        std::vector<int> pending = {square};
        // Squares are marked when pushed, not when popped; otherwise one with several neighbours
        // in the pocket could be pushed twice and its garbage counted twice.
        counted[static_cast<std::size_t>(square)] = true;
        while (!pending.empty()) {
            const int at = pending.back();
            pending.pop_back();
            pocket.garbage += grid[at / numcols][at % numcols] == garbage;
            // Steps between open squares are free, so all squares of a pocket share one cost, and
            // garbage joined to a visited square gets 0.
            pocket.wayIn = std::min(pocket.wayIn, cost[static_cast<std::size_t>(at)]);
            for (int r = at / numcols - 1; r <= at / numcols + 1; ++r) {
                for (int c = at % numcols - 1; c <= at % numcols + 1; ++c) {
                    // Off the grid this index is meaningless; the range tests come first in the
                    // condition so that counted is never read with it.
                    const auto next = static_cast<std::size_t>(r * numcols + c);
                    if (r >= 0 && r < numrows && c >= 0 && c < numcols && !counted[next] &&
                        grid[r][c] != obstacle) {
                        counted[next] = true;
                        pending.push_back(r * numcols + c);
                    }
                }
            }
        }
        pockets.push_back(pocket);
    }
    return pockets;
}

// Expects no pocket left whose way in runs over fewer obstacles than it
// holds garbage: opening it would have gained.
void expectNoPocketWorthOpening() {
    for (const Pocket& pocket : pocketsLeft()) {
        // A tie passes, since two obstacles for two garbage gains nothing, while three behind two
        // fails as 2 < 3. A way in of 0 fails for any pocket, which catches garbage left within
        // free reach.
        EXPECT_GE(pocket.wayIn, pocket.garbage)
            << "a pocket of " << pocket.garbage << " behind " << pocket.wayIn << " obstacles";
    }
}

RoomPicture withRows(const std::vector<std::pair<std::size_t, std::string>>& rows) {
    RoomPicture picture = cleanPicture();
    for (const auto& [index, row] : rows) {
        picture[index] = row;
    }
    return picture;
}

struct Fixture {
    RoomPicture room;
    int row;
    int col;
    int garbageMissed;
    int obstaclesMissing;
    std::string name;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the name in place of the
// struct's bytes.
void PrintTo(const Fixture& c, std::ostream* os) {
    *os << c.name;
}

// The pockets lie on both sides of the break-even point: three behind two is opened and costs two
// obstacles, two behind two is left and costs two garbage. An obstacle the robot merely starts on
// isn't counted as missing, as the last room expects.
const Fixture fixtures[] = {
    {cleanPicture(), 0, 0, 0, 0, "OpenRoom"},
    {withRows({{0, ".*.................."}, {1, "**.................."}}), 0, 0, 0, 1,
     "StartWalledInByOneRing"},
    {withRows(
         {{0, ".**................."}, {1, "***................."}, {2, "***................."}}),
     0, 0, 0, 2, "StartWalledInByTwoRings"},
    {withRows({{8, "........*****......."},
               {9, "........*****......."},
               {10, "........**.**......."},
               {11, "........*****......."},
               {12, "........*****......."}}),
     10, 10, 0, 2, "MiddleStartWalledInByTwoRings"},
    {withRows({{0, "**.................."}, {1, "**.................."}}), 0, 0, 0, 1,
     "WalledInOnAnObstacle"},
    {withRows({{17, "...............*****"},
               {18, "...............*****"},
               {19, "...............**..."}}),
     0, 0, 0, 2, "PocketOfThreeBehindTwoIsOpened"},
    {withRows({{17, "................****"},
               {18, "................****"},
               {19, "................**.."}}),
     0, 0, 2, 0, "PocketOfTwoBehindTwoIsLeft"},
    {withRows({{18, "..................**"}, {19, "..................*."}}), 0, 0, 1, 0,
     "PocketOfOneIsLeft"},
    {withRows({{18, ".................***"}, {19, ".................*.."}}), 0, 0, 0, 1,
     "PocketOfTwoIsOpened"},
    {withRows({{0, ".*.................."},
               {1, "**.................."},
               {18, ".................***"},
               {19, ".................*.."}}),
     0, 0, 0, 2, "WalledInStartAndAPocket"},
    {withRows({{10, ".........*.........."}}), 10, 9, 0, 0, "StartOnAnObstacleInTheMiddle"},
};

class CoverageFixture : public testing::TestWithParam<Fixture> {};

TEST_P(CoverageFixture, OpensWhatGainsAndLeavesTheRest) {
    const Fixture& c = GetParam();
    loadRoom(c.room, c.row, c.col);
    EXPECT_EQ(sweepRecorded(), "") << "prints nothing, no move is refused";
    const Figures figures = countFigures();
    EXPECT_EQ(figures.garbageMissed, c.garbageMissed);
    EXPECT_EQ(figures.obstaclesMissing, c.obstaclesMissing);
    // Needs visited and grid as the sweep left them, so no other room may be loaded before this
    // call.
    expectNoPocketWorthOpening();
}

INSTANTIATE_TEST_SUITE_P(Rooms, CoverageFixture, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<Fixture>& tested) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores.
                             return tested.param.name;
                         });

TEST(Coverage, WastesNoMoveInAnOpenRoom) {
    for (const auto& [row, col] : {std::pair{0, 0}, std::pair{7, 12}, std::pair{19, 19}}) {
        SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(col));
        loadRoom(cleanPicture(), row, col);
        sweepRecorded();
        // With 400 squares to sweep, 400 moves leave none over for crossing a square already
        // swept.
        EXPECT_EQ(totalMoves, 400) << "the start is swept by a move onto it";
        EXPECT_EQ(countFigures().garbageMissed, 0);
    }
}

TEST(Coverage, MakesTheLeastMovesAroundAWall) {
    // A wall across the room but for one gap: the walk goes through once.
    loadRoom(withRows({{10, "*******************."}}), 0, 0);
    sweepRecorded();
    // The bound is taken from original, the room before the sweep, since grid has changed by now.
    EXPECT_EQ(totalMoves, leastMoves(original, 0, 0));
    // Row 10 holds 19 obstacles, so 400 - 19 = 381 squares need a move each. Pinning the number
    // keeps a wrong bound from agreeing with an equally wrong walk.
    EXPECT_EQ(totalMoves, 381);
}

void makeSeededRoom(unsigned seed) {
    // Seeding comes first, so that whatever initGrid draws from std::rand depends on the seed
    // alone.
    std::srand(seed);
    initGrid();
    resetRobot();
}

TEST(Coverage, GivesTheSameMovesForTheSameRoom) {
    makeSeededRoom(125);
    sweepRecorded();
    // Copied, because the second sweep clears moves.
    const std::vector<int> first = moves;
    makeSeededRoom(125);
    sweepRecorded();
    EXPECT_EQ(moves, first);
}

TEST(Coverage, BreaksThroughTwoRingsOnSeed3028) {
    makeSeededRoom(3028);
    EXPECT_EQ(reachableGarbage(original, 0, 0), 1) << "walled in on its own square";
    sweepRecorded();
    const Figures figures = countFigures();
    EXPECT_EQ(figures.obstaclesMissing, 2);
    EXPECT_GE(figures.garbageSweptUp(), 304);
    EXPECT_GE(figures.score(), 95);
    expectNoPocketWorthOpening();
}

TEST(Coverage, SweepsSeedsOneToAThousandNearTheirLeastMoves) {
    long efficiencySum = 0;
    int comparable = 0;
    int atLeast = 0;
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        makeSeededRoom(seed);
        const int reachable = reachableGarbage(original, 0, 0);
        const int least = leastMoves(original, 0, 0);
        ASSERT_EQ(sweepRecorded(), "");
        const Figures figures = countFigures();
        ASSERT_GE(figures.garbageSweptUp(), reachable);
        // Sweeping just the reachable garbage loses the rest: with 300 in total and 295 reachable,
        // that is 5. Opening a pocket of three for two obstacles must bring the sum down to 4 or
        // less, never up.
        ASSERT_LE(figures.garbageMissed + figures.obstaclesMissing,
                  figures.garbageTotal - reachable)
            << "never below sweeping what is reachable";
        expectNoPocketWorthOpening();
        // The bound is for walks that run over nothing and sweep exactly the reachable garbage, so
        // only such rooms are compared with it.
        if (figures.obstaclesMissing == 0 && figures.garbageSweptUp() == reachable) {
            ++comparable;
            ASSERT_GE(figures.totalMoves, least) << "no walk beats the bound";
            atLeast += figures.totalMoves == least;
        }
        efficiencySum += figures.efficiency();
    }
    // The sum runs over 1000 rooms, so 99,200 is a mean of 99.2.
    EXPECT_GE(efficiencySum, 99'200) << "a mean efficiency of 99.2 at least";
    EXPECT_GE(atLeast, comparable * 9 / 10) << "most walks at the least moves";
}

}  // namespace
