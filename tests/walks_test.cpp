// The walks read from the rooms' data: compact moves, what a room's line
// holds, and the data refused when it is not an evaluation's rooms.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "room.h"
#include "support.h"
#include "walks.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

// Letters run row by row over the nine squares around the robot: from 5, 5 to 6, 5 is row 2,
// column 1 of that block, 2 * 3 + 1 = 7, hence "h". Staying put is "e". Only the distance decides,
// so -1, -1 from 0, 0 is still "a" though it lies outside the room.
TEST(CompactMove, WritesAStepAsALetterAndAnyOtherRequestInFull) {
    struct Case {
        int fromRow, fromCol, row, col;
        std::string expected;
    };
    const Case cases[] = {
        {5, 5, 4, 4, "a"},       {5, 5, 4, 5, "b"},     {5, 5, 4, 6, "c"},
        {5, 5, 5, 4, "d"},       {5, 5, 5, 5, "e"},     {5, 5, 5, 6, "f"},
        {5, 5, 6, 4, "g"},       {5, 5, 6, 5, "h"},     {5, 5, 6, 6, "i"},
        {0, 0, -1, -1, "a"},     {0, 0, 2, 0, "(2,0)"}, {19, 19, 0, 0, "(0,0)"},
        {0, 0, -7, 3, "(-7,3)"}, {3, 3, 3, 5, "(3,5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(compactMove(c.fromRow, c.fromCol, c.row, c.col), c.expected);
    }
}

// A room's line of the rooms' data: seed 1, a room of garbage (or of
// `square`), its robot starting on `start`, with the given log.
std::string oneRoom(const std::string& moves, int requested, const std::string& start = "[0,0]",
                    char square = '.', std::uint64_t seed = 1) {
    // Becomes the rows as quoted strings with commas between them, for the "squares" array.
    std::string room;
    for (int row = 0; row < numrows; ++row) {
        room += std::string(row > 0 ? "," : "") + "\"" + std::string(numcols, square) + "\"";
    }
    // The requested count is written as given and not derived from the moves, so a caller has to
    // add up the runs itself, or differ on purpose. The walk is padded to 16 digits for seeds
    // below 100. The escapes in the detail stand in raw strings, so the reader under test has to
    // decode them.
    return "{\"seed\":" + std::to_string(seed) +
           R"(,"outcome":"crashed","detail":"uncaught \"x\" \u00e9 \ud83d\ude00 a\/b \u202e",)"
           R"("figures":{"garbageTotal":400,"obstaclesTotal":0,"garbageMissed":0,)"
           R"("obstaclesMissing":0,"totalMoves":0,"garbageReachable":400,"leastMoves":399},)"
           R"("movesRequested":)" +
           std::to_string(requested) + R"(,"walk":"00000000000000)" + (seed < 10 ? "0" : "") +
           std::to_string(seed) + R"(","squares":[)" + room + "],\"start\":" + start +
           ",\"moves\":[" + moves + "]}\n";
}

TEST(ReadWalks, ReadsTheWalksOfTheRoomsData) {
    TempFolder folder;
    // The second room without its log, as the data keeps it past the first rooms.
    std::string second = oneRoom("", 0, "[0,0]", '.', 2);
    // "squares", "start" and "moves" come last, so cutting from there drops the log together with
    // the closing brace, which is put back below.
    second.erase(second.find(",\"squares\""), std::string::npos);
    second += "}\n";
    const std::string path = folder.write(
        "rooms.jsonl",
        oneRoom("[1,1,1],[9,9,0],[-1,0,0,1000],[2,2,1],[5,5,2,7]", 1010, "[0,0]", '*') + second);
    // With a limit of 1 the second room needs no log; its fingerprint and detail are still read.
    const Walks walks = readWalks(path, 1);
    ASSERT_EQ(walks.error, "");
    EXPECT_EQ(walks.fingerprints, (std::vector<std::uint64_t>{1, 2})) << "as the data says";
    ASSERT_EQ(walks.kept.size(), 1U) << "only as many in full as asked";
    const ShownWalk& walk = walks.kept[0];
    EXPECT_EQ(walk.number, 1U);
    EXPECT_EQ(walk.room[4], std::string(numcols, '*'));
    // Traced from 0, 0: "i" to 1, 1; 9, 9 refused; -1, 0 refused 1000 times; "i" from 1, 1 to 2,
    // 2; then 5, 5 with its count of 7. That makes 1 + 1 + 1000 + 1 + 7 = 1010 requests.
    EXPECT_EQ(walk.moves, "i(9,9)(-1,0)*1000i(5,5)+7")
        << "a refused request leaves the robot where it was; a run is written with its count";
    EXPECT_EQ(walk.movesRequested, 1010U);
    EXPECT_FALSE(walk.movesCut);
    EXPECT_EQ(walk.outcome, "crashed");
    // The surrogate pair becomes one four-byte character, while the text-direction control U+202E
    // stays a visible escape.
    EXPECT_EQ(walks.details[0], "uncaught \"x\" \xc3\xa9 \xf0\x9f\x98\x80 a/b \\u202e")
        << "made safe";
    EXPECT_EQ(walks.details[1], walks.details[0]);
    // Two moves requested but one logged marks the walk as cut.
    EXPECT_TRUE(readWalks(folder.write("cut.jsonl", oneRoom("[1,1,1]", 2)), 1).kept[0].movesCut);
}

TEST(ReadWalks, RefusesDataThatIsNotAnEvaluationsRooms) {
    TempFolder folder;
    const std::string path = folder.file("rooms.jsonl");
    const std::string breaks = path + ":1: not a room's data: its moves break the move rule";
    struct Case {
        std::string text;
        std::string error;
    };
    // Lacks its closing brace until the last case adds it. As the first room it falls within the
    // limit of 1, so its log is required.
    std::string unlogged = oneRoom("", 0);
    unlogged.erase(unlogged.find(",\"squares\""), std::string::npos);
    // From 0, 0 a step to 1, 1 marked refused and a jump to 5, 5 marked made both break the rule.
    // A made move takes no count, an entry marked 2 needs one, and a count of 0 is out of range.
    const Case cases[] = {
        {"{\"seed\":1}\n", path + ":1: not a room's data: no \"outcome\""},
        {oneRoom("[1,1,0]", 1), breaks},
        {oneRoom("[5,5,1]", 1), breaks},
        {oneRoom("[1,1,1,2]", 2),
         path + ":1: not a room's data: \"moves\" holds an entry that is not one"},
        {oneRoom("[5,5,2]", 1),
         path + ":1: not a room's data: \"moves\" holds an entry that is not one"},
        {oneRoom("[5,5,0,0]", 0), path + ":1: not a room's data: \"moves\" out of range"},
        {oneRoom("", 0, "[20,0]"), path + ":1: not a room's data: \"start\" out of range"},
        {oneRoom("", 0, "[0,0]", '<'),
         path +
             ":1: not a room's data: \"squares\" holds other than a row of garbage and obstacles"},
        {unlogged + "}\n", path + ":1: not a room's data: no \"squares\", \"start\" or \"moves\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same file, so the expected errors can share one path.
        writeFile(path, c.text);
        EXPECT_EQ(readWalks(path, 1).error, "vacuum-grade: " + c.error);
    }
    // A file that cannot be read is reported without a line number.
    EXPECT_EQ(readWalks(path + ".missing", 1).error,
              "vacuum-grade: cannot read " + path + ".missing");
}

}  // namespace
