/*
 * Checks how a room is generated and which moves are allowed, through globals that outlive a test:
 * `grid`, `original`, the robot's position and `totalMoves`. Each test therefore sets up what it
 * relies on before it acts. Generation tests pass `initGrid` a number source of their own, or seed
 * the platform's, and work out square by square what must come out. Move tests request moves and
 * then compare the answer, the printed refusal, the squares, the position or the counter with what
 * the rules give.
 */
#include "room.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

// Generation through the seam: hands out `listed` in turn, counting calls.
std::vector<int> listed;
// Shared by both number sources below, so it must be zero before a generation starts; afterwards
// it tells how many values were drawn.
std::size_t calls = 0;

// The index wraps round, so a list of one value fills the whole room with it. The list must not be
// empty, or the remainder would divide by zero.
int nextListed() {
    return listed[calls++ % listed.size()];
}

// The list and the count are set first because `initGrid` draws its values during the call;
// `values[0]` then decides the first square whatever ran before.
void generateFrom(std::vector<int> values) {
    listed = std::move(values);
    calls = 0;
    initGrid(nextListed);
}

// Returns the call's own number, so a square's content shows which call filled it. It does not go
// through `generateFrom`, so the caller resets `calls` itself.
int countIndex() {
    return static_cast<int>(calls++);
}

TEST(InitGrid, RemainderBelowTwentyFiveMakesAnObstacle) {
    // Values on both sides of each boundary: 124 leaves 24 and makes an obstacle, 125 leaves 25
    // and makes garbage. INT_MAX leaves 47, so garbage.
    const std::pair<int, char> cases[] = {{0, '*'},   {24, '*'},  {25, '.'},  {99, '.'},
                                          {100, '*'}, {124, '*'}, {125, '.'}, {INT_MAX, '.'}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE("value " + std::to_string(value));
        generateFrom({value});
        for (int r = 0; r < numrows; ++r) {
            for (int c = 0; c < numcols; ++c) {
                ASSERT_EQ(grid[r][c], expected) << "square " << r << ", " << c;
            }
        }
    }
}

TEST(InitGrid, TakesOneValuePerSquareRowAfterRow) {
    // Call k (from 0) yields k, so obstacles fall where k % 100 < 25.
    calls = 0;
    initGrid(countIndex);
    EXPECT_EQ(calls, 400U);
    for (int r = 0; r < numrows; ++r) {
        for (int c = 0; c < numcols; ++c) {
            // Row 1, column 4 is call 24, an obstacle; column 5 is call 25, garbage. Filling
            // column by column would put call 24 at row 4, column 1 and fail here.
            const int call = r * numcols + c;
            const char expected = call % 100 < 25 ? '*' : '.';
            ASSERT_EQ(grid[r][c], expected) << "square " << r << ", " << c;
            ASSERT_EQ(original[r][c], expected) << "square " << r << ", " << c;
        }
    }
}

TEST(InitGrid, FirstTwentyFirstAndLastValuesDecideTheirSquares) {
    // 25 is the smallest remainder that gives garbage and 24 the largest that gives an obstacle.
    // Index 20 is row 1, column 0, and index 399 the last square, so the picture shows an obstacle
    // in exactly those places.
    std::vector<int> values(400, 25);
    values[0] = 24;
    values[20] = 24;
    values[399] = 24;
    generateFrom(values);
    EXPECT_EQ(gridPicture(),
              "*...................\n"
              "*...................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "...................*\n");
}

TEST(InitGrid, UsesTheUnseededPlatformGenerator) {
    std::srand(7);
    std::vector<char> expected;
    for (int square = 0; square < numrows * numcols; ++square) {
        expected.push_back(std::rand() % 100 < 25 ? '*' : '.');
    }
    // Seeding again with the same number replays the sequence just drawn. If `initGrid` seeded the
    // generator itself or drew an extra value, the squares would no longer match.
    std::srand(7);
    initGrid();
    EXPECT_EQ(std::vector<char>(&grid[0][0], &grid[0][0] + 400), expected);
    EXPECT_EQ(std::vector<char>(&original[0][0], &original[0][0] + 400), expected);
}

TEST(InitGrid, LeavesThePositionAndCounterAlone) {
    loadRoom(cleanPicture(), 5, 7);
    totalMoves = 3;
    // A value of 0 makes every square an obstacle, so a start square swept by generation would
    // stand out as a blank.
    generateFrom({0});
    EXPECT_EQ(getRow(), 5);
    EXPECT_EQ(getCol(), 7);
    EXPECT_EQ(totalMoves, 3);
    EXPECT_EQ(grid[5][7], '*') << "the robot's square is not swept by generation";
}

// One request from a given start. The refusal also decides the rest of the expectation: when it is
// empty the robot must move, sweep and be counted, otherwise nothing may change.
struct MoveCase {
    int fromRow, fromCol;
    int r, c;
    std::string refusal;  // empty when the move is allowed
    std::string name;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

// These strings must stay above the table: objects in one file are initialised in order of
// definition, and the table joins them while it is being built.
const std::string outOfRoom = " because it is out of room\n";
const std::string tooFar = " because it is > 1 in either direction\n";
const std::string ignoring = "moveT0() ignoring requested move to ";

// A request to 25, 25 from 0, 0 breaks both rules and must give the room's bounds as its reason.
// That order also matters for INT_MIN, since the absolute value of a step that large does not fit
// in an int.
const MoveCase moveCases[] = {
    {0, 0, 1, 1, "", "DiagonalFromStart"},
    {0, 0, 0, 0, "", "OwnSquare"},
    {0, 0, 0, 1, "", "Right"},
    {0, 0, 1, 0, "", "Down"},
    {19, 19, 18, 18, "", "UpLeftFromLastSquare"},
    {10, 10, 9, 11, "", "UpRight"},
    {0, 0, -1, 0, ignoring + "-1, 0" + outOfRoom, "RowAboveRoom"},
    {0, 0, 0, -1, ignoring + "0, -1" + outOfRoom, "ColumnLeftOfRoom"},
    {19, 5, 20, 5, ignoring + "20, 5" + outOfRoom, "RowBelowRoom"},
    {5, 19, 5, 20, ignoring + "5, 20" + outOfRoom, "ColumnRightOfRoom"},
    {0, 0, 25, 25, ignoring + "25, 25" + outOfRoom, "BoundsBeforeStepSize"},
    {0, 0, INT_MIN, 0, ignoring + "-2147483648, 0" + outOfRoom, "MostNegativeRow"},
    {0, 0, 0, INT_MIN, ignoring + "0, -2147483648" + outOfRoom, "MostNegativeColumn"},
    {19, 19, INT_MAX, INT_MAX, ignoring + "2147483647, 2147483647" + outOfRoom, "LargestInts"},
    {0, 0, 2, 0, ignoring + "2, 0" + tooFar, "TwoRowsDown"},
    {0, 0, 0, 2, ignoring + "0, 2" + tooFar, "TwoColumnsRight"},
    {19, 19, 0, 0, ignoring + "0, 0" + tooFar, "AcrossTheRoom"},
    {10, 10, 12, 11, ignoring + "12, 11" + tooFar, "RowTooFarColumnNear"},
};

class MoveRule : public testing::TestWithParam<MoveCase> {
protected:
    // Runs before each case, so no case sees the squares, position or count left by another.
    void SetUp() override { loadRoom(cleanPicture(), GetParam().fromRow, GetParam().fromCol); }
};

TEST_P(MoveRule, AllowsOrRefusesWithItsReason) {
    const MoveCase& move = GetParam();
    const bool allowed = move.refusal.empty();
    std::string printed;
    bool moved = false;
    {
        CoutCapture capture;
        moved = moveTo(move.r, move.c);
        printed = capture.text();
    }
    EXPECT_EQ(moved, allowed);
    EXPECT_EQ(printed, move.refusal);

    RoomPicture expected = cleanPicture();
    std::string expectedRows;
    for (int r = 0; r < numrows; ++r) {
        std::string row(expected[static_cast<std::size_t>(r)]);
        // Only the target square may change. The square the robot leaves keeps its mark, so
        // sweeping the start by mistake would show up in the picture.
        if (allowed && r == move.r) {
            row[static_cast<std::size_t>(move.c)] = ' ';
        }
        expectedRows += row + '\n';
    }
    EXPECT_EQ(gridPicture(), expectedRows);
    EXPECT_EQ(getRow(), allowed ? move.r : move.fromRow);
    EXPECT_EQ(getCol(), allowed ? move.c : move.fromCol);
    EXPECT_EQ(totalMoves, allowed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, MoveRule, testing::ValuesIn(moveCases),
                         [](const testing::TestParamInfo<MoveCase>& tested) {
                             // GoogleTest makes these part of the test's name, so they must be
                             // unique and hold only letters, digits or underscores.
                             return tested.param.name;
                         });

TEST(MoveTo, EntersEveryNeighbourDiagonalsIncluded) {
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            SCOPED_TRACE(std::to_string(dr) + ", " + std::to_string(dc));
            // Reloaded for each step, because the moves would otherwise chain: from 9, 9 the next
            // request, 9, 10, would no longer be a step from the centre.
            loadRoom(cleanPicture(), 10, 10);
            EXPECT_TRUE(moveTo(10 + dr, 10 + dc));
            EXPECT_EQ(grid[10 + dr][10 + dc], ' ');
        }
    }
}

TEST(MoveTo, RunsOverAnObstacleAndCountsRepeatedSquares) {
    RoomPicture picture = cleanPicture();
    picture[1] = ".*..................";
    loadRoom(picture);
    EXPECT_TRUE(moveTo(1, 1));
    EXPECT_EQ(grid[1][1], ' ');
    // `original` keeps the room as generated, so an obstacle run over can still be found after
    // `grid` shows it swept.
    EXPECT_EQ(original[1][1], '*');
    EXPECT_TRUE(moveTo(0, 0));
    EXPECT_TRUE(moveTo(1, 1));
    EXPECT_EQ(totalMoves, 3);
}

TEST(MoveTo, RefusesAnyMoveOnceTheCounterIsAtTheLargestInt) {
    loadRoom(cleanPicture(), 5, 5);
    totalMoves = INT_MAX - 1;
    EXPECT_TRUE(moveTo(5, 6)) << "the last move the counter can hold";
    EXPECT_EQ(totalMoves, INT_MAX);

    // From 5, 6 the first two requests would be allowed but for the limit; the third is outside
    // the room and the fourth five rows away, so each of those keeps its own reason.
    const std::pair<int, int> requests[] = {{5, 6}, {6, 7}, {25, 0}, {0, 0}};
    const std::string expected[] = {
        ignoring + "5, 6 because the move limit of 2147483647 is reached\n",
        ignoring + "6, 7 because the move limit of 2147483647 is reached\n",
        ignoring + "25, 0" + outOfRoom,
        ignoring + "0, 0" + tooFar,
    };
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        CoutCapture capture;
        EXPECT_FALSE(moveTo(requests[i].first, requests[i].second));
        EXPECT_EQ(capture.text(), expected[i]) << "the other checks come first";
    }
    EXPECT_EQ(totalMoves, INT_MAX);
    EXPECT_EQ(getRow(), 5);
    EXPECT_EQ(getCol(), 6);
    EXPECT_EQ(grid[6][7], '.');
}

// What an observer heard, as "r,c,allowed" entries.
std::vector<std::string> heard;

// Writes to a global list because a plain function has no state of its own; the test clears that
// list before it starts listening.
void hear(int r, int c, bool allowed) {
    heard.push_back(std::to_string(r) + "," + std::to_string(c) + "," + (allowed ? "1" : "0"));
}

TEST(MoveTo, TellsTheObserverEveryRequestAfterDecidingIt) {
    loadRoom(cleanPicture());
    heard.clear();
    setMoveObserver(hear);
    {
        CoutCapture quiet;
        moveTo(1, 1);
        moveTo(3, 3);
        moveTo(-1, 0);
        moveTo(1, 1);
    }
    // The observer is global too and would go on hearing the moves of later tests. The move to 2,
    // 2 after this is counted but not heard: three allowed moves, two of them in the list.
    setMoveObserver(nullptr);
    moveTo(2, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"1,1,1", "3,3,0", "-1,0,0", "1,1,1"}));
    EXPECT_EQ(totalMoves, 3) << "observing changes nothing";
}

TEST(SetRoom, MakesTheRoomGeneratedAndCurrentAndPlaceRobotStartsAnywhere) {
    loadRoom(cleanPicture(), 3, 3);
    // Leaves a moved robot and a count of one behind, so the zero and the new position checked
    // below cannot be left over from loading.
    moveTo(4, 4);
    char room[numrows][numcols];
    for (int r = 0; r < numrows; ++r) {
        for (int c = 0; c < numcols; ++c) {
            // The later start at 7, 12 gives 19 % 3 = 1, which is garbage, so a square swept by
            // placing the robot would be noticed.
            room[r][c] = (r + c) % 3 == 0 ? '*' : '.';
        }
    }
    setRoom(room);
    placeRobot(7, 12);
    for (int r = 0; r < numrows; ++r) {
        for (int c = 0; c < numcols; ++c) {
            ASSERT_EQ(grid[r][c], room[r][c]);
            ASSERT_EQ(original[r][c], room[r][c]);
        }
    }
    EXPECT_EQ(getRow(), 7);
    EXPECT_EQ(getCol(), 12);
    EXPECT_EQ(totalMoves, 0);
    EXPECT_EQ(grid[7][12], '.') << "placing does not sweep";
}

// Long runs of requests from every range keep the room's invariants.
TEST(MoveTo, RandomRequestsKeepTheRoomConsistent) {
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(2026);
    const int extremes[] = {INT_MIN, INT_MIN + 1, -21, -20, -1, 0, 1, 18, 19, 20, 21, INT_MAX};
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> inRoom(0, 19);
    std::uniform_int_distribution<int> step(-2, 2);
    std::uniform_int_distribution<int> anyInt(INT_MIN, INT_MAX);
    std::uniform_int_distribution<std::size_t> extreme(0, std::size(extremes) - 1);
    // Mixes four kinds of coordinate with equal chance. Steps from the current square give many
    // allowed moves, which far-off values alone would hardly do; the position stays within 0 to
    // 19, so adding a step cannot overflow.
    auto coordinate = [&](int current) {
        switch (kind(random)) {
            case 0: return inRoom(random);
            case 1: return current + step(random);
            case 2: return extremes[extreme(random)];
            default: return anyInt(random);
        }
    };

    CoutCapture quiet;
    for (int run = 0; run < 20; ++run) {
        std::vector<int> generated(400);
        for (int square = 0; square < 400; ++square) {
            generated[static_cast<std::size_t>(square)] = random() % 4 == 0 ? 0 : 50;
        }
        generateFrom(generated);
        // Generation leaves the position and counter alone, so they are zeroed here to agree with
        // `allowed`, which starts again at 0 in each run.
        currentRow = currentCol = totalMoves = 0;
        int allowed = 0;
        for (int request = 0; request < 2000; ++request) {
            const int r = coordinate(currentRow);
            const int c = coordinate(currentCol);
            allowed += moveTo(r, c);
            ASSERT_TRUE(currentRow >= 0 && currentRow < numrows && currentCol >= 0 &&
                        currentCol < numcols)
                << "after moveTo(" << r << ", " << c << ")";
            ASSERT_EQ(totalMoves, allowed);
            for (int row = 0; row < numrows; ++row) {
                for (int col = 0; col < numcols; ++col) {
                    // A square either still shows what was generated or has been swept; no move
                    // may turn garbage into an obstacle or back.
                    ASSERT_TRUE(grid[row][col] == original[row][col] || grid[row][col] == ' ')
                        << "square " << row << ", " << col;
                    ASSERT_TRUE(original[row][col] == '.' || original[row][col] == '*');
                }
            }
        }
    }
}

}  // namespace
