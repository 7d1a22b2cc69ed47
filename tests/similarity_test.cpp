// Copies found by source: sim_c++ over small strategies written here, and a
// stand-in tester for what the real one never prints (hostile lines, a hang,
// a failure).

#include "similarity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "grade_options.h"
#include "support.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// A breadth-first strategy of the kind a class hands in: the test class's own.
const std::string original = readTextFile(VACUUM_GRADE_CLASS "/bfs.cpp").value_or("");

// A strategy of another kind: rows swept in turn, one way then the other.
const std::string unrelated = R"(#include "room.h"
#include "sweep.h"


void sweepGrid() {
    if (original[getRow()][getCol()] == '.') {
        moveTo(getRow(), getCol());
    }
    for (int line = 0; line < numrows; ++line) {
        const bool right = line % 2 == 0;
        for (int k = 0; k + 1 < numcols; ++k) {
            moveTo(line, right ? getCol() + 1 : getCol() - 1);
        }
        if (line + 1 < numrows) {
            moveTo(line + 1, getCol());
        }
    }
}
)";

// Applies the pairs one after another, each over the whole text, so a later pair also sees what
// earlier ones put in. Matches are plain substrings, inside longer words too. A word that does not
// occur leaves the text as it was.
std::string replaced(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& words) {
    for (const auto& [from, to] : words) {
        // Moving on by the length of the new word keeps the search out of what was just inserted:
        // eight spaces become four, not two, under the pair of four spaces to two. An empty from
        // would match for ever, so it must not be given.
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// Writes an executable shell script standing in for sim_c++, as
// FOLDER/KIND/sim_c++.
std::string standIn(const TempFolder& folder, const std::string& kind, const std::string& body) {
    fs::create_directories(folder.path() / kind);
    const std::string path = folder.write(kind + "/sim_c++", "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Throws if the folder itself is gone, so a true result also shows that the caller's scratch
// folder was left in place.
bool emptyFolder(const fs::path& path) {
    return fs::is_empty(path);
}

TEST(CompareSources, FindsARenamedCopyAndOneWithALoopTurnedRound) {
    const std::string tester = findSimilarityTester();
    if (tester.empty()) {
        GTEST_SKIP() << "sim_c++ (Debian's similarity-tester) is not installed";
    }
    // A failed read leaves original empty, and shares found for empty texts would say nothing.
    ASSERT_NE(original, "") << "the test class's bfs.cpp is read";
    // The order matters: pathToGarbage has to be replaced before path, which would otherwise turn
    // it into wayToGarbage and leave the first pair nothing to match.
    const std::string renamed = replaced(original, {{"pathToGarbage", "route"},
                                                    {"from", "came"},
                                                    {"queue", "todo"},
                                                    {"square", "at"},
                                                    {"path", "way"},
                                                    {"    ", "  "}});
    // The loop header must match bfs.cpp to the letter; without a match, replaced gives back the
    // original and carol's text would be a plain copy.
    const std::string reversed = replaced(
        original, {{"for (int dr = -1; dr <= 1; ++dr)", "for (int dr = 1; dr >= -1; --dr)"}});
    // A text's place here is its number in the result: twins[1] is about bob, and a twin of 0
    // means alice.
    const std::vector<SourceText> texts = {
        {"alice", original}, {"bob", renamed}, {"carol", reversed}, {"dave", unrelated}};
    TempFolder scratch;
    const Similarity found =
        compareSources(tester, texts, scratch.path().string(), std::chrono::seconds(30));
    ASSERT_EQ(found.error, "");
    ASSERT_EQ(found.twins.size(), 4U);
    EXPECT_EQ(found.twins[1].twin, 0U) << "renamed and reformatted";
    EXPECT_GE(found.twins[1].share, 90);
    EXPECT_EQ(found.twins[2].twin, 0U) << "one loop turned round";
    EXPECT_GE(found.twins[2].share, 90);
    // Only the share is checked, since an unrelated strategy may still have some small match as
    // its twin.
    EXPECT_LT(found.twins[3].share, static_cast<int>(defaultCopyThreshold)) << "another strategy";
    EXPECT_GE(found.twins[0].share, 90) << "the original holds its copies' code too";
    EXPECT_TRUE(emptyFolder(scratch.path())) << "its folder removed";
}

TEST(SubmissionSource, JoinsTheCAndCppFilesOfItsCopyWhateverTheirNamesButNoLink) {
    TempFolder folder;
    folder.write("my sweep.cpp", "void sweepGrid() {}\n");
    folder.write("it's \"mine\".h", "int helper();\n");
    folder.write("notes.txt", "not code\n");
    const std::string secret = folder.write("secret", "a grader's file\n");
    // Has a code file's ending and is listed in the submission, so only its being a link can keep
    // the secret out.
    fs::create_symlink(secret, folder.path() / "linked.h");
    fs::create_directories(folder.path() / "real");
    folder.write("real/in.h", "int inside();\n");
    // Here in.h itself is a regular file and the link is a folder on the way to it, so checking
    // the last part of the path would not be enough.
    fs::create_directory_symlink(folder.path() / "real", folder.path() / "folder");
    TempFolder handedIn;  // changed since it was copied: never read
    handedIn.write("my sweep.cpp", "void changed() {}\n");
    Submission submission;
    // The root leads to the changed file while the copy is passed separately, so the word changed
    // in the result would show that the wrong folder was read.
    submission.root = handedIn.path();
    submission.files = {"folder/in.h", "it's \"mine\".h", "linked.h", "my sweep.cpp", "notes.txt"};
    // Each file taken adds a newline, its text and another newline, in the order of
    // submission.files: "\nint helper();\n\n" and then "\nvoid sweepGrid() {}\n\n". The three
    // entries passed over add nothing, not even a newline.
    EXPECT_EQ(submissionSource(submission, folder.path().string()),
              "\nint helper();\n\n\nvoid sweepGrid() {}\n\n")
        << "the copy, and nothing through a link";
}

TEST(CompareSources, CountsOnlyWellFormedLinesOfTwoDifferentTexts) {
    TempFolder folder;
    TempFolder scratch;
    // Its arguments as given: the texts' files by number, none named after a
    // submission (its last line counts only for these).
    const std::string tester = standIn(folder, "lines",
                                       R"(cat <<'END'
Total input: 3 files
1.cpp consists for 40 % of 2.cpp material
0.cpp consists for 70 % of 1.cpp material
0.cpp consists for 70 % of 2.cpp material
1.cpp consists for 101 % of 0.cpp material
2.cpp consists for 99 % of 2.cpp material
9.cpp consists for 99 % of 0.cpp material
2.cpp consists for 95 % of 0.cpp material and more
2.cpp consists for -5 % of 0.cpp material
 2.cpp consists for 95 % of 1.cpp material
END
[ "$*" = "-p -a -e -T -r 24 -t 1 0.cpp 1.cpp 2.cpp" ] &&
    echo "2.cpp consists for 12 % of 1.cpp material")");
    // Spaces, quotes, a comma and an escape sequence in the names must not reach the command line,
    // which the script compares as a whole.
    const std::vector<SourceText> texts = {{"a b", "x"}, {"\x1b[31m'\"", "y"}, {"c,d", "z"}};
    const Similarity found =
        compareSources(tester, texts, scratch.path().string(), std::chrono::seconds(10));
    ASSERT_EQ(found.error, "");
    EXPECT_EQ(found.twins[0].twin, 1U) << "the earlier of two equal shares";
    EXPECT_EQ(found.twins[0].share, 70);
    EXPECT_EQ(found.twins[1].twin, 2U);
    EXPECT_EQ(found.twins[1].share, 40);
    EXPECT_EQ(found.twins[2].twin, 1U) << "every other line about it left aside";
    EXPECT_EQ(found.twins[2].share, 12) << "its arguments as expected";
    EXPECT_TRUE(emptyFolder(scratch.path()));
}

// A text's source twin is the other with the highest share; of equal shares
// the earlier text, whatever the order of the tester's lines; a share of 0 is
// no twin.
TEST(CompareSources, TakesTheEarlierOfEqualSharesInAnyOrderOfLines) {
    TempFolder folder;
    TempFolder scratch;
    // Text 0's equal shares come in the order 3, 2, 1, so keeping the first line seen would give
    // 3. In the test above they come as 1, 2, where keeping the last would give 2.
    const std::string tester = standIn(folder, "ties", R"(cat <<'END'
0.cpp consists for 70 % of 3.cpp material
0.cpp consists for 70 % of 2.cpp material
0.cpp consists for 70 % of 1.cpp material
1.cpp consists for 30 % of 3.cpp material
1.cpp consists for 30 % of 0.cpp material
1.cpp consists for 31 % of 2.cpp material
2.cpp consists for 0 % of 0.cpp material
2.cpp consists for 0 % of 1.cpp material
3.cpp consists for 45 % of 2.cpp material
3.cpp consists for 45 % of 1.cpp material
END)");
    const std::vector<SourceText> texts = {{"a", "w"}, {"b", "x"}, {"c", "y"}, {"d", "z"}};
    const Similarity found =
        compareSources(tester, texts, scratch.path().string(), std::chrono::seconds(10));
    ASSERT_EQ(found.error, "");
    ASSERT_EQ(found.twins.size(), 4U);
    EXPECT_EQ(found.twins[0].twin, 1U) << "the earliest of three equal shares, given last";
    EXPECT_EQ(found.twins[0].share, 70);
    EXPECT_EQ(found.twins[1].twin, 2U) << "a higher share over an earlier text";
    EXPECT_EQ(found.twins[1].share, 31);
    // A line was read for this text, but its share of 0 leaves it as if there had been none.
    EXPECT_EQ(found.twins[2].twin, SourceTwin::npos) << "shares of 0: none";
    EXPECT_EQ(found.twins[2].share, 0);
    EXPECT_EQ(found.twins[3].twin, 1U);
    EXPECT_EQ(found.twins[3].share, 45);
}

// The tester in its box, here one that runs a submission's text as a script:
// whatever a text makes it do, no file of the grader's is read or written.
TEST(CompareSources, LetsTheTesterReachNothingButTheTexts) {
    TempFolder folder;
    TempFolder scratch;
    TempFolder grader;
    const std::string secret = grader.write("secret.txt", "the grader's secret\n");
    const std::string text = "echo ran\ncat " + secret +
                             " ../../*/secret.txt /etc/passwd 2>/dev/null\n" + "echo written > " +
                             grader.file("written") + "\n" + "echo written > 1.cpp\n" +
                             "echo written > ../report.txt\n";
    // Reports through shares what the text managed to do: 99 if a secret or the password file was
    // read, 98 if 1.cpp was changed, and 50 for the other text if the script ran at all.
    const std::string tester = standIn(folder, "runs", R"(said=$(sh ./0.cpp 2>&1)
case "$said" in *secret*|*root:*) echo "0.cpp consists for 99 % of 1.cpp material" ;; esac
grep -q written 1.cpp && echo "0.cpp consists for 98 % of 1.cpp material"
case "$said" in ran*) echo "1.cpp consists for 50 % of 0.cpp material" ;; esac)");
    const std::vector<SourceText> texts = {{"mallory", text}, {"bob", "int x;\n"}};
    const Similarity found =
        compareSources(tester, texts, scratch.path().string(), std::chrono::seconds(10));
    ASSERT_EQ(found.error, "");
    // Needed for the next check to mean something: text 0 would also have no twin if the script
    // had never run.
    EXPECT_EQ(found.twins[1].twin, 0U) << "the tester ran the text";
    EXPECT_EQ(found.twins[1].share, 50);
    EXPECT_EQ(found.twins[0].twin, SourceTwin::npos) << "nothing read, no text written";
    EXPECT_EQ(readTextFile(secret).value_or(""), "the grader's secret\n");
    EXPECT_FALSE(fs::exists(grader.file("written")));
    EXPECT_TRUE(emptyFolder(scratch.path()));
}

TEST(CompareSources, SaysWhyWhenTheTesterFailsHangsOrIsMissing) {
    TempFolder folder;
    TempFolder scratch;
    const std::vector<SourceText> texts = {{"a", "x"}, {"b", "y"}};
    struct Case {
        std::string tester;
        std::string error;
    };
    // The sleeping and the spinning tester cover a process that waits and one that uses the
    // processor. The talking one writes 20000000 bytes, past the 16777216 of 16 MiB. The last path
    // is only named, never created, so starting it fails.
    const Case cases[] = {
        {standIn(folder, "fails", "echo 'sim_c++: cannot open 0.cpp' >&2; exit 3"),
         "sim_c++ failed: sim_c++: cannot open 0.cpp"},
        {standIn(folder, "hangs", "exec sleep 30"), "sim_c++ did not finish within 1 s"},
        {standIn(folder, "spins", "while :; do :; done"), "sim_c++ did not finish within 1 s"},
        {standIn(folder, "talks", "exec head -c 20000000 /dev/zero"),
         "sim_c++'s report is larger than 16 MiB"},
        {folder.file("missing/sim_c++"),
         "cannot run " + folder.file("missing/sim_c++") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const auto start = std::chrono::steady_clock::now();
        // The limit of 300 ms appears in the expected messages as 1 s, a whole number of seconds
        // rounded up.
        const Similarity found = compareSources(c.tester, texts, scratch.path().string(),
                                                std::chrono::milliseconds(300));
        // Far less than the 30 s sleep, so the tester must have been stopped and not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(found.error, c.error);
        // A failed run still gives one entry for each text, with no twin and a share of 0, so
        // callers can index the result without looking at error first.
        ASSERT_EQ(found.twins.size(), 2U);
        EXPECT_EQ(found.twins[0].twin, SourceTwin::npos);
        EXPECT_EQ(found.twins[1].share, 0);
        // The same scratch folder serves the next case, so a failed run has to clear up after
        // itself too.
        EXPECT_TRUE(emptyFolder(scratch.path()));
    }
}

}  // namespace
