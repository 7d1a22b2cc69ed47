// The replay page's writer: the page around its data, the JSON of each kind
// of room, and failed writes that leave no page behind.

#include "replay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"
#include "support_results.h"

using namespace vacuum;

namespace {

namespace fs = std::filesystem;

// pageJson looks for this tag character for character, so a change to the attributes or their
// order in the page makes it return "" and the tests of the JSON fail.
constexpr std::string_view dataOpen = R"(<script type="application/json" id="vacuum-replay">)";

// 19 garbage and one obstacle in row 0, the rest garbage.
const RoomPicture fixturePicture = [] {
    RoomPicture picture = cleanPicture();
    // Rows 0 and 19 hold 1 and 2 obstacles, so the picture has 3 obstacles and 397 garbage in its
    // 400 squares, the totals that okResult gives. Changing a row here means changing those totals
    // and fixtureRows too.
    picture[0] = "...*................";
    picture[19] = "*..................*";
    return picture;
}();
// The same room as a JSON list, spelled out by hand instead of built from fixturePicture, so that
// the writer's output is compared with independent text. Rows 1 to 18 end in a comma and row 19
// closes the list.
const std::string fixtureRows = R"(["...*................",)" + [] {
    std::string rows;
    for (int row = 1; row < 19; ++row) {
        rows += R"("....................",)";
    }
    return rows;
}() + R"("*..................*"])";

// The array is wrapped in a struct so that roomOf can return it by value and the fixture can hold
// it as a const member.
struct Room {
    char cells[numrows][numcols] = {};
};

Room roomOf(const RoomPicture& picture) {
    Room room;
    // The copy adds no terminating null: 20 characters fill a row of cells completely. A shorter
    // row would leave zero bytes at its end.
    for (int row = 0; row < numrows; ++row) {
        picture[static_cast<std::size_t>(row)].copy(room.cells[row], numcols);
    }
    return room;
}

// The record of a room shown on the page: the result, the room as generated,
// the robot's start, the log and the requests made.
RoomRecord recordOf(const RoomResult& result, const Room& room, int row, int col,
                    std::vector<MoveRequest> moves, std::uint64_t requested) {
    RoomRecord record;
    record.result = result;
    // The size comes from the destination, so Room::cells must have the same dimensions as
    // RoomRecord::room, or the copy would read past the end or leave squares out.
    std::memcpy(record.room, room.cells, sizeof record.room);
    record.startRow = row;
    record.startCol = col;
    record.moves = std::move(moves);
    record.movesRequested = requested;
    return record;
}

// A room whose strategy swept 5 garbage and ran over 1 obstacle in 7 moves.
RoomResult okResult() {
    // The swept garbage is not stored but follows from the figures: 397 - 392 = 5. With 7 moves
    // that gives the efficiency of 71 percent that the page shows (500 / 7, rounded down). The
    // last two arguments come out as garbageReachable and leastMoves.
    return roomResult(510,
                      {.garbageTotal = 397,
                       .obstaclesTotal = 3,
                       .garbageMissed = 392,
                       .obstaclesMissing = 1,
                       .totalMoves = 7},
                      396, 400);
}

// Returns the JSON that the page holds in its data element, or "" without one.
std::string pageJson(const std::string& page) {
    const std::size_t open = page.find(dataOpen);
    if (open == std::string::npos) {
        return "";
    }
    const std::size_t start = open + dataOpen.size();
    // The first closing tag after the data ends it. This holds only while the writer escapes "<"
    // inside the JSON; a raw closing tag in a text would cut the result short and fail the
    // comparisons.
    const std::size_t end = page.find("</script>", start);
    return end == std::string::npos ? "" : page.substr(start, end - start);
}

// Gives each test an empty folder of its own, so that a test can list the folder and see what the
// writer left there, temporary files included. writePage covers the path that succeeds, from
// construction through add to finish; the tests of failures drive a ReplayWriter themselves.
class ReplayWriterTest : public testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "replay_test.XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer. If
        // it fails, the test body is skipped but TearDown still runs, with folder_ still empty and
        // so nothing to remove.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder_ = name;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes a page of the rooms into the test's folder and returns its JSON.
    std::string writePage(const std::vector<RoomRecord>& rooms,
                          Numbering numbering = Numbering::seeds, std::string_view roomFile = "") {
        // A second call in the same test replaces the page of the first, which the tests that
        // write several pages rely on.
        ReplayWriter writer(page().string(), numbering, roomFile);
        EXPECT_EQ(writer.error(), "");
        for (const RoomRecord& room : rooms) {
            writer.add(room);
        }
        EXPECT_TRUE(writer.finish()) << writer.error();
        // Checked while the writer still exists: once finish returns, the page must have its name
        // and no other file may remain, without help from the destructor.
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.html"});
        return pageJson(readFile(page()));
    }

    fs::path page() const { return folder_ / "page.html"; }

    // The order of a directory listing is unspecified. The names are not sorted because the tests
    // expect at most one file.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder_;
    // Built anew for each test, which is after fixturePicture has been initialised, since tests
    // run only once main has started.
    const Room fixture_ = roomOf(fixturePicture);
};

TEST_F(ReplayWriterTest, PutsTheDataAndTheScriptInThePage) {
    const RoomResult result = okResult();
    const std::vector<MoveRequest> moves = {{0, 1, true}};
    // The returned JSON is dropped because this test also checks the markup around it. The
    // explicit this-> below is needed because the local variable page hides the member function of
    // that name.
    writePage({recordOf(result, fixture_, 0, 0, moves, 1)});
    const std::string page = readFile(this->page());

    EXPECT_TRUE(page.starts_with("<!doctype html>")) << page.substr(0, 100);
    EXPECT_EQ(page.find("<!-- vacuum-replay"), std::string::npos) << "a marker is left";
    EXPECT_EQ(page.find("<!-- vacuum-page"), std::string::npos) << "a shared marker is left";
    // What both pages share: the style, and the script ahead of the data and the page's own.
    EXPECT_NE(page.find(".legend .l-robot::before"), std::string::npos);
    // A missing function makes find return npos, the largest value, so this comparison fails for
    // an absent script as well as for one in the wrong place.
    EXPECT_LT(page.find("function squareKind("), page.find(dataOpen));
    const std::string json = pageJson(page);
    EXPECT_TRUE(json.starts_with(R"({"source":"seeds","refusedRunsKept":8,"rooms":[)"))
        << json.substr(0, 100);
    EXPECT_TRUE(json.ends_with("]}")) << json.substr(json.size() - 100);
    // Without "</" in the data, a browser cannot end the script element early, whatever the texts
    // in it say.
    EXPECT_EQ(json.find("</"), std::string::npos);

    // The script follows as a plain script element, and the page closes after it.
    const std::size_t script = page.find("<script>", page.find(dataOpen));
    ASSERT_NE(script, std::string::npos);
    EXPECT_NE(page.find(R"(document.getElementById("vacuum-replay"))", script), std::string::npos);
    const std::size_t scriptEnd = page.find("</script>", script);
    ASSERT_NE(scriptEnd, std::string::npos);
    // The first "</" after the script's start must be its own closing tag. A string or comment
    // containing "</" in the page's script would fail here.
    EXPECT_EQ(page.find("</", script), scriptEnd) << "the script holds \"</\"";
    EXPECT_NE(page.find("</html>", scriptEnd), std::string::npos);
}

TEST_F(ReplayWriterTest, WritesAnOkRoom) {
    const RoomResult result = okResult();
    // The squares include ones outside the room and both limits of a 32-bit int, which must come
    // out unchanged. The lowest is written as a subtraction because 2147483648 itself does not fit
    // in an int.
    const std::vector<MoveRequest> moves = {
        {0, 0, true}, {-1, 5, false}, {2147483647, -2147483647 - 1, false}, {1, 1, true}};
    const std::string json = writePage({recordOf(result, fixture_, 3, 4, moves, 4)});
    // The whole text is compared, so the order of the keys and the line breaks count too: each
    // room starts on a line of its own. Four requests for four entries of one request each leave
    // movesCut false.
    EXPECT_EQ(json, R"({"source":"seeds","refusedRunsKept":8,"rooms":[)"
                    "\n"
                    R"({"seed":510,"start":[3,4],"room":)" +
                        fixtureRows +
                        R"(,"moves":[[0,0,1],[-1,5,0],[2147483647,-2147483648,0],[1,1,1]],)"
                        R"("movesRequested":4,"movesCut":false,"outcome":"ok","detail":"",)"
                        R"("figures":{"garbageTotal":397,"obstaclesTotal":3,"garbageSweptUp":5,)"
                        R"("garbageMissed":392,"obstaclesMissing":1,"totalMoves":7,)"
                        R"("efficiency":71,"score":1,"garbageReachable":396,"leastMoves":400}})"
                        "\n]}");
}

TEST_F(ReplayWriterTest, LeavesOutTheFiguresOfARoomNotFinished) {
    // The record keeps the run's figures from okResult, so the nulls expected below must come from
    // the outcome and not from figures that happen to be zero.
    RoomResult crashed = okResult();
    crashed.outcome = Outcome::crashed;
    crashed.detail = "signal 11 </script> \"x\"";
    RoomResult timedOut = okResult();
    timedOut.number = 511;
    timedOut.outcome = Outcome::timedOut;
    const std::vector<MoveRequest> moves = {{0, 1, true}};
    const std::string json = writePage(
        {recordOf(crashed, fixture_, 0, 0, moves, 1), recordOf(timedOut, fixture_, 0, 0, {}, 0)});

    // What is known from the room alone stays: the two totals, garbageReachable and leastMoves.
    // What depends on a finished run becomes null. The text ends with the braces that close the
    // figures and the room.
    const std::string nulls =
        R"("figures":{"garbageTotal":397,"obstaclesTotal":3,"garbageSweptUp":null,)"
        R"("garbageMissed":null,"obstaclesMissing":null,"totalMoves":null,"efficiency":null,)"
        R"("score":null,"garbageReachable":396,"leastMoves":400}})";
    // Ends with the start of the second room to check the comma and line break between rooms; the
    // next check ends with the closing of the list, where no comma may stand.
    EXPECT_NE(json.find(R"("moves":[[0,1,1]],"movesRequested":1,"movesCut":false,)"
                        R"("outcome":"crashed","detail":"signal 11 \u003c\/script\u003e \"x\"",)" +
                        nulls + ",\n{\"seed\":511,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("moves":[],"movesRequested":0,"movesCut":false,)"
                        R"("outcome":"timed-out","detail":"",)" +
                        nulls + "\n]}"),
              std::string::npos)
        << json;
}

TEST_F(ReplayWriterTest, LeavesOutTheEfficiencyWithoutMoves) {
    RoomResult result = okResult();
    // Nothing swept and nothing run over: 397 - 397 = 0. Without moves the efficiency would be a
    // division by zero, so it is null, while the score is still the number 0.
    result.figures.garbageMissed = 397;
    result.figures.obstaclesMissing = 0;
    result.figures.totalMoves = 0;
    const std::string json = writePage({recordOf(result, fixture_, 0, 0, {}, 0)});
    EXPECT_NE(json.find(R"("garbageSweptUp":0,"garbageMissed":397,"obstaclesMissing":0,)"
                        R"("totalMoves":0,"efficiency":null,"score":0,)"),
              std::string::npos)
        << json;
}

TEST_F(ReplayWriterTest, KeepsTheFirstMovesOfALongLog) {
    const RoomResult result = okResult();
    // Three entries more than the page keeps. The two marked ones lie on either side of the cut:
    // index maxLoggedEntries - 1 is the last to be written and index maxLoggedEntries the first to
    // be dropped.
    std::vector<MoveRequest> moves(maxLoggedEntries + 3, {0, 1, true});
    moves[maxLoggedEntries - 1] = {7, 8, false};
    moves[maxLoggedEntries] = {9, 9, false};
    const std::string json = writePage({recordOf(result, fixture_, 0, 0, moves, moves.size())});

    const std::size_t start = json.find(R"("moves":[)");
    // Two brackets in a row first occur where the last move and the list close together. If the
    // list is missing, start is npos and this search fails too, so one assertion covers both.
    const std::size_t end = json.find("]]", start);
    ASSERT_NE(end, std::string::npos);
    const std::string logged = json.substr(start, end + 2 - start);
    // Counts opening brackets: one for the list and one for each move, hence the extra 1 in the
    // expected number.
    std::size_t count = 0;
    for (std::size_t at = logged.find('['); at != std::string::npos;
         at = logged.find('[', at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, maxLoggedEntries + 1) << "the list and the moves kept";
    EXPECT_TRUE(logged.ends_with(",[7,8,0]]")) << logged.substr(logged.size() - 40);
    // The number is written out as 100000 + 3, so a new value of maxLoggedEntries needs a new text
    // here.
    EXPECT_NE(json.find(R"(]],"movesRequested":100003,"movesCut":true,)"), std::string::npos);
}

TEST_F(ReplayWriterTest, MarksALogCutByTheRun) {
    const RoomResult result = okResult();
    const std::vector<MoveRequest> moves = {{0, 1, true}, {0, 2, true}};
    // Both entries fit on the page, yet they stand for only 2 of the requests, so the log counts
    // as cut. The total also needs more than 32 bits and must not be shortened.
    const std::string json =
        writePage({recordOf(result, fixture_, 0, 0, moves, 2'000'000'000'000)});
    EXPECT_NE(json.find(R"("moves":[[0,1,1],[0,2,1]],"movesRequested":2000000000000,)"
                        R"("movesCut":true,)"),
              std::string::npos)
        << json;
}

TEST_F(ReplayWriterTest, NamesTheRoomFileAndEachRoomsLine) {
    RoomResult first = okResult();
    first.number = 1;
    first.line = 2;
    RoomResult third = okResult();
    third.number = 3;
    third.line = 45;
    const std::string json =
        writePage({recordOf(first, fixture_, 0, 0, {}, 0), recordOf(third, fixture_, 19, 0, {}, 0)},
                  Numbering::file, "rooms/my \"best\" room\\s.txt");
    EXPECT_TRUE(json.starts_with(
        R"({"source":"file","file":"rooms\/my \"best\" room\\s.txt","refusedRunsKept":8,"rooms":[)"
        "\n"
        R"({"seed":1,"line":2,"start":[0,0],"room":[)"))
        << json.substr(0, 200);
    EXPECT_NE(json.find(",\n{\"seed\":3,\"line\":45,\"start\":[19,0],"), std::string::npos);
}

TEST_F(ReplayWriterTest, EscapesTheRoomFileNameAsPlainAscii) {
    struct Case {
        std::string file;
        std::string escaped;
        std::string name;
    };
    const Case cases[] = {
        {"a</script><!--b", R"(a\u003c\/script\u003e\u003c!--b)", "tags"},
        {"tab\there\nline\x01\x7f", R"(tab\there\nline\u0001\u007f)", "control characters"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xb9", R"(caf\u00e9 \u20ac \ud83e\uddf9)", "utf-8"},
        {"bad\xff\xc3(\xed\xa0\x80", R"(bad\ufffd\ufffd(\ufffd\ufffd\ufffd)", "not utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = writePage({}, Numbering::file, c.file);
        // With no rooms the line breaks after the opening and before the closing of the list both
        // remain, which leaves an empty line between them.
        EXPECT_EQ(json, R"({"source":"file","file":")" + c.escaped +
                            "\",\"refusedRunsKept\":8,\"rooms\":[\n\n]}");
    }
}

TEST_F(ReplayWriterTest, WritesRunsOfRefusedRequestsWithTheirCount) {
    const RoomResult result = okResult();
    // The third number of an entry is 1 for a move, 0 for refused requests of one square and 2 for
    // a mixed run. The count follows only when it is above 1. Here the entries stand for 1000 + 1
    // + 7 + 1 = 1009 requests.
    const std::vector<MoveRequest> moves = {
        {-1, 0, false, false, 1000}, {0, 1, true}, {5, 5, false, true, 7}, {0, 2, false}};
    const std::string json = writePage({recordOf(result, fixture_, 0, 0, moves, 1009)});
    EXPECT_NE(json.find(R"("moves":[[-1,0,0,1000],[0,1,1],[5,5,2,7],[0,2,0]],)"
                        R"("movesRequested":1009,"movesCut":false,)"),
              std::string::npos)
        << json;
    // The same four entries against one request more: movesCut compares the requests the entries
    // stand for, not the number of entries.
    const std::string cut = writePage({recordOf(result, fixture_, 0, 0, moves, 1010)});
    EXPECT_NE(cut.find(R"("movesRequested":1010,"movesCut":true,)"), std::string::npos)
        << "a request the entries do not stand for";
}

TEST_F(ReplayWriterTest, PutsNoTextOfARoomRawIntoThePage) {
    RoomResult crashed = okResult();
    crashed.outcome = Outcome::crashed;
    // Besides tags, the text holds the line separators U+2028 and U+2029, an escape character, the
    // right-to-left override U+202E and a byte that is not UTF-8.
    crashed.detail =
        "</script><script>alert(1)</script><!-- \xe2\x80\xa8\xe2\x80\xa9 \x1b[2J "
        "\xe2\x80\xae \xff";
    const std::string json = writePage({recordOf(crashed, fixture_, 0, 0, {}, 0)});
    const std::string text = readFile(page());
    EXPECT_NE(
        json.find(R"("detail":"\u003c\/script\u003e\u003cscript\u003ealert(1)\u003c\/script\u003e)"
                  R"(\u003c!-- \\u2028\\u2029 \\x1b[2J \\u202e \\xff")"),
        std::string::npos)
        << "made safe, then written as JSON: " << json;
    EXPECT_EQ(json.find('<'), std::string::npos);
    EXPECT_EQ(text.find("\xe2\x80\xa8"), std::string::npos);
    EXPECT_EQ(text.find("<script>alert"), std::string::npos);
}

TEST(KeepRequest, KeepsTheLogGrowingWithTheMovesNotTheRefusedRequests) {
    struct Request {
        int row;
        int col;
        bool allowed;
        int times;
    };
    struct Case {
        std::vector<Request> requests;
        std::string kept;  // each entry as the page writes it
        std::string name;
    };
    // Requests of squares that change each time, for the given times.
    const auto around = [](int times) {
        // Each request names another column, so none continues the run before it. This is the
        // input that would make the log grow without bound if every change of square got an entry.
        std::vector<Request> requests;
        for (int i = 0; i < times; ++i) {
            requests.push_back({-1, i, false, 1});
        }
        return requests;
    };
    // 20 refused requests, a move, then 3 more. The first 7 get entries of their own and the
    // eighth entry takes the other 13; after the move the count of runs starts again, so the last
    // 3 are kept separately.
    std::vector<Request> aroundAMove = around(20);
    aroundAMove.push_back({1, 1, true, 1});
    const std::vector<Request> after = around(3);
    aroundAMove.insert(aroundAMove.end(), after.begin(), after.end());
    // Only refused requests are joined, and only with the entry just before: two moves to one
    // square stay two entries, and a return to an earlier square opens a new run. In the long
    // case, 7 single entries and a mixed one of 99993 make up the 100000 requests.
    const Case cases[] = {
        {{{1, 1, true, 1}, {1, 1, true, 1}, {2, 2, true, 1}}, "[1,1,1][1,1,1][2,2,1]", "EveryMove"},
        {{{-1, 0, false, 100000}}, "[-1,0,0,100000]", "ARunOfOneSquare"},
        {{{-1, 0, false, 2}, {0, -1, false, 3}, {-1, 0, false, 1}},
         "[-1,0,0,2][0,-1,0,3][-1,0,0]",
         "RunsOfSquaresInTurn"},
        {{{-1, 0, false, 1}, {1, 1, true, 1}, {-1, 0, false, 1}},
         "[-1,0,0][1,1,1][-1,0,0]",
         "AMoveEndsARun"},
        {around(100000), "[-1,0,0][-1,1,0][-1,2,0][-1,3,0][-1,4,0][-1,5,0][-1,6,0][-1,7,2,99993]",
         "ManySquaresBetweenTwoMoves"},
        {aroundAMove,
         "[-1,0,0][-1,1,0][-1,2,0][-1,3,0][-1,4,0][-1,5,0][-1,6,0][-1,7,2,13][1,1,1]"
         "[-1,0,0][-1,1,0][-1,2,0]",
         "TheRunsCountedAfreshAfterAMove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MoveRequest> kept;
        std::uint64_t requests = 0;
        for (const Request& request : c.requests) {
            for (int time = 0; time < request.times; ++time) {
                keepRequest(kept, request.row, request.col, request.allowed);
                ++requests;
            }
        }
        std::string written;
        for (const MoveRequest& entry : kept) {
            // Mirrors the page's notation. allowed is tested before mixed, and a count of 1 is
            // left out.
            written += "[" + std::to_string(entry.row) + "," + std::to_string(entry.col) + "," +
                       (entry.allowed ? "1"
                        : entry.mixed ? "2"
                                      : "0") +
                       (entry.count > 1 ? "," + std::to_string(entry.count) : "") + "]";
        }
        EXPECT_EQ(written, c.kept);
        // Joining requests may lose their squares but not their number. In the last case 7 + 13 +
        // 1 + 3 = 24, as many as the calls made.
        EXPECT_EQ(requestsKept(kept), requests) << "every request counted";
    }
}

TEST(KeepRequest, KeepsNothingMoreOnceTheLogIsFull) {
    std::vector<MoveRequest> kept;
    // Stops one entry short of the limit. Moves are used because each takes an entry of its own,
    // whereas refused requests would be joined.
    for (std::size_t i = 0; i + 1 < maxLoggedEntries; ++i) {
        keepRequest(kept, 0, static_cast<int>(i % 2), true);
    }
    keepRequest(kept, -1, 0, false);
    ASSERT_EQ(kept.size(), maxLoggedEntries);
    // In a log with room left this would raise the last count to 2. Once the log is full even that
    // must not happen, so that the entries stand for an unbroken beginning of the requests.
    keepRequest(kept, -1, 0, false);
    keepRequest(kept, 1, 1, true);
    EXPECT_EQ(kept.size(), maxLoggedEntries);
    EXPECT_EQ(kept.back().count, 1U) << "the last run stands for the requests before the cut only";
}

TEST_F(ReplayWriterTest, RefusesAPageItCannotCreate) {
    struct Case {
        std::string path;
        std::string reason;
        std::string name;
    };
    // The first two paths fail with the system's reason. The last two exist but are refused for
    // their kind, since putting a page in their place would replace a device or a folder.
    const Case cases[] = {
        {(folder_ / "missing" / "page.html").string(), "No such file or directory",
         "missing folder"},
        {"/dev/full/page.html", "Not a directory", "under a device"},
        {"/dev/null", "not a regular file (a page replaces only a regular file)", "a device"},
        {folder_.string(), "not a regular file (a page replaces only a regular file)", "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayWriter writer(c.path, Numbering::seeds, "");
        EXPECT_EQ(writer.error(), "vacuum-eval: cannot write " + c.path + ": " + c.reason);
        // Adding and finishing after a failed start must be harmless, and the first message must
        // stay: finish returns false and the error is the same as before.
        writer.add(recordOf(okResult(), fixture_, 0, 0, {}, 0));
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.error(), "vacuum-eval: cannot write " + c.path + ": " + c.reason);
    }
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(ReplayWriterTest, LeavesNoFileWhenAWriteFails) {
    const RoomResult result = okResult();
    const std::vector<MoveRequest> moves(1000, {0, 1, true});
    {
        // The rooms need far more than this limit: 100 rooms of 1000 moves, at about 8 characters
        // a move, come to some 800000 bytes.
        const FileSizeLimit limit(4096);
        ReplayWriter writer(page().string(), Numbering::seeds, "");
        // The page must open without an error, so that the failure tested is one of writing and
        // not of creating.
        ASSERT_EQ(writer.error(), "");
        for (int room = 0; room < 100; ++room) {
            writer.add(recordOf(result, fixture_, 0, 0, moves, 1000));
        }
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.error(),
                  "vacuum-eval: cannot write " + page().string() + ": " + std::strerror(EFBIG));
        // Looked at before the writer is destroyed, so a failed finish must itself have left the
        // folder empty.
        EXPECT_TRUE(filesInFolder().empty());
    }
}

TEST_F(ReplayWriterTest, LeavesNoFileWhenTheRenameFails) {
    const fs::path target = folder_ / "page.html";
    {
        // The writer has to be created before the folder, because it refuses a path that is
        // already a folder and would not get as far as the rename.
        ReplayWriter writer(target.string(), Numbering::seeds, "");
        ASSERT_EQ(writer.error(), "");
        writer.add(recordOf(okResult(), fixture_, 0, 0, {}, 0));
        // A folder takes the page's name while the page is written.
        fs::create_directory(target);
        // A folder with something in it can be neither replaced by a file nor deleted by a plain
        // remove, so cleaning up after the failure cannot take it away unnoticed.
        fs::create_directory(target / "inside");
        EXPECT_FALSE(writer.finish());
        EXPECT_TRUE(
            writer.error().starts_with("vacuum-eval: cannot write " + target.string() + ": "))
            << writer.error();
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.html"});
    }
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(ReplayWriterTest, ReplacesAnOldPageOnlyWhenTheNewOneIsWhole) {
    { std::ofstream(page()) << "old page"; }
    {
        ReplayWriter unfinished(page().string(), Numbering::seeds, "");
        // No call of finish follows: leaving the block destroys the writer with its page
        // incomplete, which must discard the new page and keep the old one.
        unfinished.add(recordOf(okResult(), fixture_, 0, 0, {}, 0));
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.html"})
            << "the page being written has no name";
    }
    EXPECT_EQ(readFile(page()), "old page");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.html"}) << "no temporary file left";

    const std::string json = writePage({recordOf(okResult(), fixture_, 0, 0, {}, 0)});
    EXPECT_NE(json.find(R"("seed":510)"), std::string::npos);
}

TEST_F(ReplayWriterTest, NamesThePageOnlyOnceItIsWhole) {
    // The first round creates the page, the second replaces it, and the third replaces a page that
    // was itself a replacement.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round == 0 ? "a new page" : "replacing the page");
        ReplayWriter writer(page().string(), Numbering::seeds, "");
        ASSERT_EQ(writer.error(), "");
        RoomResult result = okResult();
        result.number = static_cast<std::uint64_t>(round + 1);
        writer.add(recordOf(result, fixture_, 0, 0, {}, 0));
        // Before finish the folder shows nothing in the first round and only the previous page in
        // the later ones.
        EXPECT_EQ(filesInFolder().size(), round == 0 ? 0U : 1U);
        EXPECT_TRUE(writer.finish()) << writer.error();
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"page.html"});
        // The number changes with the round, so an old page left in place would be noticed. The
        // comma ends the number, so that 1 does not match 10.
        EXPECT_NE(pageJson(readFile(page())).find(R"("seed":)" + std::to_string(round + 1) + ","),
                  std::string::npos);
    }
}

}  // namespace
