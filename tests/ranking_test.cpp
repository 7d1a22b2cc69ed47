// The ranking against the next row: the key that decides, its paired figures
// as --compare gives them, the words of the row, and agreement with the rank
// intervals, over a table of constructed classes.

#include "ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "leaderboard.h"
#include "number_text.h"
#include "support_results.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

constexpr std::size_t classRooms = 40;

// One room of a constructed submission: squares lost and moves, or not ok.
struct Room {
    int lost = 0;
    int moves = 300;
    bool ok = true;
};

RoomResult resultOf(std::uint64_t number, const Room& room) {
    return roomResult(number, {300, 100, room.ok ? room.lost : 0, 0, room.ok ? room.moves : 0}, 300,
                      300, room.ok ? Outcome::ok : Outcome::crashed);
}

// A submission of classRooms rooms: `pattern` repeated, then `first` put
// over its first rooms.
Entry submission(const std::string& name, const std::vector<Room>& pattern,
                 const std::vector<Room>& first = {}) {
    Entry entry;
    entry.name = name;
    entry.built = true;
    for (std::size_t i = 0; i < classRooms; ++i) {
        const Room& room = i < first.size() ? first[i] : pattern[i % pattern.size()];
        entry.rooms.push_back(resultOf(i + 1, room));
    }
    return entry;
}

// A class and what its first row must say against the second.
struct ClassCase {
    std::vector<Entry> entries;  // the first two are the pair looked at, ranked in that order
    std::string key;             // nextKey of the first
    bool shown;                  // nextShown of the first
    std::string words;           // its vsNext; a "*" stands for the interval's ends
    std::string name;
};

void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.name;
}

const Room crash = {0, 0, false};

const ClassCase classCases[] = {
    {{submission("a", {{0}}), submission("b", {{0}, {8}})},
     "score",
     true,
     "ahead of the next on score, by 1.00 (*): shown",
     "AheadAndShown"},
    // Better on the mean only by the other's one crash, worse in every other
    // room: the rooms drawn without that room put b ahead.
    {{submission("a", {{4}}), submission("b", {{0}}, {crash})},
     "score",
     false,
     "ahead of the next on score, by 1.50 (*): not shown",
     "AheadNotShown"},
    {{submission("a", {{1}}), submission("b", {{3}})},
     "squaresLost",
     true,
     "level with the next on score; ahead by 2.00 fewer squares lost (2.00 to 2.00): shown",
     "EqualScoresDecidedBySquaresLost"},
    {{submission("a", {{1}}), submission("b", {{1}}, {{2}})},
     "squaresLost",
     false,
     "level with the next on score; ahead by 0.03 fewer squares lost (*): not shown",
     "EqualScoresSquaresLostNotShown"},
    // The same score sum, reached differently room by room.
    {{submission("b", {{1}, {1}}), submission("a", {{0}, {5}})},
     "squaresLost",
     false,
     "level with the next on score in the mean only; ahead by 1.50 fewer squares lost (*): not "
     "shown",
     "ScoreLevelOnlyInTheMean"},
    // Ahead on score in two rooms only, which about 13% of the resamples
    // leave out; there the fewer squares lost put it ahead.
    {{submission("a", {{1}}, {{0}, {0}}), submission("b", {{2}})},
     "score",
     true,
     "ahead of the next on score, by 0.05 (0.00 to *): shown, the tie-breakers deciding where it "
     "is level",
     "ShownOnTheTieBreakersWhereLevel"},
    {{submission("a", {{0, 300}}), submission("b", {{0, 310}})},
     "moves",
     true,
     "level with the next on score and squares lost; ahead by 10.00 fewer moves (10.00 to "
     "10.00): shown",
     "EqualDecidedByMoves"},
    {{submission("a", {{0, 300}, {0, 301}}), submission("b", {{0, 300}, {0, 301}})},
     "",
     false,
     "level with the next on score, squares lost and moves",
     "ExactlyEqual"},
    // A third far behind changes nothing between the two.
    {{submission("a", {{0}}), submission("b", {{0}, {8}}), submission("c", {{0}, crash})},
     "score",
     true,
     "ahead of the next on score, by 1.00 (*): shown",
     "AheadAndShownWithAThird"},
    {{submission("a", {{4}}), submission("b", {{0}}, {crash}), submission("c", {crash})},
     "score",
     false,
     "ahead of the next on score, by 1.50 (*): not shown",
     "AheadNotShownWithAThird"},
};

// Returns the field of the board's row under the column.
std::string cell(const Leaderboard& board, std::size_t row, const std::string& column) {
    const auto at = std::find(board.columns.begin(), board.columns.end(), column);
    EXPECT_NE(at, board.columns.end()) << column;
    return at == board.columns.end()
               ? ""
               : board.rows[row][static_cast<std::size_t>(at - board.columns.begin())];
}

std::size_t number(const std::string& text) {
    return static_cast<std::size_t>(std::stoul(text));
}

class RankedClass : public testing::TestWithParam<ClassCase> {};

TEST_P(RankedClass, SaysWhatDecidedAndAgreesWithTheRankIntervalsAndCompare) {
    const ClassCase& c = GetParam();
    const Leaderboard board = makeLeaderboard(c.entries);
    ASSERT_EQ(cell(board, 0, "name"), c.entries[0].name);
    ASSERT_EQ(cell(board, 1, "name"), c.entries[1].name);
    EXPECT_EQ(cell(board, 0, "nextKey"), c.key);
    EXPECT_EQ(cell(board, 0, "nextShown"), c.shown ? "yes" : "no");
    const std::string words = cell(board, 0, "vsNext");
    const std::size_t star = c.words.find('*');
    if (star == std::string::npos) {
        EXPECT_EQ(words, c.words);
    } else {
        EXPECT_TRUE(words.starts_with(c.words.substr(0, star)) &&
                    words.ends_with(c.words.substr(star + 1)))
            << words;
    }
    const bool onTieBreakers = words.ends_with("the tie-breakers deciding where it is level");

    // Every row against the next: shown exactly when the rank intervals do
    // not overlap; level rows share their rank and their interval.
    for (std::size_t row = 0; row + 1 < board.rows.size(); ++row) {
        SCOPED_TRACE(row);
        const bool apart =
            number(cell(board, row, "rankHigh")) < number(cell(board, row + 1, "rankLow"));
        EXPECT_EQ(cell(board, row, "nextShown") == "yes", apart);
        if (cell(board, row, "nextKey").empty()) {
            EXPECT_EQ(cell(board, row, "rank"), cell(board, row + 1, "rank"));
            EXPECT_EQ(cell(board, row, "rankLow"), cell(board, row + 1, "rankLow"));
            EXPECT_EQ(cell(board, row, "rankHigh"), cell(board, row + 1, "rankHigh"));
        }
    }

    // The figures are --compare's for the same pair, the first as A.
    const Comparison comparison = compareRooms(c.entries[0].rooms, c.entries[1].rooms);
    const std::size_t measure = c.key == "score" ? 0 : c.key == "squaresLost" ? 1 : 2;
    const MeasureComparison& figures = comparison.measures[measure];
    if (!c.key.empty()) {
        EXPECT_EQ(cell(board, 0, "nextDifference"), decimalText(figures.meanDifference));
        EXPECT_EQ(cell(board, 0, "nextLow"), decimalText(figures.interval.low));
        EXPECT_EQ(cell(board, 0, "nextHigh"), decimalText(figures.interval.high));
        // As printed: the measure's line holds the same mean difference and interval.
        std::string error;
        const std::string text =
            compareStrategies({Numbering::seeds, c.entries[0].rooms, ""},
                              {Numbering::seeds, c.entries[1].rooms, ""}, "a.csv", "b.csv", error);
        ASSERT_EQ(error, "");
        const std::string label = measure == 0 ? "score" : measure == 1 ? "squares lost" : "moves";
        std::istringstream lines(text);
        std::string found;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(label + " ", 0) == 0) {
                found = line;
            }
        }
        std::string expected = decimalText(figures.meanDifference);
        EXPECT_NE(found.find(" " + expected + "  ["), std::string::npos) << found;
        EXPECT_NE(found.find(decimalText(figures.interval.low) + ","), std::string::npos) << found;
        EXPECT_NE(found.find(decimalText(figures.interval.high) + "]"), std::string::npos) << found;
    }
    // Shown by the resamples only where --compare's interval of the key
    // leaves zero on the side of the row ahead.
    // Shown with an interval clear of zero, or said to be shown on the
    // tie-breakers; not shown with an interval reaching zero, or said to be
    // level on an earlier key only in the mean.
    const bool clear = measure == 0 ? figures.interval.low > 0 : figures.interval.high < 0;
    if (c.shown) {
        EXPECT_TRUE(clear || onTieBreakers) << words;
    } else if (!c.key.empty()) {
        EXPECT_TRUE(!clear || words.find("in the mean only") != std::string::npos) << words;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RankedClass, testing::ValuesIn(classCases),
                         [](const testing::TestParamInfo<ClassCase>& param) {
                             return param.param.name;
                         });

TEST(RankIntervals, DrawTheResamplesOfTheComparisonsIntervals) {
    // One room far worse for b: a is ahead on every resample that draws it,
    // level on those that do not, where --compare's resampled difference is
    // zero too.
    std::vector<Entry> entries = {submission("a", {{0}}), submission("b", {{0}}, {{40}})};
    const std::vector<RoomValues> values = {roomValues(entries[0].rooms),
                                            roomValues(entries[1].rooms)};
    const Resampled resampled = resampleRanks(values, {{0, 1}});
    EXPECT_EQ(resampled.resamples, bootstrapResamples(classRooms));
    // (39/40)^40 of the resamples leave the room out: about 36%, so not shown.
    EXPECT_GT(resampled.ahead[0], resampled.resamples / 2);
    EXPECT_LT(resampled.ahead[0], resampled.resamples * 3 / 4);
    EXPECT_FALSE(shownAhead(resampled.ahead[0], resampled.resamples));
    EXPECT_EQ(compareRooms(entries[0].rooms, entries[1].rooms).measures[0].interval.low, 0.0);
    EXPECT_EQ(resampled.intervals[1].low, 1U) << "level with a on the resamples without the room";
}

TEST(Leaderboard, CountsMovesAboveTheLeastOverTheRoomsSweptExactly) {
    // 40 rooms of 300 moves at the least of 300: a room swept exactly in 330
    // moves adds 30, one that left garbage or crashed adds nothing and is not
    // counted, and one below the least (which no run gives) counts as at it.
    Entry entry = submission("a", {{0}}, {{0, 330}, {8, 400}, crash});
    entry.rooms[3].leastMoves = 310;
    const Leaderboard board = makeLeaderboard({entry});
    EXPECT_EQ(cell(board, 0, "movesAboveLeast"), decimalText(30.0 / 38));
}

TEST(ShownAhead, LeavesOutAsManyResamplesAsAnIntervalsTail) {
    EXPECT_TRUE(shownAhead(10000, 10000));
    EXPECT_TRUE(shownAhead(9750, 10000));
    EXPECT_FALSE(shownAhead(9749, 10000));
    EXPECT_FALSE(shownAhead(0, 10000));
    EXPECT_FALSE(shownAhead(0, 0)) << "no rooms, nothing shown";
}

TEST(VersusNextText, SaysTheKeyTheFiguresAndWhetherTheRoomsShowIt) {
    VersusNext versus;
    versus.key = RankKey::score;
    versus.figures.meanDifference = 0.17;
    versus.figures.interval = {-0.44, 0.84};
    EXPECT_EQ(versusNextText(versus),
              "ahead of the next on score, by 0.17 (-0.44 to 0.84): not shown");
    versus.key = RankKey::moves;
    versus.figures.meanDifference = -2.5;
    versus.figures.interval = {-4, -0.001};
    versus.shown = true;
    EXPECT_EQ(versusNextText(versus),
              "level with the next on score and squares lost; ahead by 2.50 fewer moves (0.00 to "
              "4.00): shown")
        << "never -0.00";
}

// Values of rooms: each room as {score, squares lost, moves, ok}.
RoomValues valuesOf(const std::vector<std::array<std::int64_t, 4>>& rooms) {
    RoomValues values;
    for (const auto& room : rooms) {
        values.score.push_back(room[0]);
        values.squaresLost.push_back(room[1]);
        values.moves.push_back(room[2]);
        values.ok.push_back(static_cast<std::uint8_t>(room[3]));
    }
    return values;
}

TEST(Ranks, OrderByScoreThenSquaresLostThenMovesAndShareTies) {
    const std::vector<RoomValues> submissions = {
        valuesOf({{100, 0, 300, 1}, {95, 40, 200, 1}}),  // the best score
        valuesOf({{95, 10, 100, 1},
                  {95, 10, 100, 1}}),  // a lower score, the fewest squares lost of the rest
        valuesOf({{95, 20, 100, 1}, {95, 20, 100, 1}}),
        valuesOf({{95, 20, 100, 1}, {95, 20, 100, 1}}),  // the same: a shared rank
        valuesOf({{95, 20, 90, 1}, {95, 20, 120, 1}}),   // more moves in all
        valuesOf({{95, 20, 101, 1}, {95, 20, 100, 1}}),
        valuesOf({{0, 400, 0, 0}, {0, 400, 0, 0}}),  // no room ok
    };
    EXPECT_EQ(ranks(submissions), (std::vector<std::size_t>{1, 2, 3, 3, 6, 5, 7}));
    const std::vector<RankInterval> intervals = rankIntervals(submissions);
    EXPECT_EQ(intervals[6].low, 7U);
    EXPECT_EQ(intervals[6].high, 7U) << "always last";
    EXPECT_EQ(intervals[2].low, intervals[3].low) << "identical rows rank alike";
    EXPECT_EQ(intervals[2].high, intervals[3].high);
    EXPECT_LE(intervals[0].low, 1U);
    EXPECT_GE(intervals[0].high, 1U);
    EXPECT_EQ(rankIntervals(submissions)[0].high, intervals[0].high) << "fixed seed";
}

}  // namespace
