/*
 * Checks what is printed about a room, its drawing and its score, and the figures and verdicts
 * behind the score. Tests that print or count first put a known picture into the shared room state
 * with loadRoom; some then move the robot, and the printed text is captured and compared. That
 * state, with `grid` and `totalMoves`, is global, so a test has to load its own room before it
 * looks at anything. The last test needs no room: it fills in Figures by hand and follows them to
 * a verdict.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room.h"
#include "support.h"

namespace {

// The capture lives only for this call, so the text returned is that of a single printGrid.
std::string drawing() {
    CoutCapture capture;
    printGrid();
    return capture.text();
}

std::string report() {
    CoutCapture capture;
    printScore();
    return capture.text();
}

// A drawn square takes three characters, so a line is 20 * 3 plus two bars, 62 characters.
const std::string border(62, '-');
const std::string garbageRow = "| .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  . |";

TEST(PrintGrid, FramesTheRoomAndMarksTheRobot) {
    RoomPicture generated = cleanPicture();
    generated[0] = "*.*.................";
    generated[1] = "..*................*";
    RoomPicture current = generated;
    current[1] = ".  *...............*";
    loadRoom(generated, current, 1, 2);

    const std::vector<std::string> drawn = splitLines(drawing());
    // Two borders and 20 rows. The assertion stops the test here, as the lines are indexed below.
    ASSERT_EQ(drawn.size(), 22U);
    EXPECT_EQ(drawn[0], border);
    EXPECT_EQ(drawn[1], "| *  .  *  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  . |");
    EXPECT_EQ(drawn[2], "| .     V  *  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  * |")
        << "a swept square shows as three blanks, the robot as V";
    for (std::size_t row = 3; row < 21; ++row) {
        EXPECT_EQ(drawn[row], garbageRow) << "line " << row;
    }
    EXPECT_EQ(drawn[21], border);
}

TEST(PrintGrid, MarkerIsDrawnNotStored) {
    loadRoom(cleanPicture());
    const std::string first = drawing();
    EXPECT_EQ(splitLines(first)[1].substr(0, 4), "| V ");
    EXPECT_EQ(drawing(), first) << "drawing twice without a move gives the same output";
    // The robot's square is still garbage in the grid although V is drawn over it.
    EXPECT_EQ(grid[0][0], '.');

    ASSERT_TRUE(moveTo(0, 1));
    ASSERT_TRUE(moveTo(1, 1));
    // Only squares moved to are swept: (0, 0), where the robot began, is garbage again once V has
    // left it, while (0, 1) is blank.
    EXPECT_EQ(splitLines(drawing())[1].substr(0, 10), "| .     . ");
    EXPECT_EQ(splitLines(drawing())[2].substr(0, 10), "| .  V  . ");
}

// A room as generated with five obstacles, and the same room after a sweep
// that missed three garbage squares and ran over the obstacle at (2, 2).
RoomPicture fiveObstacles() {
    // The obstacles are at (2, 2), (7, 7), (7, 14), (19, 0) and (19, 19), which leaves 395 squares
    // of garbage.
    RoomPicture picture = cleanPicture();
    picture[2] = "..*.................";
    picture[7] = ".......*......*.....";
    picture[19] = "*..................*";
    return picture;
}

RoomPicture sweptAlmostClean() {
    RoomPicture picture;
    // Starting from blanks, only what is left needs writing: garbage at (12, 3), (12, 6) and (19,
    // 3). Row 2 stays blank, so its obstacle counts as missing.
    picture.fill(std::string(20, ' '));
    picture[7] = "       *      *     ";
    picture[12] = "   .  .             ";
    picture[19] = "*  .               *";
    return picture;
}

TEST(PrintScore, ReportsASweptRoom) {
    loadRoom(fiveObstacles(), sweptAlmostClean(), 0, 0);
    // No move is made here, so the count is set by hand: 392 * 100 / 400 gives 98. The score loses
    // 3 + 1 points of 400, and 396 / 400 is 99 percent.
    totalMoves = 400;
    EXPECT_EQ(report(),
              "SCORE:\n"
              "----------------------\n"
              "Total squares in grid = 400\n"
              "Garbage total (original): 395\n"
              "Obstacles total (original): 5\n"
              "Garbage swept up: 392\n"
              "Garbage Missed = 3 (minus 3 points)\n"
              "Obstacles Missing = 1 out of 5 (minus 1 points)\n"
              "Total Moves taken = 400\n"
              "Cleaning efficiency = garbage swept up/totalMoves = %98\n"
              "Final normalized score out of 100 possible = 99\n"
              "Well done!\n");
}

TEST(PrintScore, LeavesOutEfficiencyWithoutMoves) {
    // With no moves there is nothing to divide by, so the efficiency line is absent. The score is
    // 5 / 400, or 1.25 percent, cut to 1.
    loadRoom(fiveObstacles());
    EXPECT_EQ(report(),
              "SCORE:\n"
              "----------------------\n"
              "Total squares in grid = 400\n"
              "Garbage total (original): 395\n"
              "Obstacles total (original): 5\n"
              "Garbage swept up: 0\n"
              "Garbage Missed = 395 (minus 395 points)\n"
              "Obstacles Missing = 0 out of 5 (minus 0 points)\n"
              "Total Moves taken = 0\n"
              "Final normalized score out of 100 possible = 1\n"
              "Hmmm - might want to call in some iRobot back-up for help.  Let me know if you have "
              "questions!\n");
}

TEST(PrintScore, EfficiencyTruncatesAndRepeatedSquaresLowerIt) {
    loadRoom(cleanPicture());
    ASSERT_TRUE(moveTo(0, 1));
    // Asking for the robot's own square is allowed and counts as a move, but sweeps nothing new: 2
    // squares in 3 moves is 66.67 percent, printed as 66.
    ASSERT_TRUE(moveTo(0, 1));
    ASSERT_TRUE(moveTo(1, 1));
    const std::vector<std::string> printed = splitLines(report());
    ASSERT_EQ(printed.size(), 12U);
    EXPECT_EQ(printed[5], "Garbage swept up: 2");
    EXPECT_EQ(printed[8], "Total Moves taken = 3");
    EXPECT_EQ(printed[9], "Cleaning efficiency = garbage swept up/totalMoves = %66");
}

TEST(CountFigures, RunningOverAnObstacleCostsAPointButSweepsNoGarbage) {
    RoomPicture picture = cleanPicture();
    picture[1] = ".*..................";
    loadRoom(picture);
    const Figures before = countFigures();
    ASSERT_TRUE(moveTo(1, 1));
    const Figures after = countFigures();
    EXPECT_EQ(after.garbageSweptUp(), before.garbageSweptUp());
    EXPECT_EQ(after.obstaclesMissing, 1);
    EXPECT_EQ(after.garbageMissed + after.obstaclesMissing,
              before.garbageMissed + before.obstaclesMissing + 1);
    // One move and no garbage swept gives 0 / 1.
    EXPECT_EQ(after.efficiency(), 0);
}

struct Band {
    int penalties;  // garbage missed plus obstacles missing
    int score;
    std::string verdict;
};

const std::string wellDone = "Well done!";
const std::string notBad = "Not bad - your robot is a bit sloppy though";
const std::string soSo = "So So - your robot might need a tune up";
const std::string notSoGreat = "Not so great - your robot seems to be having a bad day";
const std::string hmmm =
    "Hmmm - might want to call in some iRobot back-up for help.  Let me know if you have "
    "questions!";

TEST(Verdict, FollowsTheScoreBands) {
    // The cases sit in pairs on both sides of each band's edge. A score is (400 - penalties) / 4
    // cut to a whole number: 36 gives 91, while 37 gives 90.75, so 90 and the next verdict.
    const Band bands[] = {{0, 100, wellDone},    {36, 91, wellDone},    {37, 90, notBad},
                          {76, 81, notBad},      {77, 80, soSo},        {116, 71, soSo},
                          {117, 70, notSoGreat}, {156, 61, notSoGreat}, {157, 60, hmmm},
                          {400, 0, hmmm}};
    for (const Band& band : bands) {
        SCOPED_TRACE("penalties " + std::to_string(band.penalties));
        // The same penalties are split two ways, for 37 as 37 + 0 and as 19 + 18, since only their
        // sum may decide the score.
        for (int obstacles : {0, band.penalties / 2}) {
            Figures figures;
            figures.garbageMissed = band.penalties - obstacles;
            figures.obstaclesMissing = obstacles;
            EXPECT_EQ(figures.score(), band.score);
            EXPECT_EQ(verdicts[verdictIndex(figures.score())], band.verdict);
        }
    }
}

}  // namespace
