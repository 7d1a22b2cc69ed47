#include "evaluation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "grade_build.h"
#include "replay.h"
#include "run_program.h"
#include "summary.h"

namespace {

constexpr useconds_t pollInterval = 100'000;  // microseconds between looks at the progress

// Counts the lines of a file as it grows, reading only what was added.
class LineCounter {
public:
    explicit LineCounter(const std::string& path) : path_(path) {}

    std::uint64_t count() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            read_ += got;
            lines_ += static_cast<std::uint64_t>(std::count(buffer, buffer + got, '\n'));
        }
        return lines_;
    }

private:
    std::string path_;
    std::uint64_t read_ = 0;
    std::uint64_t lines_ = 0;
};

// Runs one evaluator to its end. Returns "" when it ended with status 0 or 3
// (every room ok, or some not), else what went wrong.
std::string runEvaluator(const ProgramStart& start,
                         const std::function<void(std::uint64_t)>& progress,
                         std::uint64_t roomsBefore) {
    std::string error;
    const pid_t pid = startProgram(start, error);
    if (pid < 0) {
        return error;
    }
    LineCounter lines(start.output);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, progress ? WNOHANG : 0);
        if (ended == pid) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return std::string("cannot wait for the evaluator: ") + std::strerror(errno);
        }
        if (progress && ended == 0) {
            const std::uint64_t written = lines.count();
            progress(roomsBefore + (written > 0 ? written - 1 : 0));
            ::usleep(pollInterval);
        }
    }
    const int code = exitStatus(status);
    if (code == 0 || code == 3) {
        return "";
    }
    std::ifstream log(start.errors);
    std::string said;
    std::getline(log, said);
    return "the evaluator ended with status " + std::to_string(code) +
           (said.empty() ? std::string() : ": " + said);
}

std::vector<std::string> evaluatorArguments(const std::string& program, const GradeOptions& options,
                                            std::uint64_t firstSeed, std::uint64_t rooms) {
    return {std::string(evaluatorProgram),
            "--strategy",
            program,
            "--csv",
            "--rooms",
            std::to_string(rooms),
            "--first-seed",
            std::to_string(firstSeed),
            "--time-limit",
            std::to_string(options.timeLimit),
            "--memory-limit",
            std::to_string(options.memoryLimit),
            "--max-moves",
            std::to_string(options.maxMoves),
            "--jobs",
            std::to_string(options.jobs)};
}

// Appends the CSV at `from`, without its header line, to the file `to`.
std::string appendRows(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::string header;
    std::getline(in, header);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    out << in.rdbuf();
    out.flush();
    if (!in || !out) {
        return "cannot write " + to + ": " + std::strerror(errno);
    }
    return "";
}

}  // namespace

std::string evaluate(const std::string& program, const std::string& folder,
                     const GradeOptions& options,
                     const std::function<void(std::uint64_t)>& progress) {
    const std::string csv = folder + "/" + std::string(roomsFile);
    const std::string log = folder + "/" + std::string(evaluationLog);
    // vacuum-eval writes one replay page of at most maxReplayRooms rooms: the
    // rooms after those run apart, their CSV rows appended.
    const std::uint64_t onPage = std::min(options.rooms, maxReplayRooms);
    std::vector<std::string> first =
        evaluatorArguments(program, options, options.firstSeed, onPage);
    // The page named after the submission, whose folder bears its name.
    first.insert(first.end(), {"--replay", folder + "/" + std::string(replayFile), "--name",
                               std::filesystem::path(folder).filename().string()});
    std::string error = runEvaluator({first, "", csv, log}, progress, 0);
    if (!error.empty() || onPage == options.rooms) {
        return error;
    }
    const std::string rest = folder + "/rest.csv";
    const std::string restLog = folder + "/rest.log";
    error = runEvaluator(
        {evaluatorArguments(program, options, options.firstSeed + onPage, options.rooms - onPage),
         "", rest, restLog},
        progress, onPage);
    if (error.empty()) {
        error = appendRows(rest, csv);
    }
    if (error.empty()) {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        std::ifstream in(restLog, std::ios::binary);
        out << in.rdbuf();
    }
    std::remove(rest.c_str());
    std::remove(restLog.c_str());
    return error;
}

CsvRooms summarize(const std::string& folder, const Walks& walks) {
    CsvRooms rooms = readCsvFiles({folder + "/" + std::string(roomsFile)});
    if (!rooms.error.empty()) {
        return rooms;
    }
    // The page holds the first rooms in the CSV's order.
    for (std::size_t i = 0; i < walks.details.size() && i < rooms.rooms.size(); ++i) {
        rooms.rooms[i].detail = walks.details[i];
    }
    const std::string path = folder + "/" + std::string(summaryFile);
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        rooms.error = "vacuum-grade: cannot write " + path + ": " + std::strerror(errno);
        return rooms;
    }
    Summary summary(rooms.numbering);
    for (const RoomResult& room : rooms.rooms) {
        summary.add(room);
    }
    summary.print(out);
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        rooms.error = "vacuum-grade: cannot write " + path + ": " + std::strerror(errno);
    }
    return rooms;
}
