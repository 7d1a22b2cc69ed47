// The leaderboard: twins by walk, copy flags, and its texts, safe to show,
// inert in a spreadsheet and no script on its page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "grade_options.h"
#include "leaderboard.h"
#include "page.h"
#include "support.h"
#include "support_results.h"
#include "table.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

// An entry with the fingerprints of its rooms' walks, built unless told.
Entry entry(const std::string& name, std::vector<std::uint64_t> walks, bool built = true) {
    Entry e;
    e.name = name;
    e.built = built;
    e.walks.fingerprints = std::move(walks);
    return e;
}

TEST(WalkTwins, PairsTheSubmissionThatWalksAlikeOnMostRoomsFromHalfOfThem) {
    std::vector<Entry> entries = {entry("a", {1, 2, 3, 4}),    entry("b", {1, 2, 3, 9}),
                                  entry("c", {1, 2, 7, 9}),    entry("d", {5, 6, 7, 8}),
                                  entry("e", {1, 2, 3, 4, 5}), Entry()};
    std::size_t compared = 0;
    const auto twins = walkTwins(entries, compared);
    EXPECT_EQ(compared, 4U) << "the rooms all have";
    EXPECT_EQ(twins[0], (std::pair<std::size_t, std::size_t>{4, 4}));
    EXPECT_EQ(twins[1], (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(twins[2], (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_EQ(twins[3].second, 0U) << "alike on fewer than half the rooms";
    EXPECT_EQ(twins[5].second, 0U) << "did not build";
}

// A submission's walk twin is the other built one that walks alike on the
// most rooms, from half of them; of equally alike ones, the earlier in the
// order the entries are given (the command line's, the reference last).
TEST(WalkTwins, TakeTheMostAlikeAndOfEquallyAlikeTheFirstByName) {
    constexpr std::size_t none = std::string::npos;
    using Twin = std::pair<std::size_t, std::size_t>;
    const std::vector<Entry> given = {entry("p", {1, 2, 3, 4}), entry("q", {1, 2, 0, 0}),
                                      entry("r", {1, 2, 9, 9}), entry("s", {7, 2, 3, 4}),
                                      entry("t", {1, 2, 3, 4}, false)};
    std::size_t compared = 0;
    const std::vector<Twin> twins = walkTwins(given, compared);
    EXPECT_EQ(compared, 4U);
    EXPECT_EQ(twins[0], (Twin{3, 3})) << "s, alike on 3, over q and r, alike on 2";
    EXPECT_EQ(twins[1], (Twin{0, 2})) << "p and r alike on 2 each: p, first by name";
    EXPECT_EQ(twins[2], (Twin{0, 2})) << "p and q alike on 2 each: p, first by name";
    EXPECT_EQ(twins[3], (Twin{0, 3}));
    EXPECT_EQ(twins[4], (Twin{none, 0})) << "did not build: no twin, and no one's twin";

    // The same class given the other way round: the same twins, since ties go
    // by name, not by the order of the command line.
    const std::vector<Entry> reversed(given.rbegin() + 1, given.rend());  // s, r, q, p
    const std::vector<Twin> back = walkTwins(reversed, compared);
    EXPECT_EQ(back[2], (Twin{3, 2})) << "q: p, first by name of r and p";
    EXPECT_EQ(back[1], (Twin{3, 2})) << "r: p, first by name of q and p";
    EXPECT_EQ(back[3], (Twin{0, 3})) << "p: s whatever the order, the most alike";

    // Alike on fewer than half the rooms: no twin, however alike the others.
    const std::vector<Twin> apart = walkTwins(
        {entry("u", {1, 2, 3, 4}), entry("v", {1, 5, 6, 7}), entry("w", {8, 5, 6, 7})}, compared);
    EXPECT_EQ(apart[0], (Twin{none, 0}));
    EXPECT_EQ(apart[1], (Twin{2, 3}));
}

// ---- the leaderboard's texts: safe to show, inert in a spreadsheet, no script

// A class whose names and first errors start like formulas and hold what
// would clear a terminal or end a page's script.
std::vector<Entry> entriesWithTexts(const std::string& error) {
    Entry built;
    built.name = "=1+2";
    built.built = true;
    built.rooms = {roomResult(1, {397, 3, 2, 0, 10})};
    Entry broken;
    broken.name = "-x";
    broken.firstError = error;
    Entry other;
    other.name = "@sum";
    other.firstError = "+cmd|' /C calc'!A0";
    return {built, broken, other};
}

const std::string hostileError =
    "x.cpp:1:2: error: #error \x1b[2J\x1b]0;\x07</script><script>alert(1)<!--\xe2\x80\xa8 "
    "\xe2\x80\xae"
    "fed, -3";

TEST(LeaderboardCsv, WritesTextCellsInertAndFiguresAsTheyAre) {
    const Leaderboard board = makeLeaderboard(entriesWithTexts(hostileError));
    const std::vector<std::string> lines = splitLines(leaderboardCsv(board));
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_TRUE(lines[1].starts_with("1,\"'=1+2\",built,1,99.00,")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("2,\"'-x\",did-not-build,,")) << lines[2];
    EXPECT_NE(lines[2].find(",\"x.cpp:1:2: error: #error \\x1b[2J\\x1b]0;\\x07</script>"
                            "<script>alert(1)<!--\\u2028 \\u202e"
                            "fed, -3\","),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find(",\"'+cmd|' /C calc'!A0\","), std::string::npos) << lines[3];
    EXPECT_EQ(board.rows[1][1], "-x") << "the page and the table show the name itself";

    // A figure that is negative stays a number.
    Leaderboard figures = board;
    figures.rows.resize(1);
    figures.rows[0][3] = "-3";
    EXPECT_TRUE(splitLines(leaderboardCsv(figures))[1].starts_with("1,\"'=1+2\",built,-3,"));

    const std::string table = leaderboardTable(board);
    EXPECT_EQ(table.find_first_of("\x1b\x07"), std::string::npos) << table;
    EXPECT_EQ(table.find("\xe2\x80\xae"), std::string::npos) << table;
}

TEST(LeaderboardPage, EndsItsScriptsOnlyWhereThePageDoes) {
    GradeOptions options;
    const std::string plain = leaderboardPage(options, makeLeaderboard(entriesWithTexts("plain")),
                                              entriesWithTexts("plain"));
    const std::string page = leaderboardPage(
        options, makeLeaderboard(entriesWithTexts(hostileError)), entriesWithTexts(hostileError));
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    for (const char* part : {"</script", "<script", "<!--", "-->"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(count(page, part), count(plain, part));
    }
    EXPECT_EQ(page.find("\xe2\x80\xa8"), std::string::npos);
    EXPECT_EQ(page.find("\x1b"), std::string::npos);
    EXPECT_NE(page.find(R"(\u003c\/script\u003e\u003cscript\u003ealert(1)\u003c!--\\u2028)"),
              std::string::npos);
    EXPECT_NE(page.find(R"({"name":"=1+2","status":"built")"), std::string::npos);
}

// The rows of the ones that did not build come last, by name, sharing the
// rank after the built ones, and hold only what a build gives: the source
// twin and its flag, the first error, the warnings and the build's time. A
// built row says how its evaluation stopped, "1 room" for one.
TEST(Leaderboard, LaysOutTheRowsThatDidNotBuildAndSaysTheStop) {
    Entry stopped = entry("stopped", {1, 2, 3});
    stopped.rooms = {roomResult(1, {40, 0, 0, 0, 90}), roomResult(2, {40}, 0, 0, Outcome::timedOut),
                     roomResult(3, {40}, 0, 0, Outcome::notRun)};
    stopped.buildSeconds = "1.50";
    stopped.evaluationSeconds = "2.25";
    Entry whole = entry("whole", {4, 5, 6});
    whole.rooms = {roomResult(1, {40, 0, 0, 0, 80}), roomResult(2, {40, 0, 0, 0, 80}),
                   roomResult(3, {40, 0, 0, 0, 80})};
    Entry late = entry("zed", {}, false);
    Entry copied = entry("mia", {}, false);
    copied.firstError = "mia.cpp:3:1: error: \x1b[2J";
    copied.sourceTwin = "whole";
    copied.sourceShare = 100;
    copied.warnings = 2;
    copied.buildSeconds = "0.75";
    copied.evaluationSeconds = "9.00";  // of no evaluation: not shown
    const Leaderboard board = makeLeaderboard({late, stopped, copied, whole}, 60);
    EXPECT_EQ(board.entries, (std::vector<std::size_t>{3, 1, 2, 0}));
    const auto row = [&](std::size_t at) {
        std::map<std::string, std::string> cells;
        for (std::size_t column = 0; column < board.columns.size(); ++column) {
            cells[board.columns[column]] = board.rows[at][column];
        }
        return cells;
    };

    std::map<std::string, std::string> expected;
    for (const std::string& column : board.columns) {
        expected[column] = "";
    }
    expected["rank"] = "3";
    expected["name"] = "mia";
    expected["status"] = "did-not-build";
    expected["sourceTwin"] = "whole";
    expected["sourceShare"] = "100";
    expected["flagged"] = "source";
    expected["firstError"] = "mia.cpp:3:1: error: \\x1b[2J";
    expected["warnings"] = "2";
    expected["buildSeconds"] = "0.75";
    EXPECT_EQ(row(2), expected);
    expected["name"] = "zed";
    for (const char* column :
         {"sourceTwin", "sourceShare", "flagged", "firstError", "warnings", "buildSeconds"}) {
        expected[column] = "";
    }
    EXPECT_EQ(row(3), expected);

    const std::map<std::string, std::string> first = row(0);
    const std::map<std::string, std::string> second = row(1);
    EXPECT_EQ(first.at("name"), "whole");
    EXPECT_EQ(first.at("not-run"), "0");
    EXPECT_EQ(first.at("stopped"), "");
    EXPECT_EQ(second.at("not-run"), "1");
    EXPECT_EQ(second.at("stopped"), "stopped after 1 room timed out: 1 room not run");
    EXPECT_EQ(second.at("buildSeconds"), "1.50");
    EXPECT_EQ(second.at("evaluationSeconds"), "2.25");
    EXPECT_EQ(second.at("timed-out"), "1");
    EXPECT_EQ(second.at("notOk"), "2") << "the room not run counts as not ok";
}

TEST(CopyFlags, FlagTheSourceFromTheThresholdTheWalkTwinAndNeverTheReference) {
    const auto sourced = [](const std::string& name, const std::string& twin, int share,
                            std::vector<std::uint64_t> walks) {
        Entry e = entry(name, std::move(walks));
        e.sourceTwin = twin;
        e.sourceShare = share;
        return e;
    };
    const std::vector<Entry> entries = {
        sourced("reference", "bob", 100, {1, 2}), sourced("bob", "reference", 98, {3, 4}),
        sourced("carol", "dave", 60, {5, 6}), sourced("dave", "carol", 59, {5, 6}),
        sourced("erin", "bob", 12, {7, 8})};
    const Leaderboard board = makeLeaderboard(entries, 60);
    const auto flagged = [&](const std::string& name) {
        const auto column = std::find(board.columns.begin(), board.columns.end(), "flagged");
        for (const std::vector<std::string>& row : board.rows) {
            if (row[1] == name) {
                return row[static_cast<std::size_t>(column - board.columns.begin())];
            }
        }
        return std::string("<no row>");
    };
    EXPECT_EQ(flagged("reference"), "") << "what a copy of it is flagged against";
    EXPECT_EQ(flagged("bob"), "source");
    EXPECT_EQ(flagged("carol"), "source and walk") << "at the threshold";
    EXPECT_EQ(flagged("dave"), "walk") << "below it";
    EXPECT_EQ(flagged("erin"), "");
    EXPECT_NE(leaderboardTable(board).find("flagged from 60%."), std::string::npos);
}

}  // namespace
