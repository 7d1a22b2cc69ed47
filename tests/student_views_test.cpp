// What vacuum-grade gives the students: each one's own page, grades.csv, and
// the view of the leaderboard published to the class; their file names, the
// rooms a page replays, and a class graded end to end with --publish.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "box_check.h"
#include "column_legend.h"
#include "file_names.h"
#include "grade_options.h"
#include "grades.h"
#include "leaderboard.h"
#include "publish.h"
#include "student_page.h"
#include "submissions.h"
#include "support.h"
#include "support_results.h"
#include "table.h"
#include "views.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// The records of CSV text, each as a map from the header's names to its fields.
std::vector<std::map<std::string, std::string>> csvRecords(const std::string& text) {
    const std::vector<std::vector<std::string>> rows = csvRows(text);
    std::vector<std::map<std::string, std::string>> records;
    // Text without even a header line gives no records; taking the front of an empty vector would
    // be undefined.
    if (rows.empty()) {
        return records;
    }
    const std::vector<std::string>& header = rows.front();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& fields = rows[i];
        // A record of the wrong length is reported without stopping the helper, since googletest's
        // fatal assertions need a function that returns void. The loop below therefore stops at
        // the shorter of the two lengths.
        EXPECT_EQ(fields.size(), header.size()) << "record " << i << " of " << text;
        std::map<std::string, std::string> record;
        for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) {
            record[header[k]] = fields[k];
        }
        records.push_back(record);
    }
    return records;
}

// Counts the places where part starts in text. The search goes on one character after the last
// hit, not after its end, so overlapping hits count too: "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// ---- file names

TEST(FileStems, KeepAPlainNameAndMakeAnyOtherSafeAndUnique) {
    // The checks below pick names by index, so a new name belongs at the end. The third name is
    // split into two literals because a hex escape takes in as many hex digits as follow, and the
    // e would be read as one of them.
    const std::vector<std::string> names = {"bfs",
                                            "John Doe",
                                            "Jos\xc3\xa9 N\xc3\xba\xc3\xb1"
                                            "ez",
                                            "-rf",
                                            "a.b",
                                            "Bob",
                                            "bob",
                                            "x/../y",
                                            "..",
                                            "a_b"};
    const std::vector<std::string> stems = fileStems(names);
    // Fatal, because the lines below index the stems by the positions of the names.
    ASSERT_EQ(stems.size(), names.size());
    EXPECT_EQ(stems[0], "bfs");
    EXPECT_EQ(stems[9], "a_b");
    // The space becomes an underscore and a suffix follows. Replacing characters alone would not
    // do: "a.b" would turn into "a_b", which is in the list as a name of its own.
    EXPECT_TRUE(stems[1].starts_with("John_Doe-")) << stems[1];
    EXPECT_TRUE(stems[3].starts_with("_-rf-")) << "never an option: " << stems[3];
    // Both spellings have to change. Were one of the pair kept plain, its file name would depend
    // on which other names are handed in.
    EXPECT_NE(stems[5], "Bob") << "Bob and bob are one file where case is ignored";
    EXPECT_NE(stems[6], "bob");
    // Gathers the stems in lower case. Two that differ in case alone fall together here and leave
    // the set smaller than the list of names.
    std::set<std::string> folded;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // With letters, digits, dash and underscore as the whole alphabet, a stem can hold no dot,
        // slash or space, so "x/../y" and ".." cannot lead out of the folder.
        EXPECT_EQ(stems[i].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                             "0123456789-_"),
                  std::string::npos)
            << stems[i];
        EXPECT_NE(stems[i].front(), '-');
        std::string lower = stems[i];
        // The lambda takes an unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char may hold.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        folded.insert(lower);
    }
    EXPECT_EQ(folded.size(), names.size()) << "unique, whatever the case";
    // Here the name is graded alone, above it was one of ten. Equal stems show that the suffix
    // comes from the name, not from its position or its neighbours, so a student's page keeps its
    // address when the class changes.
    EXPECT_EQ(fileStems({"John Doe"}), std::vector<std::string>{stems[1]})
        << "the same name, the same file on every grading";
}

// ---- the worst rooms

RoomResult room(int missed, int runOver, Outcome outcome = Outcome::ok) {
    // The rooms of these tests differ in the squares missed, the squares run over and the outcome;
    // the other figures are fixed so that they cannot decide a comparison.
    return roomResult(0, {300, 20, missed, runOver, 100}, 0, 0, outcome);
}

// The third argument of worstRooms is how many rooms from the front are looked at, the fourth how
// many indexes it returns at most. What counts is the score lost against the reference in the same
// room, not the score itself.
TEST(WorstRooms, PutTheMostScoreLostFirstThenSquaresThenTheEarlierRoom) {
    // The reference sweeps every room but the third, where it misses 8.
    const std::vector<RoomResult> reference = {room(0, 0), room(0, 0), room(8, 0),
                                               room(0, 0), room(0, 0), room(0, 0)};
    const std::vector<RoomResult> own = {
        room(1, 0),                     // 1 point below
        room(0, 0, Outcome::crashed),   // 0 against 100: the worst
        room(8, 0),                     // level with the reference
        room(2, 2),                     // 1 point below, more squares lost than room 0
        room(0, 0),                     // level
        room(0, 0, Outcome::timedOut),  // past `among`
    };
    // Room 1 loses 100 points. Rooms 0 and 3 lose one each, and room 3 goes first with 2 + 2 = 4
    // squares lost against 1. Room 2 misses 8 squares, but so does the reference, so it is no
    // loss. Room 5 is outside the first five.
    EXPECT_EQ(worstRooms(own, reference, 5, 3), (std::vector<std::size_t>{1, 3, 0}));
    // Room 5 is now looked at as well, and the single place still goes to the earlier room 1.
    EXPECT_EQ(worstRooms(own, reference, 6, 1), (std::vector<std::size_t>{1}));
    // Asking for more rooms than there are gives the five that were looked at.
    EXPECT_EQ(worstRooms(own, reference, 5, 10), (std::vector<std::size_t>{1, 3, 0, 2, 4}))
        << "level rooms after, in order";
    // Without the reference's rooms there is nothing to measure a loss against, so no room is
    // picked.
    EXPECT_EQ(worstRooms(own, {}, 5, 3), std::vector<std::size_t>{});
}

// ---- grades.csv and the views of the board

// A class of three: one that sweeps all but one square of its two rooms, one
// whose name starts like a formula and crashes in one room, one that did not
// build; and the reference, which sweeps everything.
std::vector<Entry> smallClass() {
    // Makes an entry from its rooms. An empty list stands for a submission that did not build.
    const auto entry = [](std::string name, std::vector<RoomResult> rooms) {
        Entry e;
        e.name = std::move(name);
        // Has to be read before the rooms are moved into the entry below.
        e.built = !rooms.empty();
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            // Numbers the rooms by position, so that the same index is the same room for the whole
            // class, as when a class is graded on one set of seeds.
            rooms[i].number = 70001 + i;
        }
        e.rooms = std::move(rooms);
        // The walks hold one fingerprint and one detail per room; their lengths are taken from
        // e.rooms, so these lines must follow the move.
        e.walks.fingerprints.assign(e.rooms.size(), 0);
        e.walks.details.assign(e.rooms.size(), "");
        e.sourceShare = 0;
        return e;
    };
    // The tests rely on this order: index 2 is the submission that did not build, and some of them
    // change its name or its error.
    std::vector<Entry> entries = {
        entry("zoe", {room(4, 0), room(0, 0)}),
        entry("=HYPERLINK(\"x\")", {room(0, 0, Outcome::crashed), room(0, 0)}),
        entry("broken", {}),
        entry("reference", {room(0, 0), room(0, 0)}),
    };
    // PublishedBoard searches the published text for the word "expected" in this message, so the
    // two must be changed together.
    entries[2].firstError = "broken.cpp:1:1: error: expected";
    return entries;
}

TEST(GradesCsv, GivesEachStudentOneRowOfTheBoardsFiguresInNameOrder) {
    const std::vector<Entry> entries = smallClass();
    const Leaderboard board = makeLeaderboard(entries);
    const std::string csv = gradesCsv(board, entries);
    const std::vector<std::string> lines = splitLines(csv);
    // The header and three students. The reference is the fourth entry but gets no row.
    ASSERT_EQ(lines.size(), 4U) << csv;
    EXPECT_EQ(lines[0],
              "name,built,rank,rankLow,rankHigh,rooms,meanScore,percentOfReference,squaresLost,"
              "meanMoves,movesAboveLeast,ok,crashed,timed-out,move-limit,tampered,forbidden,"
              "memory-limit,not-run");
    // Looks at the raw line, before CSV parsing. The apostrophe in front keeps a spreadsheet from
    // running the name as a formula, and the quotes inside the quoted field are doubled.
    EXPECT_TRUE(lines[1].starts_with("\"'=HYPERLINK(\"\"x\"\")\",yes,")) << "inert: " << lines[1];

    const auto records = csvRecords(csv);
    ASSERT_EQ(records.size(), 3U);
    // The equals sign sorts before the letters, so this name comes first, followed by "broken" and
    // "zoe".
    EXPECT_EQ(records[0].at("name"), "'=HYPERLINK(\"x\")");
    EXPECT_EQ(records[1].at("name"), "broken");
    EXPECT_EQ(records[2].at("name"), "zoe");
    for (const auto& record : records) {
        SCOPED_TRACE(record.at("name"));
        // Each figure is the board's own cell.
        const std::string name = record.at("name") == "broken" ? "broken"
                                 : record.at("name") == "zoe"  ? "zoe"
                                                               : "=HYPERLINK(\"x\")";
        // Finds the student's row by the name in column 1. The board holds the name without the
        // apostrophe of the CSV, which is why it was turned back above; without a match this loop
        // would run past the last row.
        std::size_t row = 0;
        while (board.rows[row][1] != name) {
            ++row;
        }
        for (const char* column : {"rank", "rankLow", "rankHigh", "rooms", "meanScore",
                                   "squaresLost", "meanMoves", "ok", "crashed"}) {
            // Compared as text, so the number of decimals has to agree as well as the value.
            EXPECT_EQ(record.at(column), cellOf(board, row, column)) << column;
        }
    }
    EXPECT_EQ(records[2].at("built"), "yes");
    // The room with four missed squares scores 99 and the other 100, which makes a mean of 99.50.
    // The reference's mean is 100, so the percentage is the same figure.
    EXPECT_EQ(records[2].at("meanScore"), "99.50");
    EXPECT_EQ(records[2].at("percentOfReference"), "99.50");
    EXPECT_EQ(records[0].at("percentOfReference"), "50.00") << "a crashed room scores 0";
    EXPECT_EQ(records[0].at("crashed"), "1");
    EXPECT_EQ(records[1].at("built"), "no");
    // The reference takes a rank although it has no row here, so the last of three students is
    // fourth.
    EXPECT_EQ(records[1].at("rank"), "4");
    // A submission that did not build has an empty mean, which a gradebook can tell from a score
    // of 0.
    EXPECT_EQ(records[1].at("meanScore"), "");
    // The search minds case: the header's percentOfReference has a capital R and does not match.
    EXPECT_EQ(csv.find("reference"), std::string::npos) << "no reference row";
}

TEST(PublishedBoard, LeavesOutTwinsSourceSharesFlagsAndFirstErrors) {
    const std::vector<Entry> entries = smallClass();
    const Leaderboard board = makeLeaderboard(entries);
    const Leaderboard shown = publishedBoard(board);
    for (const char* column :
         {"twin", "twinRooms", "sourceTwin", "sourceShare", "flagged", "firstError"}) {
        EXPECT_EQ(std::count(shown.columns.begin(), shown.columns.end(), column), 0) << column;
    }
    // Publishing drops columns, not rows.
    ASSERT_EQ(shown.rows.size(), board.rows.size());
    for (std::size_t k = 0; k < shown.rows.size(); ++k) {
        EXPECT_EQ(shown.rows[k].size(), shown.columns.size());
        for (std::size_t i = 0; i < shown.columns.size(); ++i) {
            // Looks the cell up by its column's name on the full board. A column removed from the
            // header but not from the rows would shift the cells and show up here.
            EXPECT_EQ(shown.rows[k][i], cellOf(board, k, shown.columns[i])) << shown.columns[i];
        }
    }
    // Searches the finished text, so that the message would also be found if it had ended up in
    // some other column.
    EXPECT_EQ(leaderboardCsv(shown).find("expected"), std::string::npos) << "no first error";
}

TEST(ColumnLegend, ExplainsEveryColumnOfTheBoard) {
    const std::vector<Entry> entries = smallClass();
    // The loop's reference to the columns keeps the temporary board alive until the loop ends,
    // because it binds to a member of that board.
    for (const std::string& column : makeLeaderboard(entries).columns) {
        EXPECT_NE(columnMeaning(column), "") << column;
    }
    // An unknown column has an empty meaning, which is what lets the loop above notice a column
    // without an explanation.
    EXPECT_EQ(columnMeaning("nonsense"), "");
}

TEST(StudentPage, HoldsTheSubmissionsOwnTextsOnlyInsideItsData) {
    std::vector<Entry> entries = smallClass();
    // Name and error are changed before the board is made, so that the board carries them too.
    entries[2].name = "</script><script>alert(1)</script>";
    entries[2].firstError = "x.cpp:1: error: \x1b[2J</script>";
    const Leaderboard board = makeLeaderboard(entries);
    // The board's rows are in ranking order, and board.entries leads from a row to its index in
    // entries. The page is asked for by row, so the row of entry 2 is searched for first.
    std::size_t row = 0;
    while (entries[board.entries[row]].name != entries[2].name) {
        ++row;
    }
    StudentFiles files;
    // Besides the script end and the escape, the log holds one warning, which the page has to
    // count as 1.
    files.buildLog = "x.cpp:1: error: \x1b[2J</script><!--\nx.cpp:2: warning: unused\n";
    std::string error;
    const std::string page = studentPage(GradeOptions{}, board, entries, row, files, error);
    EXPECT_EQ(error, "");
    // The script ends in the name, the first error and the log would each add to this count if
    // they reached the page as they are.
    EXPECT_EQ(count(page, "</script>"), 3U)
        << "the shared script's, the data's and the page script's own ends only";
    EXPECT_EQ(page.find("\x1b"), std::string::npos);
    // The escape byte is written out as a backslash and x1b, and the data's own escaping doubles
    // that backslash. The literal here therefore spells two backslashes with four.
    EXPECT_NE(page.find("\\\\x1b[2J"), std::string::npos) << "the escape shown as text";
    EXPECT_NE(page.find(R"("warnings":1)"), std::string::npos);
    for (const Entry& other : entries) {
        if (other.name != "reference" && other.name != entries[2].name) {
            // Ten characters are just "=HYPERLINK", the part of that name before its quotes. The
            // full name would be escaped in the data, and a search for it would find nothing even
            // if it were there.
            EXPECT_EQ(page.find(other.name.substr(0, 10)), std::string::npos) << other.name;
        }
    }
}

// ---- the command line

TEST(PublishOptions, TakeAFolderAndPracticeOnlyWithIt) {
    const auto parse = [](std::vector<std::string_view> arguments) {
        return parseGradeOptions(arguments, 4);
    };
    const GradeOptions hidden = parse({"--out", "o", "--publish", "pub", "a.cpp"});
    EXPECT_EQ(hidden.error, "");
    EXPECT_EQ(hidden.publish, "pub");
    EXPECT_FALSE(hidden.practice);
    const GradeOptions practice = parse({"--practice", "--out", "o", "--publish", "p", "a.cpp"});
    EXPECT_EQ(practice.error, "");
    EXPECT_TRUE(practice.practice);
    EXPECT_EQ(parse({"--out", "o", "--practice", "a.cpp"}).error,
              "vacuum-grade: --practice says what --publish may show: give --publish FOLDER (see "
              "--help)");
    // An empty value and a missing one, as below where the option stands last, have messages of
    // their own.
    EXPECT_EQ(parse({"--out", "o", "--publish", "", "a.cpp"}).error,
              "vacuum-grade: --publish needs a folder name (see --help)");
    EXPECT_EQ(parse({"--out", "o", "a.cpp", "--publish"}).error,
              "vacuum-grade: --publish needs a value (see --help)");
}

TEST(PublishRefusal, RefusesAFolderThatIsTheResultsOrHoldsThem) {
    const TempFolder folder;
    struct Case {
        std::string out, publish;
        bool refused;
    };
    const std::string root = folder.path().string();
    // Neither folder may be the other or lie inside it. A trailing slash and a detour through ".."
    // do not hide that they are the same, while /outside merely begins with the letters of /out
    // and is allowed. The paths are judged although the test creates none of these folders.
    const Case cases[] = {
        {root + "/out", root + "/out", true},         {root + "/out", root + "/out/", true},
        {root + "/out", root + "/out/../out", true},  {root + "/out", root + "/out/public", true},
        {root + "/out/results", root + "/out", true}, {root + "/out", root + "/public", false},
        {root + "/out", root + "/outside", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + " " + c.publish);
        GradeOptions options;
        options.out = c.out;
        options.publish = c.publish;
        EXPECT_EQ(!publishRefusal(options).empty(), c.refused) << publishRefusal(options);
    }
    GradeOptions onFile;
    onFile.out = root + "/out";
    // Here the path exists but is a file, which is refused for a reason of its own.
    onFile.publish = folder.write("index.html", "a file");
    EXPECT_EQ(publishRefusal(onFile),
              "vacuum-grade: --publish " + onFile.publish + " is not a folder");
}

TEST(HiddenRoomsWarning, WarnsOfSeedsThatVacuumEvalTakesByDefault) {
    struct Case {
        std::uint64_t firstSeed, rooms;
        bool practice;
        bool warned;
    };
    // The warning depends on whether the seeds meet 1 to 1000. Five rooms from 1000 use seeds 1000
    // to 1004 and share one with that range; from 1001 they share none. Practice rooms are meant
    // to be seen, so the last case is not warned of.
    const Case cases[] = {{1, 30, false, true},
                          {1000, 5, false, true},
                          {1001, 5, false, false},
                          {70001, 10000, false, false},
                          {1, 30, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstSeed) + " " + std::to_string(c.rooms));
        GradeOptions options;
        options.publish = "pub";
        options.firstSeed = c.firstSeed;
        options.rooms = c.rooms;
        options.practice = c.practice;
        EXPECT_EQ(!hiddenRoomsWarning(options).empty(), c.warned);
    }
    GradeOptions unpublished;
    EXPECT_EQ(hiddenRoomsWarning(unpublished), "");
}

TEST(StudentNames, RefuseTheNamesOfTheFilesAndFolderOfTheStudentsViews) {
    const TempFolder folder;
    for (const char* name : {"grades.csv", "students"}) {
        SCOPED_TRACE(name);
        // The name of a submission is its file name without .cpp, so this file hands in one called
        // "grades.csv". Its results folder would take the place of the gradebook in the output
        // folder.
        const std::string path = folder.write(std::string(name) + ".cpp", "void sweepGrid() {}\n");
        const Submissions found = findSubmissions({path}, folder.path() / "out");
        EXPECT_NE(found.error.find("is named '" + std::string(name) + "'"), std::string::npos)
            << found.error;
    }
}

// ---- a class graded end to end

constexpr int classRooms = 20;
// Twenty rooms from here use the seeds 424242 to 424261. They share the digits 4242, which the
// publishing test searches for, so a change of seed or of classRooms must keep such a common part.
constexpr const char* firstSeed = "424242";

// The class of tests/grade_class, the renamed twin handed in as "John Doe",
// graded on seeds the students have not seen, with the view for them
// published into pub/.
class PublishClass : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_BOX();
        // Works on a copy, since the rename below must not touch the class in the source tree.
        fs::copy(VACUUM_GRADE_CLASS, root() / "class", fs::copy_options::recursive);
        fs::rename(root() / "class/copycat.cpp", root() / "class/John Doe.cpp");
    }

    const fs::path& root() const { return folder_.path(); }
    fs::path out() const { return root() / "out"; }
    fs::path pub() const { return root() / "pub"; }

    // Runs the program from inside the temporary folder, where the relative names out, pub and
    // class are found. Calls within one test share these folders, so a later call meets the
    // results and pages of the earlier one.
    ProgramRun grade(const std::string& more = "") const {
        std::string tail = "--out out --rooms " + std::to_string(classRooms) + " --first-seed " +
                           firstSeed + " --jobs 4 --publish pub " + more;
        for (const char* submission :
             {"class/bfs.cpp", "class/John Doe.cpp", "class/broken.cpp", "class/crashy"}) {
            // Quoted because of the space in "John Doe.cpp", which the shell would split.
            tail += " " + quoted(submission);
        }
        return runProgram(VACUUM_GRADE_PROGRAM, tail, "cd " + quoted(root().string()) + " && ");
    }

    // Every file's text under the folder, by its path.
    static std::map<std::string, std::string> filesUnder(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& file : fs::recursive_directory_iterator(folder)) {
            if (file.is_regular_file()) {
                // Two of these maps are equal when both the paths and the contents agree, so one
                // comparison covers a whole folder.
                files[file.path().string()] = readFile(file.path());
            }
        }
        return files;
    }

private:
    TempFolder folder_;
};

const std::vector<std::string> students = {"bfs", "John Doe", "broken", "crashy"};

TEST_F(PublishClass, GivesEachStudentAPageOfTheirOwnAndTheGradebookItsRows) {
    const ProgramRun run = grade();
    // The status this class ends with, having one submission that does not build and one that
    // crashes; bfs alone ends with 0 in the last test.
    ASSERT_EQ(run.status, 3) << run.err;

    const auto grades = csvRecords(readFile(out() / gradesFile));
    ASSERT_EQ(grades.size(), students.size()) << "one row per student, no reference";
    std::vector<std::string> names;
    for (const auto& record : grades) {
        names.push_back(record.at("name"));
    }
    // Capitals sort before small letters, so this is not the order in which the class was handed
    // in.
    EXPECT_EQ(names, (std::vector<std::string>{"John Doe", "bfs", "broken", "crashy"}));
    EXPECT_EQ(grades[3].at("rooms"), std::to_string(classRooms));
    // The two add up to 20, so the crashing student's rooms had no other outcome.
    EXPECT_EQ(std::stoi(grades[3].at("ok")) + std::stoi(grades[3].at("crashed")), classRooms);
    EXPECT_GT(std::stoi(grades[3].at("crashed")), 0);
    EXPECT_EQ(grades[2].at("built"), "no");

    const std::vector<std::string> stems = fileStems(students);
    for (std::size_t i = 0; i < students.size(); ++i) {
        SCOPED_TRACE(students[i]);
        const std::string page = readFile(out() / studentsFolder / (stems[i] + ".html"));
        // The searches for absent text below would all succeed on an empty page, so it has to hold
        // something first.
        ASSERT_FALSE(page.empty());
        EXPECT_NE(page.find("{\"name\":\"" + students[i] + "\""), std::string::npos);
        for (const std::string& other : students) {
            if (other != students[i]) {
                // A plain search of the whole page: its fixed wording must not contain a
                // classmate's name either, such as the word "broken".
                EXPECT_EQ(page.find(other), std::string::npos) << "holds " << other;
            }
        }
        EXPECT_EQ(page.find("sourceTwin"), std::string::npos);
        EXPECT_EQ(page.find("vsNext"), std::string::npos);
        EXPECT_EQ(count(page, "</script>"), 3U) << "the shared script's, the data's, the page's";
        // Both replay pages, escaped in the data.
        EXPECT_EQ(count(page, R"(id=\"vacuum-replay\")"), students[i] == "broken" ? 0U : 2U);
    }
    const std::string crashy = readFile(out() / studentsFolder / "crashy.html");
    // The raw string needs the delimiter x, because the text itself contains a parenthesis
    // followed by a quote, which would end a plain one.
    EXPECT_NE(crashy.find(R"x("outcome":"crashed","detail":"signal SIGABRT (Aborted)")x"),
              std::string::npos);
    const std::string broken = readFile(out() / studentsFolder / "broken.html");
    EXPECT_NE(broken.find("broken.cpp:6:"), std::string::npos) << "its build's errors";

    // A student no longer graded loses the page.
    std::ofstream(out() / studentsFolder / "gone.html") << "old";
    ASSERT_EQ(grade().status, 3);
    EXPECT_FALSE(fs::exists(out() / studentsFolder / "gone.html"));
}

TEST_F(PublishClass, PublishesNoSeedTwinOrLogOfHiddenRoomsAndWalksOfPracticeOnes) {
    const ProgramRun hidden = grade();
    ASSERT_EQ(hidden.status, 3) << hidden.err;
    // The seeds lie far above 1000, so hiding the rooms gives no warning.
    EXPECT_EQ(hidden.err.find("published as hidden"), std::string::npos) << hidden.err;
    const auto published = filesUnder(pub());
    ASSERT_EQ(published.size(), 2U) << "index.html and leaderboard.csv";
    const std::string buildLog = readFile(out() / "broken/build.log");
    // Makes sure that the compiler's message exists in the teacher's files; otherwise its absence
    // from the published ones would prove nothing.
    ASSERT_NE(buildLog.find("error: expected"), std::string::npos);
    for (const auto& [path, text] : published) {
        SCOPED_TRACE(path);
        for (const char* absent : {"4242", "twin", "Twin", "sourceShare", "flagged", "firstError",
                                   "error: expected", "SIGABRT", "crashy/", "walks", "moves\":"}) {
            // The name crashy has to appear, as checked below, so the list has it with a slash, as
            // a path into the results.
            EXPECT_EQ(text.find(absent), std::string::npos) << absent;
        }
        for (const std::string& name : students) {
            EXPECT_NE(text.find(name), std::string::npos) << "ranked: " << name;
        }
    }
    const auto board = csvRecords(published.at((pub() / "leaderboard.csv").string()));
    // The students and the reference, which is a row of the published board though not of the
    // gradebook.
    ASSERT_EQ(board.size(), students.size() + 1);
    EXPECT_EQ(board[0].at("name"), "reference");
    EXPECT_EQ(board[1].at("rank"), "2");
    // The teacher's view keeps everything.
    EXPECT_NE(readFile(out() / "leaderboard.csv").find("sourceTwin"), std::string::npos);

    // Practice rooms: their seeds and every walk, beside the same rows.
    const ProgramRun again = grade("--practice");
    ASSERT_EQ(again.status, 3);
    EXPECT_NE(again.err.find("reusing the results of crashy"), std::string::npos)
        << "what is published changes no result: " << again.err;
    const auto practice = filesUnder(pub());
    // Five rows less the one that did not build leave four replay pages, beside index.html and
    // leaderboard.csv.
    EXPECT_EQ(practice.size(), 2U + 4U) << "a replay page per built row, the reference's too";
    EXPECT_NE(practice.at((pub() / "index.html").string()).find(R"("firstSeed":424242)"),
              std::string::npos);
    EXPECT_EQ(practice.at((pub() / publishedReplays / "crashy.html").string()),
              readFile(out() / "crashy/replay.html"));
    // Practice adds seeds and walks but leaves the published table the same to the byte.
    EXPECT_EQ(practice.at((pub() / "leaderboard.csv").string()),
              published.at((pub() / "leaderboard.csv").string()));

    // Hidden again: no walk of the practice publishing stays.
    ASSERT_EQ(grade().status, 3);
    // Replay pages left over from the practice run would be extra paths in the map and make it
    // differ.
    EXPECT_EQ(filesUnder(pub()), published);
}

TEST_F(PublishClass, RefusesToPublishIntoTheResultsAndWarnsOfSeenSeeds) {
    const ProgramRun into =
        runProgram(VACUUM_GRADE_PROGRAM,
                   "--out out --publish out/public " + quoted((root() / "class/bfs.cpp").string()),
                   "cd " + quoted(root().string()) + " && ");
    EXPECT_EQ(into.status, 2);
    EXPECT_EQ(into.out, "");
    EXPECT_EQ(into.err,
              "vacuum-grade: --publish out/public is not apart from --out out: the teacher's "
              "results would be published with the students' view\n");
    // The refusal comes before any grading, so not even the output folder is made.
    EXPECT_FALSE(fs::exists(root() / "out"));

    const ProgramRun seen = runProgram(
        VACUUM_GRADE_PROGRAM,
        "--out out --rooms 3 --publish pub " + quoted((root() / "class/bfs.cpp").string()),
        "cd " + quoted(root().string()) + " && ");
    EXPECT_EQ(seen.status, 0) << seen.err;
    // No first seed is given, and three rooms come out as seeds 1 to 3. This is a warning and not
    // a refusal: the run still ends with status 0.
    EXPECT_NE(seen.err.find("vacuum-grade: the rooms are published as hidden, but seeds 1 to 3 "
                            "include those vacuum-eval evaluates by default (1 to 1000)"),
              std::string::npos)
        << seen.err;
}

}  // namespace
