// The reuse plan of a grading: which submissions are built, evaluated or
// taken as they are from an earlier grading in the same results folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build.h"
#include "files.h"
#include "leaderboard.h"
#include "reuse.h"
#include "submissions.h"
#include "support.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// A class of two submissions, alice and bob, graded into out/ against a
// reference program file of its own.
class ReusePlan : public testing::Test {
protected:
    // Runs before each test, so every test has its own folder with nothing graded in it yet. The
    // reference is a file of plain bytes, which is enough because a plan runs no program.
    void SetUp() override {
        folder_.write("alice.cpp", "int alice;\n");
        folder_.write("bob.cpp", "int bob;\n");
        reference_ = folder_.write("reference-program", "the reference's bytes");
        options_.out = folder_.file("out");
        // The number of rooms is part of the settings; tests change it to make the settings of an
        // earlier grading differ.
        options_.rooms = 5;
        found_ =
            findSubmissions({folder_.file("alice.cpp"), folder_.file("bob.cpp")}, options_.out);
        ASSERT_EQ(found_.error, "");
    }

    // Plans from the options and submissions as they are at the call, so a test alters `options_`
    // or `found_` and plans again. `identity` goes into the build records of the submissions;
    // another one makes their builds out of date.
    std::vector<Grading> plan(std::string_view identity = "identity") const {
        return planGradings(found_.list, options_, identity, reference_);
    }

    // Leaves the results of a grading as `grading` would have them: built
    // and evaluated, or (`built` false) failed to build with `log`.
    static void graded(const Grading& grading, bool built, const std::string& log = "") {
        // The function returns void because the ASSERT macros need it. A failed one leaves only
        // this function, not the test that called it.
        std::string refused;
        ASSERT_EQ(prepareFolder(grading.folder, grading.submission, false, refused), "");
        if (built) {
            // The content does not matter to a plan, so a single letter in each file will do.
            for (const std::string_view file :
                 {programFile, roomsFile, replayFile, roomsDataFile, summaryFile}) {
                ASSERT_EQ(writeTextFile((fs::path(grading.folder) / file).string(), "x"), "");
            }
        } else {
            ASSERT_EQ(writeTextFile((fs::path(grading.folder) / buildLogFile).string(), log), "");
        }
        // The stamp holds the records of the grading passed in, which a later plan compares with
        // its own. It is what makes the files above count as results.
        ASSERT_EQ(saveStamp(grading.folder, grading.build, grading.settings,
                            built ? builtStatus : notBuiltStatus),
                  "");
    }

    TempFolder folder_;
    std::string reference_;
    GradeOptions options_;
    Submissions found_;
};

TEST_F(ReusePlan, GradesAFreshFolderAfreshAndTheReferenceLast) {
    const std::vector<Grading> gradings = plan();
    ASSERT_EQ(gradings.size(), 3U);
    const std::string out = fs::absolute(options_.out).string();
    EXPECT_EQ(gradings[0].name, "alice");
    EXPECT_EQ(gradings[0].folder, out + "/alice");
    EXPECT_EQ(gradings[0].program, out + "/alice/vacuum-room");
    EXPECT_EQ(gradings[1].name, "bob");
    EXPECT_EQ(gradings[2].name, std::string(referenceName));
    // The reference is told from a submission by its null pointer, and its program is the file
    // given, not one in its results folder.
    EXPECT_EQ(gradings[2].submission, nullptr);
    EXPECT_EQ(gradings[2].program, reference_);
    for (const Grading& grading : gradings) {
        SCOPED_TRACE(grading.name);
        EXPECT_EQ(grading.reused, Reuse::none);
        EXPECT_EQ(grading.built, grading.submission == nullptr) << "the reference is built";
        EXPECT_EQ(grading.settings, settingsRecord(options_));
        EXPECT_EQ(reuseNote(grading), "");
    }
    EXPECT_NE(gradings[0].build, gradings[1].build) << "the source's name is recorded";
    EXPECT_FALSE(fs::exists(options_.out)) << "planning writes nothing";
}

TEST_F(ReusePlan, ReusesWhatStillHoldsAndSaysSo) {
    const std::vector<Grading> first = plan();
    graded(first[0], true);
    // The log has a second line so that the check of `firstError` below shows that just the first
    // is taken.
    graded(first[1], false, "bob.cpp:1:1: error: expected ';'\nmore\n");
    graded(first[2], true);

    struct Case {
        std::string name;
        std::uint64_t rooms;
        std::string_view identity;
        Reuse alice, bob, reference;
        std::string aliceNote;
    };
    // With 6 rooms alice keeps her program but is evaluated again, while bob, whose build failed,
    // has nothing to evaluate and is reused whole. Another identity discards both submissions'
    // builds but not the reference, which is not built here.
    const Case cases[] = {
        {"Unchanged", 5, "identity", Reuse::all, Reuse::all, Reuse::all,
         "vacuum-grade: reusing the results of alice: its files and the settings are unchanged"},
        {"OtherSettings", 6, "identity", Reuse::build, Reuse::all, Reuse::build,
         "vacuum-grade: reusing the build of alice: its files are unchanged"},
        {"OtherBuild", 5, "other identity", Reuse::none, Reuse::none, Reuse::all, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planning only reads, so the stamps left above at 5 rooms serve every case.
        options_.rooms = c.rooms;
        const std::vector<Grading> gradings = plan(c.identity);
        EXPECT_EQ(gradings[0].reused, c.alice);
        EXPECT_EQ(gradings[1].reused, c.bob) << "a failed build fails again, whatever the rooms";
        EXPECT_EQ(gradings[2].reused, c.reference);
        EXPECT_EQ(reuseNote(gradings[0]), c.aliceNote);
        // A program is there whether only the build or all of the results are reused.
        EXPECT_EQ(gradings[0].built, c.alice != Reuse::none);
        if (c.bob == Reuse::all) {
            EXPECT_FALSE(gradings[1].built);
            EXPECT_EQ(gradings[1].firstError, "bob.cpp:1:1: error: expected ';'");
            EXPECT_EQ(reuseNote(gradings[1]),
                      "vacuum-grade: reusing the results of bob: its files are unchanged");
        }
    }
    options_.rooms = 5;
    EXPECT_EQ(reuseNote(plan()[2]),
              "vacuum-grade: reusing the results of reference: the reference and the settings are "
              "unchanged");
    // The reference now has Reuse::build, as in the OtherSettings case, yet gets no note.
    options_.rooms = 6;
    EXPECT_EQ(reuseNote(plan()[2]), "") << "the reference's build is not one to announce";
}

TEST_F(ReusePlan, NeverReusesARefusedSubmission) {
    // Leaves complete results with a matching stamp, so without the refusal set next the plan
    // would reuse them all.
    graded(plan()[0], true);
    found_.list[0].refusal = "alice.cpp is a link";
    const std::vector<Grading> gradings = plan();
    EXPECT_EQ(gradings[0].reused, Reuse::none);
    EXPECT_EQ(gradings[0].refusal, "alice.cpp is a link");
    EXPECT_FALSE(gradings[0].built);
}

}  // namespace
