// The summary a person reads: its figures, the rooms not ok, and only the
// figures some room gave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "summary.h"
#include "support.h"
#include "support_results.h"

using namespace vacuum;

namespace {

// Checks the whole text, so a change to any wording, blank or order of lines shows here. The rooms
// are added as 9, 7, 8, 10 and must be reported as "7 to 10", the least and greatest number and
// not the first and last added.
TEST(Summary, ReportsTheRoomsForAPerson) {
    Summary summary(Numbering::seeds);
    summary.add(roomResult(9, {310, 90, 310, 0, 0}, 310, 311));    // no moves: score 22
    summary.add(roomResult(7, {300, 100, 0, 0, 300}, 300, 300));   // at the least: score 100
    // This room sweeps 250 in 250 moves, hence efficiency 100, but leaves 30 of the 280 reachable
    // and runs over 3 obstacles. It therefore stays out of the figure for moves above the least.
    summary.add(roomResult(8, {290, 110, 40, 3, 250}, 280, 250));  // score 89, efficiency 100
    summary.add(roomResult(10, {300, 100, 0, 0, 303}, 300, 301));  // 2 moves above the least
    // The figures follow from the four rooms: the score mean is (22 + 100 + 89 + 100) / 4 = 77.75,
    // and garbage swept is 0 + 300 + 250 + 300 = 850 of 1190. Seed 9 made no move, so it is left
    // out of the efficiency mean, (100 + 100 + 99) / 3 = 99.67, but counts in the mean of moves,
    // 853 / 4 = 213.25. Among the worst rooms, seed 10 comes before seed 7 at equal score because
    // its efficiency is lower.
    EXPECT_EQ(printed([&](std::FILE* out) { summary.print(out); }),
              "Rooms: 4 (seeds 7 to 10)\n"
              "Score: mean 77.75, min 22, max 100\n"
              "Efficiency: mean 99.67, min 99, max 100 (over the 3 rooms with moves)\n"
              "Garbage swept: 850 of 1190 reachable without running over an obstacle (71.43%)\n"
              "Obstacles run over: 3 in all, in 1 rooms\n"
              "Moves above the least: mean 1.00 over the 2 rooms that swept exactly the "
              "reachable garbage and ran over nothing; 1 of them at the least\n"
              "Verdicts:\n"
              "         2  Well done!\n"
              "         1  Not bad - your robot is a bit sloppy though\n"
              "         0  So So - your robot might need a tune up\n"
              "         0  Not so great - your robot seems to be having a bad day\n"
              "         1  Hmmm - might want to call in some iRobot back-up for help.  Let me know "
              "if you have questions!\n"
              "Moves: mean 213.25\n"
              "Worst rooms:\n"
              "  seed 9: score 22, no move\n"
              "  seed 8: score 89, efficiency 100\n"
              "  seed 10: score 100, efficiency 99\n"
              "  seed 7: score 100, efficiency 100\n");
}

TEST(Summary, CountsRoomsNotOkAsScoreZeroAndNamesThem) {
    Summary summary(Numbering::file);
    for (std::uint64_t number = 1; number <= 9; ++number) {
        // Rooms 2, 4, 6, 8 and 9 crash and 1, 3, 5 and 7 end ok. The crashed ones carry the same
        // perfect figures, so their zero can come only from the outcome.
        const bool crashed = number % 2 == 0 || number == 9;
        RoomResult result = roomResult(
            number, {300, 100, 0, 0, 300}, 300, 300, crashed ? Outcome::crashed : Outcome::ok,
            crashed ? "signal SIGSEGV (room " + std::to_string(number) + ")" : "");
        result.line = 22 * number - 21;
        summary.add(result);
    }
    // No line is set for this room, and the text must then name it as plain "room 10". Its 0 moves
    // would pull the mean of moves below 300 if it were counted.
    summary.add(roomResult(10, {300, 100, 0, 0, 0}, 300, 300, Outcome::timedOut));
    const std::string text = printed([&](std::FILE* out) { summary.print(out); });
    // Four rooms at 100 and six at 0 give the mean of 40.00 over all ten.
    EXPECT_TRUE(
        text.starts_with("Rooms: 10 (rooms 1 to 10); 6 did not end ok and score 0, the "
                         "other figures are over the 4 that did\n"
                         "Score: mean 40.00, min 0, max 100\n"))
        << text;
    // Six rooms score 0, but the list of worst rooms stops at five, lowest numbers first, so room
    // 10 appears only in the line for its outcome. That line names every such room, while a reason
    // is given for the first alone.
    EXPECT_NE(text.find("Moves: mean 300.00\nWorst rooms:\n"
                        "  room 2 (line 23): crashed\n"
                        "  room 4 (line 67): crashed\n"
                        "  room 6 (line 111): crashed\n"
                        "  room 8 (line 155): crashed\n"
                        "  room 9 (line 177): crashed\n"
                        "crashed: 5 rooms, room 2 (line 23), room 4 (line 67), room 6 (line 111), "
                        "room 8 (line 155), room 9 (line 177); the first: signal SIGSEGV (room 2)\n"
                        "timed-out: 1 room, room 10\n"),
              std::string::npos)
        << text;
}

TEST(Summary, PrintsOnlyFiguresSomeRoomGaveAndNeverWraps) {
    struct Case {
        std::vector<RoomResult> rooms;
        std::vector<std::string> lines;  // lines the summary holds, among others
        std::string name;
    };
    // The last two rows go past the usual limits: 300 - 2 = 298 swept in 1 move gives 29800, which
    // a minimum starting at 100 would hide, and 290 moves against a least of 300 must count as 0
    // above it, where an unsigned subtraction would wrap to a huge number.
    const Case cases[] = {
        {{}, {"Rooms: 0"}, "no room"},
        {{roomResult(1, {300, 100, 0, 0, 0}, 300, 300, Outcome::crashed),
          roomResult(2, {300, 100, 0, 0, 0}, 300, 300, Outcome::timedOut)},
         {"Score: mean 0.00, min 0, max 0", "Efficiency: no room had a move"},
         "no room ended ok"},
        {{roomResult(1, {300, 100, 300, 0, 0}, 300, 300)},
         {"Score: mean 25.00, min 25, max 25", "Efficiency: no room had a move"},
         "no room moved"},
        // Figures no run gives, which the CSV reader refuses: the summary still
        // prints them as they are, neither a starting value nor a wrapped sum.
        {{roomResult(1, {300, 100, 2, 0, 1}, 298, 298)},
         {"Efficiency: mean 29800.00, min 29800, max 29800"},
         "more swept than moves"},
        {{roomResult(1, {300, 100, 0, 0, 290}, 300, 300)},
         {"Moves above the least: mean 0.00 over the 1 rooms that swept exactly the reachable "
          "garbage and ran over nothing; 1 of them at the least"},
         "fewer moves than the least"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Summary adds up what it is given, so each case needs a new one.
        Summary summary(Numbering::seeds);
        for (const RoomResult& result : c.rooms) {
            summary.add(result);
        }
        const std::vector<std::string> printedLines =
            splitLines(printed([&](std::FILE* out) { summary.print(out); }));
        for (const std::string& line : c.lines) {
            // Compares whole lines, so a figure followed by unexpected text does not pass.
            EXPECT_NE(std::find(printedLines.begin(), printedLines.end(), line), printedLines.end())
                << "no line " << line;
        }
    }
}

}  // namespace
