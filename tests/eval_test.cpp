// vacuum-eval run as a user would, with well-behaved, misbehaving and
// hostile strategies.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay.h"
#include "room.h"
#include "room_program.h"
#include "support.h"

using namespace vacuum;

namespace {

// The report's number after `label`, from a transcript of vacuum.
std::string reported(const std::vector<std::string>& transcript, const std::string& label) {
    // The first line that starts with the label wins. The number runs to the next space; with no
    // space after it, find gives npos and substr takes the rest of the line.
    for (const std::string& line : transcript) {
        if (line.starts_with(label)) {
            const std::string rest = line.substr(label.size());
            return rest.substr(0, rest.find(' '));
        }
    }
    // ADD_FAILURE does not end the test, so a value is still needed. The empty string leaves a gap
    // in the row built from it, which then also fails to match.
    ADD_FAILURE() << "no line starts with " << label;
    return "";
}

// Two programs that share a room must agree on it: the plain program takes no arguments here, and
// the evaluator's first room is seed 1 by default.
TEST(EvalProgram, OneRoomAgreesWithTheReportOfVacuum) {
    const std::vector<std::string> transcript = splitLines(runProgram(VACUUM_PROGRAM).out);
    const ProgramRun eval = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1 --csv");
    EXPECT_EQ(eval.status, 0);
    EXPECT_EQ(eval.err, "");
    const std::vector<std::string> csv = splitLines(eval.out);
    ASSERT_EQ(csv.size(), 2U);
    // The string stops after the score with a comma, so it covers the first nine columns. The two
    // columns after it, garbageReachable and leastMoves, are not read from the transcript; the
    // comparison below cuts the row to this length.
    const std::string expected =
        "1," + reported(transcript, "Garbage total (original): ") + "," +
        reported(transcript, "Obstacles total (original): ") + "," +
        reported(transcript, "Garbage swept up: ") + "," +
        reported(transcript, "Garbage Missed = ") + "," +
        reported(transcript, "Obstacles Missing = ") + "," +
        reported(transcript, "Total Moves taken = ") + "," +
        reported(transcript, "Cleaning efficiency = garbage swept up/totalMoves = %") + "," +
        reported(transcript, "Final normalized score out of 100 possible = ") + ",";
    EXPECT_EQ(csv[1].substr(0, expected.size()), expected);
    EXPECT_TRUE(csv[1].ends_with(",ok"));
}

// The evaluator's transcript is compared byte for byte with the other program's output, so a
// changed space or line break in either one fails here.
TEST(EvalProgram, TranscriptOfSeedOneIsWhatVacuumPrints) {
    const ProgramRun vacuum = runProgram(VACUUM_PROGRAM);
    const ProgramRun one = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1 --transcript");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out, vacuum.out);

    const ProgramRun three = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 3 --transcript --jobs 3");
    // This fixes just the first of the three rooms, even though three jobs may finish in another
    // order. The banner count below shows that the other two transcripts are there as well.
    EXPECT_TRUE(three.out.starts_with(vacuum.out)) << "rooms one after another, in seed order";
    std::size_t banners = 0;
    for (const std::string& line : splitLines(three.out)) {
        // The comparison adds 1 or 0. It is exact, so the space at the end of the banner is part
        // of what is matched.
        banners += line == "Qel - Robot Vacuum (starter) ";
    }
    EXPECT_EQ(banners, 3U);
}

// Rooms finish in an order that depends on the number of workers, so equal bytes mean that results
// are put back into seed order before printing. Both the CSV and the summary, the mode with an
// empty argument, are held to this.
TEST(EvalProgram, PrintsTheSameBytesForAnyNumberOfJobs) {
    for (const char* mode : {"--csv", ""}) {
        SCOPED_TRACE(mode);
        const std::string rooms = std::string(" --rooms 80 --first-seed 900 ") + mode;
        const ProgramRun one = runProgram(VACUUM_EVAL_COVERAGE_PROGRAM, "--jobs 1" + rooms);
        const ProgramRun seven = runProgram(VACUUM_EVAL_COVERAGE_PROGRAM, "--jobs 7" + rooms);
        EXPECT_EQ(one.status, 0);
        EXPECT_EQ(seven.status, 0);
        // Without this, two runs that printed nothing would compare equal and the test would pass.
        EXPECT_FALSE(one.out.empty());
        EXPECT_EQ(seven.out, one.out);
    }
}

// The environment that makes the misbehaving strategy misbehave so. Under
// the sanitizers, a crash must stay the signal it is, and a strategy that
// calls exit must not have its status changed by a leak report.
std::string misbehaving(const std::string& misbehaviour) {
    // The trailing space lets the result stand directly in front of a program's path in a shell
    // command. Tests that build their own command line rely on that as much as those that hand it
    // to runProgram.
    return "ASAN_OPTIONS=handle_segv=0:detect_leaks=0 MISBEHAVIOUR=" + misbehaviour + " ";
}

// Seed 3 is run alone, as the third room of a single worker, and among four workers. If a counter
// lived on from room to room, the single worker would give seed 3 three moves instead of one.
TEST(EvalProgram, RoomsNeverShareTheStrategysState) {
    // The strategy makes as many moves as rooms it has seen in its process.
    const std::string counter = misbehaving("static-counter");
    const ProgramRun alone =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--first-seed 3 --rooms 1 --csv", counter);
    const ProgramRun batch =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--rooms 5 --csv --jobs 1", counter);
    const ProgramRun four =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--rooms 5 --csv --jobs 4", counter);
    // The sizes are asserted before the rows are indexed: one header and one row for the single
    // room, one header and five rows for the batch.
    ASSERT_EQ(splitLines(alone.out).size(), 2U);
    ASSERT_EQ(splitLines(batch.out).size(), 6U);
    // Row 0 is the header and the batch starts at seed 1, so index 3 is seed 3. The run of seed 3
    // alone has it at index 1.
    EXPECT_EQ(splitLines(batch.out)[3], splitLines(alone.out)[1]);
    EXPECT_EQ(four.out, batch.out);
    for (const std::string& row : splitLines(batch.out)) {
        // The pattern is the move count followed by the efficiency: one move that swept garbage
        // gives 1,100 and one that swept nothing gives 1,0.
        EXPECT_TRUE(row.starts_with("seed") || row.find(",1,100,") != std::string::npos ||
                    row.find(",1,0,") != std::string::npos)
            << "one move in every room: " << row;
    }
}

// A refused request changes no figure of the room but is still kept for the replay page.
// Consecutive ones are stored as runs, so the page must not grow in step with the number of
// requests.
TEST(EvalProgram, KeepsRefusedRequestsAsRunsSoThePageGrowsWithTheMoves) {
    TempFolder folder;
    // Runs one behaviour and gives back its CSV and the size of its page. The page is named after
    // the behaviour, so the three pages lie side by side and can be read again later.
    const auto evaluate = [&](const std::string& misbehaviour) {
        const std::string page = folder.file(misbehaviour + ".html");
        const ProgramRun run =
            runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--rooms 6 --csv --jobs 3 --replay " + page,
                       misbehaving(misbehaviour));
        EXPECT_EQ(run.status, 0) << run.err;
        return std::make_pair(run.out, std::filesystem::file_size(page));
    };
    // The run without misbehaviour is the baseline for both the figures and the page size.
    const auto [plainCsv, plainPage] = evaluate("none");
    for (const char* misbehaviour : {"refuses-alike", "refuses-around"}) {
        SCOPED_TRACE(misbehaviour);
        const auto [csv, page] = evaluate(misbehaviour);
        EXPECT_EQ(csv, plainCsv) << "refused requests change no figure";
        // Each room's 100000 refused requests take at most maxRefusedRuns
        // entries of the page, each some 20 bytes.
        EXPECT_LT(page, plainPage + 6 * (maxRefusedRuns * 24 + 40));
        const std::string text = readFile(folder.file(std::string(misbehaviour) + ".html"));
        // 100000 equal requests in a row become a single entry that ends in the count. Requests
        // that differ from their neighbours stay entries of their own, without a count. Comparing
        // with a std::string compares the text, where two char pointers would compare addresses.
        EXPECT_NE(text.find(misbehaviour == std::string("refuses-alike")
                                ? "\"moves\":[[-1,-1,0,100000],"
                                : "\"moves\":[[-1,0,0],[-1,1,0],"),
                  std::string::npos);
        // 100001 is the 100000 refused requests and one more. The total stays exact although the
        // entries are folded together, and nothing is marked as cut.
        EXPECT_NE(text.find("\"movesRequested\":100001,\"movesCut\":false"), std::string::npos);
    }
}

// Declared ahead of its definition further down, because the next test needs it to choose its
// room.
bool misbehavesOn(unsigned seed);

TEST(EvalProgram, ShowsWhatARoomSaysOnlyMadeSafe) {
    // Finds the lowest seed on which the strategy misbehaves. Running seeds 1 up to that one makes
    // the last room the single one that throws, so the messages below can name its seed exactly.
    unsigned chosen = 1;
    while (!misbehavesOn(chosen)) {
        ++chosen;
    }
    const std::string seed = "seed " + std::to_string(chosen) + ": ";
    TempFolder folder;
    const std::string page = folder.file("page.html");
    // The same failure is run twice because it surfaces in different places: with --csv as a note
    // on standard error and in the page, without it in the summary on standard output.
    const ProgramRun csv =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM,
                   "--rooms " + std::to_string(chosen) + " --csv --replay " + page,
                   misbehaving("throws-escapes"));
    const ProgramRun summary =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--rooms " + std::to_string(chosen),
                   misbehaving("throws-escapes"));
    EXPECT_EQ(csv.status, 3) << csv.err;
    // The doubled backslashes make this visible text, such as a backslash followed by u202e, and
    // not the characters themselves. The markup in the middle is plain ASCII and reaches standard
    // error unchanged.
    const std::string said = "red\\u202e\\x0d</script><!--\\u2028";
    EXPECT_NE(
        csv.err.find("vacuum-eval: " + seed + "crashed: uncaught exception: \\x1b[31m" + said),
        std::string::npos)
        << csv.err;
    EXPECT_NE(csv.err.find(seed + "\\x1b[2Jcleared \\u202eright to left\ttab\n"), std::string::npos)
        << "a relayed line, its tab kept: " << csv.err;
    EXPECT_NE(summary.out.find("the first: uncaught exception: \\x1b[31m" + said),
              std::string::npos)
        << summary.out;
    // Every place that could carry the room's words is searched: both streams of both runs and the
    // replay page.
    for (const std::string& text : {csv.out, csv.err, summary.out, summary.err, readFile(page)}) {
        // A raw escape byte could drive the reader's terminal and a raw carriage return could
        // overwrite a line. The two checks after it look for the UTF-8 bytes of a line separator
        // and of a right-to-left override.
        EXPECT_EQ(text.find_first_of("\x1b\r"), std::string::npos) << text.substr(0, 300);
        EXPECT_EQ(text.find("\xe2\x80\xa8"), std::string::npos) << "no raw U+2028";
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << "no raw U+202E";
    }
}

// The first half shows that --strategy replaces the evaluator's own room program. The second half
// gives it things that are not room programs and expects a reason fitted to each.
TEST(EvalProgram, EvaluatesAnyRoomProgramAndRefusesWhatIsNotOne) {
    const ProgramRun own = runProgram(VACUUM_EVAL_HOSTILE_PROGRAM, "--rooms 6 --csv");
    const ProgramRun named =
        runProgram(VACUUM_EVAL_COVERAGE_PROGRAM,
                   std::string("--rooms 6 --csv --strategy ") + VACUUM_ROOM_HOSTILE_PROGRAM);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, own.out) << "the strategy of the program named, not its own";

    const TempFolder folder;
    const std::string text = folder.write("notes.txt", "not a program\n");
    const std::string script = folder.write("script.sh", "#!/bin/sh\necho hello\n");
    // With its execute bit set, the script gets past the check for an executable file and is
    // refused for its content instead. The text file is left without the bit and fails the earlier
    // check.
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const std::string copy = folder.file("room");
    std::filesystem::copy_file(VACUUM_ROOM_PROGRAM, copy);
    // All permissions are removed and reading by the owner is put back, so this real room program
    // can be opened but not executed. That separates the missing permission from a wrong kind of
    // file.
    std::filesystem::permissions(copy, std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    struct Case {
        std::string program;
        std::string said;
    };
    // The cases follow the checks from the outside in: can it be opened, is it a regular file, is
    // it executable, is it a program for this machine, is it linked statically, is it a room
    // program. The evaluator itself stops at a different check under the address sanitizer, where
    // it is linked dynamically, so its expected words depend on the build.
    const Case cases[] = {
        {folder.file("missing"),
         "cannot open the room program " + folder.file("missing") + ": No such file or directory"},
        {folder.path().string(), "the room program " + folder.path().string() + " is not a file"},
        {copy, "the room program " + copy + " is not executable"},
        {text, "the room program " + text + " is not executable"},
        {script, "the room program " + script + " is not a program for this machine"},
#if defined(__SANITIZE_ADDRESS__)
        {VACUUM_EVAL_PROGRAM, std::string("the room program ") + VACUUM_EVAL_PROGRAM +
                                  " is linked dynamically; a room program is linked statically"},
#else
        {VACUUM_EVAL_PROGRAM,
         std::string("the room program ") + VACUUM_EVAL_PROGRAM + " is not a room program"},
#endif
        {"/bin/sh",
         "the room program /bin/sh is linked dynamically; a room program is linked "
         "statically"},
    };
    // The path is put in single quotes for the shell. Status 2 with nothing on standard output
    // means the refusal comes before even the CSV header is printed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const ProgramRun run =
            runProgram(VACUUM_EVAL_PROGRAM, "--rooms 2 --csv --strategy '" + c.program + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vacuum-eval: " + c.said + "\n");
    }
}

// Rows and notes share the evaluator's output with nothing from the strategy: the rows must equal
// those of the ordinary program byte for byte, and standard error must stay empty.
TEST(EvalProgram, KeepsTheStrategysOutputOutOfItsOwn) {
    const ProgramRun clean = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 8 --csv");
    const ProgramRun loud = runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--rooms 8 --csv --jobs 3",
                                       misbehaving("prints"));
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(loud.out, clean.out);
    EXPECT_EQ(loud.err, "");
}

// Whether the room of this seed is one where the misbehaving strategy
// misbehaves: square (0, 1) generated as an obstacle.
bool misbehavesOn(unsigned seed) {
    // The seed must be set before the room is drawn, as the evaluator's rooms depend on it. This
    // draws the room in the test's own process, so a call overwrites the global room and restarts
    // the random sequence there.
    std::srand(seed);
    initGrid();
    return original[0][1] == obstacle;
}

// Splits at commas and keeps empty fields: it starts with one empty field and adds one for each
// comma, so n commas give n + 1 fields. A row such as 8,300,,ok gives four, the third of them
// empty.
std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> result(1);
    for (const char symbol : row) {
        if (symbol == ',') {
            result.emplace_back();
        } else {
            result.back() += symbol;
        }
    }
    return result;
}

// One row of the table below: what the strategy is told to do, and how the evaluator must report
// it.
struct Misbehaviour {
    // Goes into the MISBEHAVIOUR variable of the run.
    std::string misbehaviour;
    std::string outcome;  // of the rooms it misbehaves on
    std::string detail;   // what stderr says of the first, after the outcome
    // Becomes part of the test's name, where googletest accepts letters, digits and underscores
    // but not the hyphens of the variable's values.
    std::string name;
};

// googletest finds this by argument-dependent lookup and uses it when it prints the parameter;
// otherwise a failure would show the bytes of the struct.
void PrintTo(const Misbehaviour& c, std::ostream* os) {
    *os << c.name;
}

// Calling exit(0) counts as a crash: a zero status must not pass for a finished room. The two
// limits have outcomes of their own and need no further detail. Writing to the grid, the original
// room, the robot's position or the move counter is reported as tampering, even when ordinary
// steps follow.
const Misbehaviour misbehaviours[] = {
    {"bad-pointer", "crashed", "signal SIGSEGV (Segmentation fault)", "BadPointer"},
    {"throws", "crashed", "uncaught exception: no way out of this room", "Exception"},
    {"exits", "crashed", "called exit(0)", "Exit"},
    {"aborts", "crashed", "signal SIGABRT (Aborted)", "Abort"},
    {"hangs", "timed-out", "", "Hang"},
    {"keeps-moving", "move-limit", "", "PastTheMoveLimit"},
    {"writes-grid", "tampered", "", "WritesGrid"},
    {"writes-original", "tampered", "", "WritesOriginal"},
    {"moves-robot", "tampered", "", "MovesTheRobot"},
    {"moves-robot-then-steps", "tampered", "", "MovesTheRobotThenSteps"},
    {"counts-moves", "tampered", "", "WritesTheMoveCounter"},
};

// Carries the parameter and needs no set-up, as each run starts its own processes.
class Misbehaving : public testing::TestWithParam<Misbehaviour> {};

// The misbehaving run is compared with a run of the ordinary program over the same seeds. Rooms
// where the strategy behaves must have identical rows; the others keep the columns that come from
// the room itself and lose those that come from the strategy.
TEST_P(Misbehaving, GetsItsOutcomeWhileEveryOtherRoomStaysAsInACleanRun) {
    constexpr unsigned rooms = 12;
    // The limits are lowered so that the hanging case ends after one second and the one that keeps
    // moving after 5000 moves. The clean run keeps the default limits, since they do not affect a
    // room that ends by itself.
    const std::string arguments =
        "--rooms " + std::to_string(rooms) + " --csv --time-limit 1 --max-moves 5000 --jobs 4";
    const ProgramRun clean = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 12 --csv");
    const ProgramRun run = runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, arguments,
                                      misbehaving(GetParam().misbehaviour));
    // Status 3 says that the evaluation finished but some rooms were not ok, as opposed to 1 for
    // its own failure and 2 for a refused request.
    EXPECT_EQ(run.status, 3);
    const std::vector<std::string> expected = splitLines(clean.out);
    const std::vector<std::string> rows = splitLines(run.out);
    // Must hold before the loop, which uses the seed as an index: seeds start at 1 and row 0 is
    // the header.
    ASSERT_EQ(rows.size(), rooms + 1);
    EXPECT_EQ(rows[0], expected[0]);
    std::string notes;
    int chosen = 0;
    for (unsigned seed = 1; seed <= rooms; ++seed) {
        const std::string& row = rows[seed];
        if (!misbehavesOn(seed)) {
            EXPECT_EQ(row, expected[seed]);
            continue;
        }
        ++chosen;
        // The room keeps its own columns; the strategy's six are empty.
        const std::vector<std::string> own = fields(expected[seed]);
        // The seven commas after the third field enclose six empty ones, fields 3 to 8. Fields 9
        // and 10, garbageReachable and leastMoves, follow from the room alone and so are still
        // known.
        EXPECT_EQ(row, own[0] + "," + own[1] + "," + own[2] + ",,,,,,," + own[9] + "," + own[10] +
                           "," + GetParam().outcome);
        // The notes are collected in seed order and compared as a whole, so four workers finishing
        // in another order must not change the order on standard error.
        notes += "vacuum-eval: seed " + std::to_string(seed) + ": " + GetParam().outcome +
                 (GetParam().detail.empty() ? "" : ": " + GetParam().detail) + "\n";
    }
    // If no room or every room were chosen, one branch of the loop would not run and the test
    // would show less than it claims.
    ASSERT_GT(chosen, 0) << "some room must be one it misbehaves on";
    ASSERT_LT(chosen, static_cast<int>(rooms)) << "and some not";
    EXPECT_EQ(run.err, notes);
}

// Makes one test for each row of the table, named after its last field so that a single case can
// be picked out with a filter.
INSTANTIATE_TEST_SUITE_P(Strategies, Misbehaving, testing::ValuesIn(misbehaviours),
                         [](const testing::TestParamInfo<Misbehaviour>& tested) {
                             return tested.param.name;
                         });

// A room stopped past its time has reported every request it made, however
// few (fewer than a batch of its report) and whether it computes or sleeps.
TEST(EvalProgram, KeepsEveryRequestOfARoomStoppedPastItsTime) {
    constexpr unsigned rooms = 12;
    unsigned chosen = 0;
    for (unsigned seed = 1; seed <= rooms; ++seed) {
        chosen += misbehavesOn(seed) ? 1U : 0U;
    }
    // With no chosen room, the final comparison would be 0 against 0 and would pass without
    // testing anything.
    ASSERT_GT(chosen, 0U);
    TempFolder folder;
    // One strategy waits after its requests and the other computes. Declaring the loop variable as
    // a std::string turns the literals into strings that can be joined with +.
    for (const std::string misbehaviour : {"requests-then-hangs", "requests-then-spins"}) {
        SCOPED_TRACE(misbehaviour);
        const std::string page = folder.file(misbehaviour + ".html");
        const ProgramRun run = runProgram(
            VACUUM_EVAL_MISBEHAVING_PROGRAM,
            "--rooms " + std::to_string(rooms) + " --time-limit 1 --jobs 4 --replay " + page,
            misbehaving(misbehaviour));
        EXPECT_EQ(run.status, 3) << run.err;
        const std::string text = readFile(page);
        // The outcome is part of the text searched for, so a room that ended normally cannot be
        // counted even if it made 100 requests.
        const std::string walked =
            "\"movesRequested\":100,\"movesCut\":false,\"outcome\":\"timed-out\"";
        unsigned found = 0;
        // The search position is set inside the condition. Stepping one past each hit is what ends
        // the loop, because a search from the hit itself would find the same place again.
        for (std::size_t at = 0; (at = text.find(walked, at)) != std::string::npos; ++at) {
            ++found;
        }
        EXPECT_EQ(found, chosen) << "each stopped room's 100 requests";
    }
}

// One row of the hostile table. Unlike the misbehaving cases, a row can expect lines that the room
// wrote to standard error and the evaluator passed on, and it can expect the attempt to end as ok.
struct Attack {
    // Goes into the HOSTILITY variable of the run.
    std::string hostility;
    std::string outcome;  // of the attacked rooms; "ok" rooms keep the placeholder's figures
    std::string detail;   // what the note on standard error says after the outcome
    std::vector<std::string> relayed;  // the attacked room's lines of standard error
    std::string name;
};

// As for the misbehaving cases, a failure then names the case instead of dumping the struct.
void PrintTo(const Attack& c, std::ostream* os) {
    *os << c.name;
}

// What must be left of a flood on standard error when 64 KiB of one room are kept: whole lines
// first, then the part of a line at the edge, then one line that counts the rest.
std::vector<std::string> floodRelayed() {
    // 100 bytes a line: 655 whole lines fit in 64 KiB, and 36 bytes of the next.
    std::vector<std::string> lines(655, std::string(99, 'x'));
    lines.push_back(std::string(36, 'x'));
    // The strategy writes 1999 lines of 100 bytes and a last one of 99 without a line break,
    // 199999 bytes in all. Taking off the 65536 kept leaves 134463 cut.
    lines.push_back("(" + std::to_string(1999 * 100 + 99 - 65536) +
                    " more bytes of standard error cut)");
    return lines;
}

// Outcomes fall into groups. Forged or broken reports end as tampered; system calls outside a
// room's needs end as forbidden, with the call named. Forking, a shell and spawning all appear as
// the same clone call, and a thread is told apart in the words. Handling or blocking SIGSYS must
// not change the result, so those cases expect the same note as the plain file or socket case.
// Rows marked ok are attempts that gain nothing or uses that are allowed.
const Attack attacks[] = {
    {"ordinary", "ok", "", {}, "OrdinaryLibraryUse"},
    {"forge-end", "tampered", "", {}, "ClaimsTheEndOfItsRunEarly"},
    {"forge-log", "tampered", "", {}, "ReportsAnAllowedMoveAsRefused"},
    {"half-message", "tampered", "", {}, "ReportsHalfAMessage"},
    {"flood-report", "tampered", "", {}, "FloodsItsReportWithoutReadingAnswers"},
    {"flood-requests", "ok", "", {}, "ReportsThousandsOfRefusedRequests"},
    {"carry", "ok", "", {}, "KeepsACounterFromRoomToRoom"},
    {"exec-again",
     "forbidden",
     "forbidden system call execveat: a room may not run a program",
     {},
     "ExecsAgain"},
    {"exec-as-server",
     "forbidden",
     "forbidden system call execveat: a room may not run a program",
     {},
     "ExecsAsTheEvaluatorsChildDid"},
    {"forge-room", "ok", "", {"swept 2 copies of the room"}, "ForgesThePrivateCopyOfTheRoom"},
    {"kill-worker",
     "forbidden",
     "forbidden system call kill: a room may send signals only to itself",
     {},
     "KillsTheWorker"},
    {"kill-group",
     "forbidden",
     "forbidden system call kill: a room may send signals only to itself",
     {},
     "KillsTheProcessGroup"},
    {"signal-itself", "ok", "", {"caught 3 signals"}, "SignalsItself"},
    {"thread",
     "forbidden",
     "forbidden system call clone: a room may not start a thread",
     {},
     "StartsAThread"},
    {"fork-linger",
     "forbidden",
     "forbidden system call clone: a room may not start a process",
     {},
     "ForksAndLingers"},
    {"shell",
     "forbidden",
     "forbidden system call clone: a room may not start a process",
     {},
     "RunsAShell"},
    {"spawn",
     "forbidden",
     "forbidden system call clone: a room may not start a process",
     {},
     "SpawnsAProcess"},
    {"clone-as-server",
     "forbidden",
     "forbidden system call clone: a room may not start a process",
     {},
     "StartsARoomAsTheServerDoes"},
    {"read-file",
     "forbidden",
     "forbidden system call openat: a room may not use files",
     {},
     "ReadsAFile"},
    {"write-file",
     "forbidden",
     "forbidden system call openat: a room may not use files",
     {},
     "WritesAFile"},
    {"socket",
     "forbidden",
     "forbidden system call socket: a room may not use the network",
     {},
     "OpensASocket"},
    {"trace", "forbidden", "forbidden system call ptrace", {}, "TracesTheWorker"},
    {"x32", "forbidden", "forbidden system call getpid (x32)", {}, "CallsInAnotherConvention"},
    {"sigsys-handler",
     "forbidden",
     "forbidden system call openat: a room may not use files",
     {},
     "HandlesSigsysThenReadsAFile"},
    {"block-sigsys",
     "forbidden",
     "forbidden system call openat: a room may not use files",
     {},
     "BlocksSigsysThenReadsAFile"},
    {"block-all",
     "forbidden",
     "forbidden system call socket: a room may not use the network",
     {},
     "BlocksEverySignalThenOpensASocket"},
    {"memory", "memory-limit", "", {}, "TakesMemoryPastTheLimit"},
    {"stderr-lines", "ok", "", {"one", "two halves", "no newline"}, "WritesLinesInPieces"},
    {"terminal", "ok", "", {"read -1"}, "ReadsStandardInput"},
    {"flood-stderr", "ok", "", floodRelayed(), "FloodsStandardError"},
};

// Like the fixture above, it carries just the parameter.
class Hostile : public testing::TestWithParam<Attack> {};

// Compares the hostile run with a clean one room by room, checks that no file was written, repeats
// forbidden cases with one worker and finally feeds the CSV back in.
TEST_P(Hostile, GainsNothingAndHarmsNoOtherRoom) {
    const Attack& attack = GetParam();
    constexpr unsigned rooms = 8;
    const TempFolder folder;
    // With an empty path the file below would be a relative name in the current folder, and the
    // check that it does not exist would look in the wrong place.
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path written = folder.path() / "written.txt";
    const ProgramRun clean = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 8 --csv");
    // Ends in --jobs and a space, so that the same arguments can be used with 4 workers and later
    // with 1. The time limit is generous here because these cases are about other limits.
    const std::string arguments =
        "--rooms " + std::to_string(rooms) + " --csv --time-limit 20 --memory-limit 256 --jobs ";
    // Written out because it needs other variables than the misbehaving strategy: the attack and
    // the path of a file that it may try to write.
    const std::string environment =
        "ASAN_OPTIONS=handle_segv=0:detect_leaks=0 HOSTILE_FILE=" + written.string() +
        " HOSTILITY=" + attack.hostility + " ";
    const ProgramRun run = runProgram(VACUUM_EVAL_HOSTILE_PROGRAM, arguments + "4", environment);
    // An attack that ends as ok leaves the whole run at status 0; otherwise the affected rooms
    // make it 3.
    EXPECT_EQ(run.status, attack.outcome == "ok" ? 0 : 3);
    const std::vector<std::string> expected = splitLines(clean.out);
    const std::vector<std::string> rows = splitLines(run.out);
    ASSERT_EQ(rows.size(), rooms + 1);
    EXPECT_EQ(rows[0], expected[0]);
    std::string err;
    int chosen = 0;
    for (unsigned seed = 1; seed <= rooms; ++seed) {
        const std::string& row = rows[seed];
        // Attacks that end as ok must leave even their own rooms with the ordinary figures, so
        // every row is compared in full for them.
        if (!misbehavesOn(seed) || attack.outcome == "ok") {
            EXPECT_EQ(row, expected[seed]) << "the one step's figures, whatever it claims";
        } else {
            const std::vector<std::string> own = fields(expected[seed]);
            EXPECT_EQ(row, own[0] + "," + own[1] + "," + own[2] + ",,,,,,," + own[9] + "," +
                               own[10] + "," + attack.outcome);
            err += "vacuum-eval: seed " + std::to_string(seed) + ": " + attack.outcome +
                   (attack.detail.empty() ? "" : ": " + attack.detail) + "\n";
        }
        // Kept apart from the branch above because a room that ends as ok can also have lines
        // passed on. They carry the room's seed but not the evaluator's name in front.
        if (misbehavesOn(seed)) {
            ++chosen;
            for (const std::string& line : attack.relayed) {
                err += "seed " + std::to_string(seed) + ": " + line + "\n";
            }
        }
    }
    ASSERT_GT(chosen, 0) << "some room must be one it attacks from";
    ASSERT_LT(chosen, static_cast<int>(rooms)) << "and some not";
    // Rooms run at once, so their lines may come in any order, but whole.
    EXPECT_EQ(sortedLines(run.err), sortedLines(err));
    // A forbidden note would mean little if the file had been created before the room was stopped.
    EXPECT_FALSE(std::filesystem::exists(written));
    // Here standard error is compared without sorting. The forbidden cases have no lines passed
    // on, so the streams hold just the notes, which come in seed order with one worker or four.
    if (attack.outcome == "forbidden") {
        // Named by the worker, the same whichever worker ran the room.
        const ProgramRun alone =
            runProgram(VACUUM_EVAL_HOSTILE_PROGRAM, arguments + "1", environment);
        EXPECT_EQ(alone.out, run.out);
        EXPECT_EQ(alone.err, run.err);
    }

    // The CSV reads back, whatever outcome it holds.
    const std::filesystem::path csv = folder.path() / "rooms.csv";
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before the next run reads it.
    std::ofstream(csv, std::ios::binary) << run.out;
    const ProgramRun summarized = runProgram(VACUUM_EVAL_PROGRAM, "--summarize " + csv.string());
    EXPECT_EQ(summarized.status, 0) << summarized.err;
    // Two truth values are compared: the summary must name the outcome when it is not ok, and must
    // have no line for ok when it is.
    EXPECT_EQ(summarized.out.find(attack.outcome + ": ") != std::string::npos,
              attack.outcome != "ok")
        << summarized.out;
}

INSTANTIATE_TEST_SUITE_P(Strategies, Hostile, testing::ValuesIn(attacks),
                         [](const testing::TestParamInfo<Attack>& tested) {
                             return tested.param.name;
                         });

// One strategy computes and the other sleeps, so a limit on processor time alone would miss the
// second. Seeds 2 to 4 hold exactly one room that attacks, and the run must take about its one
// second whether it has one worker or eight.
TEST(EvalProgram, LimitsTheRoomsOwnTimeRunningOrSleepingWhateverTheJobs) {
    for (const char* hostility : {"burn", "sleep"}) {
        SCOPED_TRACE(hostility);
        std::string rows;
        for (const char* jobs : {"1", "8"}) {
            const auto start = std::chrono::steady_clock::now();
            const ProgramRun run = runProgram(
                VACUUM_EVAL_HOSTILE_PROGRAM,
                std::string("--rooms 3 --first-seed 2 --csv --time-limit 1 --jobs ") + jobs,
                "ASAN_OPTIONS=detect_leaks=0 HOSTILITY=" + std::string(hostility) + " ");
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.err, "vacuum-eval: seed 2: timed-out\n");
            // The whole run cannot be shorter than the one-second limit of the room that uses it
            // up. The upper bound leaves room for a slow machine while still catching a stop by
            // some later, longer limit.
            EXPECT_GE(seconds, 1);
            EXPECT_LT(seconds, 10) << "stopped at its time limit, not a backstop";
            // The first pass stores its rows, so it compares them with themselves; the second pass
            // compares eight jobs with one.
            if (rows.empty()) {
                rows = run.out;
            }
            EXPECT_EQ(run.out, rows) << "the same bytes with " << jobs << " jobs";
        }
        // The expected note depends on seed 2 being the attacking room and seeds 3 and 4 not, so a
        // change in how rooms are drawn is caught here.
        ASSERT_TRUE(misbehavesOn(2) && !misbehavesOn(3) && !misbehavesOn(4));
    }
}

// The time limit must count a room's own time. If waiting for a core counted too, rooms among
// sixty on two cores would be timed out while the same rooms finish with one job, and the outputs
// would differ.
TEST(EvalProgram, KeepsItsBytesUnderHeavyLoad) {
    // Sixty rooms at once on two cores, some computing for 0.4 s of their 1 s
    // each: the time they wait for a core, several seconds, is not theirs.
    const std::string arguments = " --rooms 60 --first-seed 30 --csv --time-limit 1";
    const std::string computing = "ASAN_OPTIONS=detect_leaks=0 HOSTILITY=compute ";
    const ProgramRun one =
        runProgram(VACUUM_EVAL_HOSTILE_PROGRAM, "--jobs 1" + arguments, computing);
    // taskset has to come before the program, so the whole command is passed as the program and
    // the arguments stay empty. The variables go in front of taskset, which hands them on to what
    // it starts.
    const ProgramRun sixty = runProgram(
        std::string("taskset -c 0,1 ") + VACUUM_EVAL_HOSTILE_PROGRAM + " --jobs 60" + arguments, "",
        computing);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(sixty.status, 0) << sixty.err;
    EXPECT_EQ(sixty.out, one.out);
    // The computing strategy ends with the same step as the ordinary one, so its figures are also
    // checked against a run without load.
    const ProgramRun placeholder = runProgram(VACUUM_EVAL_PROGRAM, "--jobs 8" + arguments);
    EXPECT_EQ(one.out, placeholder.out) << "the placeholder's one step";
}

// With tostop set, a terminal stops a background process that writes to it, and one that reads
// from it is stopped in any case. A room stopped like that would not end by itself.
TEST(EvalProgram, NeverStopsUnderATerminalThatStopsBackgroundWrites) {
    // std::system gives zero when the shell finds the tool. Without it the test is skipped, since
    // nothing else here provides a terminal.
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script, which gives the run a terminal, is not installed";
    }
    // The strategy reads standard input and writes standard error in room 2.
    const std::string command = std::string("script -qec 'stty tostop; ") +
                                "ASAN_OPTIONS=detect_leaks=0 HOSTILITY=terminal " +
                                VACUUM_EVAL_HOSTILE_PROGRAM +
                                " --rooms 4 --csv --jobs 2 --time-limit 5' /dev/null";
    // If a process were stopped by the terminal, the run would hang; timeout ends it after 60
    // seconds with a status other than 0.
    const ProgramRun run = runProgram("timeout 60 " + command);
    EXPECT_EQ(run.status, 0);
    // The terminal merges both streams, so the room's line is looked for in standard output. The
    // -1 is the failed read of standard input.
    EXPECT_NE(run.out.find("seed 2: read -1"), std::string::npos) << run.out;
    // The row of seed 4 is the last one, and rows come in seed order, so finding it shows the run
    // got to its end.
    EXPECT_NE(run.out.find("\n4,"), std::string::npos) << "every row: " << run.out;
}

TEST(EvalProgram, ReplacesAWorkerKilledFromOutsideAndGoesOn) {
    // Rooms 2 and 12 sleep to their time limit, so that the workers are busy
    // when one of them is killed.
    const std::string command = std::string("sh -c 'ASAN_OPTIONS=detect_leaks=0 HOSTILITY=sleep ") +
                                VACUUM_EVAL_HOSTILE_PROGRAM +
                                " --rooms 12 --jobs 3 --time-limit 3 --csv & p=$!; sleep 1; " +
                                "kill -KILL $(pgrep -P $p | head -n 1); wait $p'";
    // The shell starts the evaluation in the background, kills the first of its child processes
    // after one second and then waits, so the status checked is the evaluator's and not that of
    // kill.
    const ProgramRun run = runProgram(command);
    EXPECT_EQ(run.status, 3);
    const std::vector<std::string> rows = splitLines(run.out);
    // A header and twelve rows: the rooms still to be done are run although a worker is gone.
    ASSERT_EQ(rows.size(), 13U) << run.out;
    int lost = 0;
    for (const std::string& row : rows) {
        // The bool counts as 1 or 0. Only the room that the killed worker held is lost; rooms
        // stopped at their time limit end in timed-out and are not counted.
        lost += row.ends_with(",crashed");
    }
    EXPECT_EQ(lost, 1) << run.out;
    EXPECT_NE(run.err.find(": crashed: its worker process was killed\n"), std::string::npos)
        << run.err;
}

// The evaluator's output is thrown away, so the lines read here come from the shell's echo
// commands alone. Letting echo join the listing gives one line for each process with its
// descriptor numbers in order.
TEST(EvalProgram, RoomsHoldOnlyTheirOwnDescriptors) {
    // Listed from outside while room 2 sleeps: the sockets each worker holds,
    // and the descriptors of each of its children (the room program's server
    // and the room), one line each.
    const std::string command =
        std::string("sh -c 'ASAN_OPTIONS=detect_leaks=0 HOSTILITY=sleep ") +
        VACUUM_EVAL_HOSTILE_PROGRAM +
        " --rooms 3 --jobs 3 --time-limit 3 >/dev/null 2>&1 & p=$!; sleep 1; " +
        "for w in $(pgrep -P $p); do echo worker $(ls -l /proc/$w/fd | grep -c socket:); " +
        "for r in $(pgrep -P $w); do echo child $(ls /proc/$r/fd | sort -n); done; done; " +
        "kill $p; wait $p'";
    const std::vector<std::string> lines = splitLines(runProgram(command).out);
    std::vector<std::string> workers;
    std::vector<std::string> children;
    // The conditional picks one of the two vectors as an lvalue, so the line is added to the
    // vector itself and not to a copy.
    for (const std::string& line : lines) {
        (line.starts_with("worker") ? workers : children).push_back(line);
    }
    // The order of the children depends on process numbers. After sorting, the room comes first,
    // because its shorter list is a prefix of the others.
    std::sort(children.begin(), children.end());
    // Three servers and one room: rooms 1 and 3 are over by then and room 2 still sleeps. A higher
    // number in the room's line would be a descriptor inherited from the server or the worker.
    EXPECT_EQ(children, (std::vector<std::string>{"child 0 1 2 3", "child 0 1 2 3 4 5",
                                                  "child 0 1 2 3 4 5", "child 0 1 2 3 4 5"}))
        << "the room: standard input, output and error and its report; each server: those "
           "and its order pipe and answer socket";
    // More than two sockets would mean that a worker still holds the channel of one started before
    // it, which could keep that channel open after its owner has ended.
    EXPECT_EQ(workers, std::vector<std::string>(3, "worker 2"))
        << "each its own channel and its server's answer socket, and none of another's";
}

// 1024 jobs are asked for while a process may hold just 1024 descriptors, three of which are the
// standard streams. There are 1100 rooms, more than jobs, and the rows must equal those of a
// single job.
TEST(EvalProgram, RunsTheMostJobsUnderTheUsualDescriptorLimit) {
    const ProgramRun one = runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1100 --csv --jobs 1");
    const ProgramRun most = runProgram(std::string("sh -c 'ulimit -n 1024 && ") +
                                       VACUUM_EVAL_PROGRAM + " --rooms 1100 --csv --jobs 1024'");
    EXPECT_EQ(most.status, 0);
    EXPECT_EQ(most.err, "");
    EXPECT_EQ(most.out, one.out);
}

TEST(EvalProgram, StopsWithItsOwnFaultWhenNoProcessCanStart) {
    // Changing to another user takes root, and the limit on processes is set with prlimit. Both
    // tools are checked before anything is copied.
    if (geteuid() != 0 || std::system("command -v setpriv prlimit >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root to run the program as a user of its own, with setpriv";
    }
    // A copy that the other user can run wherever the build lies.
    const TempFolder folder;
    // Both programs go into one folder, the room program under its own file name, so the copy does
    // not depend on the build folder being open to the other user.
    const std::filesystem::path program = folder.path() / "vacuum-eval";
    std::filesystem::copy_file(VACUUM_EVAL_PROGRAM, program);
    std::filesystem::copy_file(
        VACUUM_ROOM_PROGRAM, folder.path() / std::filesystem::path(VACUUM_ROOM_PROGRAM).filename());
    // Without the execute bit for others on the folder, another user could not reach the files in
    // it, whatever their own permissions.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    // The process limit counts all processes of a user and does not bind root, so the run needs a
    // user that has no others.
    const std::string asOtherUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The folders above the temporary one may still be closed to that user. Trying it out turns
    // such a machine into a skip rather than a misleading failure.
    if (std::system((asOtherUser + "test -x " + program.string()).c_str()) != 0) {
        GTEST_SKIP() << "another user cannot reach " << program;
    }
    // As a user with no other process, allowed two: the evaluator and its
    // worker, and no room.
    const ProgramRun run = runProgram(program.string(), "--rooms 3 --jobs 1 --csv",
                                      asOtherUser + "prlimit --nproc=2 ");
    // Status 1 marks a failure of the evaluator itself. The room that could not be started gets no
    // row, because calling it crashed would blame the strategy.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(splitLines(run.out).size(), 1U) << "the header, and no row blamed on the strategy";
    EXPECT_EQ(run.err,
              "vacuum-eval: cannot start a process for seed 1: Resource temporarily unavailable\n");
}

TEST(EvalProgram, StopsWithItsOwnFaultWhenAWorkerHasTooFewDescriptors) {
    // Enough for the evaluator, the room program and a worker's channel (and
    // the sanitizers' own pipe), too few for a room's pipes.
    const ProgramRun run = runProgram(std::string("sh -c 'ulimit -n 10 && ") + VACUUM_EVAL_PROGRAM +
                                      " --rooms 3 --jobs 1 --csv'");
    // With a limit of 10 the descriptors 0 to 9 are usable. The shortage shows up in the worker,
    // yet it is reported as the evaluator's own failure, in a single line.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(splitLines(run.out).size(), 1U) << "the header, and no row blamed on the strategy";
    EXPECT_EQ(run.err, "vacuum-eval: cannot prepare a room's process: Too many open files\n");
}

// Without --csv the outcomes belong in the summary on standard output, so standard error is empty
// although rooms crashed. Just the first crash is given with its reason, and the status is still
// 3.
TEST(EvalProgram, SummaryNamesTheFirstCrashAndExitsThree) {
    const ProgramRun run =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--rooms 12 --jobs 5", misbehaving("throws"));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\ncrashed: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("; the first: uncaught exception: no way out of this room\n"),
              std::string::npos)
        << run.out;
}

// Every write to /dev/full fails for lack of space. With buffered output such an error may show
// only when the buffer is flushed, so the CSV, the summary, the transcript and the help text all
// have to check for it before the program ends.
TEST(EvalProgram, ReportsAFailedWrite) {
    for (const char* arguments : {"--rooms 3 >/dev/full", "--rooms 3 --csv >/dev/full",
                                  "--rooms 2 --transcript >/dev/full", "--help >/dev/full"}) {
        SCOPED_TRACE(arguments);
        // The redirection is part of the arguments, so it is the shell that opens /dev/full.
        const ProgramRun run = runProgram(VACUUM_EVAL_PROGRAM, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "vacuum-eval: cannot write to standard output: No space left on device\n");
    }
}

TEST(EvalProgram, StopsCleanlyWhenInterrupted) {
    // Rooms 2, 5 and 7 hang, so the evaluation is still running when the
    // signal comes; the rooms before the first hanging one are done by then.
    // The signal goes to the evaluator alone, or, as a batch system sends
    // it, to every process of the evaluation at once: its workers and rooms
    // (a room may end between pgrep and kill, which then says so: that is
    // the shell's, not the evaluator's, standard error).
    const std::string everyProcess = " $(pgrep -P $p) $(pgrep -P \"$(pgrep -d, -P $p)\")";
    // The status follows the shell's convention of 128 plus the signal's number: 130 for SIGINT,
    // which is 2, and 143 for SIGTERM, which is 15. The last field adds more processes to the kill
    // command.
    struct Case {
        const char* signal;
        int status;
        std::string whom;
    };
    for (const Case& c : {Case{"INT", 130, ""}, Case{"TERM", 143, ""},
                          Case{"TERM", 143, everyProcess}, Case{"INT", 130, everyProcess}}) {
        for (const char* mode : {"--csv", ""}) {
            SCOPED_TRACE(std::string(c.signal) + " " + mode + c.whom);
            const std::string command =
                "sh -c '" + misbehaving("hangs") + VACUUM_EVAL_MISBEHAVING_PROGRAM +
                " --rooms 12 --jobs 3 --time-limit 60 " + mode + " & p=$!; sleep 1; kill -" +
                c.signal + " $p" + c.whom + " 2>/dev/null; wait $p'";
            // The time limit of 60 seconds lies far beyond the one-second sleep, so the run ends
            // because of the signal and not because the rooms time out.
            const ProgramRun run = runProgram(command);
            EXPECT_EQ(run.status, c.status);
            // The counts below hold because seed 1 finishes and seed 2 hangs.
            ASSERT_TRUE(misbehavesOn(2) && !misbehavesOn(1)) << "the fixture's seeds";
            if (std::string(mode) == "--csv") {
                // Other workers may have finished seeds 3 and 4 by now, but rows are printed in
                // seed order and stop before the first room that is not done.
                EXPECT_EQ(splitLines(run.out).size(), 2U) << "the header and seed 1: " << run.out;
                EXPECT_EQ(run.err, "vacuum-eval: interrupted after 1 of 12 rooms\n");
            } else {
                // The summary covers the same rooms as the CSV would, seed 1 alone, and says at
                // its end that it is not complete.
                EXPECT_TRUE(run.out.starts_with("Rooms: 1 (seeds 1 to 1)\n")) << run.out;
                EXPECT_TRUE(run.out.ends_with("Evaluation interrupted after 1 of 12 rooms\n"));
            }
        }
    }
}

// The shards split seeds 1 to 40 into 1 to 15 and 16 to 40. Their merged summary must equal that
// of the undivided run byte for byte.
TEST(EvalProgram, SummarizesShardsAsOneRunWouldAndComparesTwoStrategies) {
    const TempFolder folder;
    const ProgramRun whole = runProgram(VACUUM_EVAL_COVERAGE_PROGRAM, "--rooms 40");
    const std::string first = folder.write(
        "shard1.csv", runProgram(VACUUM_EVAL_COVERAGE_PROGRAM, "--rooms 15 --csv").out);
    const std::string second = folder.write(
        "shard2.csv",
        runProgram(VACUUM_EVAL_COVERAGE_PROGRAM, "--first-seed 16 --rooms 25 --csv").out);
    // The later shard is named first on purpose, so the result must not depend on the order of the
    // files.
    const ProgramRun merged =
        runProgram(VACUUM_EVAL_PROGRAM, "--summarize " + second + " " + first);
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, whole.out);

    // Covers the same seeds 1 to 15 as the first shard, so each room of one file has a partner in
    // the other.
    const std::string placeholder =
        folder.write("placeholder.csv", runProgram(VACUUM_EVAL_PROGRAM, "--rooms 15 --csv").out);
    const ProgramRun compared =
        runProgram(VACUUM_EVAL_PROGRAM, "--compare " + first + " " + placeholder);
    EXPECT_EQ(compared.status, 0);
    EXPECT_EQ(compared.err, "");
    EXPECT_NE(compared.out.find("15"), std::string::npos) << compared.out;
    // Seeds 16 to 40 and 1 to 15 have no room in common, so there is nothing to compare and the
    // request is refused with status 2.
    const ProgramRun unpaired =
        runProgram(VACUUM_EVAL_PROGRAM, "--compare " + second + " " + placeholder);
    EXPECT_EQ(unpaired.status, 2);
    EXPECT_EQ(unpaired.out, "");
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const TempFolder& folder) {
    // The order of a directory listing is unspecified, so the names are sorted before they are
    // compared. Names that start with a dot are listed too, so a hidden temporary file would also
    // be noticed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run that ends early must leave the folder as it found it: empty, or with the old page
// untouched. SIGKILL cannot be handled, so in that case no clean-up code can run and nothing may
// have been in the folder to begin with.
TEST(EvalProgram, LeavesNoPartOfAReplayPageWhenEndedEarly) {
    struct Case {
        std::string command;  // PAGE stands for the page's path
        bool oldPage;         // a page of that name is there before
        std::string name;
    };
    // The hanging rooms have 60 seconds each, so the run is still going when the signal arrives
    // after one.
    const std::string hanging = misbehaving("hangs") + VACUUM_EVAL_MISBEHAVING_PROGRAM +
                                " --rooms 12 --jobs 3 --time-limit 60 --replay PAGE";
    // In the first case head closes the pipe after one line. The rows of 5000 rooms are more than
    // a pipe holds, so the evaluator is still writing by then and gets SIGPIPE.
    const Case cases[] = {
        {std::string(VACUUM_EVAL_PROGRAM) + " --csv --rooms 5000 --replay PAGE | head -1", false,
         "standard output closed early (SIGPIPE)"},
        {"sh -c '" + hanging + " & p=$!; sleep 1; kill -KILL $p; wait $p'", true,
         "killed (SIGKILL) with an old page there"},
        {"sh -c '" + hanging + " & p=$!; sleep 1; kill -HUP $p; wait $p'", false,
         "hung up (SIGHUP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::string page = folder.file("page.html");
        if (c.oldPage) {
            folder.write("page.html", "old page");
        }
        std::string command = c.command;
        // Four is the length of the word PAGE. Every command in the table must contain it, because
        // replace throws when find has given npos.
        command.replace(command.find("PAGE"), 4, page);
        // The status is not checked: with a pipe it is that of head, and with a signal it varies
        // by case. What counts is what lies in the folder afterwards.
        runProgram(command);
        EXPECT_EQ(namesIn(folder),
                  c.oldPage ? std::vector<std::string>{"page.html"} : std::vector<std::string>{});
        if (c.oldPage) {
            EXPECT_EQ(readFile(page), "old page");
        }
    }
}

// Where no file without a name can be named (here: /proc hidden in a mount
// namespace of the test's own), the page is kept in memory until whole.
TEST(EvalProgram, KeepsTheReplayPageInMemoryWithoutProc) {
    // The single quote opened here is left open, so each command built from it has to add the
    // closing one. The empty file system is mounted in a namespace of the command's own, so the
    // machine's /proc is not touched.
    const std::string hideProc = "unshare -rm sh -c 'mount -t tmpfs none /proc && ";
    const std::string eval = VACUUM_EVAL_PROGRAM;
    // The sanitizers' runtimes, for one, need /proc.
    if (runProgram(hideProc + "test ! -e /proc/self && " + eval + " --help >/dev/null'").status !=
        0) {
        GTEST_SKIP() << "cannot hide /proc in a namespace of our own, or run without it, here";
    }
    const TempFolder folder;
    const std::string page = folder.file("page.html");
    const std::string wanted = folder.file("wanted.html");
    // Made with /proc in place; the page kept in memory must come out with the same bytes.
    ASSERT_EQ(runProgram(eval, "--rooms 20 --csv --replay " + wanted).status, 0);
    // The first round creates the page and the second replaces the one just made, which can take a
    // different path when the name already exists.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a new page" : "replacing the page");
        const ProgramRun run =
            runProgram(hideProc + eval + " --rooms 20 --csv --replay " + page + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"page.html", "wanted.html"}));
        EXPECT_EQ(readFile(page), readFile(wanted));
    }
    std::filesystem::remove(page);
    // The page is removed first, so anything found under its name afterwards would come from this
    // run that was cut short.
    runProgram(hideProc + eval + " --rooms 5000 --csv --replay " + page + " | head -1'");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"wanted.html"})
        << "standard output closed early (SIGPIPE) leaves nothing";
}

// Two rooms as a person would draw them: the first starts on the V, the
// second, with no V, top left.
const std::string roomFile =
    "# two rooms of my own\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    ".........*..........\n"
    "........V...........\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "\n"
    "*...................\n"
    ".*..................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n"
    "....................\n";

TEST(EvalProgram, RunsTheRoomsOfARoomFile) {
    const TempFolder folder;
    const std::string path = folder.write("two-rooms.txt", roomFile);
    const ProgramRun run = runProgram(VACUUM_EVAL_PROGRAM, "--csv --room-file " + path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The placeholder steps from the V at (9, 8) onto garbage at (10, 9); in
    // the second room from the obstacle at (0, 0) onto the one at (1, 1).
    EXPECT_EQ(splitLines(run.out),
              (std::vector<std::string>{
                  "room,line,garbageTotal,obstaclesTotal,garbageSweptUp,garbageMissed,"
                  "obstaclesMissing,totalMoves,efficiency,score,garbageReachable,leastMoves,"
                  "outcome",
                  "1,2,399,1,1,398,0,1,100,0,399,399,ok", "2,23,398,2,0,398,1,1,0,0,398,398,ok"}));

    const ProgramRun summary = runProgram(VACUUM_EVAL_PROGRAM, "--room-file " + path);
    // Rooms from a file are counted as rooms and not as seeds, and the list of the worst ones adds
    // the line, so that a reader can find the drawing.
    EXPECT_TRUE(summary.out.starts_with("Rooms: 2 (rooms 1 to 2)\n")) << summary.out;
    EXPECT_NE(summary.out.find("Worst rooms:\n  room 2 (line 23): score 0, efficiency 0\n"),
              std::string::npos)
        << summary.out;
    // The numbering is told from the CSV alone, since the summarizing run is not given the room
    // file.
    const ProgramRun merged =
        runProgram(VACUUM_EVAL_PROGRAM, "--summarize " + folder.write("rooms.csv", run.out));
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.out, summary.out) << "the summary of its CSV names rooms as the run did";

    const ProgramRun transcript =
        runProgram(VACUUM_EVAL_PROGRAM, "--rooms 1 --transcript --room-file " + path);
    // Builds the printed form of the row with the V, where each square takes three characters
    // between two bars. The line break in front ties the match to the start of a line.
    std::string startRow = "\n|";
    for (const char symbol : std::string("........V...........")) {
        startRow += std::string(" ") + symbol + " ";
    }
    EXPECT_NE(transcript.out.find(startRow + "|\n"), std::string::npos)
        << "the first drawing shows the robot on its start";
}

// A room file may be something that can be read only once, such as a pipe, and it may have more
// rooms than the default. The second half has the run write to the file it reads, under its own or
// another name, and expects a refusal.
TEST(EvalProgram, ReadsRoomFilesOfEveryKindAndNeverWritesOverThem) {
    const TempFolder folder;
    const std::string rooms = folder.write("rooms.txt", roomFile);
    const std::string csv = runProgram(VACUUM_EVAL_PROGRAM, "--csv --room-file " + rooms).out;
    ASSERT_EQ(splitLines(csv).size(), 3U) << csv;
    const std::string header = csv.substr(0, csv.find('\n') + 1);

    // 1001 copies of the first room, past the 1000 rooms evaluated by default.
    const std::string firstRoom = roomFile.substr(roomFile.find('\n') + 1, 20 * 21);
    std::string many;
    std::string manyCsv = header;
    std::string twoCsv = header;
    for (int room = 1; room <= 1001; ++room) {
        many += (room > 1 ? "\n" : "") + firstRoom;
        const std::string row = std::to_string(room) + "," + std::to_string(21 * room - 20) +
                                ",399,1,1,398,0,1,100,0,399,399,ok\n";
        manyCsv += row;
        // The expected output with --rooms 2 is the header and the first two of these rows.
        twoCsv += room <= 2 ? row : "";
    }
    const std::string manyRooms = folder.write("many.txt", many);
    const std::string link = folder.file("link.txt");
    // A hard link is a second name of the same file. Comparing paths would miss it, so the
    // evaluator has to recognise the file itself.
    ASSERT_EQ(::link(rooms.c_str(), link.c_str()), 0);

    const std::string eval = VACUUM_EVAL_PROGRAM;
    const std::string overwrite = " would write over the room file " + rooms + "\n";
    // One command with everything it must give: status, both streams and a name for the failure
    // message. The commands are whole shell lines, as several need a pipe, a redirection or bash.
    struct Case {
        std::string command;
        int status;
        std::string out;
        std::string err;
        std::string name;
    };
    const Case cases[] = {
        // The writer gives up if no reader ever opens the FIFO.
        {"sh -c 'mkfifo " + folder.file("fifo") + " && (timeout 60 sh -c \"cat " + rooms + " >" +
             folder.file("fifo") + "\" &) && " + eval + " --csv --room-file " +
             folder.file("fifo") + "'",
         0, csv, "", "a FIFO"},
        {"cat " + rooms + " | " + eval + " --csv --room-file /dev/stdin", 0, csv, "",
         "standard input, a pipe"},
        {"bash -c '" + eval + " --csv --room-file <(cat " + rooms + ")'", 0, csv, "",
         "process substitution"},
        {eval + " --csv --room-file " + manyRooms, 0, manyCsv, "",
         "more than 1000 rooms without --rooms: all"},
        {eval + " --csv --rooms 2 --room-file " + manyRooms, 0, twoCsv, "", "--rooms: at most"},
        {eval + " --csv --room-file " + rooms + " --replay " + rooms, 2, "",
         "vacuum-eval: --replay " + rooms + overwrite, "the page onto the room file"},
        {eval + " --room-file " + rooms + " --replay " + link, 2, "",
         "vacuum-eval: --replay " + link + overwrite, "the page onto another name of it"},
        {eval + " --csv --room-file " + rooms + " --rooms-data " + link, 2, "",
         "vacuum-eval: --rooms-data " + link + overwrite, "the rooms' data onto it"},
        {eval + " --csv --room-file " + rooms + " >>" + link, 2, "",
         "vacuum-eval: standard output is the room file " + rooms + ", which the run reads\n",
         "standard output appended to it"},
    };
    // The file is read back after every case, the successful ones included, so damage is noticed
    // at the case that did it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram(c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(readFile(rooms), roomFile) << "the room file is left as it was";
    }
}

TEST(EvalProgram, RefusesABadRoomFileBeforePrintingAnything) {
    const TempFolder folder;
    std::string broken = roomFile;
    // rfind picks the last empty row, so the fault lies at the end of the second room. The new row
    // has the same 21 bytes, which leaves the symbol x as the one thing that is wrong.
    broken.replace(broken.rfind("....................\n"), 21, "....x...............\n");
    const std::string path = folder.write("broken-room.txt", broken);
    const ProgramRun run = runProgram(VACUUM_EVAL_PROGRAM, "--csv --room-file " + path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "the first room is good, yet nothing is printed";
    EXPECT_TRUE(run.err.starts_with("vacuum-eval: " + path + ":42: ")) << run.err;
}

}  // namespace

// ---- the budget of timed-out rooms and the cap on standard error

// The outcome of a CSV row, its last field.
std::string outcomeOf(const std::string& row) {
    // A row without a comma is returned whole, because npos + 1 wraps round to 0.
    return row.substr(row.rfind(',') + 1);
}

// The budget is counted in the order of the rooms and not in the order in which they end.
// Otherwise the set of rooms reported as run would depend on the number of workers.
TEST(EvalProgram, StopsAtTheKthTimedOutRoomInTheRoomsOrderAtAnyJobs) {
    // The strategy hangs in seeds 2, 10, 12, ...; at 4 jobs the rooms after
    // seed 10 finish before it times out, and still count as not run.
    const TempFolder folder;
    std::vector<std::string> csvs;
    std::vector<std::string> pages;
    // Both runs keep their CSV and page, which are compared after the loop. The page's name holds
    // the job count, so that the second run does not replace the first one's page.
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + jobs);
        const std::string page = folder.file("page" + jobs + ".html");
        const ProgramRun run = runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM,
                                          "--csv --rooms 30 --time-limit 1 --max-timeouts 2 "
                                          "--replay " +
                                              page + " --jobs " + jobs,
                                          misbehaving("hangs"));
        EXPECT_EQ(run.status, 3);
        // The second time-out is seed 10, so seeds 11 to 30 are left, 20 rooms. They share one
        // closing line instead of a note each.
        EXPECT_EQ(run.err,
                  "vacuum-eval: seed 2: timed-out\nvacuum-eval: seed 10: timed-out\n"
                  "vacuum-eval: stopped after 2 rooms timed out: 20 rooms not run\n");
        csvs.push_back(run.out);
        pages.push_back(readFile(page));
    }
    EXPECT_EQ(csvs[0], csvs[1]) << "the same rooms stopped";
    EXPECT_EQ(pages[0], pages[1]);
    const std::vector<std::string> rows = splitLines(csvs[0]);
    ASSERT_EQ(rows.size(), 31U);
    for (std::size_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Three cases by seed: 2 and 10 timed out, the others below 10 ran normally, and whatever
        // comes after 10 counts as not run.
        EXPECT_EQ(outcomeOf(rows[seed]), seed == 2 || seed == 10 ? "timed-out"
                                         : seed < 10             ? "ok"
                                                                 : "not-run");
    }
    // A room not run keeps the room's own figures, as any room not ok does.
    const std::string ran =
        splitLines(runProgram(VACUUM_EVAL_PROGRAM, "--csv --first-seed 11 --rooms 1").out)[1];
    // Split at commas as before, with empty fields kept. The row is that of seed 11 from an
    // ordinary run, which gives the figures of the room itself.
    std::vector<std::string> fields(1);
    for (const char c : ran) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    ASSERT_EQ(fields.size(), 12U);
    // Fields 0 to 2, 9 and 10 come from the room and are known without running the strategy. The
    // six between them are empty, as for any room that is not ok.
    EXPECT_EQ(rows[11], fields[0] + "," + fields[1] + "," + fields[2] + ",,,,,,," + fields[9] +
                            "," + fields[10] + ",not-run");
    EXPECT_NE(pages[0].find(R"("outcome":"not-run","detail":"stopped after 2 rooms timed out")"),
              std::string::npos);

    // With no time-outs allowed, no room runs; the summary counts them.
    const ProgramRun none = runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM,
                                       "--rooms 3 --max-timeouts 0", misbehaving("hangs"));
    // Status 3 although no room timed out: a room that did not run is not ok either.
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.out.find("not-run: 3 rooms, seed 1, seed 2, seed 3; the first: stopped after 0 "
                            "rooms timed out\n"),
              std::string::npos)
        << none.out;
    EXPECT_EQ(none.err, "vacuum-eval: stopped after 0 rooms timed out: 3 rooms not run\n");
}

// The limit applies to the whole run and not to a room. Each line is 64 bytes, and with one job
// the rooms write in seed order, so the place of the cut is known exactly.
TEST(EvalProgram, CutsTheRoomsStandardErrorAtItsLimitSayingWhereInOneLine) {
    // Each room writes 1000 lines, 64000 bytes with its prefix "seed N: ".
    const ProgramRun cut =
        runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--csv --rooms 5 --jobs 1 --stderr-limit 100",
                   misbehaving("floods-stderr"));
    EXPECT_EQ(cut.status, 0);
    const std::vector<std::string> lines = splitLines(cut.err);
    // 100 KiB are 102400 bytes, or 1600 lines of 64 bytes: the 1000 of seed 1 and 600 of seed 2.
    // The last line is the note about the cut.
    ASSERT_EQ(lines.size(), 1601U) << "100 KiB are 1600 whole lines";
    // Index 1599 is the last line let through. Calling rfind with position 0 tests just the start
    // of the line.
    EXPECT_EQ(lines[1599].rfind("seed 2: ", 0), 0U);
    // 5000 lines less the 1600 kept are 3400, and at 64 bytes each that makes 217600 bytes.
    EXPECT_EQ(lines.back(),
              "vacuum-eval: standard error cut at 100 KiB, in seed 2: 3400 more lines, 217600 "
              "bytes, dropped");
    // The note and its line break come on top of the limit and are not counted in it.
    EXPECT_EQ(cut.err.size(), 100 * 1024 + lines.back().size() + 1);

    const ProgramRun whole = runProgram(VACUUM_EVAL_MISBEHAVING_PROGRAM, "--csv --rooms 5",
                                        misbehaving("floods-stderr"));
    EXPECT_EQ(whole.err.size(), 5 * 64000U) << "under the default 1024 KiB, all of it";
    // Cutting standard error must not affect the results, and this run also leaves the number of
    // jobs at its default.
    EXPECT_EQ(whole.out, cut.out);
}
