// The rows of --csv: the header for each numbering and what a room gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "csv.h"
#include "support.h"
#include "support_results.h"

using namespace vacuum;

namespace {

// Fields are joined with commas and no quoting, so a missing value shows up as two commas side by
// side and later columns keep their places.
TEST(PrintCsvRow, LeavesEmptyWhatTheRoomDidNotGive) {
    EXPECT_EQ(printed([](std::FILE* out) { printCsvHeader(out, Numbering::seeds); }),
              "seed,garbageTotal,obstaclesTotal,garbageSweptUp,garbageMissed,obstaclesMissing,"
              "totalMoves,efficiency,score,garbageReachable,leastMoves,outcome\n");
    EXPECT_TRUE(printed([](std::FILE* out) {
                    // With room files a line column follows the room number. Checking the start of
                    // the header is enough, since the seeds header above was compared in full.
                    printCsvHeader(out, Numbering::file);
                }).starts_with("room,line,garbageTotal,"));
    const auto row = [](const RoomResult& result, Numbering numbering = Numbering::seeds) {
        return printed([&](std::FILE* out) { printCsvRow(out, numbering, result); });
    };
    // The seed is the largest 32-bit unsigned value, so a signed conversion on the way to the row
    // would show as -1. All 300 garbage squares are missed, so swept is 300 - 300 = 0.
    EXPECT_EQ(row(roomResult(4294967295U, {300, 100, 300, 0, 0}, 12, 14)),
              "4294967295,300,100,0,300,0,0,,25,12,14,ok\n")
        << "no moves: no efficiency";
    // The derived figures are cut to whole numbers: 290 swept in 300 moves is 96.67, printed as
    // 96, and (290 + 99 obstacles still there) of 400 squares is 97.25, printed as 97.
    EXPECT_EQ(row(roomResult(7, {300, 100, 10, 1, 300}, 290, 291)),
              "7,300,100,290,10,1,300,96,97,290,291,ok\n");
    EXPECT_EQ(row(roomResult(8, {300, 100, 10, 1, 300}, 290, 291, Outcome::timedOut)),
              "8,300,100,,,,,,,290,291,timed-out\n")
        << "a room not ok keeps only its own columns";
    RoomResult inFile = roomResult(2, {300, 100, 10, 1, 300}, 290, 291);
    inFile.line = 23;
    EXPECT_EQ(row(inFile, Numbering::file), "2,23,300,100,290,10,1,300,96,97,290,291,ok\n")
        << "a room file's line follows the room's number";
}

}  // namespace
