// Runs the built program as a user would and checks its transcript.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support.h"

namespace {

using Room = std::array<std::string, 20>;

// Reads a drawing of 22 lines starting at `first` back into its 20 rows of
// symbols, checking the frame on the way.
Room readDrawing(const std::vector<std::string>& transcript, std::size_t first) {
    Room room;
    // A row is a bar, 20 squares of three characters and a bar: 1 + 20 * 3 + 1 = 62.
    const std::string border(62, '-');
    EXPECT_EQ(transcript.at(first), border);
    // The closing border follows the opening one and 20 rows, hence first + 21. at() throws if the
    // transcript ends too soon, which fails the test instead of reading past the end.
    EXPECT_EQ(transcript.at(first + 21), border);
    for (std::size_t row = 0; row < 20; ++row) {
        const std::string& line = transcript.at(first + 1 + row);
        EXPECT_EQ(line.size(), 62U) << line;
        EXPECT_EQ(line.front(), '|');
        EXPECT_EQ(line.back(), '|');
        for (std::size_t col = 0; col < 20; ++col) {
            EXPECT_EQ(line[1 + 3 * col], ' ');
            EXPECT_EQ(line[3 + 3 * col], ' ');
            // Each symbol sits between two spaces: column 0 is at index 2 and column 19 at 2 + 3 *
            // 19 = 59, with its space at 60 and the bar at 61.
            room[row] += line.at(2 + 3 * col);
        }
    }
    return room;
}

int count(const Room& room, char symbol) {
    int n = 0;
    for (const std::string& row : room) {
        for (char square : row) {
            n += square == symbol;
        }
    }
    return n;
}

// No room is written down here. The test rebuilds the room from the two drawings, then works out
// from it the remarks and the report the program must have printed.
TEST(Program, TranscriptAgreesWithItsOwnDrawings) {
    const ProgramRun outcome = runProgram(VACUUM_PROGRAM);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.out.back(), '\n');
    const std::vector<std::string> transcript = splitLines(outcome.out);
    // This has to be an assertion that stops the test, since the fixed indexes below rely on the
    // length.
    ASSERT_GE(transcript.size(), 2U + 22 + 1 + 22 + 11);

    EXPECT_EQ(transcript[0], "Qel - Robot Vacuum (starter) ");
    EXPECT_EQ(transcript[1], "Dirty Room before sweeping: ");
    const Room dirty = readDrawing(transcript, 2);
    // Two headings and a drawing of 22 lines take up indexes 0 to 23, so remarks, if there are
    // any, start at 24 and run up to the next heading.
    std::size_t clean = 24;
    while (clean < transcript.size() && transcript[clean] != "Clean Room after sweeping: ") {
        ++clean;
    }
    ASSERT_LT(clean, transcript.size()) << "no clean-room heading";
    const std::vector<std::string> remarks(transcript.begin() + 24,
                                           transcript.begin() + static_cast<long>(clean));
    const Room swept = readDrawing(transcript, clean + 1);
    // The heading at clean and the 22 lines of the drawing after it put the start of the report at
    // clean + 23.
    const std::vector<std::string> report(transcript.begin() + static_cast<long>(clean) + 23,
                                          transcript.end());

    // The robot starts top left and steps to (1, 1), so each drawing shows
    // the square the other one hides.
    ASSERT_EQ(dirty[0][0], 'V');
    ASSERT_EQ(swept[1][1], 'V');
    // The robot's symbol covers (0, 0) in the first drawing, so that square is taken from the
    // second. The rest of original, (1, 1) included, is the room before the move.
    Room original = dirty;
    original[0][0] = swept[0][0];
    Room grid = swept;
    // The square under the robot counts as emptied, so whatever original holds at (1, 1) is
    // missing from grid and shows up in the differences below.
    grid[1][1] = ' ';
    for (std::size_t row = 0; row < 20; ++row) {
        for (std::size_t col = 0; col < 20; ++col) {
            ASSERT_TRUE(original[row][col] == '.' || original[row][col] == '*');
            // Only (1, 1) may change. A difference on another square would mean that the program
            // altered the room without a move there.
            if (row != 1 || col != 1) {
                EXPECT_EQ(grid[row][col], original[row][col]) << row << ", " << col;
            }
        }
    }

    // The remarks are compared as a list, so their order matters too: the one about the starting
    // square comes before the one about the square below it. With no obstacle on either, the list
    // must be empty.
    std::vector<std::string> expectedRemarks;
    if (original[0][0] == '*') {
        expectedRemarks.emplace_back("oops I just swept up an obstacle!");
    }
    if (grid[1][0] == '*') {
        expectedRemarks.emplace_back("there is an obstacle in the row below me");
    }
    EXPECT_EQ(remarks, expectedRemarks);

    const int garbageTotal = count(original, '.');
    const int obstaclesTotal = count(original, '*');
    const int garbageMissed = count(grid, '.');
    // Since grid is blank at (1, 1), this is 1 if an obstacle stood there and 0 otherwise.
    const int obstaclesMissing = obstaclesTotal - count(grid, '*');
    const int garbageSweptUp = garbageTotal - garbageMissed;
    EXPECT_EQ(garbageSweptUp, original[1][1] == '.' ? 1 : 0);
    // Integer division drops the fraction: with 250 squares of garbage missed and 1 obstacle
    // missing, 100 * 149 / 400 gives 37.
    const int score = 100 * (400 - garbageMissed - obstaclesMissing) / 400;
    // One move leaves nearly all the garbage, so the score is in the last band.
    ASSERT_LE(score, 60);
    // With one move, the efficiency is the garbage swept up times 100, so it is either 0 or 100.
    const std::vector<std::string> expectedReport = {
        "SCORE:",
        "----------------------",
        "Total squares in grid = 400",
        "Garbage total (original): " + std::to_string(garbageTotal),
        "Obstacles total (original): " + std::to_string(obstaclesTotal),
        "Garbage swept up: " + std::to_string(garbageSweptUp),
        "Garbage Missed = " + std::to_string(garbageMissed) + " (minus " +
            std::to_string(garbageMissed) + " points)",
        "Obstacles Missing = " + std::to_string(obstaclesMissing) + " out of " +
            std::to_string(obstaclesTotal) + " (minus " + std::to_string(obstaclesMissing) +
            " points)",
        "Total Moves taken = 1",
        "Cleaning efficiency = garbage swept up/totalMoves = %" +
            std::to_string(garbageSweptUp * 100),
        "Final normalized score out of 100 possible = " + std::to_string(score),
        "Hmmm - might want to call in some iRobot back-up for help.  Let me know if you have "
        "questions!",
    };
    EXPECT_EQ(report, expectedReport);
}

TEST(Program, IgnoresArgumentsEnvironmentAndInput) {
    // Comparing two whole runs also requires the room to be the same each time. /dev/zero never
    // ends, so a program that read its input to the end would hang here, and the locales would
    // show in any number formatted by them.
    const ProgramRun plain = runProgram(VACUUM_PROGRAM, "</dev/null");
    const ProgramRun busy =
        runProgram(VACUUM_PROGRAM, "--help -x 5 'two words' </dev/zero",
                   "env LC_ALL=de_DE.UTF-8 LANG=fr_FR.UTF-8 LC_NUMERIC=de_DE.UTF-8 ");
    EXPECT_EQ(busy.status, 0);
    EXPECT_EQ(busy.out, plain.out);
    EXPECT_EQ(busy.err, "");
}

TEST(Program, ReportsAFailedWriteAfterTheRun) {
    // On Linux each write to /dev/full fails with ENOSPC, whose text ends the expected message.
    // Only standard output is redirected, so the message still reaches outcome.err.
    const ProgramRun outcome = runProgram(VACUUM_PROGRAM, ">/dev/full");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "vacuum: cannot write to standard output: No space left on device\n");
}

}  // namespace
