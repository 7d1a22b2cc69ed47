// The rooms' data that vacuum-eval writes for programs: written and read
// back, hostile texts made safe, corrupt files refused by file and line.
#include "room_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "safe_text.h"
#include "support.h"
#include "support_results.h"
#include "walk.h"

using namespace vacuum;

namespace {

using namespace std::string_literals;

// A room of garbage with an obstacle in row 4.
struct FixtureRoom {
    // Fills whole rows: row 4 is 20 obstacles and the other 19 rows are 380 squares of garbage,
    // the totals that resultOf gives. The rows are plain characters with no terminating NUL.
    FixtureRoom() {
        for (int row = 0; row < numrows; ++row) {
            std::memset(squares[row], row == 4 ? obstacle : garbage, numcols);
        }
    }
    char squares[numrows][numcols];
};

// Only the number, outcome and detail vary from room to room. The figures are fixed and nearly all
// different, so a member read back into the wrong place shows.
RoomResult resultOf(std::uint64_t number, Outcome outcome, std::string detail) {
    RoomResult result = roomResult(number,
                                   {.garbageTotal = 380,
                                    .obstaclesTotal = 20,
                                    .garbageMissed = 7,
                                    .obstaclesMissing = 1,
                                    .totalMoves = 402},
                                   379, 378, outcome, std::move(detail));
    // The line differs from the number, so the two cannot be mixed up unnoticed. With seeds it
    // must not come back at all.
    result.line = number * 21;
    return result;
}

TEST(RoomData, ReadsBackWhatItWroteWithEveryTextMadeSafe) {
    // These hold quotes and markup, control characters, invisible and direction-changing
    // characters, and bytes that are not valid UTF-8. The `s` suffix keeps the text after the
    // embedded NUL, which a plain literal would lose on conversion to a string.
    const std::string hostile[] = {
        "",
        "uncaught \"x\" \\ a/b </script> <!--",
        "nul \0 bell \a esc \x1b[31m del \x7f tab\tline\n"s,
        "bidi \u202e evil \u2066 isolate \u200b zero-width \u2028 separator",
        "invalid \xff\xfe \xc0\xaf overlong \xed\xa0\x80 surrogate \xf0\x9f\x98\x80 emoji",
    };
    for (const Numbering numbering : {Numbering::seeds, Numbering::file}) {
        TempFolder folder;
        const std::string path = folder.file("rooms.jsonl");
        RoomRecord record;
        std::memcpy(record.room, FixtureRoom().squares, sizeof record.room);
        record.startRow = 3;
        record.startCol = 5;
        record.movesRequested = 77;
        std::vector<MoveRequest>& moves = record.moves;
        // The requests mix allowed and refused ones and repeat one of them, so the comparison
        // after reading also covers the `count` and `mixed` that keepRequest sets.
        keepRequest(moves, 1, 1, true);
        keepRequest(moves, 9, 9, false);
        keepRequest(moves, 9, 9, false);
        keepRequest(moves, 2, 3, false);
        keepRequest(moves, 2, 2, true);
        RoomDataWriter writer(path, numbering);
        ASSERT_EQ(writer.error(), "");
        // Two rooms more than the limit for logs, so the file holds rooms both with and without
        // one.
        const std::size_t rooms = maxDataWalks + 2;
        for (std::size_t i = 0; i < rooms; ++i) {
            record.result = resultOf(i + 1, i % 2 == 0 ? Outcome::crashed : Outcome::ok,
                                     hostile[i % std::size(hostile)]);
            // The value differs for each room and needs all 64 bits: it is too big for a signed
            // integer and would lose digits as a floating-point number.
            record.walkFingerprint = 0xfedcba9876543210u - i;
            writer.add(record);
        }
        ASSERT_TRUE(writer.finish()) << writer.error();

        const std::string text = readFile(path);
        // One of the details contains a newline. If it were written raw, there would be more lines
        // than rooms.
        EXPECT_EQ(splitLines(text).size(), rooms) << "one line a room";
        // The set is the newline and the characters from space to '~', so DEL and every byte above
        // it count as failures too.
        EXPECT_EQ(text.find_first_not_of(
                      "\n !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                      "abcdefghijklmnopqrstuvwxyz{|}~"),
                  std::string::npos)
            << "printable ASCII only";

        RoomDataReader reader(path);
        // The same object takes each room in turn, so the reader has to clear `logged` when the
        // first room without a log follows one that had it.
        RoomData read;
        for (std::size_t i = 0; i < rooms; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(reader.next(read)) << reader.error();
            const RoomResult want = resultOf(i + 1, i % 2 == 0 ? Outcome::crashed : Outcome::ok,
                                             hostile[i % std::size(hostile)]);
            EXPECT_EQ(read.result.number, want.number);
            // A seed has no line in a room file, so the line given to the writer is dropped and
            // reads as 0.
            EXPECT_EQ(read.result.line, numbering == Numbering::file ? want.line : 0U);
            EXPECT_EQ(read.result.outcome, want.outcome);
            // The text comes back in its safe form: making it safe is not undone by reading.
            EXPECT_EQ(read.result.detail, safeText(want.detail));
            EXPECT_EQ(read.result.figures.garbageMissed, 7);
            EXPECT_EQ(read.result.figures.obstaclesMissing, 1);
            EXPECT_EQ(read.result.figures.totalMoves, 402);
            EXPECT_EQ(read.result.garbageReachable, 379);
            EXPECT_EQ(read.result.leastMoves, 378);
            EXPECT_EQ(read.movesRequested, 77U);
            EXPECT_EQ(read.walkFingerprint, 0xfedcba9876543210u - i);
            ASSERT_EQ(read.logged, i < maxDataWalks) << "the log of the first rooms only";
            if (read.logged) {
                EXPECT_EQ(read.squares[4], std::string(numcols, obstacle));
                EXPECT_EQ(read.squares[0], std::string(numcols, garbage));
                EXPECT_EQ(read.startRow, 3);
                EXPECT_EQ(read.startCol, 5);
                ASSERT_EQ(read.moves.size(), moves.size());
                for (std::size_t m = 0; m < moves.size(); ++m) {
                    EXPECT_EQ(read.moves[m].row, moves[m].row);
                    EXPECT_EQ(read.moves[m].col, moves[m].col);
                    EXPECT_EQ(read.moves[m].allowed, moves[m].allowed);
                    EXPECT_EQ(read.moves[m].mixed, moves[m].mixed);
                    EXPECT_EQ(read.moves[m].count, moves[m].count);
                }
            }
        }
        // The end of the file and a fault both return false; the empty error tells that this is
        // the end.
        EXPECT_FALSE(reader.next(read));
        EXPECT_EQ(reader.error(), "");
        EXPECT_EQ(reader.numbering(), numbering);
    }
}

TEST(RoomData, RefusesACorruptFileByItsLine) {
    TempFolder folder;
    // A complete record without a log. Each bad line below is this one with a single thing wrong,
    // so the message can be put down to that change.
    const std::string good =
        R"({"seed":1,"outcome":"ok","detail":"","figures":{"garbageTotal":1,"obstaclesTotal":0,)"
        R"("garbageMissed":0,"obstaclesMissing":0,"totalMoves":1,"garbageReachable":1,)"
        R"("leastMoves":1},"movesRequested":1,"walk":"00000000000000ff"})";
    // Replaces the first place where `from` occurs. It must occur in `good`, as string::replace
    // throws when given npos.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string line = good;
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    struct Case {
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        {good.substr(0, 40), "not JSON"},
        {good + "x", "text after the room's object"},
        {"[1,2]", "not an object"},
        {with(R"("seed":1)", R"("seed":-1)"), "\"seed\" out of range"},
        {with(R"("seed":1)", R"("seed":01)"), "not JSON"},
        {with(R"("seed":1,)", ""), "no \"seed\""},
        {with(R"("seed":1)", R"("seed":"1")"), "\"seed\" of the wrong kind"},
        {with(R"("ok")", R"("\u001b[31mok")"), "an outcome without a name of its own"},
        {with(R"("detail":"")", "\"detail\":\"\x01\""), "not JSON"},
        {with(R"("detail":"")", "\"detail\":\"\xff\""), "not JSON"},
        {with(R"("detail":"")", R"("detail":"\ud800")"), "not JSON"},
        {with(R"("walk":"00000000000000ff")", R"("walk":"ff")"), "\"walk\" not 16 hex digits"},
        {with(R"("walk")", R"("extra":1,"walk")"), "an unknown member \"extra\""},
        {with(R"("seed":1)", R"("seed":1,"seed":2)"), "a member twice"},
        {with(R"("leastMoves":1)", R"("leastMoves":1,"x":[[[[1]]]])"), "nested too deep"},
        {with(R"("totalMoves":1,)", ""), "figures: no \"totalMoves\""},
        {with(R"(ff"})", R"(ff","squares":["."],"start":[0,0],"moves":[]})"),
         "\"squares\" not 20 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The good line first shows that the reader takes what precedes a fault, and that the
        // message counts lines from 1.
        const std::string path = folder.write("rooms.jsonl", good + "\n" + c.line + "\n");
        RoomDataReader reader(path);
        RoomData room;
        EXPECT_TRUE(reader.next(room)) << reader.error();
        EXPECT_FALSE(reader.next(room));
        EXPECT_EQ(reader.error(), path + ":2: not a room's data: " + c.error);
    }
    // The object is complete and only the newline is gone, yet the room is refused: without its
    // line end, a line cannot be told from one cut short.
    const std::string cut = folder.write("cut.jsonl", good);
    RoomDataReader unended(cut);
    RoomData room;
    EXPECT_FALSE(unended.next(room));
    EXPECT_EQ(unended.error(), cut + ":1: not a room's data: the line does not end");

    // Both lines are valid by themselves. The first settles that the file is numbered by seeds,
    // and the second, with a room and a line, contradicts it.
    const std::string both = folder.write(
        "both.jsonl", good + "\n" + with(R"("seed":1)", R"("room":1,"line":2)") + "\n");
    RoomDataReader mixed(both);
    EXPECT_TRUE(mixed.next(room));
    EXPECT_FALSE(mixed.next(room));
    EXPECT_EQ(mixed.error(), both + ":2: not a room's data: rooms of both a room file and seeds");

    // The constructor reports nothing; a file that cannot be read shows at the first call of next.
    RoomDataReader missing(folder.file("missing.jsonl"));
    EXPECT_FALSE(missing.next(room));
    EXPECT_EQ(missing.error(), "cannot read " + folder.file("missing.jsonl"));
}

TEST(WalkFingerprint, HashesTheAllowedMovesNotTheRefusedRequests) {
    FixtureRoom room;
    // Every list of requests starts a new walk from (0, 0), so the fingerprints can be compared
    // with one another.
    const auto walked = [&](const std::vector<std::pair<int, int>>& requests) {
        CheckedWalk walk(room.squares, 0, 0);
        for (const auto& [r, c] : requests) {
            walk.step(r, c);
        }
        return walk.fingerprint();
    };
    EXPECT_EQ(walked({}), emptyWalkFingerprint);
    const std::uint64_t walk = walked({{1, 1}, {2, 2}});
    // The value is pinned because stored data holds it: a change to the hash would make
    // fingerprints written earlier stop matching.
    EXPECT_EQ(walk, 0x8dd7a44b784a3bc5u) << "as the rooms' data of earlier evaluations holds it";
    // (-1, -1) is off the grid, and (0, 5) and (3, 3) are too far from (1, 1). What is left is (1,
    // 1) and then (2, 2), the walk above.
    EXPECT_EQ(walked({{-1, -1}, {1, 1}, {0, 5}, {0, 5}, {3, 3}, {2, 2}}), walk)
        << "refused requests before and between the same moves";
    // A different last move, a walk that stops early and a detour to the same square must each
    // hash differently.
    EXPECT_NE(walked({{1, 1}, {2, 1}}), walk);
    EXPECT_NE(walked({{1, 1}}), walk);
    EXPECT_NE(walked({{0, 1}, {1, 1}, {2, 2}}), walk);
    // (2, 2) is out of reach from (0, 0) and refused, but (1, 1) is then allowed, so one move has
    // been hashed.
    EXPECT_NE(walked({{2, 2}, {1, 1}}), emptyWalkFingerprint);
}

}  // namespace
