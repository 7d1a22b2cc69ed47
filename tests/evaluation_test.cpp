// Evaluating a submission: one evaluator run, every room read from its data,
// and the cores shared among evaluations.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "csv_input.h"
#include "evaluation.h"
#include "grade_options.h"
#include "support.h"
#include "walks.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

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
    options.rooms = 10'003;
    options.firstSeed = 5;
    options.jobs = 4;
    const std::string out = folder.path().string();
    ASSERT_EQ(evaluateSubmission(VACUUM_ROOM_PROGRAM, out, options, nullptr), "");
    const ProgramRun whole =
        runProgram(VACUUM_EVAL_PROGRAM, "--csv --rooms 10003 --first-seed 5 --jobs 4");
    EXPECT_EQ(readFile(folder.path() / "rooms.csv"), whole.out);
    EXPECT_EQ(roomsOnPage(folder.path() / "replay.html"), 10'000U) << "the page's first rooms";
    const Walks walks = readWalks(out + "/rooms.jsonl", 3);
    ASSERT_EQ(walks.error, "");
    EXPECT_EQ(walks.fingerprints.size(), 10'003U) << "every room, past the page's too";
    ASSERT_EQ(walks.kept.size(), 3U);
    EXPECT_EQ(walks.kept[0].number, 5U);
    EXPECT_EQ(walks.kept[0].moves, "i") << "the placeholder's one step down and right";
    EXPECT_EQ(walks.kept[2].number, 7U);
    const CsvRooms rooms = readEvaluation(out, walks);
    ASSERT_EQ(rooms.error, "");
    EXPECT_EQ(rooms.rooms.size(), 10'003U);
    const ProgramRun summary =
        runProgram(VACUUM_EVAL_PROGRAM, "--rooms 10003 --first-seed 5 --jobs 4");
    EXPECT_EQ(readFile(folder.path() / "summary.txt"), summary.out);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 5)
        << "rooms.csv, replay.html, rooms.jsonl, evaluation.log and summary.txt; nothing else";

    Walks fewer = walks;
    fewer.details.pop_back();
    EXPECT_EQ(readEvaluation(out, fewer).error,
              "vacuum-grade: " + out + "/rooms.jsonl holds 10002 " + "rooms, rooms.csv 10003");
}

TEST(Evaluate, SpendsTheBudgetOfTimedOutRoomsInOneRun) {
    // The misbehaving strategy hangs in seeds 2 and 10: the budget is spent
    // among the first rooms, and every later room is not run; what ended
    // each is known past the page's rooms too.
    struct Misbehaving {
        Misbehaving() { ::setenv("MISBEHAVIOUR", "hangs", 1); }
        ~Misbehaving() { ::unsetenv("MISBEHAVIOUR"); }
    } hangs;
    TempFolder folder;
    GradeOptions options;
    options.rooms = 10'003;
    options.jobs = 4;
    options.timeLimit = 1;
    options.maxTimeouts = 2;
    const std::string out = folder.path().string();
    ASSERT_EQ(evaluateSubmission(VACUUM_ROOM_MISBEHAVING_PROGRAM, out, options, nullptr), "");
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
    ASSERT_EQ(readEvaluation(out, walks).error, "");
    EXPECT_EQ(readFile(folder.path() / "summary.txt"),
              runProgram(VACUUM_EVAL_PROGRAM, arguments).out)
        << "with what ended every room";
}

TEST(EvaluationShares, SplitTheCoresInAsFewRoundsAsTheyAllow) {
    struct Case {
        std::uint64_t jobs;
        std::size_t evaluations;
        std::vector<std::uint64_t> shares;
    };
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

}  // namespace
