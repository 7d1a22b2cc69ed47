#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare.h"
#include "console.h"
#include "csv.h"
#include "csv_input.h"
#include "exit_status.h"
#include "options.h"
#include "pool.h"
#include "replay.h"
#include "room_data.h"
#include "room_file.h"
#include "room_program.h"
#include "room_source.h"
#include "safe_text.h"
#include "summary.h"

namespace vacuum::eval {

namespace {

// Refuses, naming both, an output of the run that is the room file under any
// name: the replay page would replace it, the rooms' data or standard output
// (a file) change it.
bool checkOutputs(const EvalOptions& options, const RoomFile& file) {
    struct stat output {};
    if (!options.roomsDataFile.empty() && ::stat(options.roomsDataFile.c_str(), &output) == 0 &&
        file.isSameAs(output)) {
        std::fprintf(stderr, "vacuum-eval: --rooms-data %s would write over the room file %s\n",
                     options.roomsDataFile.c_str(), file.path().c_str());
        return false;
    }
    if (!options.replayFile.empty() && ::stat(options.replayFile.c_str(), &output) == 0 &&
        file.isSameAs(output)) {
        std::fprintf(stderr, "vacuum-eval: --replay %s would write over the room file %s\n",
                     options.replayFile.c_str(), file.path().c_str());
        return false;
    }
    if (::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) && file.isSameAs(output)) {
        std::fprintf(stderr,
                     "vacuum-eval: standard output is the room file %s, which the run reads\n",
                     file.path().c_str());
        return false;
    }
    return true;
}

// Reads the whole room file once before any room runs, so that a bad file is
// refused before anything is printed. Returns the rooms to evaluate, or 0
// after printing the refusal.
std::uint64_t checkRoomFile(const EvalOptions& options, const RoomFile& file) {
    FileRooms rooms(file, options.rooms);
    RoomJob job;
    while (rooms.next(job)) {
    }
    if (!rooms.error().empty()) {
        std::fprintf(stderr, "%s\n", rooms.error().c_str());
        return 0;
    }
    return rooms.read();
}

void printNote(const RoomResult& room, Numbering numbering) {
    const std::string_view outcome = outcomeName(room.outcome);
    std::fprintf(stderr, "vacuum-eval: %s: %.*s%s%s\n", roomName(numbering, room.number).c_str(),
                 static_cast<int>(outcome.size()), outcome.data(), room.detail.empty() ? "" : ": ",
                 safeText(room.detail).c_str());
}

// --summarize: prints the summary of the CSV files, as one run over all
// their rooms would. Returns the exit status.
int summarizeFiles(const EvalOptions& options) {
    const CsvRooms input = readCsvFiles(options.inputs);
    if (!input.error.empty()) {
        std::fprintf(stderr, "%s\n", input.error.c_str());
        return exitBadInput;
    }
    Summary summary(input.numbering);
    for (const RoomResult& room : input.rooms) {
        summary.add(room);
    }
    summary.print(stdout);
    return finishOutput("vacuum-eval") ? exitOk : exitCannotWrite;
}

// --compare: prints how the strategies of the two CSV files compare on their
// rooms. Returns the exit status.
int compareTwoFiles(const EvalOptions& options) {
    const CsvRooms a = readCsvFiles({options.inputs[0]});
    const CsvRooms b = a.error.empty() ? readCsvFiles({options.inputs[1]}) : CsvRooms{};
    std::string error;
    const std::string text = compareStrategies(a, b, options.inputs[0], options.inputs[1], error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exitBadInput;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return finishOutput("vacuum-eval") ? exitOk : exitCannotWrite;
}

// Opens the room program that runs the rooms: --strategy's, or this
// program's own beside it. Returns its descriptor, or -1 after printing the
// refusal.
int openProgram(const EvalOptions& options, const char* argv0) {
    const std::string path =
        options.strategy.empty() ? besideThisProgram(argv0, VACUUM_ROOM_PROGRAM) : options.strategy;
    std::string refusal;
    const int program = openRoomProgram(path, refusal);
    if (program < 0) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
    }
    return program;
}

// The rooms that an evaluation runs, in their order: generated from seeds,
// or those of a room file.
struct Rooms {
    Numbering numbering = Numbering::seeds;
    std::uint64_t count = 0;             // rooms to run
    std::optional<RoomFile> file;        // the room file, if the rooms are its
    std::optional<FileRooms> fromFile;   // the room file's rooms, read as they run
    std::optional<SeedRooms> fromSeeds;  // else the seeds' rooms

    RoomSource& source() { return fromFile ? static_cast<RoomSource&>(*fromFile) : *fromSeeds; }
};

// Sets up the rooms that the options name. A room file is read whole first,
// and refused if it is bad or an output would write over it. Returns false
// after printing the refusal.
bool openRooms(const EvalOptions& options, Rooms& rooms) {
    rooms.count = options.rooms;
    if (options.roomFile.empty()) {
        rooms.fromSeeds.emplace(options.firstSeed, rooms.count);
        return true;
    }
    rooms.numbering = Numbering::file;
    rooms.file.emplace(options.roomFile);
    if (!rooms.file->error().empty()) {
        std::fprintf(stderr, "%s\n", rooms.file->error().c_str());
        return false;
    }
    if (!checkOutputs(options, *rooms.file)) {
        return false;
    }
    rooms.count = checkRoomFile(options, *rooms.file);
    if (rooms.count == 0) {
        return false;
    }
    rooms.fromFile.emplace(*rooms.file, rooms.count);
    return true;
}

// The files that an evaluation writes beside standard output, each only when
// the options ask for it.
struct Outputs {
    std::unique_ptr<ReplayWriter> replay;  // the replay page
    std::unique_ptr<RoomDataWriter> data;  // the rooms' data
};

// Opens the outputs that the options ask for. Returns false after printing
// the refusal.
bool openOutputs(const EvalOptions& options, Numbering numbering, Outputs& outputs) {
    if (!options.replayFile.empty()) {
        outputs.replay = std::make_unique<ReplayWriter>(options.replayFile, numbering,
                                                        options.roomFile, options.name);
        if (!outputs.replay->error().empty()) {
            std::fprintf(stderr, "%s\n", outputs.replay->error().c_str());
            return false;
        }
    }
    if (!options.roomsDataFile.empty()) {
        outputs.data = std::make_unique<RoomDataWriter>(options.roomsDataFile, numbering);
        if (!outputs.data->error().empty()) {
            std::fprintf(stderr, "%s\n", outputs.data->error().c_str());
            return false;
        }
    }
    return true;
}

// Returns how the pool runs `rooms` rooms with `program`, as the options say.
// Only the rooms that the page or the data show move by move are logged.
PoolSettings poolSettings(const EvalOptions& options, std::uint64_t rooms, int program,
                          const Outputs& outputs) {
    PoolSettings settings;
    settings.jobs = options.jobs;
    settings.rooms = rooms;
    settings.program = program;
    settings.maxTimeouts = options.maxTimeouts;
    settings.stderrLimit = options.stderrLimit * 1024;
    WatchSettings& watch = settings.watch;
    watch.timeLimit = options.timeLimit;
    watch.memoryLimit = options.memoryLimit;
    watch.run.transcript = options.mode == Mode::transcript;
    watch.run.maxMoves = options.maxMoves;
    watch.run.logMoves = outputs.replay != nullptr || outputs.data != nullptr;
    watch.loggedRooms = std::max(outputs.replay != nullptr ? maxReplayRooms : 0,
                                 outputs.data != nullptr ? std::uint64_t{maxDataWalks} : 0);
    return settings;
}

// What the rooms handed on add up to.
struct Tally {
    Summary summary;    // their sums, for summary mode
    bool allOk = true;  // whether every one ended ok
};

// Hands a room on to the mode's output (a CSV row, its transcript, or the
// summary's sums), with a note on standard error when it did not end ok
// (not in summary mode, which counts them), and to the page and the data.
void handOn(const EvalOptions& options, Numbering numbering, Outputs& outputs, Tally& tally,
            const RoomRecord& room) {
    tally.allOk = tally.allOk && room.result.outcome == Outcome::ok;
    switch (options.mode) {
        case Mode::csv: printCsvRow(stdout, numbering, room.result); break;
        case Mode::transcript: {
            const std::string transcript = safeLines(room.transcript);
            std::fwrite(transcript.data(), 1, transcript.size(), stdout);
            break;
        }
        default: tally.summary.add(room.result); break;
    }
    if (options.mode != Mode::summary && room.result.outcome != Outcome::ok &&
        room.result.outcome != Outcome::notRun) {
        printNote(room.result, numbering);
    }
    if (outputs.replay != nullptr) {
        outputs.replay->add(room);
    }
    if (outputs.data != nullptr) {
        outputs.data->add(room);
    }
}

// Runs every room with `program`, handing each on in its order (after the
// CSV's header, in CSV mode), and returns how the run ended.
PoolEnd runEvaluation(const EvalOptions& options, Rooms& rooms, int program, Outputs& outputs,
                      Tally& tally) {
    if (options.mode == Mode::csv) {
        printCsvHeader(stdout, rooms.numbering);
    }
    return runRooms(
        rooms.source(), poolSettings(options, rooms.count, program, outputs),
        [&](const RoomRecord& room) { handOn(options, rooms.numbering, outputs, tally, room); });
}

// Prints on standard error what ended the run short, if anything: the pool's
// error, the rooms left not run past the budget of timed-out rooms, and the
// room file's fault. Returns whether the room file failed.
bool printEndNotes(const EvalOptions& options, const PoolEnd& end, const Rooms& rooms) {
    if (!end.error.empty()) {
        std::fprintf(stderr, "%s\n", end.error.c_str());
    }
    if (end.notRun > 0) {
        std::fprintf(stderr, "vacuum-eval: stopped after %llu %s timed out: %llu %s not run\n",
                     static_cast<unsigned long long>(options.maxTimeouts),
                     options.maxTimeouts == 1 ? "room" : "rooms",
                     static_cast<unsigned long long>(end.notRun),
                     end.notRun == 1 ? "room" : "rooms");
    }
    // The file was read whole before; it can only fail now if it changed since.
    const bool fileFailed = rooms.fromFile && !rooms.fromFile->error().empty();
    if (fileFailed) {
        std::fprintf(stderr, "%s\n", rooms.fromFile->error().c_str());
    }
    return fileFailed;
}

// Prints the summary in summary mode, and, if a signal stopped the run, how
// far it came: on standard output after the summary, else on standard error.
void printSummary(const EvalOptions& options, const Summary& summary, const PoolEnd& end,
                  std::uint64_t rooms) {
    if (options.mode == Mode::summary) {
        summary.print(stdout);
    }
    if (end.signal != 0) {
        std::fprintf(options.mode == Mode::summary ? stdout : stderr,
                     "%sinterrupted after %llu of %llu rooms\n",
                     options.mode == Mode::summary ? "Evaluation " : "vacuum-eval: ",
                     static_cast<unsigned long long>(end.rooms),
                     static_cast<unsigned long long>(rooms));
    }
}

// Finishes standard output, then puts the page and the data in place.
// Returns whether all of it was written, after printing what was not.
bool finishFiles(Outputs& outputs) {
    bool written = finishOutput("vacuum-eval");
    if (outputs.replay != nullptr && !outputs.replay->finish()) {
        std::fprintf(stderr, "%s\n", outputs.replay->error().c_str());
        written = false;
    }
    if (outputs.data != nullptr && !outputs.data->finish()) {
        std::fprintf(stderr, "%s\n", outputs.data->error().c_str());
        written = false;
    }
    return written;
}

// Returns the exit status of an evaluation: a failed output or pool first,
// then a room file that failed, then a stop by a signal, then whether every
// room ended ok.
int evaluationStatus(const PoolEnd& end, bool written, bool fileFailed, bool allOk) {
    if (!written || !end.error.empty()) {
        return exitCannotWrite;
    }
    if (fileFailed) {
        return exitBadInput;
    }
    if (end.signal != 0) {
        return exitBySignal(end.signal);
    }
    return allOk ? exitOk : exitNotAllOk;
}

// Every other mode: evaluates the strategy over the rooms and prints the
// mode's output, writing the page and the data when asked. Returns the exit
// status.
int evaluateRooms(const EvalOptions& options, const char* argv0) {
    const int program = openProgram(options, argv0);
    Rooms rooms;
    Outputs outputs;
    if (program < 0 || !openRooms(options, rooms) ||
        !openOutputs(options, rooms.numbering, outputs)) {
        return exitBadInput;
    }
    Tally tally{Summary(rooms.numbering)};
    const PoolEnd end = runEvaluation(options, rooms, program, outputs, tally);
    const bool fileFailed = printEndNotes(options, end, rooms);
    printSummary(options, tally.summary, end, rooms.count);
    const bool written = finishFiles(outputs);
    return evaluationStatus(end, written, fileFailed, tally.allOk);
}

}  // namespace

// Evaluates a strategy over many rooms, each run by its room program (this
// program's own, VACUUM_ROOM_PROGRAM beside it, or the one --strategy names),
// or reports on evaluations written before.
int run(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const EvalOptions options = parseOptions(arguments, usableCores());
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return exitBadInput;
    }
    if (options.help) {
        std::fwrite(evalUsage.data(), 1, evalUsage.size(), stdout);
        return finishOutput("vacuum-eval") ? exitOk : exitCannotWrite;
    }
    switch (options.mode) {
        case Mode::summarize: return summarizeFiles(options);
        case Mode::compare: return compareTwoFiles(options);
        default: return evaluateRooms(options, argv[0]);
    }
}

}  // namespace vacuum::eval

int main(int argc, char** argv) {
    return vacuum::eval::run(argc, argv);
}
