#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "build.h"
#include "build_box.h"
#include "evaluation.h"
#include "exit_status.h"
#include "files.h"
#include "grade_build.h"
#include "grade_options.h"
#include "grades.h"
#include "leaderboard.h"
#include "page.h"
#include "progress_line.h"
#include "publish.h"
#include "reference_source.h"
#include "results_layout.h"
#include "reuse.h"
#include "room_data.h"
#include "safe_text.h"
#include "similarity.h"
#include "student_page.h"
#include "submissions.h"
#include "table.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

// The rooms shown side by side are those whose log the rooms' data keeps.
static_assert(maxSideBySideRooms <= maxDataWalks);

// A line on standard error that the next one overwrites, when that is a terminal.
class Progress {
public:
    void show(const std::string& line) { line_.show("vacuum-grade: " + safeText(line)); }
    void clear() { line_.clear(); }
    bool shown() const { return line_.shown(); }

private:
    ProgressLine line_;
};

// Prints a line on standard error, made safe to show: it may quote what a
// submission's build or evaluation said.
void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", safeText(line).c_str());
}

std::string seconds(double value) {
    return std::to_string(static_cast<long long>(value + 0.5)) + " s";
}

// Builds the gradings that are not reused. Returns "" or what went wrong.
std::string buildAllFresh(std::vector<Grading>& gradings, const GradeOptions& options,
                          Progress& progress) {
    std::vector<BuildTask> tasks;
    std::vector<Grading*> building;
    for (Grading& grading : gradings) {
        if (grading.reused != Reuse::none || grading.submission == nullptr) {
            continue;
        }
        if (const std::string& refusal = grading.refusal; !refusal.empty()) {
            // Not built, and never reused: no stamp is saved.
            grading.firstError = refusal;
            if (const std::string written =
                    writeTextFile(grading.folder + "/" + std::string(buildLogFile),
                                  "vacuum-grade: " + refusal + "\n");
                !written.empty()) {
                return written;
            }
            continue;
        }
        const std::string folder = grading.folder + "/" + std::string(sourceFolder);
        tasks.push_back({folder, grading.submission->source, grading.program,
                         grading.folder + "/" + std::string(buildLogFile),
                         grading.folder + "/" + std::string(objectsFolder)});
        building.push_back(&grading);
    }
    std::string error;
    const std::vector<BuildOutcome> outcomes = buildAll(
        tasks, options.jobs, buildLimits(options),
        [&](std::size_t done) {
            progress.show("built " + std::to_string(done) + " of " + std::to_string(tasks.size()) +
                          " submissions");
        },
        error);
    progress.clear();
    if (!error.empty()) {
        return "vacuum-grade: " + error;
    }
    for (std::size_t i = 0; i < building.size(); ++i) {
        building[i]->built = outcomes[i].built;
        building[i]->firstError = outcomes[i].firstError;
        if (const std::string saved =
                saveSeconds(building[i]->folder, buildSecondsFile, outcomes[i].seconds);
            !saved.empty()) {
            return saved;
        }
        if (!outcomes[i].built) {
            const std::string saved = saveStamp(building[i]->folder, building[i]->build,
                                                building[i]->settings, notBuiltStatus);
            if (!saved.empty()) {
                return saved;
            }
        }
    }
    return "";
}

// Evaluates the built gradings that are not reused, several at once (see
// evaluateSubmissions), and saves each one's stamp and time. Returns "" or
// what went wrong.
std::string evaluateFreshSubmissions(std::vector<Grading>& gradings, const GradeOptions& options,
                                     Progress& progress) {
    std::vector<Grading*> pending;
    std::vector<EvaluationTask> tasks;
    for (Grading& grading : gradings) {
        if (grading.reused != Reuse::all && grading.built) {
            pending.push_back(&grading);
            tasks.push_back({grading.name, grading.program, grading.folder});
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const double total = static_cast<double>(pending.size()) * static_cast<double>(options.rooms);
    const auto shown = [&](std::uint64_t rooms, std::size_t ended) {
        const double done = static_cast<double>(rooms);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        std::string line = "evaluated " + std::to_string(ended) + " of " +
                           std::to_string(pending.size()) + " submissions, " +
                           std::to_string(rooms) + " of " +
                           std::to_string(static_cast<std::uint64_t>(total)) + " rooms";
        if (done > 0) {
            line += ", about " + seconds(spent.count() * (total - done) / done) + " left";
        }
        progress.show(line);
    };
    const auto finished = [&](std::size_t task, double time) {
        const Grading& grading = *pending[task];
        std::string error = saveSeconds(grading.folder, evaluationSecondsFile, time);
        if (error.empty()) {
            error = saveStamp(grading.folder, grading.build, grading.settings, builtStatus);
        }
        return error;
    };
    const std::string error = evaluateSubmissions(
        tasks, options, finished,
        progress.shown() ? std::function<void(std::uint64_t, std::size_t)>(shown) : nullptr);
    progress.clear();
    return error.empty() || error.starts_with("vacuum-grade: ") ? error : "vacuum-grade: " + error;
}

// Reads back every grading's results into the leaderboard's entries.
std::string loadEntries(const std::vector<Grading>& gradings, std::vector<Entry>& entries) {
    for (const Grading& grading : gradings) {
        Entry entry;
        entry.name = grading.name;
        entry.built = grading.built;
        entry.firstError = grading.firstError;
        if (grading.submission != nullptr) {
            entry.warnings = static_cast<int>(countWarnings(
                readTextFile(grading.folder + "/" + std::string(buildLogFile)).value_or("")));
        }
        entry.buildSeconds = readSeconds(grading.folder, buildSecondsFile);
        entry.evaluationSeconds = readSeconds(grading.folder, evaluationSecondsFile);
        if (grading.built) {
            entry.walks =
                readWalks(grading.folder + "/" + std::string(roomsDataFile), maxSideBySideRooms);
            if (!entry.walks.error.empty()) {
                return entry.walks.error;
            }
            CsvRooms rooms = readEvaluation(grading.folder, entry.walks);
            if (!rooms.error.empty()) {
                return rooms.error;
            }
            entry.rooms = std::move(rooms.rooms);
        }
        entries.push_back(std::move(entry));
    }
    return "";
}

// Compares every grading's source with the others' by `tester` and gives
// each entry its source twin. Not measured (the shares left at -1) when the
// tester is missing or fails, which the latter says in a line. Run afresh
// each time, over every source: it takes milliseconds, and a source twin may
// change with any other submission.
void measureSources(const std::vector<Grading>& gradings, std::vector<Entry>& entries,
                    const std::string& tester) {
    for (std::size_t i = 0; i < gradings.size(); ++i) {
        const Grading& grading = gradings[i];
        if (grading.submission == nullptr) {
            entries[i].source = std::string(referenceSource);
        } else if (grading.refusal.empty()) {
            entries[i].source = submissionSource(*grading.submission,
                                                 grading.folder + "/" + std::string(sourceFolder));
        }
    }
    if (tester.empty()) {
        return;
    }
    // By name, so that the files compared do not depend on the command line's order.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
    std::vector<SourceText> texts;
    for (const std::size_t i : order) {
        texts.push_back({entries[i].name, entries[i].source});
    }
    std::error_code failed;
    const fs::path scratch = fs::temp_directory_path(failed);
    const Similarity similarity =
        compareSources(tester, texts, failed ? "/tmp" : scratch.string(), similarityTimeout);
    if (!similarity.error.empty()) {
        say("vacuum-grade: the source twins are left empty: " + similarity.error);
        return;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        Entry& entry = entries[order[k]];
        const SourceTwin& twin = similarity.twins[k];
        entry.sourceShare = twin.share;
        entry.sourceTwin = twin.twin == SourceTwin::npos ? "" : entries[order[twin.twin]].name;
    }
}

// Checks what grading needs before anything is written, and says what may
// surprise. Returns "" or the refusal.
std::string refuseBeforeGrading(const GradeOptions& options, const Submissions& submissions) {
    if (const std::string unavailable = boxUnavailable(); !unavailable.empty()) {
        return "vacuum-grade: " + unavailable;
    }
    if (!submissions.error.empty()) {
        return submissions.error;
    }
    if (const std::string refusal = publishRefusal(options); !refusal.empty()) {
        return refusal;
    }
    if (const std::string warning = hiddenRoomsWarning(options); !warning.empty()) {
        say(warning);
    }
    return "";
}

// Says what each grading reuses and makes its folder ready for what it does
// afresh (see prepareFolder). Returns "" or what went wrong.
std::string prepareFolders(std::vector<Grading>& gradings) {
    for (Grading& grading : gradings) {
        if (const std::string note = reuseNote(grading); !note.empty()) {
            say(note);
        }
        if (grading.reused == Reuse::all) {
            continue;
        }
        const bool refused = !grading.refusal.empty();
        if (const std::string error =
                prepareFolder(grading.folder, refused ? nullptr : grading.submission,
                              grading.reused == Reuse::build, grading.refusal);
            !error.empty()) {
            return error;
        }
    }
    return "";
}

// Writes the leaderboard's CSV and page, grades.csv, the students' pages and,
// with --publish, the published view. Returns "" or what went wrong.
std::string writeResults(const GradeOptions& options, const Leaderboard& board,
                         const std::vector<Entry>& entries) {
    const fs::path out(options.out);
    std::string error = writeTextFile((out / leaderboardCsvFile).string(), leaderboardCsv(board));
    if (error.empty()) {
        error = writeTextFile((out / leaderboardPageFile).string(),
                              leaderboardPage(options, board, entries));
    }
    if (error.empty()) {
        error = writeTextFile((out / gradesFile).string(), gradesCsv(board, entries));
    }
    if (error.empty()) {
        error = writeStudentPages(options, board, entries);
    }
    if (error.empty() && !options.publish.empty()) {
        error = publishView(options, board, entries);
    }
    return error;
}

// Tells whether every submission built and every room of every entry is ok.
bool allOk(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        if (!entry.built) {
            return false;
        }
        for (const RoomResult& room : entry.rooms) {
            if (room.outcome != Outcome::ok) {
                return false;
            }
        }
    }
    return true;
}

int grade(const GradeOptions& options) {
    const Submissions submissions = findSubmissions(options.submissions, options.out);
    if (const std::string refusal = refuseBeforeGrading(options, submissions); !refusal.empty()) {
        say(refusal);
        return exitBadInput;
    }
    const std::string tester = findSimilarityTester();
    if (tester.empty()) {
        say("vacuum-grade: " + std::string(similarityTester) +
            " is not installed (Debian's package similarity-tester): the source twins are left "
            "empty");
    }
    std::error_code made;
    fs::create_directories(options.out, made);
    if (made) {
        say("vacuum-grade: cannot make " + options.out + ": " + made.message());
        return exitCannotWrite;
    }
    // A build's limits decide whether it builds, as much as the build settings do.
    const std::string identity = fingerprint(buildIdentity() + limitsRecord(buildLimits(options)));
    std::vector<Grading> gradings =
        planGradings(submissions.list, options, identity, std::string(referenceProgram));
    if (const std::string error = prepareFolders(gradings); !error.empty()) {
        say(error);
        return exitCannotWrite;
    }

    Progress progress;
    std::string error = buildAllFresh(gradings, options, progress);
    if (error.empty()) {
        error = evaluateFreshSubmissions(gradings, options, progress);
    }
    std::vector<Entry> entries;
    if (error.empty()) {
        error = loadEntries(gradings, entries);
    }
    Leaderboard board;
    if (error.empty()) {
        measureSources(gradings, entries, tester);
        board = makeLeaderboard(entries, static_cast<int>(options.copyThreshold));
        error = writeResults(options, board, entries);
    }
    if (!error.empty()) {
        say(error);
        return exitCannotWrite;
    }
    const std::string table = leaderboardTable(board);
    std::fwrite(table.data(), 1, table.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say("vacuum-grade: cannot write to standard output");
        return exitCannotWrite;
    }
    return allOk(entries) ? exitOk : exitNotAllOk;
}

}  // namespace

// Builds, evaluates and ranks a class's submissions.
int run(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const GradeOptions options = parseGradeOptions(arguments, usableCores());
    if (!options.error.empty()) {
        say(options.error);
        return exitBadInput;
    }
    if (options.help) {
        std::fwrite(gradeUsage.data(), 1, gradeUsage.size(), stdout);
        return std::fflush(stdout) == 0 ? exitOk : exitCannotWrite;
    }
    return grade(options);
}

}  // namespace vacuum::grade

int main(int argc, char** argv) {
    return vacuum::grade::run(argc, argv);
}
