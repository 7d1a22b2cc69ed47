/*
 * Builds small pairs of result sets by hand and checks how two strategies are compared over them,
 * both as printed text and as figures. The helpers make rooms whose losses are easy to work out,
 * run the comparison, and cut its text into lines and fields. The tests cover the statistics, how
 * rooms that are not ok count, which rooms are named as lost most, and the refusals where rooms
 * cannot be paired. The expected numbers are worked out by hand, so a change to rounding,
 * tie-breaking, column widths or the resampling shows up here.
 */
#include "compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support_results.h"

using namespace vacuum;

namespace {

// The score expected for such a room is 100 less a quarter of the squares lost, rounded down: 4
// lost give 99, 42 give 89 (from 89.5), and 1 and 3 both give 99. The efficiency is (300 - lost) *
// 100 / moves, also rounded down: 40 lost in 300 moves give 86.
RoomResult okRoom(std::uint64_t number, int squaresLost, int moves) {
    return roomResult(number, {300, 100, squaresLost, 0, moves}, 300, 300);
}

// Its counts say 0 squares lost and no moves, so the 400 lost and the score of 0 that the tests
// expect can come only from the outcome.
RoomResult failedRoom(std::uint64_t number, Outcome outcome) {
    return roomResult(number, {300, 100, 0, 0, 0}, 0, 0, outcome);
}

// For pairs that must compare without a refusal. Any error fails the calling test, but the text is
// still returned, so the test goes on and shows what was printed.
std::string compared(const CsvRooms& a, const CsvRooms& b) {
    std::string error;
    const std::string text = compareStrategies(a, b, "a.csv", "b.csv", error);
    EXPECT_EQ(error, "");
    return text;
}

// Returns the fields of a table's line after its name, the interval's
// brackets and comma dropped.
std::vector<std::string> fieldsOf(std::string line, std::string_view name) {
    // With these gone, the interval "[ -38.00,  36.88]" splits at its blanks into two plain
    // fields, one for each end.
    std::erase_if(line, [](char c) { return c == '[' || c == ']' || c == ','; });
    // The name is cut off by its length and not by the first blank, because "squares lost" has a
    // blank of its own. The line must therefore begin with the name.
    std::istringstream in(line.substr(name.size()));
    std::vector<std::string> fields;
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// A line end at the close of the text adds no empty line, so the last element is the last line
// printed, which several tests rely on.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// On the five rooms ok in both, A misses 4 squares more than B in 4 moves
// fewer; seed 6 crashed in A, seed 7 timed out in B, seed 8 failed in both.
// The score and the squares lost count all 8 rooms, a room not ok as score 0
// with 400 squares lost: score differences -1 (x5), -100, +100, 0, mean
// -5/8 - 0 = -0.625; squares lost 820/8 = 102.5 against 800/8 = 100. The
// signed-rank test drops the 0 and sees magnitudes 1 (x5, ranks 1-5, 3 each)
// and 100 (x2, 6.5 each): W+ = 6.5, mean 14, variance 35 - (120 + 6)/48 =
// 32.375, z = 7 / 5.68990 = 1.230250, p = 0.2186. The moves and the efficiency
// count only the 5 rooms ok in both: each difference the same, 5 tied
// differences of one sign: W+ = 0 or 15, mean 7.5, variance 13.75 - 120/48 =
// 11.25, z = 7 / 3.3541, p = 0.0369; the efficiencies are all equal: p = 1.
void eightRooms(CsvRooms& a, CsvRooms& b) {
    // A room takes the same seed in both, since rooms are paired by number. A's 296 moves for 296
    // squares and B's 300 for 300 both give an efficiency of 100, so that measure is equal
    // throughout.
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        a.rooms.push_back(okRoom(seed, 4, 296));
        b.rooms.push_back(okRoom(seed, 0, 300));
    }
    a.rooms.push_back(failedRoom(6, Outcome::crashed));
    b.rooms.push_back(okRoom(6, 0, 300));
    a.rooms.push_back(okRoom(7, 0, 300));
    b.rooms.push_back(failedRoom(7, Outcome::timedOut));
    a.rooms.push_back(failedRoom(8, Outcome::crashed));
    b.rooms.push_back(failedRoom(8, Outcome::moveLimit));
}

// Compares the whole text, so headings, widths and blank lines are fixed as well. Seeds 1 to 5 tie
// as lost rooms, but only five rooms are shown and seed 6 takes the first place, so seed 5 is left
// out.
TEST(Compare, PrintsTheStatisticsCountingRoomsNotOk) {
    CsvRooms a;
    CsvRooms b;
    eightRooms(a, b);
    const std::string text = compared(a, b);
    EXPECT_EQ(
        text,
        "Rooms: 8 paired by seed (A: a.csv, B: b.csv)\n"
        "Ok in both: 5; not ok in A or B: 3 (below)\n"
        "\n"
        "              rooms  mean A  mean B  mean A-B      95% CI of A-B  A better  equal  "
        "A worse  Wilcoxon p\n"
        "score             8   74.38   75.00     -0.62  [ -38.00,  36.88]         1      1  "
        "      6      0.2186\n"
        "squares lost      8  102.50  100.00      2.50  [-147.50, 152.00]         1      1  "
        "      6      0.2186\n"
        "moves             5  296.00  300.00     -4.00  [  -4.00,  -4.00]         5      0  "
        "      0      0.0369\n"
        "efficiency        5  100.00  100.00      0.00  [   0.00,   0.00]         0      5  "
        "      0      1.0000\n"
        "\n"
        "Better: a higher score or efficiency, fewer squares lost or moves. Squares lost:\n"
        "garbage missed plus obstacles run over. A room not ok scores 0 with all 400 squares\n"
        "lost; moves count only the rooms ok in both, efficiency only those where both also\n"
        "made a move. 95% CI: paired bootstrap, percentile method, 10000 resamples.\n"
        "p: Wilcoxon signed-rank, two-sided.\n"
        "\n"
        "Where A lost most to B:\n"
        "  seed 6: score  0 vs 100, squares lost 400 vs 0, efficiency   - vs 100 (A crashed)\n"
        "  seed 1: score 99 vs 100, squares lost   4 vs 0, efficiency 100 vs 100\n"
        "  seed 2: score 99 vs 100, squares lost   4 vs 0, efficiency 100 vs 100\n"
        "  seed 3: score 99 vs 100, squares lost   4 vs 0, efficiency 100 vs 100\n"
        "  seed 4: score 99 vs 100, squares lost   4 vs 0, efficiency 100 vs 100\n"
        "\n"
        "Not ok in A or B: 3 rooms\n"
        "  A crashed:    2  (seeds 6, 8)\n"
        "  B timed-out:  1  (seed 7)\n"
        "  B move-limit: 1  (seed 8)\n");
    // A second run must print the same text, so the bootstrap has to draw the same resamples each
    // time; the interval's ends above could not be fixed otherwise.
    EXPECT_EQ(compared(a, b), text);
}

// The figures of the same eight rooms, before they are put in words.
TEST(Compare, GivesTheFiguresApartFromTheirText) {
    CsvRooms a;
    CsvRooms b;
    eightRooms(a, b);
    std::string error;
    // Uses the same rooms and names as the text above, but takes the figures before they are
    // rounded for print.
    const StrategyComparison comparison = compareFiles(a, b, "a.csv", "b.csv", error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(comparison.numbering, Numbering::seeds);
    EXPECT_EQ(comparison.figures.rooms, 8u);
    EXPECT_EQ(comparison.figures.okInBoth, 5u);
    const MeasureComparison& score = comparison.figures.measures[0];
    // Compared exactly, because -5/8 has an exact binary form; the text shows it as -0.62.
    EXPECT_EQ(score.meanDifference, -0.625);
    EXPECT_EQ(std::tuple(score.better, score.equal, score.worse), std::tuple(1u, 1u, 6u));
    // Only the four printed decimals were worked out by hand, hence the tolerance.
    EXPECT_NEAR(score.p, 0.2186, 0.0001);
    // The measures stand in the order of the printed rows: score, squares lost, moves, efficiency.
    EXPECT_EQ(comparison.figures.measures[2].meanDifference, -4);
    EXPECT_EQ(comparison.figures.measures[3].rooms, 5u);

    // Seed 6, lost whole, first; then the rooms of one point by number.
    ASSERT_EQ(comparison.worst.size(), worstRoomsShown);
    const LostRoom& first = comparison.worst[0];
    EXPECT_EQ(std::tuple(first.number, first.scoreA, first.scoreB, first.lostA, first.lostB),
              std::tuple(std::uint64_t{6}, 0, 100, 400, 0));
    // An efficiency of -1 stands for none, as for a room that crashed; the text prints it as "-".
    EXPECT_EQ(std::tuple(first.efficiencyA, first.efficiencyB), std::tuple(-1, 100));
    EXPECT_EQ(std::tuple(first.outcomeA, first.outcomeB),
              std::tuple(Outcome::crashed, Outcome::ok));
    std::vector<std::uint64_t> numbers;
    for (const LostRoom& room : comparison.worst) {
        numbers.push_back(room.number);
    }
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{6, 1, 2, 3, 4}));

    // A's rooms not ok by outcome, then B's.
    ASSERT_EQ(comparison.notOk.size(), 3u);
    // Puts the compared fields in one tuple, so that a failure shows the whole group. Seed 8
    // failed in both, so it is in a group of A and in one of B, and the groups hold 4 entries for
    // 3 rooms.
    const auto group = [&](std::size_t i) {
        const NotOkRooms& g = comparison.notOk[i];
        return std::tuple(g.inA, g.outcome, g.rooms, g.first);
    };
    EXPECT_EQ(group(0),
              std::tuple(true, Outcome::crashed, std::size_t{2}, std::vector<std::uint64_t>{6, 8}));
    EXPECT_EQ(group(1),
              std::tuple(false, Outcome::timedOut, std::size_t{1}, std::vector<std::uint64_t>{7}));
    EXPECT_EQ(group(2),
              std::tuple(false, Outcome::moveLimit, std::size_t{1}, std::vector<std::uint64_t>{8}));

    // The two ways to the text, through the figures and directly, must not drift apart.
    EXPECT_EQ(comparisonText(comparison), compared(a, b));
}

// The same strategy twice, A timing out on 3 of 10 rooms: the score sees
// three rooms lost, where leaving them out would see 10 equal rooms and
// p = 1; the moves, over the 7 rooms ok in both, are equal.
TEST(Compare, CountsTimeOutsAgainstTheStrategy) {
    CsvRooms a;
    CsvRooms b;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        // B's room goes in first, because the next line copies it for A; the pairs that are ok are
        // then identical, and only seeds 3, 6 and 9 differ.
        b.rooms.push_back(okRoom(seed, 8, 300));
        a.rooms.push_back(seed % 3 == 0 ? failedRoom(seed, Outcome::timedOut) : b.rooms.back());
    }
    const std::vector<std::string> lines = linesOf(compared(a, b));
    // Finds a row by its name followed by a blank. If there is none, it fails the test and returns
    // no fields, so the missing line is never dereferenced.
    const auto row = [&](std::string_view name) {
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(std::string(name) + " ");
        });
        EXPECT_NE(found, lines.end()) << name;
        return found == lines.end() ? std::vector<std::string>{} : fieldsOf(*found, name);
    };
    // rooms, mean A, mean B, mean A-B, the interval's ends, better, equal,
    // worse, p (3 equal magnitudes: W+ = 0, mean 3, variance 3.5 - 24/48 = 3,
    // z = 2.5 / 1.7321 = 1.4434, p = 0.1489). A score of 98 is 8 squares lost.
    EXPECT_EQ(row("score"), (std::vector<std::string>{"10", "68.60", "98.00", "-29.40", "-58.80",
                                                      "0.00", "0", "7", "3", "0.1489"}));
    EXPECT_EQ(row("squares lost"),
              (std::vector<std::string>{"10", "125.60", "8.00", "117.60", "0.00", "235.20", "0",
                                        "7", "3", "0.1489"}));
    EXPECT_EQ(row("moves"), (std::vector<std::string>{"7", "300.00", "300.00", "0.00", "0.00",
                                                      "0.00", "0", "7", "0", "1.0000"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  A timed-out: 3  (seeds 3, 6, 9)"),
              lines.end());
}

// Fixes the order of the lost rooms: first by points of score, then by squares lost, then by
// number.
TEST(Compare, NamesTheRoomsWhereALostMost) {
    CsvRooms a;
    CsvRooms b;
    // Every room takes 300 moves, so the scores and efficiencies differ by the squares lost alone.
    const auto add = [&](std::uint64_t seed, int lostA, int lostB) {
        a.rooms.push_back(okRoom(seed, lostA, 300));
        b.rooms.push_back(okRoom(seed, lostB, 300));
    };
    add(1, 0, 0);    // equal
    add(2, 40, 0);   // score 90 vs 100: 10 points, 40 squares
    add(3, 40, 20);  // 90 vs 95
    add(4, 42, 4);   // 89 vs 99: 10 points, but 38 squares
    add(5, 40, 0);   // as seed 2
    add(6, 3, 1);    // 99 vs 99, but 2 squares more: sixth, not shown
    add(7, 0, 40);   // A better
    add(8, 4, 0);    // 99 vs 100
    std::vector<std::string> lines = linesOf(compared(a, b));
    const auto start = std::find(lines.begin(), lines.end(), "Where A lost most to B:");
    ASSERT_NE(start, lines.end());
    // Reads to the end of the text, which works because every room is ok in both and no list of
    // failed rooms follows. Seeds 2 and 5 tie on points and squares and go by number; seed 4 loses
    // as many points but only 38 squares, so it comes after them.
    EXPECT_EQ(std::vector<std::string>(start + 1, lines.end()),
              (std::vector<std::string>{
                  "  seed 2: score 90 vs 100, squares lost 40 vs  0, efficiency 86 vs 100",
                  "  seed 5: score 90 vs 100, squares lost 40 vs  0, efficiency 86 vs 100",
                  "  seed 4: score 89 vs  99, squares lost 42 vs  4, efficiency 86 vs  98",
                  "  seed 3: score 90 vs  95, squares lost 40 vs 20, efficiency 86 vs  93",
                  "  seed 8: score 99 vs 100, squares lost  4 vs  0, efficiency 98 vs 100",
              }));

    // Only rooms A lost are named, however few.
    const CsvRooms fewA = {Numbering::seeds, {a.rooms[0], a.rooms[5], a.rooms[6]}, ""};
    const CsvRooms fewB = {Numbering::seeds, {b.rooms[0], b.rooms[5], b.rooms[6]}, ""};
    lines = linesOf(compared(fewA, fewB));
    EXPECT_EQ(lines.back(), "  seed 6: score 99 vs 99, squares lost 3 vs 1, efficiency 99 vs 99");
    // Without seed 6 only an equal room and one that A won remain, and a sentence takes the place
    // of the list.
    const CsvRooms noneA = {Numbering::seeds, {a.rooms[0], a.rooms[6]}, ""};
    const CsvRooms noneB = {Numbering::seeds, {b.rooms[0], b.rooms[6]}, ""};
    EXPECT_EQ(linesOf(compared(noneA, noneB)).back(),
              "Where A lost most to B: nowhere, A lost no room to B");
}

TEST(Compare, CountsEfficiencyOnlyWhereBothMoved) {
    CsvRooms a;
    CsvRooms b;
    // Numbers that come from a room file change the wording from "seed" to "room".
    a.numbering = b.numbering = Numbering::file;
    // A makes no move in room 1 and B none in room 3, so neither pair has two efficiencies to
    // compare, though every outcome is ok. Room 2 is the only one left for that measure.
    a.rooms = {okRoom(1, 300, 0), okRoom(2, 10, 300), okRoom(3, 10, 300)};
    b.rooms = {okRoom(1, 0, 300), okRoom(2, 10, 290), okRoom(3, 300, 0)};
    const std::vector<std::string> lines = linesOf(compared(a, b));
    EXPECT_EQ(lines[0], "Rooms: 3 paired by room (A: a.csv, B: b.csv)");
    const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("efficiency ");
    });
    ASSERT_NE(row, lines.end());
    // Reading by stream works here because the name is a single word and the three figures wanted
    // come directly after it.
    std::istringstream efficiency(*row);
    std::string name;
    std::size_t rooms = 0;
    double meanA = 0;
    double meanB = 0;
    efficiency >> name >> rooms >> meanA >> meanB;
    EXPECT_EQ(name, "efficiency");
    EXPECT_EQ(rooms, 1u);
    // The efficiency of a room is a whole number before the mean is taken, so 96.67 counts as 96.
    EXPECT_EQ(meanA, 96);  // room 2 only: 290 * 100 / 300
    EXPECT_EQ(meanB, 100);
    // In room 2 A is less efficient but loses the same 10 squares, so it is not named: efficiency
    // alone does not make a room lost.
    EXPECT_EQ(lines.back(),
              "  room 1: score 25 vs 100, squares lost 300 vs 0, efficiency - vs 100");
}

// With no room ok in both, the score and the squares lost still get full rows, and the moves a row
// of dashes. The p comes from 7 equal magnitudes of one sign: W+ = 0, mean 14, variance 35 -
// 336/48 = 28, z = 13.5 / 5.2915 = 2.5513, p = 0.0107.
TEST(Compare, ComparesScoresWhenNoRoomIsOkInBoth) {
    CsvRooms a;
    CsvRooms b;
    for (std::uint64_t seed = 1; seed <= 7; ++seed) {
        a.rooms.push_back(failedRoom(seed, Outcome::tampered));
        b.rooms.push_back(okRoom(seed, 0, 300));
    }
    const std::vector<std::string> lines = linesOf(compared(a, b));
    // Fatal, because the range taken next would run past the end of a shorter text.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{
                  "Rooms: 7 paired by seed (A: a.csv, B: b.csv)",
                  "Ok in both: 0; not ok in A or B: 7 (below)",
                  "",
                  "              rooms  mean A  mean B  mean A-B       95% CI of A-B  A better  "
                  "equal  A worse  Wilcoxon p",
                  "score             7    0.00  100.00   -100.00  [-100.00, -100.00]         0  "
                  "    0        7      0.0107",
                  "squares lost      7  400.00    0.00    400.00  [ 400.00,  400.00]         0  "
                  "    0        7      0.0107",
                  "moves             0       -       -         -                   -         -  "
                  "    -        -           -",
              }));
    // Five numbers are listed and the dots stand for the rest, while the count gives all 7.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Not ok in A or B: 7 rooms",
                                        "  A tampered: 7  (seeds 1, 2, 3, 4, 5, ...)"}));
    // The figures keep the first numbers only, and the five rooms A lost most.
    std::string error;
    const StrategyComparison comparison = compareFiles(a, b, "a.csv", "b.csv", error);
    ASSERT_EQ(comparison.notOk.size(), 1u);
    EXPECT_EQ(comparison.notOk[0].rooms, 7u);
    EXPECT_EQ(comparison.notOk[0].first, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(comparison.worst.size(), worstRoomsShown);
}

// Covers what stops a comparison: rooms found in only one set, different numberings, and a set
// that could not be read.
TEST(Compare, RefusesRoomsThatCannotBePaired) {
    // Makes a set of flawless rooms with the given numbers, so that only the numbers and the
    // numbering can cause a refusal.
    const auto seeds = [](std::vector<std::uint64_t> numbers, Numbering numbering) {
        CsvRooms rooms;
        rooms.numbering = numbering;
        for (const std::uint64_t number : numbers) {
            rooms.rooms.push_back(okRoom(number, 0, 300));
        }
        return rooms;
    };
    // Checks that both entry points refuse with the same words and give nothing to use: an empty
    // text from one, figures over 0 rooms from the other.
    const auto refusal = [](const CsvRooms& a, const CsvRooms& b) {
        std::string error;
        EXPECT_EQ(compareStrategies(a, b, "a.csv", "b.csv", error), "");
        std::string again;
        EXPECT_EQ(compareFiles(a, b, "a.csv", "b.csv", again).figures.rooms, 0u);
        EXPECT_EQ(again, error);
        return error;
    };
    EXPECT_EQ(refusal(seeds({1, 2, 3}, Numbering::seeds), seeds({1, 3}, Numbering::seeds)),
              "vacuum-eval: seed 2 is in a.csv but not in b.csv");
    // Seeds 4 and 5 are both alone; the lower one is named, and the count is added only where
    // there is more than one.
    EXPECT_EQ(refusal(seeds({1, 2}, Numbering::seeds), seeds({1, 2, 4, 5}, Numbering::seeds)),
              "vacuum-eval: seed 4 is in b.csv but not in a.csv (2 rooms are in only one of the "
              "two)");
    // Each set has a room the other lacks. Room 1 is named as the lowest of them, and the count of
    // 2 takes in both sides.
    EXPECT_EQ(refusal(seeds({1, 3}, Numbering::file), seeds({2, 3}, Numbering::file)),
              "vacuum-eval: room 1 is in a.csv but not in b.csv (2 rooms are in only one of the "
              "two)");
    // The numbers agree, but a seed and a place in a room file are not the same thing, so equal
    // numbers must not be paired.
    EXPECT_EQ(refusal(seeds({1, 2}, Numbering::seeds), seeds({1, 2}, Numbering::file)),
              "vacuum-eval: cannot pair the rooms: a.csv numbers them by seed, b.csv by room (a "
              "room file)");
    // It has no rooms as well as an error; the error must come back unchanged, not a complaint
    // that seed 1 has no partner.
    CsvRooms bad;
    bad.error = "vacuum-eval: b.csv:3: 11 fields, expected 12";
    EXPECT_EQ(refusal(seeds({1}, Numbering::seeds), bad), bad.error);
}

}  // namespace
