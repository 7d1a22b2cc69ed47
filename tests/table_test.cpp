// The printed table of vacuum-grade: its columns, the notes under it, and
// columns lined up by the width a text takes on a terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "leaderboard.h"
#include "support.h"
#include "support_results.h"
#include "table.h"
#include "text_width.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

TEST(DisplayWidth, CountsColumnsOnATerminalNotBytes) {
    struct Case {
        std::string text;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"bob", 3},
        {"Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z", 10},     // José Núñez, each letter one code point
        {"Jose\xcc\x81 Nu\xcc\x81n\xcc\x83\x65z", 10},  // the same with combining accents
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e", 8},  // 山田太郎, wide
        {"\xed\x95\x9c", 2},                                      // 한
        {"\xef\xbc\xa1", 2},                                      // a full-width A
        {"\xf0\x9f\x98\x80", 2},                                  // an emoji
        {"a\xffz", 3},                                            // a byte that is not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(displayWidth(c.text), c.width);
    }
}

// A built entry whose rooms are the given outcomes, each ok one swept alike.
Entry entryOf(const std::string& name, const std::vector<Outcome>& outcomes, int warnings) {
    Entry entry;
    entry.name = name;
    entry.built = true;
    entry.warnings = warnings;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        entry.rooms.push_back(roomResult(i + 1, {390, 10, 0, 0, 400}, 0, 0, outcomes[i]));
    }
    return entry;
}

// Returns the column on a terminal where `part` starts in the line.
std::size_t columnOf(const std::string& line, const std::string& part) {
    const std::size_t at = line.find(part);
    return at == std::string::npos ? std::string::npos : displayWidth(line.substr(0, at));
}

TEST(LeaderboardTable, LinesUpEveryRowByWidthAndSaysWhatTheColumnsLeaveOut) {
    const std::vector<Outcome> ok(8, Outcome::ok);
    std::vector<Outcome> someCrash = ok;
    someCrash[1] = Outcome::crashed;
    someCrash[2] = Outcome::crashed;
    someCrash[5] = Outcome::timedOut;
    Entry broken;
    broken.name = "broken";
    broken.firstError = "broken.cpp:6:39: error: expected ';' before '}' token";
    broken.warnings = 2;
    const std::vector<Entry> entries = {
        entryOf("Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z", ok, 0),
        entryOf("Jose\xcc\x81 Nu\xcc\x81n\xcc\x83\x65z", ok, 3),
        entryOf("\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e", someCrash, 0),
        entryOf("reference", ok, -1), broken};
    const Leaderboard board = makeLeaderboard(entries);
    const std::vector<std::string> lines = splitLines(leaderboardTable(board));
    ASSERT_GE(lines.size(), 6U) << leaderboardTable(board);
    EXPECT_EQ(lines[0].substr(0, 40), "rank  ranks  name        status         ");
    const std::size_t status = columnOf(lines[0], "status");
    const std::size_t warnings = columnOf(lines[0], "warnings") + std::string("warnings").size();
    for (std::size_t i = 1; i <= entries.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(columnOf(lines[i], lines[i].find("built") != std::string::npos ? "built" : "did"),
                  status)
            << "a name is as wide as it looks";
        EXPECT_LE(displayWidth(lines[i]), 100U);
        // Before the seconds and flagged columns, both empty here.
        const std::size_t seconds = lines[i].rfind("  -", lines[i].rfind("  -") - 1);
        const std::size_t end = lines[i].find_last_not_of(' ', seconds) + 1;
        EXPECT_EQ(displayWidth(lines[i].substr(0, end)), warnings) << "warnings to the right";
    }
    // Ranked by score, then name: both Josés and the reference level, the
    // one that crashed, the one that did not build.
    EXPECT_NE(lines[4].find("  2 crashed, 1 timed-out  "), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("  built  "), std::string::npos) << "the build apart from the rooms";
    EXPECT_NE(lines[1].find("  0                              3  "), std::string::npos)
        << "no room not ok, 3 warnings";
    EXPECT_TRUE(lines[3].starts_with("   1      1  reference")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with("  -  -")) << "no warnings of its own, and not flagged";
    EXPECT_TRUE(lines[5].starts_with("   5      -  broken")) << lines[5];
    EXPECT_NE(lines[5].find("  did-not-build  "), std::string::npos);
    EXPECT_EQ(lines[6],
              "broken did not build: broken.cpp:6:39: error: expected ';' before '}' token");
}

// A name with a comma or a quote is one quoted field, its quotes doubled; a
// line break in a name is shown as an escape, so that the row stays one
// line; and every name reads back from the file as the row holds it.
TEST(LeaderboardCsv, QuotesNamesWithCommasAndQuotesAndKeepsEachRowOneLine) {
    struct Case {
        std::string name;
        std::string field;  // as leaderboard.csv writes it
        std::string read;   // as a CSV reader reads it back
    };
    const Case cases[] = {
        {"a,b", "\"a,b\"", "a,b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"\"", "\"\"\"\"", "\""},
        {"two\nlines", "two\\x0alines", "two\\x0alines"},
        {"cr\rlf\n,", "\"cr\\x0dlf\\x0a,\"", "cr\\x0dlf\\x0a,"},
        {"=x,\"y\"", "\"'=x,\"\"y\"\"\"", "'=x,\"y\""},
        {"plain", "plain", "plain"},
    };
    std::vector<Entry> entries;
    for (const Case& c : cases) {
        entries.push_back(entryOf(c.name, {Outcome::ok}, 0));
    }
    const std::string csv = leaderboardCsv(makeLeaderboard(entries));
    const std::vector<std::vector<std::string>> rows = csvRows(csv);
    ASSERT_EQ(rows.size(), std::size(cases) + 1) << csv;
    ASSERT_EQ(splitLines(csv).size(), rows.size()) << "a row a line";
    const std::size_t nameColumn = static_cast<std::size_t>(
        std::find(rows[0].begin(), rows[0].end(), "name") - rows[0].begin());
    ASSERT_LT(nameColumn, rows[0].size());
    std::vector<std::string> read;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].size(), rows[0].size()) << csv;
        read.push_back(rows[r][nameColumn]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(csv.find("," + c.field + ","), std::string::npos) << csv;
        EXPECT_NE(std::find(read.begin(), read.end(), c.read), read.end());
    }
}

}  // namespace
