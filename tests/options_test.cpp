// vacuum-eval's command line: every option and its default, and every
// refusal, named by the parser and ending the program with status 2.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "support.h"

using namespace vacuum;
using namespace vacuum::eval;

namespace {

// Stands for a machine with six usable cores, so that the default of --jobs is a known number.
EvalOptions parse(const std::vector<std::string_view>& arguments) {
    return parseOptions(arguments, 6);
}

TEST(ParseOptions, ReadsEveryOptionAndKeepsDefaults) {
    const EvalOptions defaults = parse({});
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.mode, Mode::summary);
    EXPECT_EQ(defaults.rooms, 1000U);
    EXPECT_EQ(defaults.firstSeed, 1U);
    EXPECT_EQ(defaults.timeLimit, 10U);
    EXPECT_EQ(defaults.maxMoves, 1000000U);
    EXPECT_EQ(defaults.memoryLimit, 512U);
    EXPECT_EQ(defaults.jobs, 6U) << "one job per usable core";
    EXPECT_EQ(defaults.roomFile, "");
    EXPECT_EQ(defaults.replayFile, "");
    EXPECT_EQ(defaults.maxTimeouts, noMaxTimeouts) << "every room run";
    EXPECT_EQ(defaults.stderrLimit, 1024U);

    // The values other than the seed are the largest allowed. The seed stays small because the
    // rooms take consecutive seeds: 10000000 rooms from 42 end at 10000041, below the last seed,
    // 4294967295.
    const EvalOptions all =
        parse({"--csv", "--rooms", "10000000", "--first-seed", "42", "--time-limit", "86400",
               "--max-moves", "2147483647", "--jobs", "1024"});
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.mode, Mode::csv);
    EXPECT_EQ(all.rooms, 10000000U);
    EXPECT_EQ(all.firstSeed, 42U);
    EXPECT_EQ(all.timeLimit, 86400U);
    EXPECT_EQ(all.maxMoves, 2147483647U);
    EXPECT_EQ(all.jobs, 1024U);

    const EvalOptions seen = parse({"--transcript", "--room-file", "my rooms", "--replay", "p"});
    EXPECT_EQ(seen.error, "");
    EXPECT_EQ(seen.mode, Mode::transcript);
    EXPECT_EQ(seen.roomFile, "my rooms");
    EXPECT_EQ(seen.replayFile, "p");
    // 0 replaces the default of 1000 when a room file is given without --rooms; a count given with
    // it is kept, as the next line shows.
    EXPECT_EQ(seen.rooms, 0U) << "every room of the file";
    EXPECT_EQ(parse({"--room-file", "r", "--rooms", "5"}).rooms, 5U);
    EXPECT_EQ(parse({"--replay", "p", "--rooms", "10001"}).error, "")
        << "a page of the first rooms";
    EXPECT_EQ(parse({"--rooms-data", "d.jsonl"}).roomsDataFile, "d.jsonl");
    // The count of cores is cut to the limit without an error, while --jobs 1025 on the command
    // line is refused.
    EXPECT_EQ(parseOptions({}, 5000).jobs, 1024U) << "no more jobs than the most allowed";

    const EvalOptions merge = parse({"--summarize", "a.csv", "b.csv", "c.csv"});
    EXPECT_EQ(merge.mode, Mode::summarize);
    // Here the words after the option are its files, which have to keep their order; after --csv a
    // stray word is refused.
    EXPECT_EQ(merge.inputs, (std::vector<std::string>{"a.csv", "b.csv", "c.csv"}));
    const EvalOptions pair = parse({"--compare", "a.csv", "b.csv"});
    EXPECT_EQ(pair.mode, Mode::compare);
    EXPECT_EQ(pair.inputs, (std::vector<std::string>{"a.csv", "b.csv"}));

    // The last seed used is 4294967286 + 10 - 1 = 4294967295, the very top of the range;
    // SeedsPastTheTop below goes one further.
    EXPECT_EQ(parse({"--first-seed", "4294967286", "--rooms", "10"}).error, "");
    EXPECT_EQ(parse({"--memory-limit", "16"}).memoryLimit, 16U);
    EXPECT_EQ(parse({"--memory-limit", "1048576"}).memoryLimit, 1048576U);
    // Zero is inside the range of this option and the next, unlike --rooms or --jobs, which start
    // at 1, and --memory-limit, which starts at 16.
    EXPECT_EQ(parse({"--max-timeouts", "0"}).maxTimeouts, 0U);
    EXPECT_EQ(parse({"--stderr-limit", "0"}).stderrLimit, 0U);
    EXPECT_TRUE(parse({"--rooms", "5", "--help"}).help);
    // --help is accepted next to --compare, where other options such as --rooms are refused as not
    // applying.
    EXPECT_TRUE(parse({"--compare", "a.csv", "b.csv", "--help"}).help);
}

// One refused command line, used by both tests below. The arguments are views of string literals,
// which live as long as the program.
struct BadCommandLine {
    std::vector<std::string_view> arguments;
    // The whole line without its line break: the parser's error already carries the program's
    // name.
    std::string message;
    // GoogleTest takes it as the test's name: letters, digits and underscores, and no two alike.
    std::string name;
};

// Found by GoogleTest through the argument's namespace; without it a failing row would be printed
// as raw bytes.
void PrintTo(const BadCommandLine& c, std::ostream* os) {
    *os << c.name;
}

// These strings have to stand above badCommandLines: within a source file such objects are
// initialized from top to bottom, and the table joins them while it is built. Each of the range
// texts ends in an opening quote, so that a row adds the value and the closing quote: abc'
// completes it to 'abc'.
const std::string roomsRange =
    "vacuum-eval: --rooms takes a whole number from 1 to 10000000, not '";
const std::string seedRange =
    "vacuum-eval: --first-seed takes a whole number from 1 to 4294967295, not '";
const std::string limitRange =
    "vacuum-eval: --time-limit takes a whole number from 1 to 86400, not '";
const std::string movesRange =
    "vacuum-eval: --max-moves takes a whole number from 1 to 2147483647, not '";
const std::string jobsRange = "vacuum-eval: --jobs takes a whole number from 1 to 1024, not '";
const std::string memoryRange =
    "vacuum-eval: --memory-limit takes a whole number from 16 to 1048576, not '";
const std::string seeHelp = " (see --help)";

// Many number rows go one step outside a range, as 86401 does for --time-limit, or use a form that
// a lenient number parser would take, such as 12x, +5 or a leading blank. --rooms takes the next
// word as its value even if that is --csv, so the error is about the number. A name near a known
// option brings a suggestion, while --seeds and --x bring none. An option that does not apply to
// --compare is tried before and after it, since either order has to be refused.
const BadCommandLine badCommandLines[] = {
    {{"--rooms", "abc"}, roomsRange + "abc'" + seeHelp, "NotANumber"},
    {{"--rooms", "1e3"}, roomsRange + "1e3'" + seeHelp, "Exponent"},
    {{"--rooms", "12x"}, roomsRange + "12x'" + seeHelp, "TrailingLetters"},
    {{"--rooms", ""}, roomsRange + "'" + seeHelp, "EmptyValue"},
    {{"--rooms", " 5"}, roomsRange + " 5'" + seeHelp, "LeadingBlank"},
    {{"--rooms", "+5"}, roomsRange + "+5'" + seeHelp, "PlusSign"},
    {{"--rooms", "0"}, roomsRange + "0'" + seeHelp, "ZeroRooms"},
    {{"--rooms", "-3"}, roomsRange + "-3'" + seeHelp, "NegativeRooms"},
    {{"--rooms", "10000001"}, roomsRange + "10000001'" + seeHelp, "TooManyRooms"},
    {{"--rooms", "99999999999999999999999"},
     roomsRange + "99999999999999999999999'" + seeHelp,
     "BeyondAnyInteger"},
    {{"--first-seed", "0"}, seedRange + "0'" + seeHelp, "SeedZero"},
    {{"--first-seed", "4294967296"}, seedRange + "4294967296'" + seeHelp, "SeedTooLarge"},
    {{"--time-limit", "0"}, limitRange + "0'" + seeHelp, "NoTime"},
    {{"--time-limit", "86401"}, limitRange + "86401'" + seeHelp, "MoreThanADay"},
    {{"--max-moves", "0"}, movesRange + "0'" + seeHelp, "NoMoves"},
    {{"--max-moves", "2147483648"}, movesRange + "2147483648'" + seeHelp, "MovesPastTheCounter"},
    {{"--memory-limit", "15"}, memoryRange + "15'" + seeHelp, "TooLittleMemory"},
    {{"--memory-limit", "1048577"}, memoryRange + "1048577'" + seeHelp, "MoreMemoryThanAllowed"},
    {{"--jobs", "0"}, jobsRange + "0'" + seeHelp, "NoJobs"},
    {{"--jobs", "1025"}, jobsRange + "1025'" + seeHelp, "TooManyJobs"},
    {{"--rooms"}, "vacuum-eval: --rooms needs a value" + seeHelp, "MissingValue"},
    {{"--csv", "--time-limit"},
     "vacuum-eval: --time-limit needs a value" + seeHelp,
     "MissingLastValue"},
    {{"--replay"}, "vacuum-eval: --replay needs a value" + seeHelp, "MissingPage"},
    {{"--room-file", ""}, "vacuum-eval: --room-file needs a file name" + seeHelp, "EmptyFileName"},
    {{"--replay", "p.html", "--name", ""},
     "vacuum-eval: --name needs a name" + seeHelp,
     "EmptyName"},
    {{"--name", "alice"},
     "vacuum-eval: --name names the strategy on the replay page: it needs --replay" + seeHelp,
     "NameWithoutPage"},
    {{"--rooms", "--csv"}, roomsRange + "--csv'" + seeHelp, "OptionAsValue"},
    {{"--seeds", "5"}, "vacuum-eval: unknown option '--seeds'" + seeHelp, "UnknownOption"},
    {{"--rooms=5"},
     "vacuum-eval: unknown option '--rooms=5'; did you mean --rooms?" + seeHelp,
     "JoinedValue"},
    {{"--roms", "5"},
     "vacuum-eval: unknown option '--roms'; did you mean --rooms?" + seeHelp,
     "LetterLeftOut"},
    {{"--cvs"},
     "vacuum-eval: unknown option '--cvs'; did you mean --csv?" + seeHelp,
     "LettersSwapped"},
    {{"--timelimit", "3"},
     "vacuum-eval: unknown option '--timelimit'; did you mean --time-limit?" + seeHelp,
     "DashLeftOut"},
    {{"-room-file", "r.txt"},
     "vacuum-eval: unknown option '-room-file'; did you mean --room-file?" + seeHelp,
     "OneDash"},
    {{"--csv", "--transcirpt"},
     "vacuum-eval: unknown option '--transcirpt'; did you mean --transcript?" + seeHelp,
     "FlagMistyped"},
    {{"--x"}, "vacuum-eval: unknown option '--x'" + seeHelp, "NothingNear"},
    {{"--csv", "rooms"}, "vacuum-eval: unexpected argument 'rooms'" + seeHelp, "StrayWord"},
    {{"--first-seed", "4294967295", "--rooms", "2"},
     "vacuum-eval: 2 rooms from seed 4294967295 would pass the last seed, 4294967295" + seeHelp,
     "SeedsPastTheTop"},
    {{"--max-timeouts", "10000001"},
     "vacuum-eval: --max-timeouts takes a whole number from 0 to 10000000, not '10000001'" +
         seeHelp,
     "TooManyTimeouts"},
    {{"--csv", "--transcript"},
     "vacuum-eval: --csv and --transcript cannot be used together" + seeHelp,
     "TwoOutputs"},
    {{"--room-file", "r.txt", "--first-seed", "3"},
     "vacuum-eval: --first-seed and --room-file cannot be used together" + seeHelp,
     "SeedsAndAFile"},
    {{"--summarize"},
     "vacuum-eval: --summarize needs at least one CSV file" + seeHelp,
     "NothingToSummarize"},
    {{"--compare", "a.csv"},
     "vacuum-eval: --compare takes two CSV files, not 1" + seeHelp,
     "CompareOne"},
    {{"--compare", "a.csv", "b.csv", "c.csv"},
     "vacuum-eval: --compare takes two CSV files, not 3" + seeHelp,
     "CompareThree"},
    {{"--csv", "--summarize", "a.csv"},
     "vacuum-eval: --csv does not apply to --summarize" + seeHelp,
     "SummarizeWithOptions"},
    {{"--rooms", "4", "--compare", "a.csv", "b.csv"},
     "vacuum-eval: --rooms does not apply to --compare" + seeHelp,
     "OptionBeforeCompare"},
    {{"--compare", "a.csv", "b.csv", "--rooms", "4"},
     "vacuum-eval: --rooms does not apply to --compare" + seeHelp,
     "OptionAfterCompare"},
    {{"--summarize", "a.csv", "--jobs", "2", "b.csv"},
     "vacuum-eval: --jobs does not apply to --summarize" + seeHelp,
     "OptionAmongFiles"},
    {{"--compare", "a.csv", "--summarize", "b.csv"},
     "vacuum-eval: --summarize does not apply to --compare" + seeHelp,
     "TwoModes"},
    {{"--compare", "a.csv", "--compare", "b.csv"},
     "vacuum-eval: --compare is given twice" + seeHelp,
     "CompareTwice"},
    {{"--compare", "a.csv", "--compre", "b.csv"},
     "vacuum-eval: unknown option '--compre'; did you mean --compare?" + seeHelp,
     "MistypedAmongFiles"},
};

class BadCommandLines : public testing::TestWithParam<BadCommandLine> {};

TEST_P(BadCommandLines, AreNamedByParseOptions) {
    // The six cores given by parse do not appear in any message, so the same text can be expected
    // of the program below.
    EXPECT_EQ(parse(GetParam().arguments).error, GetParam().message);
}

TEST_P(BadCommandLines, EndTheProgramWithStatusTwo) {
    // Quoting keeps an empty argument, or one with a blank such as ' 5', a single argument.
    // quotedAll is given strings, hence the copy out of the views.
    const ProgramRun run = runProgram(
        VACUUM_EVAL_PROGRAM, quotedAll(std::vector<std::string>(GetParam().arguments.begin(),
                                                                GetParam().arguments.end())));
    EXPECT_EQ(run.status, 2);
    // An empty standard output shows that the refusal comes before any result is printed.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().message + "\n");
}

// Every row runs under both tests, each named after its row, as in
// Refused/BadCommandLines.AreNamedByParseOptions/NotANumber.
INSTANTIATE_TEST_SUITE_P(Refused, BadCommandLines, testing::ValuesIn(badCommandLines),
                         [](const testing::TestParamInfo<BadCommandLine>& tested) {
                             return tested.param.name;
                         });

}  // namespace
