// What a strategy can reach and the least moves it needs, in src/bounds.cpp,
// against an exhaustive search of every walk on small rooms.

#include "bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "room.h"
#include "support.h"

namespace {

// A square is handled as one number, row * numcols + col, so that it can index a vector; dividing
// by numcols gives the row back and the remainder gives the column.
constexpr int squares = numrows * numcols;
// Marks a missing distance, a missing walk or a square without garbage. Real distances and garbage
// indexes start at 0, so -1 cannot be mistaken for one.
constexpr int none = -1;

// A room of obstacles with the given rows drawn into its top-left corner.
RoomPicture walledPicture(const std::vector<std::string>& rows) {
    RoomPicture picture;
    // Everything starts as obstacle and the rows overwrite just their own length, so no walk can
    // leave the drawn part and the search stays small.
    picture.fill(std::string(numcols, obstacle));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        picture[r].replace(0, rows[r].size(), rows[r]);
    }
    return picture;
}

// The least moves of every walk from (row, col) that sweeps the garbage
// reachable without running over an obstacle, found by a breadth-first search
// over (square, garbage swept so far); and for each square the least of the
// walks that end there, or none.
struct Exhaustive {
    // Stays none when no walk sweeps everything, and is 0 when there is nothing to sweep.
    int least = none;
    int garbage = 0;
    std::vector<int> endingOn = std::vector<int>(squares, none);
};

// Reads the global room, so loadRoom must come first. A flood finds the squares in reach and
// numbers their garbage, then a breadth-first search runs over pairs of a square and a set of
// swept pieces, the set held as bits.
Exhaustive searchAllWalks(int row, int col) {
    std::vector<int> garbageIndex(squares, none);
    std::vector<int> open;
    std::vector<bool> reached(squares, false);
    std::vector<int> pending = {row * numcols + col};
    // Squares are marked when they are put on the list, not when taken off, so each one is listed
    // once. The start goes in without a look at what it holds, since a strategy may begin on an
    // obstacle.
    reached[static_cast<std::size_t>(pending[0])] = true;
    while (!pending.empty()) {
        const int square = pending.back();
        pending.pop_back();
        open.push_back(square);
        for (int r = square / numcols - 1; r <= square / numcols + 1; ++r) {
            for (int c = square % numcols - 1; c <= square % numcols + 1; ++c) {
                // The range checks must stay in front, because the tests after them use r and c as
                // indexes.
                if (r < 0 || r >= numrows || c < 0 || c >= numcols ||
                    reached[static_cast<std::size_t>(r * numcols + c)] ||
                    original[r][c] == obstacle) {
                    continue;
                }
                reached[static_cast<std::size_t>(r * numcols + c)] = true;
                pending.push_back(r * numcols + c);
            }
        }
    }
    Exhaustive result;
    for (const int square : open) {
        if (original[square / numcols][square % numcols] == garbage) {
            garbageIndex[static_cast<std::size_t>(square)] = result.garbage++;
        }
    }
    // The table below has 400 * 2^garbage entries, so each further piece doubles it; 16 pieces
    // already need about 26 million.
    EXPECT_LE(result.garbage, 16) << "the fixture is too large to search";
    // One bit for each piece: 3 pieces give 7. With none it is 0, so the start counts as finished
    // and the least is 0, as in WalledInOnAnObstacle.
    const std::uint32_t all = (1u << result.garbage) - 1;
    const auto state = [&](int square, std::uint32_t swept) {
        // Each square owns a block of 2^garbage entries and swept picks one within it, so no two
        // states share an index. Called with squares and 0 it gives the size of the whole table.
        return static_cast<std::size_t>(square) * (std::size_t{1} << result.garbage) + swept;
    };
    std::vector<int> distance(state(squares, 0), none);
    // Nothing is swept at the start, not even garbage on the starting square; a move has to land
    // on it.
    std::deque<std::pair<int, std::uint32_t>> queue = {{row * numcols + col, 0}};
    distance[state(row * numcols + col, 0)] = 0;
    while (!queue.empty()) {
        const auto [square, swept] = queue.front();
        queue.pop_front();
        const int moves = distance[state(square, swept)];
        // States leave the queue in order of their moves, so the first finished one gives the
        // least, and the first on each square gives the least for ending there. Finished states
        // are still expanded, because a walk may go on to end elsewhere.
        if (swept == all) {
            if (result.least == none) {
                result.least = moves;
            }
            if (result.endingOn[static_cast<std::size_t>(square)] == none) {
                result.endingOn[static_cast<std::size_t>(square)] = moves;
            }
        }
        // The range includes the square itself, so staying put is a move and sweeps garbage
        // underfoot. That is why WalledInStart needs 1 move and a corridor of 5 squares from its
        // end needs 5. On an obstacle start, staying is refused like any other obstacle.
        for (int r = square / numcols - 1; r <= square / numcols + 1; ++r) {
            for (int c = square % numcols - 1; c <= square % numcols + 1; ++c) {
                if (r < 0 || r >= numrows || c < 0 || c >= numcols || original[r][c] == obstacle) {
                    continue;
                }
                const int next = r * numcols + c;
                const int index = garbageIndex[static_cast<std::size_t>(next)];
                // The shift binds before the or, so this sets the piece's bit. Landing on a piece
                // already swept leaves the set as it was.
                const std::uint32_t now = index == none ? swept : swept | 1u << index;
                if (distance[state(next, now)] == none) {
                    distance[state(next, now)] = moves + 1;
                    queue.emplace_back(next, now);
                }
            }
        }
    }
    return result;
}

struct Case {
    std::vector<std::string> rows;  // drawn into the top-left corner of a walled room
    int row;
    int col;
    int least;   // the true least, as the exhaustive search finds it
    // Where false, the tests still ask that the bound is not above the least, but not that it
    // equals it.
    bool tight;  // whether the bound proves it
    std::string name;
};

// GoogleTest finds this function by its name and uses it to show a failing case by name instead of
// as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The corridor from its middle shows how a least comes about: from square 2 go to 1 and 0, then
// back over 1, 2, 3 and 4, which is 6 moves for 5 pieces. The starting square is swept on the way
// back, so no move is spent on staying there.
const Case cases[] = {
    {{"....."}, 0, 0, 5, true, "CorridorFromItsEnd"},
    {{"....."}, 0, 2, 6, true, "CorridorFromItsMiddle"},
    {{"...", "...", "..."}, 1, 1, 9, true, "OpenSquareFromItsMiddle"},
    {{"....*.", "*.*..*", "......"}, 0, 0, 15, false, "CorridorsWithDeadEnds"},
    {{".*.*.", ".....", ".*.*."}, 1, 2, 12, true, "FourDeadEndsAroundTheStart"},
    {{"..*..", ".....", "..*.."}, 0, 0, 13, true, "TwoPocketsJoinedByAColumn"},
    {{"....", "*.**", "*.**", "*..."}, 3, 3, 9, true, "PocketAtTheFarEnd"},
    {{".*.", "***", "..."}, 0, 0, 1, true, "WalledInStart"},
    {{"**.", "**.", "..."}, 0, 0, 0, true, "WalledInOnAnObstacle"},
    {{"*..", "...", "..."}, 0, 0, 8, true, "StartOnAnObstacleInACorner"},
    {{".*.", ".*.", "..."}, 0, 1, 7, true, "StartOnAnObstacleAboveAWall"},
    {{"..*", "*..", "..."}, 0, 0, 7, true, "StartThenADiagonalStep"},
    {{"**..", "..*.", "*...", ".*.."}, 3, 0, 11, false, "DegreeTwoSquaresForceAStep"},
};

class BoundFixture : public testing::TestWithParam<Case> {};

TEST_P(BoundFixture, NeverExceedsTheTrueLeast) {
    const Case& c = GetParam();
    loadRoom(walledPicture(c.rows), c.row, c.col);
    const Exhaustive exact = searchAllWalks(c.row, c.col);
    // Checks the table against the search before the bound is judged, so a mistyped least stops
    // the test here instead of looking like a bad bound.
    ASSERT_EQ(exact.least, c.least) << "the fixture's least as written";
    EXPECT_EQ(reachableGarbage(original, c.row, c.col), exact.garbage);
    const int bound = leastMoves(original, c.row, c.col);
    EXPECT_LE(bound, exact.least);
    // A move lands on one square and so sweeps at most one piece.
    EXPECT_GE(bound, exact.garbage) << "one move per piece at least";
    if (c.tight) {
        EXPECT_EQ(bound, exact.least);
    }
}

TEST_P(BoundFixture, BoundsTheWalksEndingOnEachSquare) {
    const Case& c = GetParam();
    loadRoom(walledPicture(c.rows), c.row, c.col);
    const Exhaustive exact = searchAllWalks(c.row, c.col);
    int ending[numrows][numcols];
    leastMovesEndingOn(original, c.row, c.col, ending);
    // The smallest bound over all ending squares, with -1 until one is found. Negative entries
    // mark squares without a bound and are passed over.
    int fewest = -1;
    for (int square = 0; square < squares; ++square) {
        const int bound = ending[square / numcols][square % numcols];
        const int truth = exact.endingOn[static_cast<std::size_t>(square)];
        // Squares where no full walk can end put no demand on the bound. Where one can, the bound
        // must be given: a negative value would pass the first check but fail the second.
        if (truth != none) {
            EXPECT_LE(bound, truth) << "ending on " << square / numcols << ", " << square % numcols;
            EXPECT_GE(bound, 0);
        }
        if (bound >= 0) {
            fewest = fewest < 0 ? bound : std::min(fewest, bound);
        }
    }
    // The best walk has to end somewhere, so the lowest of the bounds by ending square may not be
    // above the bound for the whole room.
    EXPECT_LE(fewest, leastMoves(original, c.row, c.col));
}

INSTANTIATE_TEST_SUITE_P(Rooms, BoundFixture, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& tested) {
                             // The case's name becomes part of the test's name, so it must be
                             // unique and made of letters and digits.
                             return tested.param.name;
                         });

// Small rooms drawn at random, from starts anywhere in them, on obstacles too.
TEST(Bounds, NeverExceedTheTrueLeastInRandomRooms) {
    // A fixed seed draws the same rooms on every run, so a failing room number can be found again.
    std::uint32_t state = 12345;
    const auto next = [&state](int bound) {
        // Unsigned arithmetic wraps without harm here. The lowest 8 bits are dropped because they
        // repeat after short periods in a generator of this kind, and the remainder gives a value
        // from 0 to bound - 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
    };
    int tight = 0;
    int walkable = 0;
    constexpr int rooms = 400;
    for (int room = 0; room < rooms; ++room) {
        // Rooms have 3 to 5 rows and 3 to 6 columns, all obstacle until squares are opened below.
        std::vector<std::string> rows(static_cast<std::size_t>(3 + next(3)),
                                      std::string(static_cast<std::size_t>(3 + next(4)), '*'));
        int open = 0;
        for (std::string& line : rows) {
            for (char& square : line) {
                // About 65 squares in 100 are opened, up to 14, which keeps the room within the 16
                // pieces the search allows.
                if (next(100) < 65 && open < 14) {
                    square = garbage;
                    ++open;
                }
            }
        }
        const int row = next(static_cast<int>(rows.size()));
        const int col = next(static_cast<int>(rows[0].size()));
        loadRoom(walledPicture(rows), row, col);
        SCOPED_TRACE("room " + std::to_string(room));
        const Exhaustive exact = searchAllWalks(row, col);
        // The flood passes through the start to both sides, but a walk that has stepped off an
        // obstacle cannot step back onto it to reach the other side.
        if (exact.least == none) {
            continue;  // a start on an obstacle between parts: no walk sweeps them all
        }
        ++walkable;
        const int bound = leastMoves(original, row, col);
        ASSERT_LE(bound, exact.least);
        tight += bound == exact.least;
        int ending[numrows][numcols];
        leastMovesEndingOn(original, row, col, ending);
        for (int square = 0; square < squares; ++square) {
            const int truth = exact.endingOn[static_cast<std::size_t>(square)];
            if (truth != none) {
                ASSERT_LE(ending[square / numcols][square % numcols], truth);
            }
        }
    }
    // At least 360 of the 400 rooms must have been compared; without this the test could pass
    // while skipping nearly all of them.
    EXPECT_GE(walkable, rooms * 9 / 10);
    EXPECT_GE(tight, walkable * 9 / 10) << "the bound is the least in most small rooms";
}

TEST(ReachableGarbage, CountsWhatTheFloodReaches) {
    RoomPicture picture = cleanPicture();
    picture[0] = ".*..................";
    picture[1] = "*.******************";
    picture[2] = "********************";
    loadRoom(picture);
    // The count is (0, 0), then (1, 1), then the 18 squares from (0, 2) to the end of the row.
    EXPECT_EQ(reachableGarbage(original, 0, 0), 20) << "the diagonals through (1, 1) are open";
    EXPECT_EQ(reachableGarbage(original, 0, 5), 20);
    EXPECT_EQ(reachableGarbage(original, 19, 19), 340) << "below the wall of row 2";
    // From (2, 0) the flood goes up to (1, 1) and down to row 3, so both parts count: 20 + 340. It
    // counts what can be reached, not what one walk could sweep.
    EXPECT_EQ(reachableGarbage(original, 2, 0), 360) << "from an obstacle, over its neighbours";
    EXPECT_EQ(reachableGarbage(original, 0, 1), 20) << "an obstacle start is not garbage";
}

TEST(LeastMoves, OfAnOpenRoomIsOneMovePerSquare) {
    loadRoom(cleanPicture());
    // The room has 20 * 20 pieces, and the bound must not ask for more than one move each,
    // wherever the start lies.
    EXPECT_EQ(leastMoves(original, 0, 0), 400);
    EXPECT_EQ(leastMoves(original, 7, 11), 400);
}

TEST(StagesTowards, CountTheCutSquaresPassedOnTheWay) {
    // A corridor from the start, and a dead end off it by its first square:
    // each square is past one more cut square, the dead end past none.
    loadRoom(walledPicture({".....", ".****", ".****"}), 0, 0);
    int stage[numrows][numcols];
    // The way leads from (0, 0) to (0, 4). Square (0, 4) has stage 3 because (0, 1), (0, 2) and
    // (0, 3) each cut it off from the start. The start is no cut square, since (1, 0) touches (0,
    // 1) diagonally.
    stagesTowards(original, 0, 0, 0, 4, stage);
    EXPECT_EQ(stage[0][0], 0);
    EXPECT_EQ(stage[1][0], 0);
    EXPECT_EQ(stage[2][0], 0);
    EXPECT_EQ(stage[0][1], 0) << "a cut square is reached before it is passed";
    EXPECT_EQ(stage[0][2], 1);
    EXPECT_EQ(stage[0][3], 2);
    EXPECT_EQ(stage[0][4], 3);
    EXPECT_EQ(stage[5][5], -1) << "an obstacle";
    // The same array is used again, so stage[0][0] has to change from 0 to -1: the call must
    // overwrite old values even when there is no way to the last square.
    stagesTowards(original, 0, 0, 5, 5, stage);
    EXPECT_EQ(stage[0][0], -1) << "the last square is out of reach";
}

}  // namespace
