// vacuum-grade run as a teacher would: a small class graded end to end, its
// builds confined, and a submission's code kept inside its rooms.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "box_check.h"
#include "csv_input.h"
#include "similarity.h"
#include "support.h"
#include "walks.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// ---- the class graded end to end

constexpr int classRooms = 30;

// The class of tests/grade_class copied into a folder of the test's own, the
// renamed twin handed in as "John Doe.cpp", and graded there.
class GradeClass : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_BOX();
        const fs::path source = VACUUM_GRADE_CLASS;
        fs::copy(source, root() / "class", fs::copy_options::recursive);
        fs::rename(root() / "class/copycat.cpp", root() / "class/John Doe.cpp");
    }

    const fs::path& root() const { return folder_.path(); }
    fs::path out() const { return root() / "out"; }

    // Grades the class from the test's folder, as a teacher would, with the
    // results folder and the submissions named relative to it.
    ProgramRun grade() const {
        return runProgram(
            VACUUM_GRADE_PROGRAM,
            quotedAll({"--out", "out", "--rooms", std::to_string(classRooms), "--jobs", "4",
                       "class/bfs.cpp", "class/John Doe.cpp", "class/broken.cpp", "class/crashy"}),
            "cd " + quoted(root().string()) + " && ");
    }

    // The rows of leaderboard.csv, each split into its fields (a quoted
    // field's quotes dropped, its doubled quotes made one).
    std::vector<std::vector<std::string>> leaderboard(const fs::path& folder = {}) const {
        return csvRows(readFile((folder.empty() ? out() : folder) / "leaderboard.csv"));
    }

    // The rows of leaderboard.csv without the wall times, which vary from
    // run to run.
    std::vector<std::vector<std::string>> timelessLeaderboard() const {
        std::vector<std::vector<std::string>> rows = leaderboard();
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
    const std::string figures =
        std::regex_replace(text, std::regex(R"((^|[ ,"\n])[0-9]+\.[0-9](?=[ ,"\n]|$))"), "$1T");
    return std::regex_replace(figures, std::regex(" +"), " ");
}

// Returns the field of the row under the header's column.
std::string field(const std::vector<std::vector<std::string>>& rows, std::size_t row,
                  const std::string& column) {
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
        EXPECT_EQ(notOk > 0, name == "crashy");
    }

    // The copy's source is measured against the original's: restructured as
    // well as renamed, it keeps under the threshold and is flagged by its walk.
    const bool measured = !findSimilarityTester().empty();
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
    EXPECT_LT(page.find("function squareKind("),
              page.find(R"(<script type="application/json" id="vacuum-leaderboard">)"))
        << "the shared script, before the data";
}

TEST_F(GradeClass, ReusesUnchangedResultsAndGradesAChangeAfresh) {
    ASSERT_EQ(grade().status, 3);
    const std::string csv = readFile(out() / "leaderboard.csv");
    const std::string page = readFile(out() / "leaderboard.html");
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
    const ProgramRun changed = grade();
    EXPECT_EQ(changed.status, 3);
    EXPECT_EQ(changed.err.find("reusing the results of crashy"), std::string::npos) << changed.err;
    EXPECT_NE(changed.err.find("reusing the results of bfs"), std::string::npos);
    EXPECT_NE(readFile(out() / "crashy/source/top_row.h").find("// changed"), std::string::npos);
    EXPECT_EQ(timelessLeaderboard(), timeless) << "the same strategy, the same rows";

    // Results graded before the rooms' data was written evaluate that one afresh.
    fs::remove(out() / "bfs/rooms.jsonl");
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
    EXPECT_EQ(seeds.status, 0) << seeds.err;
    EXPECT_EQ(seeds.err, "vacuum-grade: reusing the build of bfs: its files are unchanged\n");
    EXPECT_EQ(splitLines(readFile(out() / "bfs/rooms.csv")).size(), 6U);
}

// Stamps cut short, garbled or naming another build: those submissions are
// built and evaluated afresh, with the rows of a fresh grading, and their
// stamps written whole again.
TEST_F(GradeClass, RebuildsWhatACorruptStampRecords) {
    ASSERT_EQ(grade().status, 3);
    const auto timeless = timelessLeaderboard();
    const auto stampOf = [&](const std::string& name) { return out() / name / "graded.txt"; };
    std::map<std::string, std::string> stamps;
    for (const char* name : {"bfs", "John Doe", "broken", "crashy"}) {
        stamps[name] = readFile(stampOf(name));
        ASSERT_TRUE(stamps[name].starts_with("build ")) << name << ": " << stamps[name];
    }
    std::string otherHash = stamps["bfs"];
    for (std::size_t at = 6; at < 22; ++at) {
        otherHash[at] = otherHash[at] == '0' ? '1' : '0';
    }
    writeFile(stampOf("bfs"), otherHash);
    writeFile(stampOf("John Doe"), stamps["John Doe"].substr(0, stamps["John Doe"].size() / 2));
    writeFile(stampOf("broken"), std::string("\0\xff\x1b[2J\n", 7));
    std::string garbled = stamps["crashy"];
    garbled.replace(garbled.find("status "), 7, "statux ");
    writeFile(stampOf("crashy"), garbled);

    const ProgramRun again = grade();
    EXPECT_EQ(again.status, 3) << again.err;
    for (const char* name : {"bfs", "John Doe", "broken", "crashy"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(again.err.find(std::string("reusing the results of ") + name), std::string::npos)
            << again.err;
        EXPECT_EQ(again.err.find(std::string("reusing the build of ") + name), std::string::npos)
            << again.err;
        EXPECT_EQ(readFile(stampOf(name)), stamps[name]) << "written whole again";
    }
    EXPECT_NE(again.err.find("reusing the results of reference"), std::string::npos) << again.err;
    EXPECT_EQ(timelessLeaderboard(), timeless);
}

TEST_F(GradeClass, EvaluatesSeveralAtOnceWithTheBytesOfOneAtATime) {
    // A strategy whose every room times out, after a second of sleep.
    writeFile(root() / "class/sleeper.cpp",
              "#include <unistd.h>\n\n#include \"sweep.h\"\n\nvoid sweepGrid() {\n    for (;;) "
              "{\n        pause();\n    }\n}\n");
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
            EXPECT_LT(fs::last_write_time(root() / "4" / name / "graded.txt"),
                      fs::last_write_time(root() / "4/sleeper/graded.txt"));
        }
    }

    // Its row says where it stopped; every row says how long it took.
    const auto rows = leaderboard(root() / "1");
    std::size_t sleeper = 0;
    while (sleeper + 1 < rows.size() && field(rows, sleeper, "name") != "sleeper") {
        ++sleeper;
    }
    EXPECT_EQ(field(rows, sleeper, "timed-out"), "5");
    EXPECT_EQ(field(rows, sleeper, "not-run"), "7");
    EXPECT_EQ(field(rows, sleeper, "notOk"), "12") << "rooms not run score as rooms not ok";
    EXPECT_EQ(field(rows, sleeper, "stopped"), "stopped after 5 rooms timed out: 7 rooms not run");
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
    std::string refusing = bfs;
    const std::string entry = "void sweepGrid() {";
    refusing.replace(refusing.find(entry), entry.size(), entry + " moveTo(-1, -1);");
    const std::string step = "#include \"room.h\"\n#include \"sweep.h\"\nvoid sweepGrid() { ";
    writeFile(root() / "names/constructor.cpp", bfs);
    writeFile(root() / "names/__proto__.cpp", refusing);
    writeFile(root() / "names/hasOwnProperty.cpp", step + "moveTo(1, 1); }\n");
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
    if (readFile(out() / "toString/build.log").find('\x1b') != std::string::npos) {
        EXPECT_NE(error.find("\\x1b[2J\\x1b[31mforged row"), std::string::npos) << error;
    }
    const std::string page = readFile(out() / "leaderboard.html");
    for (const std::string& text : {run.out, run.err, readFile(out() / "leaderboard.csv"), page}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
    }
    EXPECT_NE(page.find(R"({"name":"toString","status":"did-not-build")"), std::string::npos);
    EXPECT_NE(page.find("\n\"__proto__\":[\n{\"moves\":\""), std::string::npos) << "its walks";
}

TEST_F(GradeClass, RefusesBadArgumentsWithNothingOnStandardOutput) {
    const fs::path work = root() / "class";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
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
    const ProgramRun run =
        runProgram(VACUUM_GRADE_PROGRAM, quotedAll({"--out", "out", "--rooms", "2", name + ".cpp"}),
                   "cd " + quoted(root().string()) + " && ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(root() / "injected"));
    EXPECT_TRUE(fs::exists(out() / name / "rooms.csv"));
    EXPECT_NE(readFile(out() / "leaderboard.csv").find(name), std::string::npos);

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
    writeFile(root / "class/incbin.cpp", "asm(\".incbin \\\"" + gradersFile + "\\\"\");\n");
    writeFile(root / "class/terminal.cpp", "#include \"/dev/tty\"\n");
    writeFile(root / "class/linking/sweep.cpp", "#include \"notes.h\"\n");
    fs::create_symlink(gradersFile, root / "class/linking/notes.h");
    fs::create_symlink(gradersFile, root / "class/linked.cpp");
    struct Case {
        std::string name;
        std::string firstError;  // what it holds
    };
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
    writeFile(root / "class/zeros.cpp", "#include \"/dev/zero\"\n");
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

    const ProgramRun again = grade("2");
    EXPECT_NE(again.err.find("reusing the results of selfish"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(root / "out/leaderboard.csv"), board) << "the first errors read back";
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
    const ProgramRun run = runProgram(
        "script",
        "-qec " +
            quoted(std::string(VACUUM_GRADE_PROGRAM) + " --out out --rooms 2 class/terminal.cpp") +
            " /dev/null </dev/null",
        "cd " + quoted(folder.path().string()) + " && timeout 60 ");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_LT(took.count(), 30);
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
    if (std::system((asOtherUser + "test -x " + quoted(VACUUM_GRADE_PROGRAM) + " -a -r " +
                     quoted(header.string()))
                        .c_str()) != 0) {
        GTEST_SKIP() << "another user cannot reach the build";
    }
    TempFolder folder;
    const fs::path& root = folder.path();
    writeFile(root / "class/honest.cpp", readFile(fs::path(VACUUM_GRADE_CLASS) / "bfs.cpp"));
    writeFile(root / "class/absolute.cpp", "#include \"/etc/passwd\"\n");
    fs::create_directories(root / "out");
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root / "out", fs::perms::all, fs::perm_options::add);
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
            const std::string log = readFile(results / "build.log");
            EXPECT_NE((checked ? row : log).find(c.refused), std::string::npos) << row << "\n"
                                                                                << log;
        } else if (std::string_view(c.walk) == "placeholder") {
            EXPECT_EQ(csv, placeholder.out);
        } else if (std::string_view(c.walk) == "moved") {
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
    EXPECT_FALSE(fs::exists(folder.path() / "opened"));
}

}  // namespace

TEST(GradeSubmission, BuildsOneThatPlansWithTheBounds) {
    SKIP_WITHOUT_BOX();
    TempFolder folder;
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
    ASSERT_EQ(rows.size(), 3U) << readFile(folder.path() / "out" / "planner" / "build.log");
    for (std::size_t room = 1; room < rows.size(); ++room) {
        EXPECT_NE(rows[room].find(",1,100,"), std::string::npos) << rows[room];
    }
}
