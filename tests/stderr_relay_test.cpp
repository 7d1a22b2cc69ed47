// The relay of a room's standard error: whole lines, each named by its room
// and made safe to show, and a cut past 64 KiB.

#include "stderr_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vacuum;

namespace {

struct Case {
    std::vector<std::string> pieces;  // what the room wrote, read after read
    std::string relayed;              // all that the relay passes on, the end's lines included
    std::string name;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string cut = std::string(maxRelayedBytes - 2, 'a');

const Case cases[] = {
    {{}, "", "NothingWritten"},
    {{"one\ntwo\n"}, "seed 7: one\nseed 7: two\n", "WholeLines"},
    {{"o", "ne\ntw", "o\n"}, "seed 7: one\nseed 7: two\n", "LinesInPieces"},
    {{"one\n\nlast"}, "seed 7: one\nseed 7: \nseed 7: last\n", "EmptyLineAndNoLastNewline"},
    {{cut + "\n", "b"}, "seed 7: " + cut + "\nseed 7: b\n", "UpToTheLimitExactly"},
    {{cut + "\n", "bc\nd"},
     "seed 7: " + cut + "\nseed 7: b\nseed 7: (3 more bytes of standard error cut)\n",
     "CutInsideALine"},
    {{cut, "abcdef\n"},
     "seed 7: " + cut + "ab\nseed 7: (5 more bytes of standard error cut)\n",
     "CutInsideAVeryLongLine"},
    {{"\x1b[2J\x1b[1A\rseed 8: forged\tcolumn\n",
      "\xe2\x80\xae"
      "evil\xe2\x80",
      "\xac\xff\n"},
     "seed 7: \\x1b[2J\\x1b[1A\\x0dseed 8: forged\tcolumn\nseed 7: \\u202eevil\\u202c\\xff\n",
     "ControlAndFormattingCharactersEscapedTabsKept"},
    {{"\x1b[31mno newline"}, "seed 7: \\x1b[31mno newline\n", "LastLineMadeSafeToo"},
};

class Relay : public testing::TestWithParam<Case> {};

TEST_P(Relay, PassesWholePrefixedLinesAndCountsTheCut) {
    StderrRelay relay("seed 7: ");
    std::string relayed;
    for (const std::string& piece : GetParam().pieces) {
        const std::string lines = relay.take(piece);
        EXPECT_TRUE(lines.empty() || lines.back() == '\n') << "only whole lines: " << lines;
        relayed += lines;
    }
    relayed += relay.finish();
    EXPECT_EQ(relayed, GetParam().relayed);
}

INSTANTIATE_TEST_SUITE_P(StandardError, Relay, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& tested) {
                             return tested.param.name;
                         });

TEST(StderrCap, PassesWholeLinesUpToTheTotalThenCountsTheRest) {
    struct Step {
        std::string lines;
        std::string passed;
    };
    // 16 bytes in all: the first line (11 bytes) passes; the next (10) would
    // pass the limit, and it and every line after it are dropped.
    StderrCap cap(16);
    const Step steps[] = {{"seed 1: ab\n", "seed 1: ab\n"},
                          {"seed 2: c\nseed 2: d\n", ""},
                          {"s\n", ""},
                          {"seed 3: e\n", ""}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.lines);
        EXPECT_EQ(cap.pass(step.lines), step.passed);
    }
    EXPECT_EQ(cap.finish(),
              "vacuum-eval: standard error cut at 16 bytes, in seed 2: 4 more lines, 32 bytes, "
              "dropped\n");

    StderrCap exact(21);
    EXPECT_EQ(exact.pass("seed 1: ab\nseed 1: c\n"), "seed 1: ab\nseed 1: c\n") << "21 of 21";
    EXPECT_EQ(exact.finish(), "") << "nothing dropped, nothing said";

    StderrCap none(0);
    EXPECT_EQ(none.pass("room 4: x\n"), "");
    EXPECT_EQ(none.finish(),
              "vacuum-eval: standard error cut at 0 KiB, in room 4: 1 more line, 10 bytes, "
              "dropped\n");
}

}  // namespace
