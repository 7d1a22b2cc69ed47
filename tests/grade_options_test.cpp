// vacuum-grade's command line: every option and its default, and every refusal.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "grade_options.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

// ---- the command line

TEST(GradeOptions, ReadsEveryOptionAndKeepsDefaults) {
    // The second argument of parseGradeOptions, 6 here, is what --jobs falls back to when the line
    // does not set it; the longer line below sets 3 and gets 3.
    const std::vector<std::string_view> few = {"--out", "class", "a.cpp"};
    const GradeOptions defaults = parseGradeOptions(few, 6);
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.out, "class");
    EXPECT_EQ(defaults.rooms, 1000U);
    EXPECT_EQ(defaults.firstSeed, 1U);
    EXPECT_EQ(defaults.jobs, 6U);
    EXPECT_EQ(defaults.timeLimit, 1U);
    EXPECT_EQ(defaults.memoryLimit, 64U);
    EXPECT_EQ(defaults.maxMoves, 1000000U);
    EXPECT_EQ(defaults.maxTimeouts, noMaxTimeouts) << "no budget unless asked for";
    EXPECT_EQ(defaults.stderrLimit, 1024U);
    EXPECT_EQ(defaults.submissions, std::vector<std::string>{"a.cpp"});
    // The wall time follows from the CPU time, three times as much: 60 s give 180 s by default,
    // and 5 s give 15 s further down.
    const BoxLimits limits = buildLimits(defaults);
    EXPECT_EQ(limits.cpuSeconds, 60U);
    EXPECT_EQ(limits.wallSeconds, 180U);
    EXPECT_EQ(limits.memoryMiB, 1024U);
    EXPECT_EQ(limits.fileMiB, 64U);

    // Submissions stand before, between and after the options and come out in the order given; the
    // blank in 'c d.cpp' does not split it. The 0 for --stderr-limit is a value like another, the
    // low end of its range.
    const std::vector<std::string_view> all = {
        "a.cpp",        "--rooms", "20",      "--first-seed",   "7",  "--jobs",         "3",
        "--time-limit", "5",       "b",       "--memory-limit", "64", "--max-moves",    "99",
        "--out",        "o",       "c d.cpp", "--max-timeouts", "5",  "--stderr-limit", "0"};
    const GradeOptions given = parseGradeOptions(all, 6);
    EXPECT_EQ(given.error, "");
    EXPECT_EQ(given.rooms, 20U);
    EXPECT_EQ(given.firstSeed, 7U);
    EXPECT_EQ(given.jobs, 3U);
    EXPECT_EQ(given.timeLimit, 5U);
    EXPECT_EQ(given.memoryLimit, 64U);
    EXPECT_EQ(given.maxMoves, 99U);
    EXPECT_EQ(given.maxTimeouts, 5U);
    EXPECT_EQ(given.stderrLimit, 0U);
    EXPECT_EQ(given.submissions, (std::vector<std::string>{"a.cpp", "b", "c d.cpp"}));
    const std::vector<std::string_view> build = {"--out",
                                                 "o",
                                                 "--build-time-limit",
                                                 "5",
                                                 "--build-memory-limit",
                                                 "300",
                                                 "--build-file-limit",
                                                 "2",
                                                 "a.cpp"};
    const BoxLimits small = buildLimits(parseGradeOptions(build, 6));
    EXPECT_EQ(small.cpuSeconds, 5U);
    EXPECT_EQ(small.wallSeconds, 15U) << "three times the CPU time";
    EXPECT_EQ(small.memoryMiB, 300U);
    EXPECT_EQ(small.fileMiB, 2U);
    // The line lacks --out and a submission, and still help is set; the error is not looked at
    // here.
    const std::vector<std::string_view> help = {"--rooms", "5", "--help"};
    EXPECT_TRUE(parseGradeOptions(help, 6).help);
}

// One refused command line. The message is kept without the ' (see --help)' that the test adds,
// and the name becomes part of the test's name, so it holds letters and digits only and differs
// from row to row.
struct BadArguments {
    std::vector<std::string> arguments;
    std::string message;
    std::string name;
};

// GoogleTest finds this through the type's namespace and prints the row's short name in place of
// the struct's bytes.
void PrintTo(const BadArguments& c, std::ostream* os) {
    *os << c.name;
}

// Ends of ranges are tested one step past them: 15 below 16, 63 below 64, 86401 above 86400,
// 1048577 above 1048576. In the last row both values are within range, but 2 rooms from seed
// 4294967295 would need seed 4294967296. A lone --out lacks a submission too, and it is the
// missing value that gets reported.
const BadArguments badArguments[] = {
    {{"a.cpp"}, "vacuum-grade: --out DIR is needed: the folder the results go to", "NoOut"},
    {{"--out", "o"},
     "vacuum-grade: no submission given: name .cpp files or folders after the options",
     "NoSubmission"},
    {{"--out"}, "vacuum-grade: --out needs a value", "OutWithoutValue"},
    {{"--out", "", "a.cpp"}, "vacuum-grade: --out needs a folder name", "EmptyOut"},
    {{"--out", "o", "--rooms", "0", "a.cpp"},
     "vacuum-grade: --rooms takes a whole number from 1 to 10000000, not '0'",
     "NoRooms"},
    {{"--out", "o", "--jobs", "2x", "a.cpp"},
     "vacuum-grade: --jobs takes a whole number from 1 to 1024, not '2x'",
     "JobsNotANumber"},
    {{"--out", "o", "--memory-limit", "-1", "a.cpp"},
     "vacuum-grade: --memory-limit takes a whole number from 16 to 1048576, not '-1'",
     "NegativeMemory"},
    {{"--out", "o", "--memory-limit", "15", "a.cpp"},
     "vacuum-grade: --memory-limit takes a whole number from 16 to 1048576, not '15'",
     "TooLittleMemory"},
    {{"--out", "o", "--time-limit", "86401", "a.cpp"},
     "vacuum-grade: --time-limit takes a whole number from 1 to 86400, not '86401'",
     "TimeTooLong"},
    {{"--out", "o", "--build-memory-limit", "63", "a.cpp"},
     "vacuum-grade: --build-memory-limit takes a whole number from 64 to 1048576, not '63'",
     "TooLittleBuildMemory"},
    {{"--out", "o", "--build-time-limit", "0", "a.cpp"},
     "vacuum-grade: --build-time-limit takes a whole number from 1 to 86400, not '0'",
     "NoBuildTime"},
    {{"--out", "o", "--max-timeouts", "0", "a.cpp"},
     "vacuum-grade: --max-timeouts takes a whole number from 1 to 10000000, not '0'",
     "NoTimeoutsAllowed"},
    {{"--out", "o", "--stderr-limit", "1048577", "a.cpp"},
     "vacuum-grade: --stderr-limit takes a whole number from 0 to 1048576, not '1048577'",
     "StderrLimitTooLarge"},
    {{"--out", "o", "--csv", "a.cpp"}, "vacuum-grade: unknown option '--csv'", "UnknownOption"},
    {{"--out", "o", "--max-move", "9", "a.cpp"},
     "vacuum-grade: unknown option '--max-move'; did you mean --max-moves?",
     "MistypedOption"},
    {{"--out", "o", "--first-seed", "4294967295", "--rooms", "2", "a.cpp"},
     "vacuum-grade: 2 rooms from seed 4294967295 would pass the last seed, 4294967295",
     "PastTheLastSeed"},
};

class GradeBadArguments : public testing::TestWithParam<BadArguments> {};

TEST_P(GradeBadArguments, AreRefusedWithWhatIsWrong) {
    // The views point into the strings of the test's parameter, which GoogleTest keeps until the
    // test has ended.
    const std::vector<std::string_view> arguments(GetParam().arguments.begin(),
                                                  GetParam().arguments.end());
    EXPECT_EQ(parseGradeOptions(arguments, 4).error, GetParam().message + " (see --help)");
}

// The function at the end names the instances, as in
// Table/GradeBadArguments.AreRefusedWithWhatIsWrong/NoRooms, so one row can be run by a filter.
INSTANTIATE_TEST_SUITE_P(Table, GradeBadArguments, testing::ValuesIn(badArguments),
                         [](const testing::TestParamInfo<BadArguments>& param) {
                             return param.param.name;
                         });

}  // namespace
