// Grading again: what a results folder's stamp lets be reused, and preparing
// a submission's folder for its build, where the file copied is the one
// listed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "evaluation.h"
#include "grade_options.h"
#include "reuse.h"
#include "support.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// A folder changed between its listing and its copy: the file copied is the
// one listed, or the submission is refused, naming it, and nothing is kept.
TEST(PrepareFolder, RefusesAFileChangedSinceItWasListed) {
    // Each case works in a subfolder of its own name. The grader's files lie beside these, outside
    // any submission, as targets for the links.
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "grader/notes.txt", "the grader's\n");
    writeFile(root / "grader/lib/x.h", "the grader's\n");
    const std::string tail = "; a submission may hold only files of its own";
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;  // of the folder, given its path
        std::string refusal;                          // with ROOT for the folder; "" if copied
    };
    // Makes the new file under another name and renames it over the old one. Creating a link or a
    // fifo directly would fail because the name is taken; a rename replaces it in one step, so the
    // listed name now leads to a different file.
    const auto replace = [](const fs::path& file, const std::function<void(const fs::path&)>& by) {
        const fs::path made = file.string() + ".new";
        by(made);
        fs::rename(made, file);
    };
    // All but the last case put something else where a listed file was. The last writes new text
    // into the same file, which is accepted: what counts is that the file is the one listed, not
    // that its content is the same.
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
                 // The grader's file then has two names, its own and sweep.cpp, hence the "one of
                 // 2 names" in the refusal.
                 fs::create_hard_link(root / "grader/notes.txt", made);
             });
         },
         "'ROOT/sweep.cpp' is a hard link (one of 2 names of a file)" + tail},
        {"fifo",
         [&](const fs::path& at) {
             // Opening a fifo that has no writer normally blocks, so a copy that simply opened it
             // would hang here.
             replace(at / "sweep.cpp", [&](const fs::path& made) { ::mkfifo(made.c_str(), 0600); });
         },
         "'ROOT/sweep.cpp' is a fifo" + tail},
        {"other",
         [&](const fs::path& at) {
             // An ordinary file with a single name: nothing about its kind gives it away, only
             // that it is not the file listed.
             replace(at / "sweep.cpp", [&](const fs::path& made) { writeFile(made, "int x;\n"); });
         },
         "'ROOT/sweep.cpp' is not the file that was listed (it changed since)" + tail},
        {"folder",
         [&](const fs::path& at) {
             fs::remove_all(at / "lib");
             // The link is one level up. The x.h behind it is a regular file, so the refusal names
             // the folder as the thing that changed.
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
        // The listing comes before the change and must find nothing to refuse, so that a refusal
        // below can only come from the copy.
        const Submissions found = findSubmissions({at.string()}, root / "out");
        ASSERT_EQ(found.error, "");
        ASSERT_EQ(found.list.at(0).refusal, "");
        c.change(at);
        const std::string results = (root / "out" / c.name).string();
        std::string refused;
        // A refusal is not an error of the grading: the return value stays empty and the reason
        // comes back through `refused`.
        EXPECT_EQ(prepareFolder(results, &found.list[0], false, refused), "");
        std::string refusal = c.refusal;
        // The folder's path is known only at run time. An accepted case has an empty refusal,
        // holds no ROOT and is left as it is.
        if (const std::size_t place = refusal.find("ROOT"); place != std::string::npos) {
            refusal.replace(place, 4, at.string());
        }
        EXPECT_EQ(refused, refusal);
        const fs::path copy = fs::path(results) / sourceFolder;
        if (refusal.empty()) {
            EXPECT_EQ(readFile(copy / "sweep.cpp"), "void sweepGrid() { }\n")
                << "the same file, written again in place";
            EXPECT_EQ(readFile(copy / "lib/x.h"), "int y;\n");
        } else {
            // This covers lib/x.h as well, which is sound in most of these cases but must not stay
            // behind on its own.
            EXPECT_FALSE(fs::exists(copy)) << "nothing of it kept";
        }
    }
}

// A stamp cut short, garbled or naming another build never lets a folder's
// results be reused: a build record that does not match is built afresh, and
// a stamp whose settings or status do not read right is never taken whole.
TEST(Reusable, ReusesNothingOfAStampCutShortGarbledOrOfAnotherBuild) {
    const TempFolder folder;
    const std::string results = folder.path().string();
    // The result files are present, if empty, so the stamp alone decides what can be reused.
    for (const std::string_view file : {roomsFile, replayFile, roomsDataFile}) {
        folder.write(file, "");
    }
    const std::string build = buildRecord("0123456789abcdef", "");
    const std::string settings = settingsRecord(GradeOptions());
    const std::string stamp = folder.file(stampFile);
    // Puts `text` in place of the stamp and asks again. The status is dropped, since these checks
    // look only at how much is reused.
    const auto reuse = [&](const std::string& text) {
        writeFile(stamp, text);
        std::string status = "untouched";
        return reusable(results, build, settings, nullptr, status);
    };
    ASSERT_EQ(saveStamp(results, build, settings, "ok"), "");
    const std::string whole = readFile(stamp);
    std::string status;
    // The untouched stamp must be taken whole first; otherwise each Reuse::none below could have
    // some other cause.
    ASSERT_EQ(reusable(results, build, settings, nullptr, status), Reuse::all) << whole;
    EXPECT_EQ(status, "ok");

    // Every shorter length is tried, from an empty stamp to one that lacks only its last byte.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        EXPECT_EQ(reuse(whole.substr(0, size)), Reuse::none);
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " garbled");
        std::string garbled = whole;
        // A byte that is already '#' becomes '$', so each pass really changes the stamp.
        garbled[at] = garbled[at] == '#' ? '$' : '#';
        const Reuse reused = reuse(garbled);
        // The stamp begins with the build record. Damage there means another build and nothing is
        // reused; damage after it may still leave the build usable, but never the evaluation.
        if (at < build.size()) {
            EXPECT_EQ(reused, Reuse::none) << "another build";
        } else {
            EXPECT_NE(reused, Reuse::all) << "evaluated again at the least";
        }
    }
    // The first two are well formed and differ from the whole stamp only in the build record, by
    // hash or by source name. The bytes of no text are given with their length, 8, because the
    // leading NUL would otherwise end the string at once.
    const struct {
        std::string text;
        std::string name;
    } others[] = {
        {buildRecord("fedcba9876543210", "") + settings + "status ok\n", "another build's hash"},
        {buildRecord("0123456789abcdef", "sweep.cpp") + settings + "status ok\n", "another source"},
        {whole + "status ok\n", "a second status"},
        {whole + whole, "twice over"},
        {std::string("\0\xff\xfe\n\x1b[2J", 8), "bytes of no text"},
        {std::string(1 << 16, 'x'), "one long line"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        EXPECT_EQ(reuse(other.text), Reuse::none);
    }
    // The file has to go before a folder of the same name can be made below.
    fs::remove(stamp);
    EXPECT_EQ(reusable(results, build, settings, nullptr, status), Reuse::none) << "no stamp";
    fs::create_directory(stamp);
    EXPECT_EQ(reusable(results, build, settings, nullptr, status), Reuse::none)
        << "a folder where the stamp was";
}

}  // namespace
