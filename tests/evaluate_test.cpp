/*
 * Tests the room evaluator at two levels: direct calls to its functions, and whole runs of the
 * built programs whose exit status, standard output and standard error are compared. The refused
 * command lines form one table that feeds both levels, so parser and program must give the same
 * message. Direct tests of rooms work on shared global state: a room has to be loaded or generated
 * before it is measured, and the next one replaces it. The exact texts expected here fix the
 * output format, so a change of wording or column order in the evaluator has to be made here too.
 */
#include "evaluate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "room.h"
#include "support.h"

namespace {

// Runs the given arguments through parseOptions.
EvalOptions parse(const std::vector<std::string_view>& arguments) {
    return parseOptions(arguments);
}

TEST(ParseOptions, ReadsEveryOptionAndKeepsDefaults) {
    const EvalOptions defaults = parse({});
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.rooms, 1000U);
    EXPECT_EQ(defaults.firstSeed, 1U);
    EXPECT_FALSE(defaults.csv);
    EXPECT_EQ(defaults.timeLimit, 10U);
    EXPECT_FALSE(defaults.help);

    // Uses the largest accepted room count and time limit, with the options in a different order
    // from the fields, so the upper bounds are inclusive and order does not matter.
    const EvalOptions all =
        parse({"--csv", "--rooms", "10000000", "--first-seed", "42", "--time-limit", "86400"});
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.rooms, 10000000U);
    EXPECT_EQ(all.firstSeed, 42U);
    EXPECT_TRUE(all.csv);
    EXPECT_EQ(all.timeLimit, 86400U);

    // The last seed used is first seed + rooms - 1, here 4294967286 + 10 - 1 = 4294967295, which
    // just fits in 32 bits. The SeedsPastTheTop row below goes one beyond.
    const EvalOptions top = parse({"--first-seed", "4294967286", "--rooms", "10"});
    EXPECT_EQ(top.error, "") << "seeds up to 4294967295 are allowed";

    EXPECT_TRUE(parse({"--rooms", "5", "--help"}).help);
}

// One command line that must be refused. The views in `arguments` do not own their text; they
// point at string literals, which live as long as the program.
struct BadCommandLine {
    std::vector<std::string_view> arguments;
    // The full error text without the newline that the program adds when it prints it.
    std::string message;
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    std::string name;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const BadCommandLine& c, std::ostream* os) {
    *os << c.name;
}

// The three range texts stop after an opening quote; each row appends the rejected value and the
// closing quote. They must stay above the table, because globals in one source file are
// initialized from top to bottom and the table copies their contents.
const std::string roomsRange =
    "vacuum-eval: --rooms takes a whole number from 1 to 10000000, not '";
const std::string seedRange =
    "vacuum-eval: --first-seed takes a whole number from 1 to 4294967295, not '";
const std::string limitRange =
    "vacuum-eval: --time-limit takes a whole number from 1 to 86400, not '";
const std::string seeHelp = " (see --help)";

// Covers text that is not purely digits, values just outside each range, a number too long for 64
// bits, missing values and unknown words. An option's next argument is taken as its value even if
// it looks like an option, hence OptionAsValue. In the last row each number is valid alone, but
// 4294967295 + 2 - 1 exceeds the last seed.
const BadCommandLine badCommandLines[] = {
    {{"--rooms", "abc"}, roomsRange + "abc'" + seeHelp, "NotANumber"},
    {{"--rooms", "1e3"}, roomsRange + "1e3'" + seeHelp, "Exponent"},
    {{"--rooms", "12x"}, roomsRange + "12x'" + seeHelp, "TrailingLetters"},
    {{"--rooms", ""}, roomsRange + "'" + seeHelp, "EmptyValue"},
    {{"--rooms", " 5"}, roomsRange + " 5'" + seeHelp, "LeadingBlank"},
    {{"--rooms", "+5"}, roomsRange + "+5'" + seeHelp, "PlusSign"},
    {{"--rooms", "0"}, roomsRange + "0'" + seeHelp, "ZeroRooms"},
    {{"--rooms", "-3"}, roomsRange + "-3'" + seeHelp, "NegativeRooms"},
    {{"--rooms", "10000001"}, roomsRange + "10000001'" + seeHelp, "TooManyRooms"},
    {{"--rooms", "99999999999999999999999"},
     roomsRange + "99999999999999999999999'" + seeHelp,
     "BeyondAnyInteger"},
    {{"--first-seed", "0"}, seedRange + "0'" + seeHelp, "SeedZero"},
    {{"--first-seed", "4294967296"}, seedRange + "4294967296'" + seeHelp, "SeedTooLarge"},
    {{"--time-limit", "0"}, limitRange + "0'" + seeHelp, "NoTime"},
    {{"--time-limit", "86401"}, limitRange + "86401'" + seeHelp, "MoreThanADay"},
    {{"--rooms"}, "vacuum-eval: --rooms needs a value" + seeHelp, "MissingValue"},
    {{"--csv", "--time-limit"},
     "vacuum-eval: --time-limit needs a value" + seeHelp,
     "MissingLastValue"},
    {{"--rooms", "--csv"}, roomsRange + "--csv'" + seeHelp, "OptionAsValue"},
    {{"--seeds", "5"}, "vacuum-eval: unknown option '--seeds'" + seeHelp, "UnknownOption"},
    {{"--rooms=5"}, "vacuum-eval: unknown option '--rooms=5'" + seeHelp, "JoinedValue"},
    {{"--csv", "rooms"}, "vacuum-eval: unexpected argument 'rooms'" + seeHelp, "StrayWord"},
    {{"--first-seed", "4294967295", "--rooms", "2"},
     "vacuum-eval: 2 rooms from seed 4294967295 would pass the last seed, 4294967295" + seeHelp,
     "SeedsPastTheTop"},
};

class BadCommandLines : public testing::TestWithParam<BadCommandLine> {};

TEST_P(BadCommandLines, AreNamedByParseOptions) {
    EXPECT_EQ(parse(GetParam().arguments).error, GetParam().message);
}

// Puts each argument in single quotes for the shell, so that the empty value and the one with a
// leading blank arrive unchanged. An argument that itself contains a single quote would break
// this; the table has none.
std::string quoted(const std::vector<std::string_view>& arguments) {
    std::string text;
    for (const std::string_view argument : arguments) {
        text += " '" + std::string(argument) + "'";
    }
    return text;
}

// Runs the same table through the real program: the message goes to standard error alone, and
// standard output stays empty so that a redirected result holds no error text.
TEST_P(BadCommandLines, EndTheProgramWithStatusTwo) {
    const Outcome outcome = runProgram(VACUUM_EVAL_PROGRAM, quoted(GetParam().arguments));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Refused, BadCommandLines, testing::ValuesIn(badCommandLines),
                         [](const testing::TestParamInfo<BadCommandLine>& tested) {
                             return tested.param.name;
                         });

TEST(EvalProgram, PrintsUsageOnHelp) {
    const Outcome outcome = runProgram(VACUUM_EVAL_PROGRAM, "--help");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, evalUsage);
    EXPECT_EQ(outcome.err, "");
}

// Both ways on from the start are diagonal: (0, 0) to (1, 1), then out to (0, 2) or (2, 2). A
// search in four directions would stop at 1. The five obstacles are taken from the 20 x 20 = 400
// squares, leaving 395.
TEST(ReachableGarbage, SpreadsToAllEightNeighboursAroundObstacles) {
    RoomPicture picture = cleanPicture();
    picture[0] = ".*..................";
    picture[1] = "*.*.................";
    picture[2] = "**..................";
    loadRoom(picture);
    EXPECT_EQ(reachableGarbage(0, 0), 400 - 5) << "the diagonal to (1, 1) is open";
}

TEST(ReachableGarbage, StopsAtABoxedInStart) {
    RoomPicture picture = cleanPicture();
    picture[0] = ".*..................";
    picture[1] = "**..................";
    loadRoom(picture);
    EXPECT_EQ(reachableGarbage(0, 0), 1) << "only the start square itself";

    // Changing the picture does not change the room, so it has to be loaded again before the next
    // count.
    picture[0] = "**..................";
    loadRoom(picture);
    EXPECT_EQ(reachableGarbage(0, 0), 0) << "a start on an obstacle is not garbage";
}

// The wall has 5 squares in row 16 and 3 more in column 15, 8 in all, and closes off 3 rows of 4
// squares, 12 in all. Its corner at (16, 15) must be filled, since the search would slip through
// diagonally. Outside remain 380.
TEST(ReachableGarbage, LeavesOutAPocketBehindObstacles) {
    RoomPicture picture = cleanPicture();
    picture[16] = "...............*****";
    picture[17] = "...............*....";
    picture[18] = "...............*....";
    picture[19] = "...............*....";
    loadRoom(picture);
    EXPECT_EQ(reachableGarbage(0, 0), 400 - 8 - 12);
    EXPECT_EQ(reachableGarbage(19, 19), 12) << "from inside, only the pocket";
}

TEST(EvaluateRoom, SeedOneIsTheUnseededRoom) {
    const RoomResult room = evaluateRoom(1);
    EXPECT_EQ(room.seed, 1U);
    // Copies the room that evaluateRoom left in `original` before initGrid overwrites it. The
    // length is passed explicitly, so the copy does not depend on a terminating zero.
    RoomPicture generated;
    for (int r = 0; r < numrows; ++r) {
        generated[static_cast<std::size_t>(r)].assign(original[r], numcols);
    }
    // The C standard makes rand() without any srand() call behave as after srand(1), so seed 1
    // gives the room of a program that never seeds.
    std::srand(1);
    initGrid();
    for (int r = 0; r < numrows; ++r) {
        EXPECT_EQ(std::string(original[r], numcols), generated[static_cast<std::size_t>(r)]);
    }
    EXPECT_EQ(room.figures.totalMoves, 1) << "the placeholder made its move from (0, 0)";
    EXPECT_EQ(room.garbageReachable, reachableGarbage(0, 0));
}

TEST(EvaluateRoom, DiscardsTheStrategysOutput) {
    // Must exist before the loop, so that anything evaluateRoom lets through to std::cout ends up
    // in it.
    CoutCapture capture;
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        evaluateRoom(seed);
    }
    EXPECT_EQ(capture.text(), "");
}

// Collects the printed row in memory. The buffer and size of open_memstream are only dependable
// after a flush or close, so the stream is closed before they are read; the buffer then belongs to
// the caller, who must free it.
std::string csvOf(const RoomResult& room) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    printCsvRow(out, room);
    std::fclose(out);
    std::string row(text, size);
    std::free(text);
    return row;
}

TEST(PrintCsvRow, LeavesEfficiencyEmptyWithoutMoves) {
    RoomResult room;
    room.seed = 4294967295U;
    // The figures are garbage total, obstacles total, garbage missed, obstacles missing and moves.
    // Without moves there is nothing to divide by, so the efficiency column stays empty between
    // its commas. The score is still (0 swept + 100 obstacles left) / 400 = 25.
    room.figures = {300, 100, 300, 0, 0};
    room.garbageReachable = 12;
    EXPECT_EQ(csvOf(room), "4294967295,300,100,0,300,0,0,,25,12\n");
    // Swept is 300 - 10 = 290. Efficiency 290 / 300 = 96.67 and score (290 + 99) / 400 = 97.25
    // percent both lose their fraction, giving 96 and 97.
    room.figures = {300, 100, 10, 1, 300};
    EXPECT_EQ(csvOf(room), "4294967295,300,100,290,10,1,300,96,97,12\n");
}

// The mean score is (100 + 89 + 22) / 3 = 70.33. The room without moves is left out of the
// efficiency but counts in the mean of moves, (300 + 250 + 0) / 3 = 183.33. Swept garbage is
// summed before dividing: 550 / 890 = 61.80 percent.
TEST(Summary, ReportsTheRoomsForAPerson) {
    Summary summary;
    summary.add({7, {300, 100, 0, 0, 300}, 300});   // clean: score 100, efficiency 100
    summary.add({8, {290, 110, 40, 3, 250}, 280});  // score 89, efficiency 100
    summary.add({9, {310, 90, 310, 0, 0}, 310});    // no moves: score 22
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    summary.print(out);
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(printed,
              "Rooms: 3 (seeds 7 to 9)\n"
              "Score: mean 70.33, min 22 (seed 9), max 100\n"
              "Efficiency: mean 100.00, min 100, max 100 (over the 2 rooms with moves)\n"
              "Garbage swept: 550 of 890 reachable without running over an obstacle (61.80%)\n"
              "Obstacles run over: 3 in all, in 1 rooms\n"
              "Verdicts:\n"
              "         1  Well done!\n"
              "         1  Not bad - your robot is a bit sloppy though\n"
              "         0  So So - your robot might need a tune up\n"
              "         0  Not so great - your robot seems to be having a bad day\n"
              "         1  Hmmm - might want to call in some iRobot back-up for help.  Let me know "
              "if you have questions!\n"
              "Moves: mean 183.33\n");
}

// The report's number after `label`, from a transcript of vacuum.
std::string reported(const std::vector<std::string>& transcript, const std::string& label) {
    for (const std::string& line : transcript) {
        if (line.starts_with(label)) {
            const std::string rest = line.substr(label.size());
            // If no blank follows the number, find returns npos and substr keeps the rest of the
            // line.
            return rest.substr(0, rest.find(' '));
        }
    }
    // ADD_FAILURE records the failure and carries on, which a function returning a value needs;
    // the fatal assertions work only in void functions.
    ADD_FAILURE() << "no line starts with " << label;
    return "";
}

// Run without arguments, vacuum plays the same room as the evaluator's default first seed, 1, so
// both programs must report equal figures.
TEST(EvalProgram, OneRoomAgreesWithTheReportOfVacuum) {
    const std::vector<std::string> transcript = splitLines(runProgram(VACUUM_PROGRAM).out);
    const Outcome eval = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1 --csv");
    EXPECT_EQ(eval.status, 0);
    EXPECT_EQ(eval.err, "");
    const std::vector<std::string> csv = splitLines(eval.out);
    // Fatal, because the lines below index both rows.
    ASSERT_EQ(csv.size(), 2U);
    EXPECT_EQ(csv[0],
              "seed,garbageTotal,obstaclesTotal,garbageSweptUp,garbageMissed,obstaclesMissing,"
              "totalMoves,efficiency,score,garbageReachable");
    const std::string expected =
        "1," + reported(transcript, "Garbage total (original): ") + "," +
        reported(transcript, "Obstacles total (original): ") + "," +
        reported(transcript, "Garbage swept up: ") + "," +
        reported(transcript, "Garbage Missed = ") + "," +
        reported(transcript, "Obstacles Missing = ") + "," +
        reported(transcript, "Total Moves taken = ") + "," +
        reported(transcript, "Cleaning efficiency = garbage swept up/totalMoves = %") + "," +
        reported(transcript, "Final normalized score out of 100 possible = ") + ",";
    // The report of vacuum has no figure for reachable garbage, so the last column is cut off
    // after its comma: a row ending in ",25,12" is compared as ",25,".
    EXPECT_EQ(csv[1].substr(0, csv[1].rfind(',') + 1), expected);
}

// State left over from one room, such as the grid or the random sequence, would make the second
// row differ from that of seed 6 run alone. Row 0 is the header, and at(1) throws if a run printed
// no room.
TEST(EvalProgram, RoomsInARowMatchEachRoomAlone) {
    const Outcome both = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 2 --first-seed 5 --csv");
    const Outcome first = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1 --first-seed 5 --csv");
    const Outcome second = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1 --first-seed 6 --csv");
    const std::vector<std::string> rows = splitLines(both.out);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[1], splitLines(first.out).at(1));
    EXPECT_EQ(rows[2], splitLines(second.out).at(1));
    EXPECT_EQ(runProgram(VACUUM_EVAL_PROGRAM, "--rooms 2 --first-seed 5 --csv").out, both.out)
        << "the same command prints the same bytes";
}

// On Linux, each write to /dev/full fails for lack of space. Small output may sit in a buffer
// until it is flushed, so the failure may only show at the end, and the program has to notice it
// there too. Only standard output is redirected, which leaves the message readable.
TEST(EvalProgram, ReportsAFailedWrite) {
    for (const char* arguments :
         {"--rooms 3 >/dev/full", "--rooms 3 --csv >/dev/full", "--help >/dev/full"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = runProgram(VACUUM_EVAL_PROGRAM, arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err,
                  "vacuum-eval: cannot write to standard output: No space left on device\n");
    }
}

// Seeds 7 to 9 are asked for, and this program gets stuck on seed 8. The row of seed 7 must still
// come out although the run is cut short, and status 3 sets this case apart from a failed write
// (1) and a bad command line (2).
TEST(EvalProgram, EndsWhenTheStrategyOverrunsTheTimeLimit) {
    const Outcome outcome =
        runProgram(VACUUM_EVAL_STUCK_PROGRAM, "--rooms 3 --first-seed 7 --csv --time-limit 1");
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err,
              "vacuum-eval: the strategy did not return within the time limit of 1 s on the room "
              "of seed 8\n");
    const std::vector<std::string> rows = splitLines(outcome.out);
    ASSERT_EQ(rows.size(), 2U) << "the header and the room that was finished";
    EXPECT_TRUE(rows[1].starts_with("7,"));
}

}  // namespace
