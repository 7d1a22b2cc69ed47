#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

int summarize(const EvalOptions& options) {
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

int compare(const EvalOptions& options) {
    const CsvRooms a = readCsvFiles({options.inputs[0]});
    const CsvRooms b = a.error.empty() ? readCsvFiles({options.inputs[1]}) : CsvRooms{};
    std::string error = !a.error.empty() ? a.error : b.error;
    const std::string text =
        error.empty() ? compareStrategies(a, b, options.inputs[0], options.inputs[1], error) : "";
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exitBadInput;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return finishOutput("vacuum-eval") ? exitOk : exitCannotWrite;
}

int evaluate(const EvalOptions& options, const char* argv0) {
    const std::string path =
        options.strategy.empty() ? besideThisProgram(argv0, VACUUM_ROOM_PROGRAM) : options.strategy;
    std::string refusal;
    const int program = openRoomProgram(path, refusal);
    if (program < 0) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return exitBadInput;
    }
    const Numbering numbering = options.roomFile.empty() ? Numbering::seeds : Numbering::file;
    std::uint64_t rooms = options.rooms;
    std::unique_ptr<RoomFile> roomFile;
    if (numbering == Numbering::file) {
        roomFile = std::make_unique<RoomFile>(options.roomFile);
        if (!roomFile->error().empty()) {
            std::fprintf(stderr, "%s\n", roomFile->error().c_str());
            return exitBadInput;
        }
        if (!checkOutputs(options, *roomFile) || (rooms = checkRoomFile(options, *roomFile)) == 0) {
            return exitBadInput;
        }
    }
    std::unique_ptr<ReplayWriter> replay;
    if (!options.replayFile.empty()) {
        replay = std::make_unique<ReplayWriter>(options.replayFile, numbering, options.roomFile,
                                                options.name);
        if (!replay->error().empty()) {
            std::fprintf(stderr, "%s\n", replay->error().c_str());
            return exitBadInput;
        }
    }
    std::unique_ptr<RoomDataWriter> data;
    if (!options.roomsDataFile.empty()) {
        data = std::make_unique<RoomDataWriter>(options.roomsDataFile, numbering);
        if (!data->error().empty()) {
            std::fprintf(stderr, "%s\n", data->error().c_str());
            return exitBadInput;
        }
    }
    SeedRooms seeds(options.firstSeed, rooms);
    std::unique_ptr<FileRooms> file;
    if (numbering == Numbering::file) {
        file = std::make_unique<FileRooms>(*roomFile, rooms);
    }
    RoomSource& source = file != nullptr ? static_cast<RoomSource&>(*file) : seeds;

    PoolSettings settings;
    settings.jobs = options.jobs;
    settings.rooms = rooms;
    settings.timeLimit = options.timeLimit;
    settings.program = program;
    settings.memoryLimit = options.memoryLimit;
    settings.maxTimeouts = options.maxTimeouts;
    settings.stderrLimit = options.stderrLimit * 1024;
    settings.run.transcript = options.mode == Mode::transcript;
    // Only the rooms that the page or the data show move by move are logged.
    settings.run.logMoves = replay != nullptr || data != nullptr;
    settings.loggedRooms = std::max(replay != nullptr ? maxReplayRooms : 0,
                                    data != nullptr ? std::uint64_t{maxDataWalks} : 0);
    settings.run.maxMoves = options.maxMoves;

    if (options.mode == Mode::csv) {
        printCsvHeader(stdout, numbering);
    }
    Summary summary(numbering);
    bool allOk = true;
    const PoolEnd end = runRooms(source, settings, [&](const RoomRecord& room) {
        allOk = allOk && room.result.outcome == Outcome::ok;
        switch (options.mode) {
            case Mode::csv: printCsvRow(stdout, numbering, room.result); break;
            case Mode::transcript: {
                const std::string transcript = safeLines(room.transcript);
                std::fwrite(transcript.data(), 1, transcript.size(), stdout);
                break;
            }
            default: summary.add(room.result); break;
        }
        if (options.mode != Mode::summary && room.result.outcome != Outcome::ok &&
            room.result.outcome != Outcome::notRun) {
            printNote(room.result, numbering);
        }
        if (replay != nullptr) {
            replay->add(room);
        }
        if (data != nullptr) {
            data->add(room);
        }
    });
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
    const bool fileFailed = file != nullptr && !file->error().empty();
    if (fileFailed) {
        std::fprintf(stderr, "%s\n", file->error().c_str());
    }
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
    bool written = finishOutput("vacuum-eval");
    if (replay != nullptr && !replay->finish()) {
        std::fprintf(stderr, "%s\n", replay->error().c_str());
        written = false;
    }
    if (data != nullptr && !data->finish()) {
        std::fprintf(stderr, "%s\n", data->error().c_str());
        written = false;
    }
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
        case Mode::summarize: return summarize(options);
        case Mode::compare: return compare(options);
        default: return evaluate(options, argv[0]);
    }
}

}  // namespace vacuum::eval

int main(int argc, char** argv) {
    return vacuum::eval::run(argc, argv);
}
