// Finding and naming the submissions a class hands in, and refusing what is
// not one before anything is built.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "submissions.h"
#include "support.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// ---- finding and naming submissions

TEST(FindSubmissions, NamesFilesAndFoldersAsAClassHandsThemIn) {
    TempFolder folder;
    const fs::path& root = folder.path();
    // writeFile makes the folders on the way, so alice, helpers and bob come to exist with their
    // first file.
    writeFile(root / "alice/sweep.cpp", "");
    writeFile(root / "alice/helpers/path.h", "");
    writeFile(root / "bob/sweep.cpp", "");
    writeFile(root / "John Doe.cpp", "");
    writeFile(root / "eval.cpp", "");
    // The four forms go in together: a folder, a folder with a trailing slash, a file with a blank
    // in its name and a plain file. The list must keep this order, as "eval" comes last and "John
    // Doe" before it, which no sort by name would give alongside "alice" first.
    const Submissions found =
        findSubmissions({(root / "alice").string(), (root / "bob/").string(),
                         (root / "John Doe.cpp").string(), (root / "eval.cpp").string()},
                        root / "out");
    ASSERT_EQ(found.error, "");
    // This is an ASSERT because the lines below index the list, which would read past its end if
    // an entry were missing.
    ASSERT_EQ(found.list.size(), 4U);
    EXPECT_EQ(found.list[0].name, "alice");
    EXPECT_EQ(found.list[0].source, "sweep.cpp");
    // Paths are relative to the submission's folder and sorted, with the header in the subfolder
    // included, while `source` names only the one .cpp file.
    EXPECT_EQ(found.list[0].files, (std::vector<std::string>{"helpers/path.h", "sweep.cpp"}));
    EXPECT_EQ(found.list[1].name, "bob") << "a trailing slash changes nothing";
    EXPECT_EQ(found.list[2].name, "John Doe");
    // Only the ".cpp" goes from the name; the file keeps it, blank and all.
    EXPECT_EQ(found.list[2].files, std::vector<std::string>{"John Doe.cpp"});
    EXPECT_EQ(found.list[3].name, "eval");
}

// One row of the table: the paths handed in together in a single call, and the whole error
// expected for them. `name` becomes part of a test's name, so it must be unique and hold only
// letters, digits and underscores, as GoogleTest demands.
struct BadSubmissions {
    std::vector<std::string> paths;  // relative to the test's folder
    std::string message;             // after "vacuum-grade: ", with ROOT for the folder
    std::string name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadSubmissions. Without it a failing row would be shown as the raw bytes of the struct.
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

// The fixture holds nothing; TEST_P needs a class of its own to tie the rows to.
class FindBadSubmissions : public testing::TestWithParam<BadSubmissions> {};

// Every row builds the same tree and hands in only its own paths, so a file that is not handed in
// must not affect the result. missing.cpp is left out of the tree on purpose. A new row needs its
// files added to this list, unless being absent is its point.
TEST_P(FindBadSubmissions, AreRefusedBeforeAnythingIsBuilt) {
    TempFolder folder;
    const fs::path& root = folder.path();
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
        // The tree holds names such as "bad\xff.cpp", so the file system must accept names that
        // are not UTF-8. Where it does not, the check inside writeFile fails in every row, not
        // just in NotUtf8.
        writeFile(root / file, "");
    }
    // writeFile makes folders only around a file, so the empty one is made by itself.
    fs::create_directories(root / "empty");
    std::vector<std::string> paths;
    for (const std::string& path : GetParam().paths) {
        paths.push_back((root / path).string());
    }
    std::string message = "vacuum-grade: " + GetParam().message;
    // Replaces each ROOT in turn, as a message may hold several: SameName has two. The search
    // starts from the front every time, so the folder's own path must not contain "ROOT", or the
    // loop would not end.
    for (std::size_t at; (at = message.find("ROOT")) != std::string::npos;) {
        message.replace(at, 4, root.string());
    }
    // The results folder is always ROOT/out, which the rows InsideItsResults and HoldsTheResults
    // rely on. One bad path fails the whole call: in the row Missing, a/x.cpp is sound, yet the
    // error is still set.
    const Submissions found = findSubmissions(paths, root / "out");
    EXPECT_EQ(found.error, message);
}

INSTANTIATE_TEST_SUITE_P(Table, FindBadSubmissions, testing::ValuesIn(badSubmissions),
                         [](const testing::TestParamInfo<BadSubmissions>& param) {
                             // Gives tests names ending in /Missing or /NotCpp instead of an index
                             // that shifts when a row is inserted.
                             return param.param.name;
                         });

// Unlike the bad names above, a link refuses only the submission that holds it: `error` stays
// empty, and the reason goes into that entry's `refusal`.
TEST(FindSubmissions, ListsASubmissionWithALinkAsRefusedNamingTheLink) {
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "grader/notes.txt", "the grader's\n");
    writeFile(root / "alice/sweep.cpp", "");
    fs::create_symlink(root / "grader/notes.txt", root / "alice/notes.h");
    writeFile(root / "bob/sub/sweep.cpp", "");
    // bob holds two links, one to a folder deeper down and one to a file at the top. The message
    // must name bob/a.h, though it is made second, and count the other as "(and 1 more)".
    fs::create_directory_symlink(root / "grader", root / "bob/sub/more");
    fs::create_symlink(root / "grader/notes.txt", root / "bob/a.h");
    writeFile(root / "carol/helper.h", "");
    // carol's only .cpp file is a link. The expected result is a refusal of carol alone, not the
    // error for a folder without a .cpp file, which would stop the others too.
    fs::create_symlink(root / "alice/sweep.cpp", root / "carol/sweep.cpp");
    fs::create_symlink(root / "alice/sweep.cpp", root / "dave.cpp");
    // Here the path handed in is itself the link. alice holds a link as well, but the refusal must
    // name erin and not something found behind it.
    fs::create_directory_symlink(root / "alice", root / "erin");
    // The one sound submission, which shows that refused neighbours do not stop it.
    writeFile(root / "frank.cpp", "");
    // `path` is what is handed in, and `more` is the text expected after the fixed part of the
    // refusal.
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
    ASSERT_EQ(found.error, "") << "the others go on";
    // Refused submissions keep their place in the list, so entry i belongs to cases[i]; the loop
    // below depends on that.
    ASSERT_EQ(found.list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Submission& submission = found.list[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(submission.name, c.name);
        if (c.link.empty()) {
            EXPECT_EQ(submission.refusal, "");
            // The file name is written out for frank, so another row without a link would need its
            // own expected files.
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
    // A hard link looks like any regular file by its type; only the link count gives it away. Here
    // the count is 2, for grader/notes.txt and alice/notes.h, and the refusal quotes it.
    fs::create_hard_link(root / "grader/notes.txt", root / "alice/notes.h");
    writeFile(root / "bob/sweep.cpp", "");
    // Opening a fifo to read normally waits until something opens it to write, and nothing here
    // does. Its name ends in .h so that it passes for an ordinary header.
    ASSERT_EQ(::mkfifo((root / "bob/pipe.h").c_str(), 0600), 0);
    writeFile(root / "carol/sweep.cpp", "");
    writeFile(root / "carol/sub/deeper/own.h", "");
    // The link sits two folders down beside an ordinary file, so a look at the top level alone
    // would miss it.
    fs::create_symlink(root / "grader/notes.txt", root / "carol/sub/deeper/z.h");
    writeFile(root / "grader/dave.cpp", "");
    fs::create_hard_link(root / "grader/dave.cpp", root / "dave.cpp");
    writeFile(root / "erin/sweep.cpp", "");
    // Adds an empty folder to a sound submission, which must neither refuse it nor show up among
    // its files.
    fs::create_directories(root / "erin/sub");
    const std::string tail = "; a submission may hold only files of its own";
    struct Case {
        std::string path;
        std::string refusal;  // with ROOT for the test's folder
    };
    // erin must stay the last row, because the check after the loop reads her entry through
    // back().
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
        // A refusal names one path, so a single replacement is enough; erin's empty text holds no
        // ROOT and stays empty.
        if (const std::size_t at = refusal.find("ROOT"); at != std::string::npos) {
            refusal.replace(at, 4, root.string());
        }
        EXPECT_EQ(found.list[i].refusal, refusal);
        // Ties the two fields together both ways: a refused entry lists no files, and one not
        // refused lists some.
        EXPECT_EQ(found.list[i].files.empty(), !refusal.empty());
    }
    EXPECT_EQ(found.list.back().files, std::vector<std::string>{"sweep.cpp"})
        << "an empty folder is no file";
}

}  // namespace
