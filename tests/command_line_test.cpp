// The command-line core both programs read their words with: a table of
// options, the values and refusals it gives, and the limits' constants
// against vacuum-eval's usage text.

#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "usage_check.h"

using namespace vacuum;

namespace {

// A small program's command line: one option of each kind.
struct Words {
    // A default inside the bounds 1 to 10 but unlike the values the tests pass, so an untouched
    // count can be told from one that was read.
    std::uint64_t count = 3;
    // Tells a count given on the command line from the default, which the value alone cannot do.
    bool countGiven = false;
    std::string name;
    bool verbose = false;
    bool help = false;
    std::vector<std::string> operands;
    CommandLineRead read;
};

// The table's options refer to the members of words, so reading the arguments fills it in; the
// table is needed only until readCommandLine returns. Without a place for operands (nullptr), a
// word that is no option is refused as unexpected.
Words readWords(const std::vector<std::string_view>& arguments, bool takesOperands) {
    Words words;
    const Option table[] = {numberOption("--count", 1, 10, words.count, &words.countGiven),
                            textOption("--name", "a name", words.name),
                            flagOption("--verbose", words.verbose),
                            lastOption("--help", words.help)};
    words.read =
        readCommandLine({"tool", table, takesOperands ? &words.operands : nullptr}, arguments);
    return words;
}

// Covers the accepted forms: nothing given, every kind once with operands in between, repeats, and
// values that look like options.
TEST(ReadCommandLine, SetsEachKindOfOption) {
    const Words none = readWords({}, true);
    EXPECT_EQ(none.read.error, "");
    EXPECT_EQ(none.count, 3U) << "a default stays";
    EXPECT_FALSE(none.countGiven);

    const Words all =
        readWords({"a", "--count", "10", "-", "--name", "x y", "--verbose", "b"}, true);
    EXPECT_EQ(all.read.error, "");
    EXPECT_EQ(all.count, 10U);
    EXPECT_TRUE(all.countGiven);
    EXPECT_EQ(all.name, "x y");
    EXPECT_TRUE(all.verbose);
    EXPECT_EQ(all.operands, (std::vector<std::string>{"a", "-", "b"})) << "a lone - is an operand";
    EXPECT_EQ(all.read.last, "");
    // The index after the last word read; all 8 words were used, so it equals their count.
    EXPECT_EQ(all.read.next, 8U);

    const Words again =
        readWords({"--count", "2", "--name", "a", "--count", "5", "--name", "b"}, false);
    EXPECT_EQ(again.read.error, "");
    EXPECT_EQ(again.count, 5U) << "an option given again takes its later value";
    EXPECT_EQ(again.name, "b");

    // The first --name takes "--help" as its text, so the help option is not seen and reading goes
    // on to the second --name.
    const Words asValue = readWords({"--name", "--help", "--name", "-"}, false);
    EXPECT_EQ(asValue.read.error, "");
    EXPECT_EQ(asValue.name, "-") << "the word after an option is its value, whatever it is";
    EXPECT_FALSE(asValue.help);
}

TEST(ReadCommandLine, EndsAtALastOptionLeavingTheRestToTheCaller) {
    // Both "--count x" and "stray" would be refused if they were read. The index 2 is that of the
    // first word after --help, where a caller can go on.
    const Words help = readWords({"--verbose", "--help", "--count", "x", "stray"}, false);
    EXPECT_EQ(help.read.error, "") << "nothing after it is read";
    EXPECT_TRUE(help.help);
    EXPECT_EQ(help.read.last, "--help");
    EXPECT_EQ(help.read.next, 2U);

    // Words are read from left to right and the first bad one ends the reading, so --help after it
    // has no effect.
    const Words before = readWords({"--count", "x", "--help"}, false);
    EXPECT_EQ(before.read.error,
              "tool: --count takes a whole number from 1 to 10, not 'x' (see --help)")
        << "what comes before it is read first";
    EXPECT_FALSE(before.help);
}

// A command line that must be refused. The arguments are views of string literals, which live as
// long as the program.
struct Refused {
    std::vector<std::string_view> arguments;
    bool takesOperands;
    std::string error;  // without "tool: " and " (see --help)"
    std::string name;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// A value joined by = is not read, only recognised well enough to suggest the option. A word with
// a dash is never taken as an operand, except a lone one where operands are allowed. The last row
// shows that each repeat is checked, even after a good value.
const Refused refusedCases[] = {
    {{"--cout", "3"}, false, "unknown option '--cout'; did you mean --count?", "UnknownNearOne"},
    {{"--verbsoe"}, true, "unknown option '--verbsoe'; did you mean --verbose?", "LettersSwapped"},
    {{"--count=3"}, false, "unknown option '--count=3'; did you mean --count?", "JoinedValue"},
    {{"--zzzzzz"}, false, "unknown option '--zzzzzz'", "UnknownNearNone"},
    {{"-x"}, true, "unknown option '-x'", "DashWordAmongOperands"},
    {{"-"}, false, "unknown option '-'", "LoneDashWithoutOperands"},
    {{"--verbose", "word"}, false, "unexpected argument 'word'", "OperandNotTaken"},
    {{"--count"}, false, "--count needs a value", "MissingNumber"},
    {{"--verbose", "--name"}, true, "--name needs a value", "MissingText"},
    {{"--count", "0"}, false, "--count takes a whole number from 1 to 10, not '0'", "BelowBounds"},
    {{"--count", "11"},
     false,
     "--count takes a whole number from 1 to 10, not '11'",
     "AboveBounds"},
    {{"--count", "--verbose"},
     false,
     "--count takes a whole number from 1 to 10, not '--verbose'",
     "OptionAsNumber"},
    {{"--name", ""}, false, "--name needs a name", "EmptyText"},
    {{"--count", "2", "--count", "x"},
     false,
     "--count takes a whole number from 1 to 10, not 'x'",
     "BadRepeat"},
};

class ReadCommandLineRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ReadCommandLineRefuses, WithOneLineNamingTheWord) {
    const Words words = readWords(GetParam().arguments, GetParam().takesOperands);
    // The test adds the program's name and the hint about --help, so the table holds only what
    // differs from row to row.
    EXPECT_EQ(words.read.error, "tool: " + GetParam().error + " (see --help)");
}

INSTANTIATE_TEST_SUITE_P(Table, ReadCommandLineRefuses, testing::ValuesIn(refusedCases),
                         [](const testing::TestParamInfo<Refused>& tested) {
                             return tested.param.name;
                         });

// Leading zeros are accepted, but signs, blanks, exponents and hexadecimal are not. The last text
// has 20 digits and is past the largest 64-bit number, 18446744073709551615, so it must be refused
// and not wrapped into a small value.
TEST(ReadNumber, TakesDigitsWithinTheBoundsOnly) {
    struct Case {
        std::string_view text;
        bool read;
    };
    const Case cases[] = {{"0", true},    {"7", true},    {"007", true},
                          {"8", false},   {"", false},    {"+1", false},
                          {"-1", false},  {" 1", false},  {"1 ", false},
                          {"1e0", false}, {"0x1", false}, {"99999999999999999999", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // 42 lies outside the bounds 0 to 7, so no accepted number could be mistaken for the
        // untouched value.
        std::uint64_t value = 42;
        EXPECT_EQ(readNumber(c.text, 0, 7, value), c.read);
        if (!c.read) {
            EXPECT_EQ(value, 42U) << "left as it was";
        }
    }
}

TEST(NearestOption, NamesOnlyASlipOfTheKeyboard) {
    const std::string_view known[] = {"--rooms", "--rooms-data", "--time-limit", "--jobs", "--csv"};
    struct Case {
        std::string_view unknown;
        std::string_view nearest;
    };
    // One character missing or added is a slip: "--rooms-dat" is one away from --rooms-data and
    // four from --rooms. "--vsc" has the letters of --csv, but two of them are out of place, and
    // "--j" lacks three of --jobs, so neither gets a suggestion, which is the empty result.
    const Case cases[] = {{"--room", "--rooms"},
                          {"--rooms-dat", "--rooms-data"},
                          {"-jobs", "--jobs"},
                          {"--timelimit", "--time-limit"},
                          {"--time-limits", "--time-limit"},
                          {"--vsc", ""},
                          {"--seeds", ""},
                          {"--j", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unknown));
        EXPECT_EQ(nearestOption(c.unknown, known), c.nearest);
    }
}

TEST(Limits, SeedsPastTheLastAndJobsByCores) {
    // The last seed used is first + rooms - 1. One room from maxSeed just fits, as do maxRooms
    // from maxSeed - maxRooms + 1; two rooms from 4294967295 would need 4294967296.
    EXPECT_EQ(seedsPastTheLast(1, maxSeed), "");
    EXPECT_EQ(seedsPastTheLast(maxRooms, maxSeed - maxRooms + 1), "");
    EXPECT_EQ(seedsPastTheLast(2, maxSeed),
              "2 rooms from seed 4294967295 would pass the last seed, 4294967295");
    EXPECT_EQ(defaultJobs(1), 1U);
    EXPECT_EQ(defaultJobs(maxJobs + 1), maxJobs);
}

TEST(EvalUsage, StatesEveryOptionWithTheBoundsAndDefaultsItIsReadWith) {
    // Left at their defaults, since the table takes from them the defaults that the text must
    // state.
    eval::EvalOptions options;
    eval::EvalFlags flags;
    EXPECT_EQ(usageDisagreement(eval::evalUsage, eval::evalOptionTable(options, flags)), "");
}

// Tests the check itself: one that never found a disagreement would let the test above pass for
// any text.
TEST(EvalUsage, DisagreementIsFound) {
    eval::EvalOptions options;
    eval::EvalFlags flags;
    options.timeLimit = 11;
    EXPECT_NE(usageDisagreement(eval::evalUsage, eval::evalOptionTable(options, flags)), "")
        << "a default the text does not state";
    // Resets the options within the call, so that the time limit of 11 is gone and only the bound
    // changed next can disagree.
    std::vector<Option> table = eval::evalOptionTable(options = {}, flags);
    table[0].most = maxRooms + 1;
    EXPECT_NE(usageDisagreement(eval::evalUsage, table), "") << "a bound it does not state";
    bool unknown = false;
    EXPECT_NE(usageDisagreement(eval::evalUsage, std::vector{flagOption("--quiet", unknown)}), "");
}

}  // namespace
