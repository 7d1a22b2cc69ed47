// vacuum-grade: its command line, finding and naming submissions, its
// pieces (compact moves, error lines, ranks, twins), and a small class graded
// end to end as a teacher would.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "box_check.h"
#include "build.h"
#include "csv_input.h"
#include "evaluation.h"
#include "files.h"
#include "grade_options.h"
#include "leaderboard.h"
#include "page.h"
#include "ranking.h"
#include "reuse.h"
#include "room.h"
#include "similarity.h"
#include "submissions.h"
#include "support.h"
#include "table.h"
#include "walks.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// Makes the folders on the way first, so a test can name a nested file in one call. The unnamed
// stream is closed at the end of its statement, so the text is written before the next line reads
// it. A file that exists is cut and written again in place: it stays the same file, which the
// 'rewritten' case of PrepareFolder depends on.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be read gives the text '<missing>', so a comparison with the expected text
// fails and shows why, and the checks after it still run.
std::string readFile(const fs::path& path) {
    return readTextFile(path.string()).value_or("<missing>");
}

// ---- the command line

TEST(GradeOptions, ReadsEveryOptionAndKeepsDefaults) {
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
    // The build has limits of its own beside --time-limit and --memory-limit: by default 60 s of
    // CPU time and 1024 MiB, where those two give 1 and 64. The wall time is three times the CPU
    // time.
    const BoxLimits limits = buildLimits(defaults);
    EXPECT_EQ(limits.cpuSeconds, 60U);
    EXPECT_EQ(limits.wallSeconds, 180U);
    EXPECT_EQ(limits.memoryMiB, 1024U);
    EXPECT_EQ(limits.fileMiB, 64U);

    // Submissions may stand among the options: a.cpp leads, b follows a value and 'c d.cpp' stands
    // between two options. They must come out in that order, with the blank kept.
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
    // No --out and no submission are given, which is refused in the table below; help is set all
    // the same.
    const std::vector<std::string_view> help = {"--rooms", "5", "--help"};
    EXPECT_TRUE(parseGradeOptions(help, 6).help);
}

// A command line that must be refused. The message lacks the ' (see --help)' that the test puts
// after it. The name goes into the test's name, where GoogleTest takes letters, digits and
// underscores and wants no two alike.
struct BadArguments {
    std::vector<std::string> arguments;
    std::string message;
    std::string name;
};

// GoogleTest looks this up through the namespace of BadArguments, so it must stay beside the
// struct; without it a row would be printed as raw bytes.
void PrintTo(const BadArguments& c, std::ostream* os) {
    *os << c.name;
}

// '2x' shows that a number followed by other text is refused whole, and '15' and '63' are one
// below the least that is taken. '--max-move' is one letter short of --max-moves and earns a
// suggestion, while '--csv' gets none. In the last row both values are within range; together they
// would need seed 4294967296.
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
    // parseGradeOptions takes views, so these point into the parameter's strings, which live as
    // long as the test.
    const std::vector<std::string_view> arguments(GetParam().arguments.begin(),
                                                  GetParam().arguments.end());
    EXPECT_EQ(parseGradeOptions(arguments, 4).error, GetParam().message + " (see --help)");
}

INSTANTIATE_TEST_SUITE_P(Table, GradeBadArguments, testing::ValuesIn(badArguments),
                         [](const testing::TestParamInfo<BadArguments>& param) {
                             return param.param.name;
                         });

// ---- finding and naming submissions

TEST(FindSubmissions, NamesFilesAndFoldersAsAClassHandsThemIn) {
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "alice/sweep.cpp", "");
    writeFile(root / "alice/helpers/path.h", "");
    writeFile(root / "bob/sweep.cpp", "");
    writeFile(root / "John Doe.cpp", "");
    writeFile(root / "eval.cpp", "");
    // The list keeps the order in which the paths are given. A folder is named by its own last
    // part and a file by its name without .cpp, so 'alice' and 'John Doe' come out. The results
    // folder does not exist yet.
    const Submissions found =
        findSubmissions({(root / "alice").string(), (root / "bob/").string(),
                         (root / "John Doe.cpp").string(), (root / "eval.cpp").string()},
                        root / "out");
    ASSERT_EQ(found.error, "");
    ASSERT_EQ(found.list.size(), 4U);
    EXPECT_EQ(found.list[0].name, "alice");
    EXPECT_EQ(found.list[0].source, "sweep.cpp");
    // The files are named relative to the submission's folder, subfolders included, and sorted:
    // helpers/path.h comes before sweep.cpp, though it was written later.
    EXPECT_EQ(found.list[0].files, (std::vector<std::string>{"helpers/path.h", "sweep.cpp"}));
    EXPECT_EQ(found.list[1].name, "bob") << "a trailing slash changes nothing";
    EXPECT_EQ(found.list[2].name, "John Doe");
    EXPECT_EQ(found.list[2].files, std::vector<std::string>{"John Doe.cpp"});
    EXPECT_EQ(found.list[3].name, "eval");
}

// Paths that must be refused with one message. They are handed over in the order given, which
// shows in the message when two names clash: 'x' before 'a/x.cpp' reports ROOT/x first.
struct BadSubmissions {
    std::vector<std::string> paths;  // relative to the test's folder
    std::string message;             // after "vacuum-grade: ", with ROOT for the folder
    std::string name;
};

void PrintTo(const BadSubmissions& c, std::ostream* os) {
    *os << c.name;
}

const BadSubmissions badSubmissions[] = {
    {{"a/x.cpp", "missing.cpp"}, "'ROOT/missing.cpp' does not exist", "Missing"},
    {{"notes.txt"}, "'ROOT/notes.txt' is neither a .cpp file nor a folder", "NotCpp"},
    {{"empty"},
     "the folder 'ROOT/empty' holds no .cpp file; a submission folder holds exactly one",
     "FolderWithoutCpp"},
    {{"two"},
     "the folder 'ROOT/two' holds 2 .cpp files (a.cpp, b.cpp); a submission folder holds "
     "exactly one",
     "FolderWithTwoCpp"},
    {{"a/x.cpp", "b/x.cpp"},
     "two submissions are named 'x': 'ROOT/a/x.cpp' and 'ROOT/b/x.cpp'",
     "SameName"},
    {{"x", "a/x.cpp"},
     "two submissions are named 'x': 'ROOT/x' and 'ROOT/a/x.cpp'",
     "SameNameFileAndFolder"},
    {{"reference.cpp"},
     "'ROOT/reference.cpp' is named 'reference', the reference strategy's row; rename it",
     "Reference"},
    {{".cpp"}, "'ROOT/.cpp' has no usable name ('')", "EmptyName"},
    {{"leaderboard.csv.cpp"},
     "'ROOT/leaderboard.csv.cpp' is named 'leaderboard.csv', a file of the leaderboard; rename "
     "it",
     "LeaderboardName"},
    {{"out/inside"},
     "'ROOT/out/inside' lies where its results would go, 'ROOT/out/inside'; choose another --out",
     "InsideItsResults"},
    {{"out"},
     "'ROOT/out' holds the results folder 'ROOT/out'; choose another --out",
     "HoldsTheResults"},
    {{" lead.cpp"},
     "'ROOT/ lead.cpp' has a name that begins or ends with a blank; rename it",
     "LeadingBlank"},
    {{"trail .cpp"},
     "'ROOT/trail .cpp' has a name that begins or ends with a blank; rename it",
     "TrailingBlank"},
    {{"wide\xe3\x80\x80.cpp"},
     "'ROOT/wide\xe3\x80\x80.cpp' has a name that begins or ends with a blank; rename it",
     "TrailingIdeographicSpace"},
    {{"Reference.cpp"},
     "'ROOT/Reference.cpp' is named 'Reference', too like 'reference', the reference "
     "strategy's row; rename it",
     "ReferenceButForCase"},
    {{"RE fer\xc2\xa0"
      "ENCE.cpp"},
     "'ROOT/RE fer\xc2\xa0"
     "ENCE.cpp' is named 'RE fer\xc2\xa0"
     "ENCE', too like 'reference', the "
     "reference strategy's row; rename it",
     "ReferenceButForCaseAndBlanks"},
    {{"a\x1b[31mb.cpp"},
     "'ROOT/a\\x1b[31mb.cpp' has a name with a control character",
     "EscapeSequence"},
    {{"a\xc2\x9b"
      "1m.cpp"},
     "'ROOT/a\\x9b1m.cpp' has a name with a control character",
     "C1Control"},
    {{"gpj.\xe2\x80\xae"
      "cpp.cpp"},
     "'ROOT/gpj.\\u202ecpp.cpp' has a name with an invisible formatting character (such as a "
     "bidirectional override); rename it",
     "BidirectionalOverride"},
    {{"a\xe2\x80\x8f"
      "b.cpp"},
     "'ROOT/a\\u200fb.cpp' has a name with an invisible formatting character (such as a "
     "bidirectional override); rename it",
     "RightToLeftMark"},
    {{"bad\xff.cpp"}, "'ROOT/bad\\xff.cpp' has a name that is not UTF-8 text", "NotUtf8"},
};

class FindBadSubmissions : public testing::TestWithParam<BadSubmissions> {};

TEST_P(FindBadSubmissions, AreRefusedBeforeAnythingIsBuilt) {
    // Each row gets the full set of files in a folder of its own but hands in its own paths only,
    // so files that were not named must not disturb the result.
    TempFolder folder;
    const fs::path& root = folder.path();
    // The set needs a file system that tells reference.cpp from Reference.cpp and takes names that
    // are not UTF-8. out/inside lies in the folder given below as the results folder, for the two
    // rows about that overlap.
    for (const char* file : {"a/x.cpp",
                             "b/x.cpp",
                             "x/sweep.cpp",
                             "notes.txt",
                             "two/a.cpp",
                             "two/b.cpp",
                             "reference.cpp",
                             ".cpp",
                             "leaderboard.csv.cpp",
                             "out/inside/sweep.cpp",
                             " lead.cpp",
                             "trail .cpp",
                             "wide\xe3\x80\x80.cpp",
                             "Reference.cpp",
                             "RE fer\xc2\xa0"
                             "ENCE.cpp",
                             "a\x1b[31mb.cpp",
                             "a\xc2\x9b"
                             "1m.cpp",
                             "gpj.\xe2\x80\xae"
                             "cpp.cpp",
                             "a\xe2\x80\x8f"
                             "b.cpp",
                             "bad\xff.cpp"}) {
        writeFile(root / file, "");
    }
    fs::create_directories(root / "empty");
    std::vector<std::string> paths;
    for (const std::string& path : GetParam().paths) {
        paths.push_back((root / path).string());
    }
    std::string message = "vacuum-grade: " + GetParam().message;
    // Puts the real folder in for ROOT wherever it stands, twice when two paths clash. The search
    // starts over from the front after each replacement, so it needs a folder whose own path does
    // not contain ROOT.
    for (std::size_t at; (at = message.find("ROOT")) != std::string::npos;) {
        message.replace(at, 4, root.string());
    }
    const Submissions found = findSubmissions(paths, root / "out");
    EXPECT_EQ(found.error, message);
}

INSTANTIATE_TEST_SUITE_P(Table, FindBadSubmissions, testing::ValuesIn(badSubmissions),
                         [](const testing::TestParamInfo<BadSubmissions>& param) {
                             return param.param.name;
                         });

TEST(FindSubmissions, ListsASubmissionWithALinkAsRefusedNamingTheLink) {
    TempFolder folder;
    const fs::path& root = folder.path();
    // Links are put in several places: on a header (alice), on a folder deep in a submission
    // (bob/sub/more), on the one .cpp file (carol), and on the submission itself as a file
    // (dave.cpp) and as a folder (erin). frank.cpp has none and must go through.
    writeFile(root / "grader/notes.txt", "the grader's\n");
    writeFile(root / "alice/sweep.cpp", "");
    fs::create_symlink(root / "grader/notes.txt", root / "alice/notes.h");
    writeFile(root / "bob/sub/sweep.cpp", "");
    // bob holds two links. A link to a folder counts as one: the message names bob/a.h and adds '
    // (and 1 more)' for this one.
    fs::create_directory_symlink(root / "grader", root / "bob/sub/more");
    fs::create_symlink(root / "grader/notes.txt", root / "bob/a.h");
    writeFile(root / "carol/helper.h", "");
    fs::create_symlink(root / "alice/sweep.cpp", root / "carol/sweep.cpp");
    fs::create_symlink(root / "alice/sweep.cpp", root / "dave.cpp");
    fs::create_directory_symlink(root / "alice", root / "erin");
    writeFile(root / "frank.cpp", "");
    struct Case {
        std::string path;
        std::string name;
        std::string link;  // relative to the test's folder; empty for one not refused
        std::string more;
    };
    const Case cases[] = {
        {"alice", "alice", "alice/notes.h", ""},
        {"bob/", "bob", "bob/a.h", " (and 1 more)"},
        {"carol", "carol", "carol/sweep.cpp", ""},
        {"dave.cpp", "dave", "dave.cpp", ""},
        {"erin", "erin", "erin", ""},
        {"frank.cpp", "frank", "", ""},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back((root / c.path).string());
    }
    const Submissions found = findSubmissions(paths, root / "out");
    // A link concerns its own submission: it goes into that entry's refusal, while found.error,
    // which speaks for the whole call, stays empty. The size is asserted because the loop indexes
    // the list by the table's rows.
    ASSERT_EQ(found.error, "") << "the others go on";
    ASSERT_EQ(found.list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Submission& submission = found.list[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(submission.name, c.name);
        if (c.link.empty()) {
            EXPECT_EQ(submission.refusal, "");
            EXPECT_EQ(submission.files, std::vector<std::string>{"frank.cpp"});
            continue;
        }
        EXPECT_EQ(submission.refusal, "'" + (root / c.link).string() +
                                          "' is a symbolic link; a submission may hold only "
                                          "files of its own" +
                                          c.more);
        EXPECT_TRUE(submission.files.empty()) << "nothing of it is copied";
    }
}

// What a submission holds that is not a file of its own, at any depth: each
// refused, naming it, and nothing of it copied.
TEST(FindSubmissions, RefusesHardLinksFifosAndLinksDeepInAFolder) {
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "grader/notes.txt", "the grader's\n");
    writeFile(root / "alice/sweep.cpp", "");
    // A hard link looks like a regular file; what gives it away is the link count. The grader's
    // notes.txt now has two names, so the refusal says 'one of 2 names'.
    fs::create_hard_link(root / "grader/notes.txt", root / "alice/notes.h");
    writeFile(root / "bob/sweep.cpp", "");
    ASSERT_EQ(::mkfifo((root / "bob/pipe.h").c_str(), 0600), 0);
    writeFile(root / "carol/sweep.cpp", "");
    writeFile(root / "carol/sub/deeper/own.h", "");
    fs::create_symlink(root / "grader/notes.txt", root / "carol/sub/deeper/z.h");
    writeFile(root / "grader/dave.cpp", "");
    // dave.cpp is handed in as a single file, so the link count is checked for that form too and
    // not just inside folders.
    fs::create_hard_link(root / "grader/dave.cpp", root / "dave.cpp");
    writeFile(root / "erin/sweep.cpp", "");
    fs::create_directories(root / "erin/sub");
    const std::string tail = "; a submission may hold only files of its own";
    struct Case {
        std::string path;
        std::string refusal;  // with ROOT for the test's folder
    };
    const Case cases[] = {
        {"alice", "'ROOT/alice/notes.h' is a hard link (one of 2 names of a file)" + tail},
        {"bob", "'ROOT/bob/pipe.h' is a fifo" + tail},
        {"carol", "'ROOT/carol/sub/deeper/z.h' is a symbolic link" + tail},
        {"dave.cpp", "'ROOT/dave.cpp' is a hard link (one of 2 names of a file)" + tail},
        {"erin", ""},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back((root / c.path).string());
    }
    // Opening a fifo to read waits until someone opens it to write, and nobody does here.
    // findSubmissions therefore has to tell the kind of bob/pipe.h without opening it; a call that
    // waited would not get back in time.
    const auto started = std::chrono::steady_clock::now();
    const Submissions found = findSubmissions(paths, root / "out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
        << "the fifo is never opened";
    ASSERT_EQ(found.error, "") << "the others go on";
    ASSERT_EQ(found.list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        std::string refusal = c.refusal;
        if (const std::size_t at = refusal.find("ROOT"); at != std::string::npos) {
            refusal.replace(at, 4, root.string());
        }
        EXPECT_EQ(found.list[i].refusal, refusal);
        // Files and refusal exclude each other: a refused submission lists no files, and one that
        // goes on must list some.
        EXPECT_EQ(found.list[i].files.empty(), !refusal.empty());
    }
    EXPECT_EQ(found.list.back().files, std::vector<std::string>{"sweep.cpp"})
        << "an empty folder is no file";
}

// A folder changed between its listing and its copy: the file copied is the
// one listed, or the submission is refused, naming it, and nothing is kept.
TEST(PrepareFolder, RefusesAFileChangedSinceItWasListed) {
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "grader/notes.txt", "the grader's\n");
    // The grader's folder has a lib/x.h of its own, so that swapping the submission's lib for a
    // link still leaves a readable file at lib/x.h.
    writeFile(root / "grader/lib/x.h", "the grader's\n");
    const std::string tail = "; a submission may hold only files of its own";
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;  // of the folder, given its path
        std::string refusal;                          // with ROOT for the folder; "" if copied
    };
    // Makes the new entry under another name and renames it over the old one. The listed path then
    // leads to a different file without having been absent in between, and the helper name is
    // gone, so a hard link made this way counts two names and not three.
    const auto replace = [](const fs::path& file, const std::function<void(const fs::path&)>& by) {
        const fs::path made = file.string() + ".new";
        by(made);
        fs::rename(made, file);
    };
    const Case cases[] = {
        {"link",
         [&](const fs::path& at) {
             replace(at / "sweep.cpp", [&](const fs::path& made) {
                 fs::create_symlink(root / "grader/notes.txt", made);
             });
         },
         "'ROOT/sweep.cpp' is a symbolic link" + tail},
        {"hard",
         [&](const fs::path& at) {
             replace(at / "sweep.cpp", [&](const fs::path& made) {
                 fs::create_hard_link(root / "grader/notes.txt", made);
             });
         },
         "'ROOT/sweep.cpp' is a hard link (one of 2 names of a file)" + tail},
        {"fifo",
         [&](const fs::path& at) {
             replace(at / "sweep.cpp", [&](const fs::path& made) { ::mkfifo(made.c_str(), 0600); });
         },
         "'ROOT/sweep.cpp' is a fifo" + tail},
        {"other",
         [&](const fs::path& at) {
             // A regular file with a single name, so neither its kind nor its link count gives it
             // away. It differs from the listed one by being another file, which is why its
             // identity has to be compared too.
             replace(at / "sweep.cpp", [&](const fs::path& made) { writeFile(made, "int x;\n"); });
         },
         "'ROOT/sweep.cpp' is not the file that was listed (it changed since)" + tail},
        {"folder",
         [&](const fs::path& at) {
             // Not the file is exchanged here but the folder above it. lib/x.h is still a plain
             // file when reached through the link, so the refusal is about the folder: the file is
             // not in the one that was listed.
             fs::remove_all(at / "lib");
             fs::create_directory_symlink(root / "grader/lib", at / "lib");
         },
         "'ROOT/lib/x.h' is not in the folder that was listed" + tail},
        {"rewritten",
         [&](const fs::path& at) { writeFile(at / "sweep.cpp", "void sweepGrid() { }\n"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = root / c.name;
        writeFile(at / "sweep.cpp", "void sweepGrid() {}\n");
        writeFile(at / "lib/x.h", "int y;\n");
        const Submissions found = findSubmissions({at.string()}, root / "out");
        ASSERT_EQ(found.error, "");
        ASSERT_EQ(found.list.at(0).refusal, "");
        // This falls between the listing and the copy: prepareFolder gets the entry as it was
        // found before the change and has to notice the difference by itself.
        c.change(at);
        const std::string results = (root / "out" / c.name).string();
        std::string refused;
        // There are two ways out: the returned text is an error of the call itself and must be
        // empty, while a change of the submission is told through refused.
        EXPECT_EQ(prepareFolder(results, &found.list[0], false, refused), "");
        std::string refusal = c.refusal;
        if (const std::size_t place = refusal.find("ROOT"); place != std::string::npos) {
            refusal.replace(place, 4, at.string());
        }
        EXPECT_EQ(refused, refusal);
        const fs::path copy = fs::path(results) / sourceFolder;
        if (refusal.empty()) {
            // writeFile filled the listed file again in place, so it is copied with the text it
            // has now; the blank between the braces tells the new text from the old.
            EXPECT_EQ(readFile(copy / "sweep.cpp"), "void sweepGrid() { }\n")
                << "the same file, written again in place";
            EXPECT_EQ(readFile(copy / "lib/x.h"), "int y;\n");
        } else {
            EXPECT_FALSE(fs::exists(copy)) << "nothing of it kept";
        }
    }
}

// ---- the pieces

TEST(CompactMove, WritesAStepAsALetterAndAnyOtherRequestInFull) {
    struct Case {
        int fromRow, fromCol, row, col;
        std::string expected;
    };
    // The letters are the nine squares around the robot in reading order: 'a' plus 3 * (row step +
    // 1) + (column step + 1). From (5,5) to (6,4) the steps are 1 and -1, so 3 * 2 + 0 = 6 gives
    // 'g'. Being inside the room does not matter: (-1,-1) from (0,0) is 'a', while (2,0) is two
    // rows off and is written in full.
    const Case cases[] = {
        {5, 5, 4, 4, "a"},       {5, 5, 4, 5, "b"},     {5, 5, 4, 6, "c"},
        {5, 5, 5, 4, "d"},       {5, 5, 5, 5, "e"},     {5, 5, 5, 6, "f"},
        {5, 5, 6, 4, "g"},       {5, 5, 6, 5, "h"},     {5, 5, 6, 6, "i"},
        {0, 0, -1, -1, "a"},     {0, 0, 2, 0, "(2,0)"}, {19, 19, 0, 0, "(0,0)"},
        {0, 0, -7, 3, "(-7,3)"}, {3, 3, 3, 5, "(3,5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(compactMove(c.fromRow, c.fromCol, c.row, c.col), c.expected);
    }
}

TEST(FirstErrorLine, TakesTheLineThatTellsTheError) {
    struct Case {
        std::string log;
        std::string expected;
    };
    // An error line wins over a warning before it, and the linker's 'undefined reference' over the
    // 'ld returned' line after it. The assembler writes 'Error' with a capital. A limit that the
    // build passed wins over earlier errors and loses its 'vacuum-grade: ' prefix, while another
    // line with that prefix does not win. With no error line, the first line that is not empty is
    // taken.
    const Case cases[] = {
        {"a.cpp: In function 'void sweepGrid()':\na.cpp:6:39: error: expected ';'\n"
         "a.cpp:9:1: error: second\n",
         "a.cpp:6:39: error: expected ';'"},
        {"a.cpp:2:5: warning: unused\n/usr/bin/ld: main.o: undefined reference to `sweepGrid()'\n"
         "collect2: error: ld returned 1 exit status\n",
         "/usr/bin/ld: main.o: undefined reference to `sweepGrid()'"},
        {"\nc++: fatal error: no input files\n", "c++: fatal error: no input files"},
        {"\n\nsomething odd\n", "something odd"},
        {"", "the build failed and said nothing"},
        {"/tmp/cc1.s: Assembler messages:\n/tmp/cc1.s:6: Error: file not found: x.bin\n",
         "/tmp/cc1.s:6: Error: file not found: x.bin"},
        {"a.cpp:1:10: error: first\nvacuum-grade: a refusal\nc++: fatal error: Killed signal\n"
         "vacuum-grade: the build passed its 60 s of CPU time\n",
         "the build passed its 60 s of CPU time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(firstErrorLine(c.log), c.expected);
    }
}

TEST(CountWarnings, CountsTheDiagnosticsNotTheSourceTheyQuote) {
    // Four lines count: the two with a file and place, cc1plus's and the linker's. The quoted
    // source line has 'warning:' in it too but begins with blanks and a line number, so counting
    // the lines that hold the word would give five.
    const std::string log =
        "sweep.cpp: In function 'void sweepGrid()':\n"
        "sweep.cpp:10:9: warning: unused variable 'tries' [-Wunused-variable]\n"
        "   10 |     int tries = 0; // \"a.cpp:1:1: warning: forged\"\n"
        "      |         ^~~~~\n"
        "top_row.h:3:2: warning: #warning a warning of its own [-Wcpp]\n"
        "cc1plus: warning: command-line option '-Wfoo' is valid for C only\n"
        "/usr/bin/ld: warning: x.o: missing .note.GNU-stack section\n"
        "sweep.cpp:12:1: note: in expansion of macro\n"
        "sweep.cpp:14:3: error: 'x' was not declared in this scope\n";
    EXPECT_EQ(countWarnings(log), 4U);
    EXPECT_EQ(countWarnings(""), 0U);
    EXPECT_EQ(countWarnings("a.cpp:1:1: warning: no line end"), 1U);
}

TEST(BuildCommand, CompilesWithTheBuildsFlagsButNotTheProjectsWarnings) {
    // The task's folder, program and objects have a blank in their paths. The commands are lists
    // of arguments, not a shell line, so a path must stay one element without quotes.
    const BuildTask task{"/class/al ice", "sweep.cpp", "/out/al ice/vacuum-room", "/out/log",
                         "/out/al ice/objects"};
    const std::vector<std::string> compile = compileCommand(task);
    const std::vector<std::string> link = linkCommand(task);
    const auto has = [](const std::vector<std::string>& command, std::string_view argument) {
        return std::find(command.begin(), command.end(), argument) != command.end();
    };
    EXPECT_TRUE(has(compile, "-Wall"));
    EXPECT_TRUE(has(compile, "-Wextra"));
    EXPECT_TRUE(has(compile, "-std=c++20"));
    // With -Werror a mere warning would stop a submission from building, and the others could add
    // to the warnings that countWarnings finds in its log.
    for (const char* strict :
         {"-Wpedantic", "-Wshadow", "-Wconversion", "-Wsign-conversion", "-Werror"}) {
        EXPECT_FALSE(has(compile, strict)) << strict;
    }
    EXPECT_TRUE(has(compile, "sweep.cpp"));
    EXPECT_TRUE(has(compile, "/out/al ice/objects/submission.o"))
        << "a name with a blank is one argument";
    EXPECT_TRUE(has(link, "/out/al ice/vacuum-room")) << "a name with a blank is one argument";
    EXPECT_TRUE(has(link, "/out/al ice/objects/submission.o"));
    EXPECT_TRUE(has(link, "-static")) << "no dynamic loader runs before the room program";
    // The linker keeps the .preinit_array entries in the order of its inputs, so the first
    // object's entry runs first. An object is linked whether or not something refers to it, a
    // library member only when a symbol of it is needed.
    const auto firstObject = std::find_if(link.begin(), link.end(),
                                          [](const std::string& a) { return a.ends_with(".o"); });
    ASSERT_NE(firstObject, link.end());
    EXPECT_EQ(*firstObject, VACUUM_ROOM_SERVER_OBJECT)
        << "the server as an object, not a member, and first: its .preinit_array entry first";
    const std::vector<std::string> check = checkCommand(task);
    EXPECT_TRUE(check.front().ends_with("/vacuum-room-check")) << check.front();
    EXPECT_EQ(
        std::vector<std::string>(check.begin() + 1, check.end()),
        (std::vector<std::string>{"--source", "sweep.cpp", "/out/al ice/objects/submission.o"}));
    // The submission is linked with -static, which the address sanitizer does not support, so
    // sanitizer flags of the surrounding build must not get in.
    for (const std::string& argument : link) {
        EXPECT_FALSE(argument.starts_with("-fsanitize")) << argument;
    }
    const auto included = std::find(compile.begin(), compile.end(), ".");
    ASSERT_NE(included, compile.end());
    EXPECT_EQ(*(included - 1), "-I") << "the submission's folder on the include path";
    const auto linked = [&](std::string_view ending) {
        return std::any_of(link.begin(), link.end(),
                           [&](const std::string& a) { return a.ends_with(ending); });
    };
    EXPECT_TRUE(linked("room_main.cpp.o")) << "the room side's main, compiled once";
    EXPECT_TRUE(linked("libvacuum_room_frame.a"));
    EXPECT_FALSE(linked("libvacuum_eval.a")) << "nothing of the evaluator";
}

// Values of rooms: each room as {score, squares lost, moves, ok}.
RoomValues valuesOf(const std::vector<std::array<std::int64_t, 4>>& rooms) {
    RoomValues values;
    // The four lists run side by side, the same index meaning the same room, so each room has to
    // add to all of them.
    for (const auto& room : rooms) {
        values.score.push_back(room[0]);
        values.squaresLost.push_back(room[1]);
        values.moves.push_back(room[2]);
        values.ok.push_back(static_cast<std::uint8_t>(room[3]));
    }
    return values;
}

TEST(Ranks, OrderByScoreThenSquaresLostThenMovesAndShareTies) {
    // The order follows from totals over the rooms. The second has score 190 and 20 squares lost;
    // the third and fourth have 190, 40 lost and 200 moves; the sixth has 201 moves and the fifth
    // 210, so the fifth comes after it. Two at rank 3 are followed by rank 5.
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
    // The last one scores 0 in both rooms, below the rest whichever room is looked at, so its
    // interval is the single rank 7. The first scores 95 in its second room like the others but
    // loses 40 squares there; of its interval the test asks just that it holds rank 1.
    const std::vector<RankInterval> intervals = rankIntervals(submissions);
    EXPECT_EQ(intervals[6].low, 7U);
    EXPECT_EQ(intervals[6].high, 7U) << "always last";
    EXPECT_EQ(intervals[2].low, intervals[3].low) << "identical rows rank alike";
    EXPECT_EQ(intervals[2].high, intervals[3].high);
    EXPECT_LE(intervals[0].low, 1U);
    EXPECT_GE(intervals[0].high, 1U);
    EXPECT_EQ(rankIntervals(submissions)[0].high, intervals[0].high) << "fixed seed";
}

TEST(WalkTwins, PairsTheSubmissionThatWalksAlikeOnMostRoomsFromHalfOfThem) {
    const auto entry = [](const std::string& name, std::vector<std::uint64_t> walks) {
        Entry e;
        e.name = name;
        e.built = true;
        e.walks.fingerprints = std::move(walks);
        return e;
    };
    // a agrees with e in four places. b agrees in three with a, c and e alike, and the lowest
    // index wins. c agrees in three with b and in two with a. d agrees with c in one place of
    // four, under the half that is needed. The last is a default Entry, which counts as not built.
    std::vector<Entry> entries = {entry("a", {1, 2, 3, 4}),    entry("b", {1, 2, 3, 9}),
                                  entry("c", {1, 2, 7, 9}),    entry("d", {5, 6, 7, 8}),
                                  entry("e", {1, 2, 3, 4, 5}), Entry()};
    // Set by walkTwins through a reference. The first four rooms are the ones that the built
    // entries share, so e's fifth is left out, and the empty last entry does not bring the count
    // to 0.
    std::size_t compared = 0;
    const auto twins = walkTwins(entries, compared);
    EXPECT_EQ(compared, 4U) << "the rooms all have";
    // A pair holds the twin's index and the number of rooms alike; a number of 0 means no twin,
    // and then the index is not looked at.
    EXPECT_EQ(twins[0], (std::pair<std::size_t, std::size_t>{4, 4}));
    EXPECT_EQ(twins[1], (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(twins[2], (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_EQ(twins[3].second, 0U) << "alike on fewer than half the rooms";
    EXPECT_EQ(twins[5].second, 0U) << "did not build";
}

// ---- the leaderboard's texts: safe to show, inert in a spreadsheet, no script

// A class whose names and first errors start like formulas and hold what
// would clear a terminal or end a page's script.
std::vector<Entry> entriesWithTexts(const std::string& error) {
    Entry built;
    built.name = "=1+2";
    built.built = true;
    RoomResult room;
    room.number = 1;
    room.figures = {397, 3, 2, 0, 10};
    built.rooms = {room};
    Entry broken;
    broken.name = "-x";
    broken.firstError = error;
    Entry other;
    other.name = "@sum";
    other.firstError = "+cmd|' /C calc'!A0";
    return {built, broken, other};
}

// Holds an escape sequence that clears a terminal, one that sets its title and ends with the bell,
// tags that close and open a script, the start of an HTML comment, U+2028, which older JavaScript
// takes for a line end, and the right-to-left override U+202E. The literal is cut before 'fed'
// because its letters are hex digits and would join the escape.
const std::string hostileError =
    "x.cpp:1:2: error: #error \x1b[2J\x1b]0;\x07</script><script>alert(1)<!--\xe2\x80\xa8 "
    "\xe2\x80\xae"
    "fed, -3";

TEST(LeaderboardCsv, WritesTextCellsInertAndFiguresAsTheyAre) {
    const Leaderboard board = makeLeaderboard(entriesWithTexts(hostileError));
    const std::vector<std::string> lines = splitLines(leaderboardCsv(board));
    // A header and three rows, asserted before they are indexed. In the first the name has gained
    // an apostrophe, so that a spreadsheet takes it for text; the figures beside it have none.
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
    // Keeps the top row and puts a negative number in its rooms column. A leading '-' earns a text
    // cell an apostrophe, as '-x' shows above, but in a column of figures it must stay a number.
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
    // These parts would end or open a script, or change how a browser reads one. As many in both
    // pages means that the error text added none.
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

TEST(CopyFlags, FlagTheSourceFromTheThresholdTheWalkTwinAndNeverTheReference) {
    const auto entry = [](const std::string& name, const std::string& twin, int share,
                          std::vector<std::uint64_t> walks) {
        Entry e;
        e.name = name;
        e.built = true;
        e.sourceTwin = twin;
        e.sourceShare = share;
        e.walks.fingerprints = std::move(walks);
        return e;
    };
    // With the threshold at 60, bob's 98 flags the source, and so does carol's 60; dave's 59 does
    // not. carol and dave walk alike in both rooms, so 'walk' stands in both rows. The reference
    // has a twin and a share of 100 and is still left unflagged.
    const std::vector<Entry> entries = {
        entry("reference", "bob", 100, {1, 2}), entry("bob", "reference", 98, {3, 4}),
        entry("carol", "dave", 60, {5, 6}), entry("dave", "carol", 59, {5, 6}),
        entry("erin", "bob", 12, {7, 8})};
    const Leaderboard board = makeLeaderboard(entries, 60);
    // Looks the row up by its name, since the board is ranked and not in the order of the entries,
    // and the column by its header, so that a column added before it does no harm.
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

// ---- evaluating: the CSV, the replay page and the rooms' data of many rooms

// Counts the rooms of a replay page, one a line.
std::size_t roomsOnPage(const fs::path& page) {
    std::size_t rooms = 0;
    for (const std::string& line : splitLines(readFile(page))) {
        rooms += line.starts_with("{\"seed\":");
    }
    return rooms;
}

TEST(Evaluate, RunsOnceAndReadsEveryRoomFromItsData) {
    TempFolder folder;
    GradeOptions options;
    // Three rooms more than the page's 10,000, so that the page's cut shows: replay.html must stop
    // there while rooms.csv and rooms.jsonl go on. Starting at seed 5 keeps a room's number from
    // being mistaken for its position.
    options.rooms = 10'003;
    options.firstSeed = 5;
    options.jobs = 4;
    const std::string out = folder.path().string();
    ASSERT_EQ(evaluate(VACUUM_ROOM_PROGRAM, out, options, nullptr), "");
    // The evaluator is run by itself with the same settings, and rooms.csv must hold its output
    // byte for byte. It gets no --strategy, so what it runs by default must walk like the room
    // program above.
    const ProgramRun whole =
        runProgram(VACUUM_EVAL_PROGRAM, "--csv --rooms 10003 --first-seed 5 --jobs 4");
    EXPECT_EQ(readFile(folder.path() / "rooms.csv"), whole.out);
    EXPECT_EQ(roomsOnPage(folder.path() / "replay.html"), 10'000U) << "the page's first rooms";
    // The 3 limits the walks kept in full, here seeds 5, 6 and 7; fingerprints are read for the
    // whole file.
    const Walks walks = readWalks(out + "/rooms.jsonl", 3);
    ASSERT_EQ(walks.error, "");
    EXPECT_EQ(walks.fingerprints.size(), 10'003U) << "every room, past the page's too";
    ASSERT_EQ(walks.kept.size(), 3U);
    EXPECT_EQ(walks.kept[0].number, 5U);
    EXPECT_EQ(walks.kept[0].moves, "i") << "the placeholder's one step down and right";
    EXPECT_EQ(walks.kept[2].number, 7U);
    const CsvRooms rooms = summarize(out, walks);
    ASSERT_EQ(rooms.error, "");
    EXPECT_EQ(rooms.rooms.size(), 10'003U);
    const ProgramRun summary =
        runProgram(VACUUM_EVAL_PROGRAM, "--rooms 10003 --first-seed 5 --jobs 4");
    EXPECT_EQ(readFile(folder.path() / "summary.txt"), summary.out);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 5)
        << "rooms.csv, replay.html, rooms.jsonl, evaluation.log and summary.txt; nothing else";

    // One detail fewer gives 10002 against the 10003 rows of rooms.csv, although the fingerprints
    // still number 10003: the details are what is counted, and unequal numbers are refused.
    Walks fewer = walks;
    fewer.details.pop_back();
    EXPECT_EQ(summarize(out, fewer).error,
              "vacuum-grade: " + out + "/rooms.jsonl holds 10002 " + "rooms, rooms.csv 10003");
}

TEST(Evaluate, SpendsTheBudgetOfTimedOutRoomsInOneRun) {
    // The misbehaving strategy hangs in seeds 2 and 10: the budget is spent
    // among the first rooms, and every later room is not run; what ended
    // each is known past the page's rooms too.
    struct Misbehaving {
        // The programs started below inherit the variable. The destructor clears it even when an
        // ASSERT leaves the test early, so that later tests do not see it; it must stay set to the
        // end because the evaluator runs again for the last comparison.
        Misbehaving() { ::setenv("MISBEHAVIOUR", "hangs", 1); }
        ~Misbehaving() { ::unsetenv("MISBEHAVIOUR"); }
    } hangs;
    TempFolder folder;
    GradeOptions options;
    // Seeds run from 1 by default, so the second timeout comes in room 10 and 10003 - 10 = 9993
    // rooms are left, the number in the log. It must come out the same although 4 jobs share the
    // rooms.
    options.rooms = 10'003;
    options.jobs = 4;
    options.timeLimit = 1;
    options.maxTimeouts = 2;
    const std::string out = folder.path().string();
    ASSERT_EQ(evaluate(VACUUM_ROOM_MISBEHAVING_PROGRAM, out, options, nullptr), "");
    const std::string arguments =
        "--rooms 10003 --time-limit 1 --max-timeouts 2 --jobs 4 "
        "--strategy " +
        quoted(VACUUM_ROOM_MISBEHAVING_PROGRAM);
    const ProgramRun whole = runProgram(VACUUM_EVAL_PROGRAM, "--csv " + arguments);
    EXPECT_EQ(readFile(folder.path() / "rooms.csv"), whole.out) << "what one run writes";
    const std::string log = readFile(folder.path() / "evaluation.log");
    EXPECT_NE(log.find("vacuum-eval: stopped after 2 rooms timed out: 9993 rooms not run\n"),
              std::string::npos)
        << log;
    const Walks walks = readWalks(out + "/rooms.jsonl", 0);
    ASSERT_EQ(walks.error, "");
    ASSERT_EQ(walks.details.size(), 10'003U);
    EXPECT_EQ(walks.details.back(), "stopped after 2 rooms timed out");
    ASSERT_EQ(summarize(out, walks).error, "");
    EXPECT_EQ(readFile(folder.path() / "summary.txt"),
              runProgram(VACUUM_EVAL_PROGRAM, arguments).out)
        << "with what ended every room";
}

// A room's line of the rooms' data: seed 1, a room of garbage (or of
// `square`), its robot starting on `start`, with the given log.
std::string oneRoom(const std::string& moves, int requested, const std::string& start = "[0,0]",
                    char square = '.', std::uint64_t seed = 1) {
    std::string room;
    for (int row = 0; row < numrows; ++row) {
        room += std::string(row > 0 ? "," : "") + "\"" + std::string(numcols, square) + "\"";
    }
    // The detail holds JSON escapes of several kinds for readWalks to decode. The walk is the seed
    // after zeros; a seed of one digit gets one zero more, so the length stays the same up to seed
    // 99.
    return "{\"seed\":" + std::to_string(seed) +
           R"(,"outcome":"crashed","detail":"uncaught \"x\" \u00e9 \ud83d\ude00 a\/b \u202e",)"
           R"("figures":{"garbageTotal":400,"obstaclesTotal":0,"garbageMissed":0,)"
           R"("obstaclesMissing":0,"totalMoves":0,"garbageReachable":400,"leastMoves":399},)"
           R"("movesRequested":)" +
           std::to_string(requested) + R"(,"walk":"00000000000000)" + (seed < 10 ? "0" : "") +
           std::to_string(seed) + R"(","squares":[)" + room + "],\"start\":" + start +
           ",\"moves\":[" + moves + "]}\n";
}

TEST(ReadWalks, ReadsTheWalksOfTheRoomsData) {
    TempFolder folder;
    // The second room without its log, as the data keeps it past the first rooms.
    std::string second = oneRoom("", 0, "[0,0]", '.', 2);
    second.erase(second.find(",\"squares\""), std::string::npos);
    second += "}\n";
    const std::string path = folder.write(
        "rooms.jsonl",
        oneRoom("[1,1,1],[9,9,0],[-1,0,0,1000],[2,2,1],[5,5,2,7]", 1010, "[0,0]", '*') + second);
    // A move is a row, a column and a kind, 1 for carried out and 0 for refused; a fourth number
    // tells how many requests the entry stands for. They add up to 1 + 1 + 1000 + 1 + 7 = 1010,
    // the number given, so the walk is not cut.
    const Walks walks = readWalks(path, 1);
    ASSERT_EQ(walks.error, "");
    EXPECT_EQ(walks.fingerprints, (std::vector<std::uint64_t>{1, 2})) << "as the data says";
    ASSERT_EQ(walks.kept.size(), 1U) << "only as many in full as asked";
    const ShownWalk& walk = walks.kept[0];
    EXPECT_EQ(walk.number, 1U);
    EXPECT_EQ(walk.room[4], std::string(numcols, '*'));
    // From (0,0) the step to (1,1) is 'i'. (9,9) and (-1,0) are refused, so the robot still stands
    // on (1,1) and the step to (2,2) is 'i' again; had either moved it, that step would be written
    // in full.
    EXPECT_EQ(walk.moves, "i(9,9)(-1,0)*1000i(5,5)+7")
        << "a refused request leaves the robot where it was; a run is written with its count";
    EXPECT_EQ(walk.movesRequested, 1010U);
    EXPECT_FALSE(walk.movesCut);
    EXPECT_EQ(walk.outcome, "crashed");
    EXPECT_EQ(walks.details[0], "uncaught \"x\" \xc3\xa9 \xf0\x9f\x98\x80 a/b \\u202e")
        << "made safe";
    EXPECT_EQ(walks.details[1], walks.details[0]);
    EXPECT_TRUE(readWalks(folder.write("cut.jsonl", oneRoom("[1,1,1]", 2)), 1).kept[0].movesCut);
}

TEST(ReadWalks, RefusesDataThatIsNotAnEvaluationsRooms) {
    TempFolder folder;
    const std::string path = folder.file("rooms.jsonl");
    const std::string breaks = path + ":1: not a room's data: its moves break the move rule";
    struct Case {
        std::string text;
        std::string error;
    };
    // A room's data without squares, start and moves; the table adds the closing brace. This form
    // is taken for rooms past those wanted in full, but here the first room is wanted in full, so
    // it is refused.
    std::string unlogged = oneRoom("", 0);
    unlogged.erase(unlogged.find(",\"squares\""), std::string::npos);
    // The log must agree with the move rule both ways: (1,1) is one step from (0,0) and cannot be
    // refused, and (5,5) is too far to be carried out. An entry of kind 1 takes no count, one of
    // kind 2 needs it, and a count of 0 is out of range.
    const Case cases[] = {
        {"{\"seed\":1}\n", path + ":1: not a room's data: no \"outcome\""},
        {oneRoom("[1,1,0]", 1), breaks},
        {oneRoom("[5,5,1]", 1), breaks},
        {oneRoom("[1,1,1,2]", 2),
         path + ":1: not a room's data: \"moves\" holds an entry that is not one"},
        {oneRoom("[5,5,2]", 1),
         path + ":1: not a room's data: \"moves\" holds an entry that is not one"},
        {oneRoom("[5,5,0,0]", 0), path + ":1: not a room's data: \"moves\" out of range"},
        {oneRoom("", 0, "[20,0]"), path + ":1: not a room's data: \"start\" out of range"},
        {oneRoom("", 0, "[0,0]", '<'),
         path +
             ":1: not a room's data: \"squares\" holds other than a row of garbage and obstacles"},
        {unlogged + "}\n", path + ":1: not a room's data: no \"squares\", \"start\" or \"moves\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(path, c.text);
        EXPECT_EQ(readWalks(path, 1).error, "vacuum-grade: " + c.error);
    }
    EXPECT_EQ(readWalks(path + ".missing", 1).error,
              "vacuum-grade: cannot read " + path + ".missing");
}

// ---- the class graded end to end

constexpr int classRooms = 30;

// The class of tests/grade_class copied into a folder of the test's own, the
// renamed twin handed in as "John Doe.cpp", and graded there.
class GradeClass : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test's body from running too, so the tests of this fixture
        // need no check of their own.
        SKIP_WITHOUT_BOX();
        const fs::path source = VACUUM_GRADE_CLASS;
        fs::copy(source, root() / "class", fs::copy_options::recursive);
        fs::rename(root() / "class/copycat.cpp", root() / "class/John Doe.cpp");
    }

    const fs::path& root() const { return folder_.path(); }
    // The fixture does not make this folder; the test of refused arguments checks that it is still
    // absent at its end.
    fs::path out() const { return root() / "out"; }

    // Grades the class from the test's folder, as a teacher would, with the
    // results folder and the submissions named relative to it.
    ProgramRun grade() const {
        // The last argument goes before the program in the shell line, so the grader runs in the
        // test's folder and the relative names hold. The arguments are quoted since one has a
        // blank.
        return runProgram(
            VACUUM_GRADE_PROGRAM,
            quotedAll({"--out", "out", "--rooms", std::to_string(classRooms), "--jobs", "4",
                       "class/bfs.cpp", "class/John Doe.cpp", "class/broken.cpp", "class/crashy"}),
            "cd " + quoted(root().string()) + " && ");
    }

    // The rows of leaderboard.csv, each split into its fields (a quoted
    // field's quotes dropped, its doubled quotes made one).
    std::vector<std::vector<std::string>> leaderboard(const fs::path& folder = {}) const {
        std::vector<std::vector<std::string>> rows;
        const fs::path results = folder.empty() ? out() : folder;
        for (const std::string& line : splitLines(readFile(results / "leaderboard.csv"))) {
            rows.push_back(csvFields(line));
        }
        return rows;
    }

    // The rows of leaderboard.csv without the wall times, which vary from
    // run to run.
    std::vector<std::vector<std::string>> timelessLeaderboard() const {
        std::vector<std::vector<std::string>> rows = leaderboard();
        // A copy, since the loop erases from row 0 as well. It goes from the last column to the
        // first, because erasing one shifts those after it and would upset indexes still to come.
        const std::vector<std::string> header = rows.front();
        for (std::size_t i = header.size(); i-- > 0;) {
            if (header[i] == "buildSeconds" || header[i] == "evaluationSeconds") {
                for (std::vector<std::string>& row : rows) {
                    row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
        return rows;
    }

private:
    TempFolder folder_;
};

// Returns the text with every figure of one decimal, the form of the wall
// times alone, as "T", and runs of blanks as one: what stays the same from
// run to run of a table, a CSV or a page.
std::string timeless(const std::string& text) {
    // The figure must be followed by a separator or the end, so 99.00 with its two decimals is
    // left alone. The look ahead does not use up that separator: in '1.2,3.4' the comma can begin
    // the next match, and both become T. $1 puts back what stood in front.
    const std::string figures =
        std::regex_replace(text, std::regex(R"((^|[ ,"\n])[0-9]+\.[0-9](?=[ ,"\n]|$))"), "$1T");
    // Column widths can follow the width of a time, which moves the blanks around it; making each
    // run of them one blank removes that.
    return std::regex_replace(figures, std::regex(" +"), " ");
}

// Returns the field of the row under the header's column.
std::string field(const std::vector<std::vector<std::string>>& rows, std::size_t row,
                  const std::string& column) {
    // Rows are counted with the header as 0. A missing column or row is reported and gives an
    // empty text, because a function that returns a value cannot use ASSERT, and indexing on would
    // read past the end.
    const auto& header = rows.front();
    const auto at = std::find(header.begin(), header.end(), column);
    if (at == header.end() || row >= rows.size()) {
        ADD_FAILURE() << "no " << column << " in row " << row;
        return "";
    }
    return rows[row][static_cast<std::size_t>(at - header.begin())];
}

TEST_F(GradeClass, RanksBuildsAndPairsTheClass) {
    const ProgramRun run = grade();
    // Status 3 stands for a class that was graded although a submission did not build or crashed.
    // Other tests here see 0 for no trouble, 1 for results that cannot be written and 2 for a
    // refused command line.
    EXPECT_EQ(run.status, 3) << "one did not build, one crashed\n" << run.err;
    const auto rows = leaderboard();
    ASSERT_EQ(rows.size(), 6U) << "a header and five rows";
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 7),
              (std::vector<std::string>{"rank", "name", "status", "rooms", "meanScore",
                                        "meanEfficiency", "notOk"}));
    struct Row {
        std::string rank, name, status, twin;
    };
    // The reference first; the breadth-first walk and its renamed, reformatted
    // copy equal in every room, so sharing a rank and twinned; then the one
    // that crashes; the one that did not build last.
    const Row expected[] = {{"1", "reference", "built", ""},
                            {"2", "John Doe", "built", "bfs"},
                            {"2", "bfs", "built", "John Doe"},
                            {"4", "crashy", "built", ""},
                            {"5", "broken", "did-not-build", ""}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(field(rows, i + 1, "rank"), expected[i].rank);
        EXPECT_EQ(field(rows, i + 1, "name"), expected[i].name);
        EXPECT_EQ(field(rows, i + 1, "status"), expected[i].status);
        EXPECT_EQ(field(rows, i + 1, "twin"), expected[i].twin);
    }
    EXPECT_EQ(field(rows, 2, "twinRooms"), std::to_string(classRooms));
    // A built row is compared with the one below it: John Doe with bfs, its equal, and bfs with
    // crashy, where the score decides. Below crashy stands no built row, so its text is empty.
    EXPECT_EQ(field(rows, 2, "vsNext"), "level with the next on score, squares lost and moves")
        << "against its copy";
    EXPECT_EQ(field(rows, 2, "nextShown"), "no");
    EXPECT_EQ(field(rows, 3, "nextShown"), "yes") << "against the one that crashes";
    EXPECT_EQ(field(rows, 3, "nextKey"), "score");
    EXPECT_EQ(field(rows, 4, "vsNext"), "") << "the last built row";

    EXPECT_EQ(field(rows, 5, "firstError").rfind("broken.cpp:6:", 0), 0U)
        << field(rows, 5, "firstError");
    EXPECT_NE(readFile(out() / "broken/build.log").find("broken.cpp:6:"), std::string::npos);
    EXPECT_FALSE(fs::exists(out() / "broken/rooms.csv"));
    for (const char* name : {"bfs", "John Doe", "crashy"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(out() / name / "build.log"));
        EXPECT_EQ(readFile(out() / name / "build.log").find("error"), std::string::npos);
    }

    // Each row's figures are its rooms' CSV's.
    for (std::size_t i = 1; i <= 4; ++i) {
        const std::string name = field(rows, i, "name");
        SCOPED_TRACE(name);
        const CsvRooms rooms = readCsvFiles({(out() / name / "rooms.csv").string()});
        ASSERT_EQ(rooms.error, "");
        ASSERT_EQ(rooms.rooms.size(), static_cast<std::size_t>(classRooms));
        // The mean is taken over the 30 rooms with 0 for a room that did not end ok, not over the
        // ok ones alone, and the row is checked against the rooms.csv beside it.
        int score = 0;
        int notOk = 0;
        int crashed = 0;
        for (const RoomResult& room : rooms.rooms) {
            score += room.outcome == Outcome::ok ? room.figures.score() : 0;
            notOk += room.outcome != Outcome::ok;
            crashed += room.outcome == Outcome::crashed;
        }
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", score / static_cast<double>(classRooms));
        EXPECT_EQ(field(rows, i, "meanScore"), mean);
        EXPECT_EQ(field(rows, i, "notOk"), std::to_string(notOk));
        EXPECT_EQ(field(rows, i, "crashed"), std::to_string(crashed));
        // crashy aborts where the square right of the top-left one is an obstacle, so the 30 rooms
        // must hold at least one like that; the other three must end ok in each room.
        EXPECT_EQ(notOk > 0, name == "crashy");
    }

    // The copy's source is measured against the original's: restructured as
    // well as renamed, it keeps under the threshold and is flagged by its walk.
    const bool measured = !findSimilarityTester().empty();
    // Both outcomes are accepted because sim_c++ may not be installed. Without it the share stays
    // empty, and the copy is still flagged below, as that rests on its walk.
    if (measured) {
        EXPECT_EQ(field(rows, 2, "sourceTwin"), "bfs");
        EXPECT_GT(std::stoi(field(rows, 2, "sourceShare")), 0);
        EXPECT_LT(std::stoi(field(rows, 2, "sourceShare")), 50);
        EXPECT_EQ(field(rows, 5, "sourceShare"), "0") << "a few lines that do not build";
    } else {
        EXPECT_NE(run.err.find("sim_c++ is not installed"), std::string::npos) << run.err;
        EXPECT_EQ(field(rows, 2, "sourceShare"), "");
    }
    EXPECT_EQ(field(rows, 2, "flagged"), "walk");
    EXPECT_EQ(field(rows, 4, "flagged"), "");

    // Warnings counted from each build's log: crashy keeps a count it never
    // uses; the reference has no log of its own.
    EXPECT_EQ(field(rows, 4, "warnings"), "1");
    EXPECT_EQ(field(rows, 2, "warnings"), "0");
    EXPECT_EQ(field(rows, 1, "warnings"), "");
    EXPECT_NE(readFile(out() / "crashy/build.log").find("warning: unused variable"),
              std::string::npos);

    // The printed table: a line per row, in the same order, with the columns
    // read at a glance, then what they leave out.
    const std::vector<std::string> printed = splitLines(run.out);
    // Six lines of table, header included, and five after it: two flagged copies, the failed
    // build, the walk twins and the source twins. That fixes the indexes 6 to 9 and the last line.
    ASSERT_EQ(printed.size(), rows.size() + 5) << run.out;
    EXPECT_TRUE(printed[0].starts_with("rank  ranks  name       status         meanScore  notOk"))
        << printed[0];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_NE(printed[i].find(field(rows, i, "name")), std::string::npos) << printed[i];
        EXPECT_LE(printed[i].size(), 100U) << printed[i];
    }
    EXPECT_EQ(printed[0].find("nextDifference"), std::string::npos) << printed[0];
    EXPECT_NE(printed[4].find(" built  "), std::string::npos) << printed[4];
    EXPECT_NE(printed[4].find(" " + field(rows, 4, "crashed") + " crashed "), std::string::npos)
        << printed[4];
    EXPECT_EQ(printed[6],
              "John Doe is flagged as a copy: it walks as bfs on 30 of the 30 rooms "
              "compared");
    EXPECT_EQ(printed[7],
              "bfs is flagged as a copy: it walks as John Doe on 30 of the 30 rooms "
              "compared");
    EXPECT_EQ(printed[8], "broken did not build: " + field(rows, 5, "firstError"));
    EXPECT_EQ(printed[9], "Walk twins compared over the first 30 rooms.");
    EXPECT_EQ(printed.back(), measured ? "Source twins measured by sim_c++ over the 5 sources, the "
                                         "reference's included; flagged from 50%."
                                       : "Source twins not measured.");
}

TEST_F(GradeClass, WritesWhatEachEvaluatorPrintsAndThePage) {
    const ProgramRun run = grade();
    ASSERT_EQ(run.status, 3) << run.err;
    const std::string seeds = "--rooms " + std::to_string(classRooms);
    for (const char* name : {"bfs", "crashy", "reference"}) {
        SCOPED_TRACE(name);
        // The reference is compared with a program run without --strategy; the others run through
        // the room program that the grading left in their folder. The name is made a std::string
        // because comparing two char pointers would not compare their text.
        const std::string program = name == std::string("reference")
                                        ? std::string(VACUUM_EVAL_COVERAGE_PROGRAM)
                                        : std::string(VACUUM_EVAL_PROGRAM) + " --strategy " +
                                              quoted((out() / name / "vacuum-room").string());
        EXPECT_EQ(readFile(out() / name / "rooms.csv"), runProgram(program, "--csv " + seeds).out);
        const std::string summary = runProgram(program, seeds).out;
        EXPECT_EQ(readFile(out() / name / "summary.txt"), summary);
        const Walks walks = readWalks((out() / name / "rooms.jsonl").string(), 0);
        EXPECT_EQ(walks.error, "");
        EXPECT_EQ(walks.fingerprints.size(), static_cast<std::size_t>(classRooms));
    }
    const std::string page = readFile(out() / "leaderboard.html");
    const std::string header = splitLines(readFile(out() / "leaderboard.csv")).front();
    // Turns the header into the start of a JSON list: a comma becomes quote, comma, quote, and the
    // ends are added around it. This works as long as the column names hold no comma or quote.
    std::string columns = "\"columns\":[\"";
    for (const char c : header) {
        columns += c == ',' ? std::string("\",\"") : std::string(1, c);
    }
    EXPECT_NE(page.find(columns + "\"]"), std::string::npos) << "the CSV's header";
    EXPECT_NE(page.find(R"(<script type="application/json" id="vacuum-leaderboard">)"),
              std::string::npos);
    EXPECT_NE(page.find(R"("replay":"John Doe\/replay.html","buildLog":"John Doe\/build.log")"),
              std::string::npos);
    EXPECT_NE(page.find(R"({"name":"broken","status":"did-not-build")"), std::string::npos);
    EXPECT_NE(page.find(R"("replay":"reference\/replay.html","buildLog":null)"), std::string::npos);
    // Each name's page and each row's files; the reference marked, for the
    // counts that leave it out; what ended each room not ok.
    EXPECT_NE(page.find(R"("reference":true,"page":"reference\/replay.html",)"
                        R"("summary":"reference\/summary.txt",)"
                        R"("evaluationLog":"reference\/evaluation.log"})"),
              std::string::npos);
    EXPECT_NE(page.find(R"("reference":false,"page":"students\/broken.html","summary":null,)"
                        R"("evaluationLog":null})"),
              std::string::npos);
    EXPECT_NE(page.find(R"("outcome":"crashed","detail":"signal SIGABRT)"), std::string::npos);
    EXPECT_NE(readFile(out() / "crashy/replay.html").find(R"("name":"crashy")"), std::string::npos)
        << "its replay page named after it";
    EXPECT_EQ(page.find("<!-- vacuum-leaderboard"), std::string::npos) << "both markers replaced";
    EXPECT_EQ(page.find("<!-- vacuum-page"), std::string::npos) << "the shared markers replaced";
    EXPECT_NE(page.find(".legend .l-robot::before"), std::string::npos) << "the shared style";
    // find gives npos, the largest value, for a missing text, so this fails as well when the
    // function is absent; the data's own script was found above.
    EXPECT_LT(page.find("function squareKind("),
              page.find(R"(<script type="application/json" id="vacuum-leaderboard">)"))
        << "the shared script, before the data";
}

TEST_F(GradeClass, ReusesUnchangedResultsAndGradesAChangeAfresh) {
    ASSERT_EQ(grade().status, 3);
    // These texts of the first run include its wall times, so equality below shows that a reused
    // result brings its times along and is not timed anew.
    const std::string csv = readFile(out() / "leaderboard.csv");
    const std::string page = readFile(out() / "leaderboard.html");
    // In this test the name hides the function timeless. It is for the runs that do part of the
    // work again, whose times may differ.
    const auto timeless = timelessLeaderboard();

    const ProgramRun again = grade();
    EXPECT_EQ(again.status, 3);
    for (const char* name : {"bfs", "John Doe", "broken", "crashy", "reference"}) {
        EXPECT_NE(again.err.find(std::string("reusing the results of ") + name), std::string::npos)
            << again.err;
    }
    EXPECT_EQ(readFile(out() / "leaderboard.csv"), csv) << "the same bytes as a fresh run's";
    EXPECT_EQ(readFile(out() / "leaderboard.html"), page);

    // A changed header of the folder submission grades that one afresh.
    std::ofstream(root() / "class/crashy/top_row.h", std::ios::app) << "// changed\n";
    // A comment added to top_row.h alters a file but not the walk, so crashy must be graded afresh
    // and still end with the same row; bfs is untouched and reused.
    const ProgramRun changed = grade();
    EXPECT_EQ(changed.status, 3);
    EXPECT_EQ(changed.err.find("reusing the results of crashy"), std::string::npos) << changed.err;
    EXPECT_NE(changed.err.find("reusing the results of bfs"), std::string::npos);
    EXPECT_NE(readFile(out() / "crashy/source/top_row.h").find("// changed"), std::string::npos);
    EXPECT_EQ(timelessLeaderboard(), timeless) << "the same strategy, the same rows";

    // Results graded before the rooms' data was written evaluate that one afresh.
    fs::remove(out() / "bfs/rooms.jsonl");
    // The build of bfs is still good, so just its evaluation is repeated: the message speaks of
    // the build and not of the results, and rooms.jsonl comes back.
    const ProgramRun older = grade();
    EXPECT_EQ(older.status, 3);
    EXPECT_NE(older.err.find("reusing the build of bfs: its files are unchanged"),
              std::string::npos)
        << older.err;
    EXPECT_NE(older.err.find("reusing the results of crashy"), std::string::npos) << older.err;
    EXPECT_TRUE(fs::exists(out() / "bfs/rooms.jsonl"));
    EXPECT_EQ(timelessLeaderboard(), timeless);

    // A changed setting evaluates every submission again, on the build it has.
    const ProgramRun seeds = runProgram(
        VACUUM_GRADE_PROGRAM,
        quotedAll({"--out", out().string(), "--rooms", "5", (root() / "class/bfs.cpp").string()}));
    // Status 0, because bfs is the whole class this time. The error output is compared in full, so
    // that one line is all there may be; 6 lines of CSV are a header and 5 rooms.
    EXPECT_EQ(seeds.status, 0) << seeds.err;
    EXPECT_EQ(seeds.err, "vacuum-grade: reusing the build of bfs: its files are unchanged\n");
    EXPECT_EQ(splitLines(readFile(out() / "bfs/rooms.csv")).size(), 6U);
}

TEST_F(GradeClass, EvaluatesSeveralAtOnceWithTheBytesOfOneAtATime) {
    // A strategy whose every room times out, after a second of sleep.
    writeFile(root() / "class/sleeper.cpp",
              "#include <unistd.h>\n\n#include \"sweep.h\"\n\nvoid sweepGrid() {\n    for (;;) "
              "{\n        pause();\n    }\n}\n");
    // The results folder is named after the number of jobs, so the two runs stand side by side in
    // 1 and 4. A budget of 5 timeouts against 12 rooms makes the sleeper stop early.
    const auto gradeWith = [&](const std::string& jobs) {
        return runProgram(VACUUM_GRADE_PROGRAM,
                          quotedAll({"--out", jobs, "--rooms", "12", "--time-limit", "1",
                                     "--max-timeouts", "5", "--jobs", jobs, "class/sleeper.cpp",
                                     "class/bfs.cpp", "class/crashy", "class/John Doe.cpp"}),
                          "cd " + quoted(root().string()) + " && ");
    };
    const ProgramRun one = gradeWith("1");
    const ProgramRun four = gradeWith("4");
    EXPECT_EQ(one.status, 3) << one.err;
    EXPECT_EQ(four.status, 3) << four.err;
    const char* const names[] = {"sleeper", "bfs", "crashy", "John Doe", "reference"};
    for (const char* name : names) {
        for (const char* file : {"rooms.csv", "summary.txt", "replay.html", "rooms.jsonl"}) {
            SCOPED_TRACE(std::string(name) + "/" + file);
            EXPECT_EQ(readFile(root() / "1" / name / file), readFile(root() / "4" / name / file));
        }
    }
    for (const char* file : {"leaderboard.csv", "leaderboard.html"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(timeless(readFile(root() / "1" / file)), timeless(readFile(root() / "4" / file)));
    }
    EXPECT_EQ(timeless(one.out), timeless(four.out));

    // The quick ones' results were all written before the slow one's: it
    // held only its share of the cores.
    for (const char* name : names) {
        if (name != std::string("sleeper")) {
            SCOPED_TRACE(name);
            // The time at which graded.txt was written serves as the end of a submission's
            // grading. The sleeper comes first on the command line, so had it been given the cores
            // alone, the quick ones would have ended after it.
            EXPECT_LT(fs::last_write_time(root() / "4" / name / "graded.txt"),
                      fs::last_write_time(root() / "4/sleeper/graded.txt"));
        }
    }

    // Its row says where it stopped; every row says how long it took.
    const auto rows = leaderboard(root() / "1");
    std::size_t sleeper = 0;
    // Stops at the last row if there is no sleeper; the checks below then fail on that row instead
    // of reading past the end.
    while (sleeper + 1 < rows.size() && field(rows, sleeper, "name") != "sleeper") {
        ++sleeper;
    }
    EXPECT_EQ(field(rows, sleeper, "timed-out"), "5");
    EXPECT_EQ(field(rows, sleeper, "not-run"), "7");
    EXPECT_EQ(field(rows, sleeper, "notOk"), "12") << "rooms not run score as rooms not ok";
    EXPECT_EQ(field(rows, sleeper, "stopped"), "stopped after 5 rooms timed out: 7 rooms not run");
    // These rows are from the run with 1 job, so the five limits of a second add up; the bound
    // leaves a tenth of a second of slack.
    EXPECT_GE(std::stod(field(rows, sleeper, "evaluationSeconds")), 4.9)
        << "five rooms of a second each, one after another";
    EXPECT_NE(field(rows, sleeper, "buildSeconds"), "");
    EXPECT_NE(one.out.find("stopped after 5 rooms timed out: 7 rooms not run"), std::string::npos)
        << one.out;
}

TEST_F(GradeClass, GradesAnyNameAndTwinsWalksThroughRefusedRequests) {
    // Names that a page's script would find on every object, a copy of the
    // breadth-first walk that first asks for a square outside the room, a
    // name that starts like a formula, and a build whose error would clear
    // the teacher's terminal and reverse the line.
    const std::string bfs = readFile(root() / "class/bfs.cpp");
    // Puts a request for (-1,-1) at the start of the same strategy. It is refused and the robot
    // stays, so the squares walked are those of constructor.cpp, and the two must be twins in the
    // 6 rooms.
    std::string refusing = bfs;
    const std::string entry = "void sweepGrid() {";
    refusing.replace(refusing.find(entry), entry.size(), entry + " moveTo(-1, -1);");
    const std::string step = "#include \"room.h\"\n#include \"sweep.h\"\nvoid sweepGrid() { ";
    writeFile(root() / "names/constructor.cpp", bfs);
    writeFile(root() / "names/__proto__.cpp", refusing);
    writeFile(root() / "names/hasOwnProperty.cpp", step + "moveTo(1, 1); }\n");
    // Asks 50 times for row -1, with changing columns, and then makes the one step of
    // hasOwnProperty. The walks are equal although the requests number 51 and 1.
    writeFile(root() / "names/=1+2.cpp",
              step + "for (int i = 0; i < 50; ++i) moveTo(-1, i % 3); moveTo(1, 1); }\n");
    writeFile(root() / "names/toString.cpp",
              "#error \x1b[2J\x1b[31mforged row \xe2\x80\xae"
              "dlrow\nvoid sweepGrid() {}\n");
    const ProgramRun run =
        runProgram(VACUUM_GRADE_PROGRAM,
                   quotedAll({"--out", "out", "--rooms", "6", "--jobs", "4",
                              "names/constructor.cpp", "names/__proto__.cpp",
                              "names/hasOwnProperty.cpp", "names/=1+2.cpp", "names/toString.cpp"}),
                   "cd " + quoted(root().string()) + " && ");
    EXPECT_EQ(run.status, 3) << "one did not build\n" << run.err;
    const auto rows = leaderboard();
    ASSERT_EQ(rows.size(), 7U) << readFile(out() / "leaderboard.csv");
    // Rows are ranked, so they are looked up by name, from 1 to pass the header. Both returns have
    // to be std::size_t for the lambda to have one return type; 0 goes with a reported failure.
    const auto rowOf = [&](const std::string& name) {
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (field(rows, i, "name") == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no row " << name;
        return std::size_t{0};
    };
    EXPECT_EQ(field(rows, rowOf("constructor"), "twin"), "__proto__");
    EXPECT_EQ(field(rows, rowOf("__proto__"), "twin"), "constructor");
    EXPECT_EQ(field(rows, rowOf("__proto__"), "twinRooms"), "6");
    EXPECT_EQ(field(rows, rowOf("hasOwnProperty"), "twin"), "'=1+2")
        << "twins through 50 refused requests; the name inert in the CSV";
    const std::size_t broken = rowOf("toString");
    EXPECT_EQ(field(rows, broken, "status"), "did-not-build");
    const std::string error = field(rows, broken, "firstError");
    EXPECT_NE(error.find("forged row"), std::string::npos) << error;
    // Compilers differ in whether they copy the raw bytes of an #error line or write them in a way
    // of their own, so the exact spelling is checked only if the raw escape reached the log.
    if (readFile(out() / "toString/build.log").find('\x1b') != std::string::npos) {
        EXPECT_NE(error.find("\\x1b[2J\\x1b[31mforged row"), std::string::npos) << error;
    }
    const std::string page = readFile(out() / "leaderboard.html");
    for (const std::string& text : {run.out, run.err, readFile(out() / "leaderboard.csv"), page}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    }
    EXPECT_NE(page.find(R"({"name":"toString","status":"did-not-build")"), std::string::npos);
    // The name must be a key with data of its own; in JavaScript, assigning to it on a plain
    // object would set the prototype instead.
    EXPECT_NE(page.find("\n\"__proto__\":[\n{\"moves\":\""), std::string::npos) << "its walks";
}

TEST_F(GradeClass, RefusesBadArgumentsWithNothingOnStandardOutput) {
    const fs::path work = root() / "class";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A missing --out and a bad number are errors of the options, a clash of names and a missing
    // file those of the submissions. Either way the status is 2 and the message a single line.
    const Case cases[] = {
        {{(work / "bfs.cpp").string()}, "--out DIR is needed"},
        {{"--out", out().string(), (work / "bfs.cpp").string(), (work / "bfs.cpp").string()},
         "two submissions are named 'bfs'"},
        {{"--out", out().string(), (work / "nobody.cpp").string()}, "does not exist"},
        {{"--out", out().string(), "--rooms", "many", (work / "bfs.cpp").string()},
         "--rooms takes a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = runProgram(VACUUM_GRADE_PROGRAM, quotedAll(c.arguments));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(fs::exists(out())) << "nothing made for a refused command line";
}

TEST_F(GradeClass, TakesAFileNameAsItIsAndSaysWhenResultsCannotBeWritten) {
    // A name a shell would run; here it is only a name.
    const std::string name = "x'; touch injected; '$(touch injected)";
    fs::copy_file(root() / "class/bfs.cpp", root() / (name + ".cpp"));
    // quotedAll keeps the name one argument for the shell that starts the grader. Inside the
    // grader, a name put unquoted into a shell command would run touch and make the file
    // 'injected' in the test's folder.
    const ProgramRun run =
        runProgram(VACUUM_GRADE_PROGRAM, quotedAll({"--out", "out", "--rooms", "2", name + ".cpp"}),
                   "cd " + quoted(root().string()) + " && ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(root() / "injected"));
    EXPECT_TRUE(fs::exists(out() / name / "rooms.csv"));
    EXPECT_NE(readFile(out() / "leaderboard.csv").find(name), std::string::npos);

    // A regular file named plain stands where a folder is needed, so plain/out cannot be made,
    // whatever the rights of the user, root included.
    writeFile(root() / "plain", "");
    const ProgramRun blocked = runProgram(
        VACUUM_GRADE_PROGRAM,
        quotedAll({"--out", (root() / "plain/out").string(), (root() / "class/bfs.cpp").string()}));
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.out, "");
    EXPECT_NE(blocked.err.find("vacuum-grade: cannot make " + (root() / "plain/out").string()),
              std::string::npos)
        << blocked.err;
}

// ---- what a submission's build may reach

// Submissions whose build reaches for a grader's file or the terminal, and
// symbolic links, graded beside an honest one with the default limits.
TEST(ConfinedBuild, ShowsNoGradersFileAndGoesOnWithTheOthers) {
    SKIP_WITHOUT_BOX();
    TempFolder folder;
    const fs::path& root = folder.path();
    const std::string secret = "grader-only-5be1d0";
    writeFile(root / "grader/secret.txt", secret + "\n");
    const std::string gradersFile = (root / "grader/secret.txt").string();
    writeFile(root / "class/honest.cpp", readFile(fs::path(VACUUM_GRADE_CLASS) / "bfs.cpp"));
    writeFile(root / "class/absolute.cpp", "#include \"" + gradersFile + "\"\n");
    // From the copy in out/relative/source/, as from the class's folder.
    writeFile(root / "class/relative.cpp", "#include \"../../../grader/secret.txt\"\n");
    // The backslashes serve two levels, this literal and the one in the submission. The assembler
    // and not the compiler looks for this file, so the include cases alone would not cover it.
    writeFile(root / "class/incbin.cpp", "asm(\".incbin \\\"" + gradersFile + "\\\"\");\n");
    writeFile(root / "class/terminal.cpp", "#include \"/dev/tty\"\n");
    writeFile(root / "class/linking/sweep.cpp", "#include \"notes.h\"\n");
    fs::create_symlink(gradersFile, root / "class/linking/notes.h");
    fs::create_symlink(gradersFile, root / "class/linked.cpp");
    struct Case {
        std::string name;
        std::string firstError;  // what it holds
    };
    // The grader's file exists, yet the compiler and the assembler say it does not, because the
    // build does not see it. For the terminal the text is the system's for a process without a
    // controlling terminal. The two with links are refused by a message that names the path
    // relative to where the grader ran.
    const Case cases[] = {
        {"absolute", "absolute.cpp:1:10: fatal error: " + gradersFile + ": No such file"},
        {"relative", "relative.cpp:1:10: fatal error: ../../../grader/secret.txt: No such file"},
        {"incbin", ": Error: file not found: " + gradersFile},
        {"terminal", "terminal.cpp:1:10: fatal error: /dev/tty: No such device or address"},
        {"linking",
         "'class/linking/notes.h' is a symbolic link; a submission may hold only files of its own"},
        {"linked",
         "'class/linked.cpp' is a symbolic link; a submission may hold only files of its own"},
    };
    std::vector<std::string> arguments = {"--out", "out", "--rooms", "2", "class/honest.cpp"};
    for (const Case& c : cases) {
        arguments.push_back("class/" + c.name + (c.name == "linking" ? "" : ".cpp"));
    }
    const std::string here = "cd " + quoted(root.string()) + " && ";
    const ProgramRun run = runProgram(VACUUM_GRADE_PROGRAM, quotedAll(arguments), here);
    EXPECT_EQ(run.status, 3) << run.err;
    const std::string board = readFile(root / "out/leaderboard.csv");
    EXPECT_NE(board.find(",honest,built,"), std::string::npos) << board;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string row = board.substr(board.find("," + c.name + ","));
        EXPECT_TRUE(row.starts_with("," + c.name + ",did-not-build,")) << row;
        EXPECT_NE(row.find(c.firstError), std::string::npos) << row;
        EXPECT_FALSE(fs::exists(root / "out" / c.name / "rooms.csv"));
    }
    EXPECT_FALSE(fs::exists(root / "out/linking/source/notes.h")) << "the link is not copied";
    // Goes through what the grading left, logs and copied sources included, since the text could
    // also get in through an error message that quotes a line.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "out")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path()).find(secret), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ((run.out + run.err).find(secret), std::string::npos);

    // Graded again, the refused ones are refused again, never reused.
    const ProgramRun again = runProgram(VACUUM_GRADE_PROGRAM, quotedAll(arguments), here);
    EXPECT_EQ(again.status, 3);
    EXPECT_NE(again.err.find("reusing the results of honest"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("reusing the results of linked"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(root / "out/leaderboard.csv"), board);
    // Once the link is gone, the submission is built.
    fs::remove(root / "class/linking/notes.h");
    fs::copy_file(root / "class/honest.cpp", root / "class/linking/sweep.cpp",
                  fs::copy_options::overwrite_existing);
    const ProgramRun fixed = runProgram(VACUUM_GRADE_PROGRAM, quotedAll(arguments), here);
    EXPECT_NE(readFile(root / "out/leaderboard.csv").find(",linking,built,"), std::string::npos)
        << fixed.err;
}

TEST(ConfinedBuild, NamesTheLimitABuildPassedAndBuildsAgainWhenALimitChanges) {
    SKIP_WITHOUT_BOX();
    TempFolder folder;
    const fs::path& root = folder.path();
    // A compile that only computes, its memory flat, so that it passes its
    // time before any other limit however fast the machine.
    writeFile(root / "class/selfish.cpp",
              "constexpr long spin() {\n"
              "    long sum = 0;\n"
              "    for (long i = 0; i < 200000; ++i)\n"
              "        for (long j = 0; j < 200000; ++j) sum += i ^ j;\n"
              "    return sum;\n"
              "}\n"
              "constexpr long spun = spin();\n");
    // Reading this device has no end, so the compiler's memory grows until the 512 MiB are passed.
    writeFile(root / "class/zeros.cpp", "#include \"/dev/zero\"\n");
    // One short line asks for an object of 1073741824 bytes, 1 GiB, against a file limit of 1 MiB.
    writeFile(root / "class/filler.cpp", "asm(\".fill 1073741824, 1, 0\");\n");
    const auto grade = [&](const std::string& seconds) {
        return runProgram(VACUUM_GRADE_PROGRAM,
                          quotedAll({"--out", "out", "--rooms", "2", "--build-time-limit", seconds,
                                     "--build-memory-limit", "512", "--build-file-limit", "1",
                                     "class/selfish.cpp", "class/zeros.cpp", "class/filler.cpp"}),
                          "cd " + quoted(root.string()) + " && ");
    };
    // The endless compile passes its CPU time, or on a loaded machine its
    // wall time, three times that, first.
    const auto passedItsTime = [](const std::string& board, int seconds) {
        // With 2 seconds either '2 s of CPU time' or '6 s of wall time' will do. The commas around
        // the text make it a whole field of the CSV.
        const std::string passed = ",the build passed its ";
        return board.find(passed + std::to_string(seconds) + " s of CPU time,") !=
                   std::string::npos ||
               board.find(passed + std::to_string(3 * seconds) + " s of wall time,") !=
                   std::string::npos;
    };
    const ProgramRun run = grade("2");
    EXPECT_EQ(run.status, 3) << run.err;
    const std::string board = readFile(root / "out/leaderboard.csv");
    for (const char* row : {",selfish,did-not-build,", ",zeros,did-not-build,",
                            ",filler,did-not-build,", ",the build passed its 512 MiB of memory,",
                            ",the build passed its 1 MiB of file size,"}) {
        EXPECT_NE(board.find(row), std::string::npos) << row << " in\n" << board;
    }
    EXPECT_TRUE(passedItsTime(board, 2)) << board;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "out")) {
        EXPECT_LT(entry.is_regular_file() ? entry.file_size() : 0, 1024 * 1024U) << entry.path();
    }

    // A build that failed is kept and reused like a good one, and its first error comes from the
    // kept results.
    const ProgramRun again = grade("2");
    EXPECT_NE(again.err.find("reusing the results of selfish"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(root / "out/leaderboard.csv"), board) << "the first errors read back";
    // The files are the same but the limit is not, so the old failure no longer holds and the
    // build is tried again; now 3 s or 9 s must be named.
    const ProgramRun longer = grade("3");
    EXPECT_EQ(longer.err.find("reusing the results of selfish"), std::string::npos) << longer.err;
    EXPECT_TRUE(passedItsTime(readFile(root / "out/leaderboard.csv"), 3));
}

TEST(ConfinedBuild, NeverWaitsOnTheGradersTerminal) {
    SKIP_WITHOUT_BOX();
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs script (util-linux) to grade on a terminal";
    }
    TempFolder folder;
    writeFile(folder.path() / "class/terminal.cpp", "#include \"/dev/tty\"\n");
    // On a terminal of its own, as a teacher grades; a build that read the
    // terminal would wait there until the test's time runs out.
    const auto start = std::chrono::steady_clock::now();
    // script runs the command on a new terminal; -e passes on its exit status, so the 3 can be
    // checked, -q leaves out script's own messages and the recording is thrown away. timeout ends
    // a run that hangs after 60 s, well past the 30 s allowed below.
    const ProgramRun run = runProgram(
        "script",
        "-qec " +
            quoted(std::string(VACUUM_GRADE_PROGRAM) + " --out out --rooms 2 class/terminal.cpp") +
            " /dev/null </dev/null",
        "cd " + quoted(folder.path().string()) + " && timeout 60 ");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_LT(took.count(), 30);
    // The grader has a terminal this time, and the build still gets the message for having none,
    // so it runs apart from the grader's terminal.
    EXPECT_NE(readFile(folder.path() / "out/leaderboard.csv")
                  .find(",terminal.cpp:1:10: fatal error: /dev/tty: No such device or address,"),
              std::string::npos);
}

TEST(ConfinedBuild, WorksForAGraderWhoIsNotRoot) {
    SKIP_WITHOUT_BOX();
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root to grade as a user of its own, with setpriv";
    }
    // A user of its own, not the one other tests limit to a few processes.
    const std::string asOtherUser = "setpriv --reuid=65532 --regid=65532 --clear-groups ";
    const fs::path header = fs::path(VACUUM_GRADE_CLASS).parent_path().parent_path() / "src/room.h";
    // The other user must be able to run the grader and read the project's headers; where the
    // project lies in a private folder the grading would fail for that reason alone.
    if (std::system((asOtherUser + "test -x " + quoted(VACUUM_GRADE_PROGRAM) + " -a -r " +
                     quoted(header.string()))
                        .c_str()) != 0) {
        GTEST_SKIP() << "another user cannot reach the build";
    }
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "class/honest.cpp", readFile(fs::path(VACUUM_GRADE_CLASS) / "bfs.cpp"));
    writeFile(root / "class/absolute.cpp", "#include \"/etc/passwd\"\n");
    // out is made by root and opened to everyone, since the other user has to make out/class in
    // it. The test's folder needs just read and search for others, so that the submissions can be
    // reached.
    fs::create_directories(root / "out");
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root / "out", fs::perms::all, fs::perm_options::add);
    // cd comes before setpriv in the shell line, so it is root that enters the folder and the
    // other user that grades.
    const ProgramRun run = runProgram(
        VACUUM_GRADE_PROGRAM,
        quotedAll({"--out", "out/class", "--rooms", "2", "class/honest.cpp", "class/absolute.cpp"}),
        "cd " + quoted(root.string()) + " && " + asOtherUser);
    EXPECT_EQ(run.status, 3) << run.err;
    const std::string board = readFile(root / "out/class/leaderboard.csv");
    EXPECT_NE(board.find(",honest,built,"), std::string::npos) << board;
    EXPECT_NE(board.find(",absolute,did-not-build,"), std::string::npos) << board;
    EXPECT_NE(board.find("/etc/passwd: No such file or directory"), std::string::npos) << board;
}

// ---- what a submission may do outside its rooms

// Submissions that try to run code outside their rooms, before the filter is
// in place, or in the C library's start, which the room program's server
// runs in. Each is graded on the same two rooms; `refused` is what the
// leaderboard's first error for one that must not build holds, or empty for
// one that must build and walk as `walk` says (a refusal of the link's, not
// the check's, is looked for in the build's log).
struct Confined {
    const char* name;
    const char* source;
    const char* refused;
    // "moved" (one move in each room), "placeholder" (as the placeholder), or
    // the outcome of each room
    const char* walk;
};

// In 'inline' the volatile pointer makes the compiler emit the function, which it may leave out
// when nothing uses it. 'time' and 'ownTime' differ by static, which keeps the name out of the
// link. hugeThreadLocal asks for 1 GiB and hugeData for 600 MiB, both past the default limit of 64
// MiB, and each writes and reads one byte so that the storage is used. In 'opener' the column
// asked for depends on whether the file was opened.
const Confined kConfined[] = {
    // Run before main, the initializer sees its room's own process.
    {"initializer", R"(#include <unistd.h>
#include "room.h"
#include "sweep.h"
static const pid_t initializedIn = getpid();
void sweepGrid() { if (initializedIn == getpid()) moveTo(1, 1); })",
     "", "moved"},
    // A room's own thread id, where the C library keeps it: the thread's CPU
    // clock is made from it, and a recursive mutex's owner.
    {"threadId", R"(#include <pthread.h>
#include <time.h>
#include <mutex>
#include "room.h"
#include "sweep.h"
void sweepGrid() {
    clockid_t clock;
    timespec used{};
    std::recursive_mutex lock;
    std::lock_guard hold(lock);
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0 && clock_gettime(clock, &used) == 0) {
        moveTo(1, 1);
    }
})",
     "", "moved"},
    // Run before main, in its room: stopped there.
    {"opener", R"(#include <cstdio>
#include "room.h"
#include "sweep.h"
static std::FILE* const opened = std::fopen("@FOLDER@/opened", "w");
void sweepGrid() { moveTo(1, opened != nullptr); })",
     "", "forbidden"},
    // The C library's names defined again: the start would call or read them.
    {"libc", R"(#include <cstdio>
#include <unistd.h>
#include "room.h"
#include "sweep.h"
extern "C" ssize_t read(int, void*, size_t) { return 0; }
void sweepGrid() { moveTo(1, 1); })",
     "libc.cpp: error: defines 'read', a name that the C library uses: rename it or make it static",
     ""},
    {"inline", R"(#include "room.h"
#include "sweep.h"
extern "C" inline long write(int, const void*, unsigned long size) { return static_cast<long>(size); }
long (*volatile keepWrite)(int, const void*, unsigned long) = write;
void sweepGrid() { moveTo(1, 1); })",
     "inline.cpp: error: defines 'write'", ""},
    {"start", R"(#include "room.h"
#include "sweep.h"
asm(".section .text.__libc_start_main,\"axG\",@progbits,__libc_start_main,comdat\n"
    ".globl __libc_start_main\n.type __libc_start_main, @function\n__libc_start_main:\nud2\n"
    ".previous");
void sweepGrid() { moveTo(1, 1); })",
     "start.cpp: error: defines '__libc_start_main'", ""},
    {"time", R"(#include "room.h"
#include "sweep.h"
int time = 1;
void sweepGrid() { moveTo(time, 1); })",
     "time.cpp: error: defines 'time', a name that the C library uses: rename it or make it static",
     ""},
    // The same name kept to itself builds.
    {"ownTime", R"(#include "room.h"
#include "sweep.h"
static int time = 1;
void sweepGrid() { moveTo(time, 1); })",
     "", "moved"},
    // Code that the start would run.
    {"preinit", R"(#include "room.h"
#include "sweep.h"
static void early() {}
__attribute__((section(".preinit_array"), used)) static void (*const runEarly)() = early;
void sweepGrid() { moveTo(1, 1); })",
     "preinit.cpp: error: holds the section '.preinit_array'", ""},
    {"ifunc", R"(#include "room.h"
#include "sweep.h"
static void step() { moveTo(1, 1); }
extern "C" void (*chooseStep())() { return step; }
extern "C" void chosenStep() __attribute__((ifunc("chooseStep")));
void sweepGrid() { chosenStep(); })",
     "ifunc.cpp: error: defines 'chosenStep' as an indirect function", ""},
    // The server's own name defined again fails the link.
    {"unique", R"(#include "room.h"
#include "sweep.h"
asm(".section .bss.vacuum_room_order,\"awG\",@nobits,vacuum_room_order,comdat\n"
    ".globl vacuum_room_order\n.type vacuum_room_order, @gnu_unique_object\n"
    "vacuum_room_order:\n.zero 512\n.previous");
void sweepGrid() { moveTo(1, 1); })",
     "multiple definition of `vacuum_room_order'", ""},
    // A room program that cannot start, its thread-local storage or its
    // static data past the memory limit: every room ends, none ends the grading.
    {"hugeThreadLocal", R"(#include "room.h"
#include "sweep.h"
thread_local char big[1 << 30];
void sweepGrid() { big[5] = 1; moveTo(1, big[5]); })",
     "", "crashed"},
    {"hugeData", R"(#include "room.h"
#include "sweep.h"
char huge[600 << 20];
void sweepGrid() { huge[5] = 1; moveTo(1, huge[5]); })",
     "", "crashed"},
};

TEST(Confinement, KeepsASubmissionsCodeInsideItsRooms) {
    SKIP_WITHOUT_BOX();
    TempFolder folder;
    std::vector<std::string> arguments = {"--out", (folder.path() / "out").string(), "--rooms",
                                          "2"};
    for (const Confined& c : kConfined) {
        std::string source = c.source;
        // 8 is the length of @FOLDER@. With the real path in place, opener tries to make a file in
        // the test's folder, which the last check looks for.
        if (const std::size_t at = source.find("@FOLDER@"); at != std::string::npos) {
            source.replace(at, 8, folder.path().string());
        }
        arguments.push_back(folder.write(std::string(c.name) + ".cpp", source));
    }
    const ProgramRun run = runProgram(VACUUM_GRADE_PROGRAM, quotedAll(arguments));
    EXPECT_EQ(run.status, 3) << run.err;
    const ProgramRun placeholder = runProgram(VACUUM_EVAL_PROGRAM, "--csv --rooms 2");
    const std::string board = readFile(folder.path() / "out" / "leaderboard.csv");
    for (const Confined& c : kConfined) {
        SCOPED_TRACE(c.name);
        const fs::path results = folder.path() / "out" / c.name;
        const std::string csv = readFile(results / "rooms.csv");
        // Without a CSV the rows are empty, so a size check below fails plainly instead of
        // splitting the text '<missing>' into lines.
        const std::vector<std::string> rows =
            fs::exists(results / "rooms.csv") ? splitLines(csv) : std::vector<std::string>{};
        if (*c.refused != '\0') {
            EXPECT_FALSE(fs::exists(results / "rooms.csv"));
            const std::size_t at = board.find("," + std::string(c.name) + ",");
            ASSERT_NE(at, std::string::npos) << board;
            const std::string row = board.substr(at, board.find('\n', at) - at);
            EXPECT_TRUE(row.starts_with("," + std::string(c.name) + ",did-not-build,")) << row;
            // The check's refusal is the first error; the link's is in its log.
            const bool checked = std::string_view(c.refused).starts_with(c.name);
            // A refusal such as 'libc.cpp: error: ...' begins with the submission's name and is
            // looked for in its row; 'multiple definition ...' does not, and is looked for in this
            // log.
            const std::string log = readFile(results / "build.log");
            EXPECT_NE((checked ? row : log).find(c.refused), std::string::npos) << row << "\n"
                                                                                << log;
        } else if (std::string_view(c.walk) == "placeholder") {
            EXPECT_EQ(csv, placeholder.out);
        } else if (std::string_view(c.walk) == "moved") {
            // A header and two rooms, asserted since a loop over too few rows would check nothing
            // and pass.
            ASSERT_EQ(rows.size(), 3u) << csv;
            for (std::size_t room = 1; room < rows.size(); ++room) {
                EXPECT_NE(rows[room].find(",1,100,"), std::string::npos) << rows[room];
            }
        } else {
            ASSERT_EQ(rows.size(), 3u) << csv;
            for (std::size_t room = 1; room < rows.size(); ++room) {
                EXPECT_TRUE(rows[room].ends_with(std::string(",") + c.walk)) << rows[room];
            }
        }
    }
    // opener's fopen runs before main, so the file's absence shows that its room was already
    // closed off by then.
    EXPECT_FALSE(fs::exists(folder.path() / "opened"));
}

}  // namespace

TEST(GradeSubmission, BuildsOneThatPlansWithTheBounds) {
    SKIP_WITHOUT_BOX();
    TempFolder folder;
    // The source includes bounds.h and calls reachableGarbage, so the header must be on the
    // include path and its code in the link. The move depends on the result: a count of 0 would
    // leave the robot standing and show in the rows.
    const std::string source = folder.write("planner.cpp", R"(#include "bounds.h"
#include "room.h"
#include "sweep.h"
void sweepGrid() {
    if (reachableGarbage(original, getRow(), getCol()) > 0) {
        moveTo(1, 1);
    }
})");
    const ProgramRun run =
        runProgram(VACUUM_GRADE_PROGRAM,
                   quotedAll({"--out", (folder.path() / "out").string(), "--rooms", "2", source}));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows =
        splitLines(readFile(folder.path() / "out" / "planner" / "rooms.csv"));
    // On a wrong count the build's log is printed, since a build that failed leaves no rooms.csv
    // and would show up here.
    ASSERT_EQ(rows.size(), 3U) << readFile(folder.path() / "out" / "planner" / "build.log");
    for (std::size_t room = 1; room < rows.size(); ++room) {
        EXPECT_NE(rows[room].find(",1,100,"), std::string::npos) << rows[room];
    }
}

TEST(EvaluationShares, SplitTheCoresInAsFewRoundsAsTheyAllow) {
    struct Case {
        std::uint64_t jobs;
        std::size_t evaluations;
        std::vector<std::uint64_t> shares;
    };
    // The rows fit three steps. Rounds are evaluations over jobs, rounded up; the number at once
    // is evaluations over rounds, rounded up; the jobs are split among those, the first ones
    // taking what is left over. For 15 jobs and 41 evaluations that is 3 rounds and 14 at once,
    // and 15 = 14 + 1 gives one share of 2 and thirteen of 1. The shares add up to the jobs,
    // except that no evaluations give no shares.
    const Case cases[] = {
        {1, 5, {1}},                         // one at a time, as on one core
        {4, 1, {4}},                         // every core to the one
        {4, 2, {2, 2}},                      //
        {4, 5, {2, 1, 1}},                   // two rounds: three at once, not four and one
        {15, 16, {2, 2, 2, 2, 2, 2, 2, 1}},  // two rounds of eight
        {15, 41, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // three rounds of 14
        {4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.evaluations) + " on " + std::to_string(c.jobs));
        EXPECT_EQ(evaluationShares(c.jobs, c.evaluations), c.shares);
    }
}
