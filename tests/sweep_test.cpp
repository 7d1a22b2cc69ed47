/*
 * Checks what one call of sweepGrid prints and changes. A table of rooms drives the parameterized
 * test of the printed remarks, and two plain tests check the robot's place, the squares and the
 * move count. The grid and the robot are shared state outside the tests, so each test loads its
 * own room before it sweeps.
 */
#include "sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "room.h"
#include "support.h"

namespace {

struct Remarks {
    // Row and column of each obstacle, counted from 0.
    std::vector<std::pair<int, int>> obstacles;
    int startRow, startCol;
    // Compared with the whole output, so the order of the remarks and their line breaks count.
    std::string printed;
    std::string name;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Remarks& c, std::ostream* os) {
    *os << c.name;
}

const std::string refusedMove =
    "oops, that move did not work - maybe I hit the walls of the room???\n";
const std::string sweptObstacle = "oops I just swept up an obstacle!\n";
const std::string obstacleBelow = "there is an obstacle in the row below me\n";

// The remarks look from the start square although the step goes diagonally: from 0, 0 an obstacle
// at 1, 0 is reported, one at 1, 1 is not. A refused move comes first, then the obstacle
// underfoot, then the one below.
const Remarks remarkCases[] = {
    {{}, 0, 0, "", "CleanStart"},
    {{{0, 0}}, 0, 0, sweptObstacle, "StartOnObstacle"},
    {{{1, 0}}, 0, 0, obstacleBelow, "ObstacleBelow"},
    {{{1, 1}}, 0, 0, "", "ObstacleOnlyDiagonal"},
    {{{19, 4}, {19, 6}},
     19,
     5,
     "moveT0() ignoring requested move to 20, 6 because it is out of room\n" + refusedMove,
     "LastRowSkipsTheRowBelow"},
    {{{6, 19}},
     5,
     19,
     "moveT0() ignoring requested move to 6, 20 because it is out of room\n" + refusedMove +
         obstacleBelow,
     "LastColumnStillLooksBelow"},
    {{{3, 19}, {4, 19}},
     3,
     19,
     "moveT0() ignoring requested move to 4, 20 because it is out of room\n" + refusedMove +
         sweptObstacle + obstacleBelow,
     "AllThreeInOrder"},
};

class Placeholder : public testing::TestWithParam<Remarks> {
protected:
    void SetUp() override {
        RoomPicture picture = cleanPicture();
        for (const auto& [r, c] : GetParam().obstacles) {
            picture[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '*';
        }
        loadRoom(picture, GetParam().startRow, GetParam().startCol);
    }
};

TEST_P(Placeholder, RemarksOnTheRoom) {
    CoutCapture capture;
    sweepGrid();
    EXPECT_EQ(capture.text(), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(Rooms, Placeholder, testing::ValuesIn(remarkCases),
                         [](const testing::TestParamInfo<Remarks>& tested) {
                             // GoogleTest needs these names unique and free of spaces and
                             // punctuation.
                             return tested.param.name;
                         });

TEST(SweepGrid, StepsDiagonallyFromTheStart) {
    RoomPicture picture = cleanPicture();
    picture[0] = "*...................";
    loadRoom(picture);
    CoutCapture capture;
    sweepGrid();
    EXPECT_EQ(getRow(), 1);
    EXPECT_EQ(getCol(), 1);
    EXPECT_EQ(grid[1][1], ' ');
    EXPECT_EQ(grid[0][0], '*') << "the start square is never entered";
    EXPECT_EQ(totalMoves, 1);
}

TEST(SweepGrid, RefusedStepChangesNothing) {
    loadRoom(cleanPicture(), 19, 19);
    CoutCapture capture;
    sweepGrid();
    EXPECT_EQ(getRow(), 19);
    EXPECT_EQ(getCol(), 19);
    EXPECT_EQ(totalMoves, 0);
    // A swept square turns blank, so no blank means nothing was swept, not even the start.
    EXPECT_EQ(gridPicture().find(' '), std::string::npos);
}

}  // namespace
