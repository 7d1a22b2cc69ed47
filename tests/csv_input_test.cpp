/*
 * Checks readCsvFiles from two sides: text it must refuse, with the exact message, and files it
 * must read back unchanged. The refused texts are mostly a valid header and row with something
 * altered, written to a temporary folder and compared by whole message. The accepted files are
 * made from rooms built in memory by okRoom and failedRoom, sent through the program's own CSV
 * writer by writeCsv, read again and compared field by field in expectSameRooms. The strings at
 * the top are shared by both sides and are built from one another, so their order of definition
 * matters.
 */
#include "csv_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "csv.h"
#include "support.h"
#include "support_results.h"

using namespace vacuum;

namespace {

// The cases below cut this string by position: substr(4) drops "seed", size() - 1 drops the
// newline, and size() - 9 drops ",outcome" with its newline. A change to the first or last column
// has to be carried over to those numbers.
const std::string header =
    "seed,garbageTotal,obstaclesTotal,garbageSweptUp,garbageMissed,obstaclesMissing,totalMoves,"
    "efficiency,score,garbageReachable,leastMoves,outcome\n";
// Puts two columns in place of "seed", which makes 13 columns where the seed header has 12.
const std::string roomHeader = "room,line" + header.substr(4);
// 290 of 300 swept in 580 moves, two obstacles run over: efficiency 50, score 97.
const std::string goodRow = "1,300,100,290,10,2,580,50,97,295,300,ok\n";

// The whole message is compared, so a text with more than one fault also fixes which of them is
// reported.
struct BadCase {
    std::string text;      // the file's content
    std::string expected;  // the message after "vacuum-eval: ", PATH for the file's path
    std::string name;
};

// Figures that depend on each other are altered together where an earlier check would otherwise
// answer. With 298 swept in 1 move the efficiency is given as 298 * 100 / 1 = 29800, so the
// complaint is about the moves; with 101 obstacles missing the score is 100 * (400 - 10 - 101) /
// 400 = 72, rounded down. Other texts show the order of the checks: garbageMissed 301 also breaks
// the sum with garbageSweptUp, yet its range is reported, and efficiency 101 is called out of
// range before it is called wrong.
const BadCase badCases[] = {
    {"", "PATH: empty file, expected a vacuum-eval CSV header", "EmptyFile"},
    {header, "PATH: no rooms, only the header", "HeaderOnly"},
    {"sed" + header.substr(4) + goodRow,
     "PATH:1: wrong header: column 1 is \"sed\", expected \"seed\" or \"room\"",
     "HeaderFirstColumn"},
    {header.substr(0, header.size() - 9) + "\n" + goodRow,
     "PATH:1: wrong header: column 12 \"outcome\" is missing", "HeaderWithoutOutcome"},
    {header.substr(0, header.size() - 1) + ",detail\n" + goodRow,
     "PATH:1: wrong header: 13 columns, expected 12 ending in \"outcome\"", "HeaderTooLong"},
    {"seed,garbageTotal,obstacleTotal" + header.substr(header.find(",garbageSweptUp")) + goodRow,
     "PATH:1: wrong header: column 3 is \"obstacleTotal\", expected \"obstaclesTotal\"",
     "HeaderMisspelt"},
    {header.substr(0, header.size() - 1) + "\r\n" + goodRow,
     "PATH:1: carriage return (CR) in the line: lines must end in a newline only, as --csv writes "
     "them",
     "CarriageReturnInHeader"},
    {header + "1,300,100,290,10,2,580,50,97,295,300,ok\r\n",
     "PATH:2: carriage return (CR) in the line: lines must end in a newline only, as --csv writes "
     "them",
     "CarriageReturnInRow"},
    {header + goodRow + "\n", "PATH:3: empty line, expected a room's 12 fields", "EmptyLine"},
    {header + "1,300,100,290,10,2,580,50,97,295,300\n", "PATH:2: 11 fields, expected 12",
     "TooFewFields"},
    {header + "1,300,100,290,10,2,580,50,97,295,300,ok,\n", "PATH:2: 13 fields, expected 12",
     "TooManyFields"},
    {header + "some words\n", "PATH:2: 1 field, expected 12", "StrayText"},
    {header + "-1,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed \"-1\" is not a plain decimal number", "NegativeSeed"},
    {header + "+1,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed \"+1\" is not a plain decimal number", "SignedSeed"},
    {header + "1,300,100,290,10,2,580,50.5,97,295,300,ok\n",
     "PATH:2: efficiency \"50.5\" is not a plain decimal number", "DecimalPoint"},
    {header + "1, 300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: garbageTotal \" 300\" is not a plain decimal number", "Blank"},
    {header + "1\t,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed \"1\\x09\" is not a plain decimal number", "ControlCharacterShown"},
    {header + ",300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed is empty, expected a number", "EmptySeed"},
    {header + "0,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed 0 is out of range (1 to 4294967295)", "SeedZero"},
    {header + "4294967296,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed 4294967296 is out of range (1 to 4294967295)", "SeedTooLarge"},
    {header + "123456789012345678901234,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: seed 123456789012345678901234 is out of range (1 to 4294967295)", "SeedPast64Bits"},
    {roomHeader + "10000001,1,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: room 10000001 is out of range (1 to 10000000)", "RoomTooLarge"},
    {"room" + header.substr(4) + goodRow,
     "PATH:1: wrong header: column 2 is \"garbageTotal\", expected \"line\"",
     "RoomHeaderWithoutLine"},
    {roomHeader + goodRow, "PATH:2: 12 fields, expected 13", "RoomRowWithoutLine"},
    {roomHeader + "1,0,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: line 0 is out of range (1 to 9999999999999999999)", "RoomOnLineZero"},
    {roomHeader + "1,x,300,100,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: line \"x\" is not a plain decimal number", "RoomOnLineNotANumber"},
    {header + "1,401,0,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: garbageTotal 401 is out of range (0 to 400)", "GarbageTotalTooLarge"},
    {header + "1,300,99,290,10,2,580,50,97,295,300,ok\n",
     "PATH:2: garbageTotal 300 and obstaclesTotal 99 do not add up to the room's 400 squares",
     "TotalsNot400"},
    {header + "1,300,100,291,10,2,580,50,97,295,300,ok\n",
     "PATH:2: garbageSweptUp 291 plus garbageMissed 10 is not garbageTotal 300", "SweptPlusMissed"},
    {header + "1,300,100,290,301,2,580,50,97,295,300,ok\n",
     "PATH:2: garbageMissed 301 is out of range (0 to garbageTotal 300)", "MissedPastTotal"},
    {header + "1,300,100,290,10,101,580,50,72,295,300,ok\n",
     "PATH:2: obstaclesMissing 101 is out of range (0 to obstaclesTotal 100)",
     "ObstaclesMissingPastTotal"},
    {header + "1,300,100,290,10,2,2147483648,0,97,295,300,ok\n",
     "PATH:2: totalMoves 2147483648 is out of range (0 to 2147483647)", "MovesPastInt"},
    {header + "1,300,100,290,10,2,580,,97,295,300,ok\n",
     "PATH:2: efficiency is empty, but totalMoves is 580", "EfficiencyMissing"},
    {header + "1,300,100,0,300,0,0,0,25,295,300,ok\n",
     "PATH:2: efficiency is \"0\", but with totalMoves 0 there is none: expected it empty",
     "EfficiencyWithoutMoves"},
    {header + "1,300,100,290,10,2,580,51,97,295,300,ok\n",
     "PATH:2: efficiency 51 is not garbageSweptUp * 100 / totalMoves = 50", "EfficiencyWrong"},
    {header + "1,300,100,290,10,2,580,50,98,295,300,ok\n",
     "PATH:2: score 98 is not 100 * (400 - garbageMissed - obstaclesMissing) / 400 = 97",
     "ScoreWrong"},
    {header + "1,300,100,290,10,2,580,50,97,301,301,ok\n",
     "PATH:2: garbageReachable 301 is out of range (0 to garbageTotal 300)", "ReachablePastTotal"},
    {header + "1,300,100,290,10,2,580,50,97,295,294,ok\n",
     "PATH:2: leastMoves 294 is out of range (garbageReachable 295 to twice garbageReachable "
     "590)",
     "LeastMovesBelowReachable"},
    {header + "1,300,100,290,10,2,580,50,97,295,160001,ok\n",
     "PATH:2: leastMoves 160001 is out of range (garbageReachable 295 to twice garbageReachable "
     "590)",
     "LeastMovesTooLarge"},
    {header + "1,300,100,290,10,2,580,50,97,295,591,ok\n",
     "PATH:2: leastMoves 591 is out of range (garbageReachable 295 to twice garbageReachable "
     "590)",
     "LeastMovesPastAWalkThereAndBack"},
    {header + "1,300,100,298,2,0,1,29800,99,298,298,ok\n",
     "PATH:2: garbageSweptUp 298 plus obstaclesMissing 0 is more than totalMoves 1: each square "
     "swept or run over takes a move",
     "MoreSweptThanMoves"},
    {header + "1,300,100,290,10,20,300,96,92,295,300,ok\n",
     "PATH:2: garbageSweptUp 290 plus obstaclesMissing 20 is more than totalMoves 300: each "
     "square swept or run over takes a move",
     "MoreSweptAndRunOverThanMoves"},
    {header + "1,300,100,290,10,2,580,101,97,295,300,ok\n",
     "PATH:2: efficiency 101 is out of range (0 to 100)", "EfficiencyPast100"},
    {header + "1,300,100,295,5,0,299,98,98,295,300,ok\n",
     "PATH:2: garbageSweptUp 295 is all of garbageReachable and no obstacle was run over, but "
     "totalMoves 299 is fewer than leastMoves 300",
     "ExactCleanSweepBelowTheLeast"},
    {header + "1,300,100,296,4,0,600,49,99,295,300,ok\n",
     "PATH:2: garbageSweptUp 296 is more than garbageReachable 295, but no obstacle was run over "
     "to reach more",
     "MoreThanReachableWithoutRunningOver"},
    {header + "1,300,100,290,10,2,580,50,97,295,300,done\n",
     "PATH:2: outcome \"done\" is not one of ok, crashed, timed-out, move-limit, tampered, "
     "forbidden, memory-limit",
     "UnknownOutcome"},
    {header + "1,300,100,290,10,2,580,50,97,295,300,\n",
     "PATH:2: outcome \"\" is not one of ok, crashed, timed-out, move-limit, tampered, "
     "forbidden, memory-limit",
     "EmptyOutcome"},
    {header + "1,300,100,,,,,,,295,300,ok\n", "PATH:2: garbageSweptUp is empty, expected a number",
     "OkWithoutFigures"},
    {header + "1,300,100,,,,580,,,295,300,crashed\n",
     "PATH:2: totalMoves is \"580\", but a room whose outcome is crashed has no strategy figures: "
     "expected it empty",
     "CrashedWithFigures"},
    {header + goodRow + "2,300,100,290,10,2,580,50,97,295,300,ok\n" +
         "1,300,100,,,,,,,295,300,timed-out\n",
     "seed 1 appears twice: PATH:2 and PATH:4", "SeedTwiceInOneFile"},
};

class CsvInputBad : public testing::TestWithParam<BadCase> {};

TEST_P(CsvInputBad, IsRefusedNamingFileAndLine) {
    const BadCase& c = GetParam();
    const TempFolder folder;
    const std::string path = folder.write(c.name + ".csv", c.text);
    std::string expected = c.expected;
    // The path is known only at run time, and a message may name it twice, as for a seed repeated
    // in one file, so the loop runs until no PATH is left. Each search starts again from the
    // front, so a case name, which becomes part of the path, must not contain PATH in capitals.
    for (std::size_t at; (at = expected.find("PATH")) != std::string::npos;) {
        expected.replace(at, 4, path);
    }
    const CsvRooms read = readCsvFiles({path});
    EXPECT_EQ(read.error, "vacuum-eval: " + expected);
    // Reading is all or nothing: rooms read before the fault, such as the first two rows of the
    // repeated seed case, are not handed out either.
    EXPECT_TRUE(read.rooms.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, CsvInputBad, testing::ValuesIn(badCases),
                         [](const testing::TestParamInfo<BadCase>& param) {
                             // The name serves as both test name and file name, so it has to be
                             // unique and keep to letters, digits and underscores.
                             return param.param.name;
                         });

TEST(CsvInput, RefusesFilesThatCannotBeRead) {
    const TempFolder folder;
    const std::string missing = folder.file("no_such_file.csv");
    // The end of the message is the system's own text for the error, here the POSIX wording for a
    // path that doesn't exist.
    EXPECT_EQ(readCsvFiles({missing}).error,
              "vacuum-eval: " + missing + ": cannot be read: No such file or directory");
    const std::string inner = folder.file("folder");
    std::filesystem::create_directories(inner);
    // A folder exists but can't be read as a file, which gives a different system error from a
    // missing path.
    EXPECT_EQ(readCsvFiles({inner}).error,
              "vacuum-eval: " + inner + ": cannot be read: Is a directory");
    EXPECT_EQ(readCsvFiles({}).error, "vacuum-eval: no CSV file given");
}

// Builds a room that passes the reader's cross-checks as long as the caller's figures fit
// together. Obstacles fill the room up to 400 squares, and all garbage counts as reachable, so no
// sweep can exceed it. The least moves must lie between the reachable garbage and twice that: 300
// gives min(600, 307) = 307, while 0 gives 0, where adding 7 alone would break the upper limit. A
// sweep that misses nothing and runs over nothing needs at least that many moves, as with 310
// garbage, 317 least and 320 made.
RoomResult okRoom(std::uint64_t number, int garbageTotal, int missed, int obstaclesMissing,
                  int moves) {
    return roomResult(number, {garbageTotal, 400 - garbageTotal, missed, obstaclesMissing, moves},
                      garbageTotal, std::min(2 * garbageTotal, garbageTotal + 7));
}

// A room that failed has no strategy figures in the file, so missed, missing and moves are 0 here
// to match what is expected back. Its least moves sit right at the upper limit, twice the
// reachable garbage: 310 gives 155 and 310. That needs an even garbageTotal, since 311 would give
// 155 and 311, one more than the reader allows.
RoomResult failedRoom(std::uint64_t number, int garbageTotal, Outcome outcome) {
    return roomResult(number, {garbageTotal, 400 - garbageTotal, 0, 0, 0}, garbageTotal / 2,
                      garbageTotal, outcome);
}

// Writes the rooms as --csv does and returns the file's path.
std::string writeCsv(const TempFolder& folder, const std::string& name, Numbering numbering,
                     const std::vector<RoomResult>& rooms) {
    const std::string path = folder.file(name);
    // Binary mode keeps newlines as they are on every platform; the reader refuses a line with a
    // carriage return.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // Header and rows get the same numbering, since it decides whether a row starts with one field
    // or with two.
    printCsvHeader(out, numbering);
    for (const RoomResult& room : rooms) {
        printCsvRow(out, numbering, room);
    }
    // Closing flushes what is still buffered, so the caller can read the file as soon as it has
    // the path.
    std::fclose(out);
    return path;
}

void expectSameRooms(const std::vector<RoomResult>& read, const std::vector<RoomResult>& wanted) {
    // A fatal check, because the loop indexes both vectors by the size of the first. It ends only
    // this function; the calling test goes on.
    ASSERT_EQ(read.size(), wanted.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("room " + std::to_string(wanted[i].number));
        const Figures& f = read[i].figures;
        const Figures& w = wanted[i].figures;
        EXPECT_EQ(read[i].number, wanted[i].number);
        // Seed files have no line column, so there both sides must hold the value a room has when
        // no line is set.
        EXPECT_EQ(read[i].line, wanted[i].line);
        EXPECT_EQ(f.garbageTotal, w.garbageTotal);
        EXPECT_EQ(f.obstaclesTotal, w.obstaclesTotal);
        EXPECT_EQ(f.garbageMissed, w.garbageMissed);
        EXPECT_EQ(f.obstaclesMissing, w.obstaclesMissing);
        // Garbage swept, efficiency and score aren't compared, as they follow from the figures
        // above; the reader itself refuses a row where they disagree.
        EXPECT_EQ(f.totalMoves, w.totalMoves);
        EXPECT_EQ(read[i].garbageReachable, wanted[i].garbageReachable);
        EXPECT_EQ(read[i].leastMoves, wanted[i].leastMoves);
        EXPECT_EQ(read[i].outcome, wanted[i].outcome);
        // The format has no column for the detail, so it must come back empty whatever the written
        // room held.
        EXPECT_EQ(read[i].detail, "");
    }
}

// Rooms of every kind the writer tells apart: moves or none, every outcome,
// the largest seed and move count.
const std::vector<RoomResult> writtenRooms = {
    okRoom(1, 300, 10, 2, 580),
    okRoom(2, 300, 300, 0, 0),
    okRoom(3, 400, 0, 0, 2147483647),
    okRoom(4, 0, 0, 400, 400),
    failedRoom(5, 310, Outcome::crashed),
    failedRoom(6, 290, Outcome::timedOut),
    failedRoom(7, 280, Outcome::moveLimit),
    failedRoom(8, 270, Outcome::tampered),
    okRoom(4294967295, 250, 1, 1, 251),
};

// Rooms 2 and 3 cover two cases that are easily confused: without moves the efficiency field is
// empty, while 400 swept in 2147483647 moves gives a real 0.
TEST(CsvInput, ReadsBackWhatTheWriterWrote) {
    const TempFolder folder;
    const CsvRooms read =
        readCsvFiles({writeCsv(folder, "roundtrip.csv", Numbering::seeds, writtenRooms)});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.numbering, Numbering::seeds);
    // The written rooms are already in order of number, so the reader's sorting can't hide or
    // cause a difference.
    expectSameRooms(read.rooms, writtenRooms);
}

TEST(CsvInput, ReadsRoomFileNumberingAndALastLineWithoutNewline) {
    const TempFolder folder;
    std::vector<RoomResult> rooms = {okRoom(1, 300, 10, 2, 580), okRoom(10000000, 310, 0, 0, 320)};
    rooms[0].line = 1;
    // The largest line the reader accepts. It is past the signed 64-bit limit of
    // 9223372036854775807 but fits in an unsigned one, hence the suffix.
    rooms[1].line = 9999999999999999999U;
    std::string text = readFile(writeCsv(folder, "nonewline.csv", Numbering::file, rooms));
    // Makes sure that what pop_back takes off is the final newline and not part of the last
    // outcome.
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    const CsvRooms read = readCsvFiles({folder.write("nonewline.csv", text)});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.numbering, Numbering::file);
    expectSameRooms(read.rooms, rooms);
}

// Neither file is sorted in itself: the first holds seeds 5, 2 and 4294967295, the second 3, 1 and
// 4, so reading the files in turn wouldn't give the expected order.
TEST(CsvInput, MergesFilesSortedByNumber) {
    const TempFolder folder;
    const std::string first = writeCsv(folder, "shard1.csv", Numbering::seeds,
                                       {writtenRooms[4], writtenRooms[1], writtenRooms[8]});
    const std::string second = writeCsv(folder, "shard2.csv", Numbering::seeds,
                                        {writtenRooms[2], writtenRooms[0], writtenRooms[3]});
    // A file with only a header is refused when it stands alone, but is accepted here because
    // other files supply rooms.
    const std::string empty = folder.write("shard3.csv", header);
    const CsvRooms read = readCsvFiles({first, empty, second});
    EXPECT_EQ(read.error, "");
    // The order is by value, not by text, which would put 4294967295 between 4 and 5.
    expectSameRooms(read.rooms, {writtenRooms[0], writtenRooms[1], writtenRooms[2], writtenRooms[3],
                                 writtenRooms[4], writtenRooms[8]});
}

TEST(CsvInput, RefusesAcrossFiles) {
    const TempFolder folder;
    const std::string first =
        folder.write("across1.csv", header + goodRow + "17" + goodRow.substr(1));
    const std::string second =
        folder.write("across2.csv", header + "2" + goodRow.substr(1) + "17" + goodRow.substr(1));
    EXPECT_EQ(readCsvFiles({first, second}).error,
              "vacuum-eval: seed 17 appears twice: " + first + ":3 and " + second + ":3");

    const std::string rooms = folder.write("across3.csv", roomHeader + "2,1" + goodRow.substr(1));
    EXPECT_EQ(readCsvFiles({first, rooms}).error, "vacuum-eval: " + rooms +
                                                      ":1: rooms numbered by \"room\", but " +
                                                      first + " numbers them by \"seed\"");

    const std::string onlyHeader = folder.write("across4.csv", header);
    // The same file may be given twice here, since without rows no seed can repeat. It counts as
    // two files, and the message names none of them, unlike the one for a single file with only a
    // header.
    EXPECT_EQ(readCsvFiles({onlyHeader, onlyHeader}).error,
              "vacuum-eval: no rooms in any of the 2 files");

    // A fault in a later file is named there.
    const std::string bad = folder.write("across5.csv", header + "x" + goodRow.substr(1));
    EXPECT_EQ(readCsvFiles({first, bad}).error,
              "vacuum-eval: " + bad + ":2: seed \"x\" is not a plain decimal number");
}

}  // namespace
