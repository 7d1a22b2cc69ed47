/*
 * Runs the evaluator once for each submission, leaving its results in the submission's folder, and
 * reads a finished evaluation back into rooms and a written summary. Threads work through the task
 * list, each with its share of the jobs, while a mutex guards the list, the tallies and the first
 * error and also serializes the callbacks. Reading back must wait until the evaluation has ended,
 * since it matches the CSV with the walks room by room.
 */
#include "evaluation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <thread>

#include "exit_status.h"
#include "files.h"
#include "grade_build.h"
#include "run_program.h"
#include "summary.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

constexpr useconds_t pollInterval = 100'000;  // microseconds between looks at the progress

// Counts the lines of a file as it grows, reading only what was added.
class LineCounter {
public:
    explicit LineCounter(const std::string& path) : path_(path) {}

    // Keeps its place between calls and counts newlines only, so a half-written row waits for a
    // later call. Until the file exists the result stays 0.
    std::uint64_t count() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        char buffer[1 << 16];
        // The final short block makes read() fail while gcount() is above 0, so both are tested.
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
                         const std::function<void(std::uint64_t)>& progress) {
    std::string error;
    const pid_t pid = startProgram(start, error);
    if (pid < 0) {
        return error;
    }
    LineCounter lines(start.output);
    int status = 0;
    for (;;) {
        // Blocks when no progress is wanted; otherwise it returns 0 at once while the evaluator
        // runs, and the loop sleeps between looks.
        const pid_t ended = ::waitpid(pid, &status, progress ? WNOHANG : 0);
        if (ended == pid) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return std::string("cannot wait for the evaluator: ") + std::strerror(errno);
        }
        if (progress && ended == 0) {
            const std::uint64_t written = lines.count();
            // One line is the CSV's header, so 11 lines mean 10 rooms. Before anything is written
            // the unsigned subtraction would wrap, hence the test.
            progress(written > 0 ? written - 1 : 0);
            ::usleep(pollInterval);
        }
    }
    const int code = exitStatus(status);
    // Rooms that are not ok are results too.
    if (code == exitOk || code == exitNotAllOk) {
        return "";
    }
    // The evaluator has ended by now, so its log is complete; the first line of it is added to the
    // message.
    std::ifstream log(start.errors);
    std::string said;
    std::getline(log, said);
    return "the evaluator ended with status " + std::to_string(code) +
           (said.empty() ? std::string() : ": " + said);
}

}  // namespace

// Returns only when the evaluator has ended or could not be started or waited for. The folder must
// not end in a slash, or filename() would give the page an empty name.
std::string evaluateSubmission(const std::string& program, const std::string& folder,
                               const GradeOptions& options,
                               const std::function<void(std::uint64_t)>& progress) {
    const std::string csv = folder + "/" + std::string(roomsFile);
    const std::string log = folder + "/" + std::string(evaluationLog);
    std::vector<std::string> arguments = {
        std::string(evaluatorProgram), "--strategy", program, "--csv", "--rooms",
        std::to_string(options.rooms), "--first-seed", std::to_string(options.firstSeed),
        "--time-limit", std::to_string(options.timeLimit), "--memory-limit",
        std::to_string(options.memoryLimit), "--max-moves", std::to_string(options.maxMoves),
        "--stderr-limit", std::to_string(options.stderrLimit), "--jobs",
        std::to_string(options.jobs), "--rooms-data", folder + "/" + std::string(roomsDataFile),
        // The page named after the submission, whose
        // folder bears its name.
        "--replay", folder + "/" + std::string(replayFile), "--name",
        fs::path(folder).filename().string()};
    if (options.maxTimeouts != noMaxTimeouts) {
        arguments.insert(arguments.end(), {"--max-timeouts", std::to_string(options.maxTimeouts)});
    }
    return runEvaluator({arguments, "", csv, log}, progress);
}

// With no evaluations there are no shares. The number of jobs must not be 0, as it is a divisor.
std::vector<std::uint64_t> evaluationShares(std::uint64_t jobs, std::size_t evaluations) {
    if (evaluations == 0) {
        return {};
    }
    const std::uint64_t count = evaluations;
    // With 8 jobs and 3 evaluations, rounds is 1 and atOnce 3; each gets 8 / 3 = 2 and the first
    // two take the remainder, giving 3, 3 and 2. With 4 jobs and 5 evaluations, rounds is 2 and
    // atOnce 3, so the shares are 2, 1 and 1 rather than four evaluations followed by one.
    const std::uint64_t rounds = (count + jobs - 1) / jobs;
    const std::uint64_t atOnce = (count + rounds - 1) / rounds;
    std::vector<std::uint64_t> shares(atOnce, jobs / atOnce);
    for (std::uint64_t i = 0; i < jobs % atOnce; ++i) {
        ++shares[i];
    }
    return shares;
}

// A non-empty string from the finished callback is treated like a failed evaluation and stops
// further tasks from starting. Both callbacks run under the lock, so they should return soon.
std::string evaluateSubmissions(const std::vector<EvaluationTask>& tasks,
                                const GradeOptions& options,
                                const std::function<std::string(std::size_t, double)>& finished,
                                const std::function<void(std::uint64_t, std::size_t)>& progress) {
    std::mutex lock;  // guards everything below that the slots share
    std::size_t next = 0;
    std::size_t ended = 0;
    std::string error;
    std::vector<std::uint64_t> roomsDone(tasks.size(), 0);
    const auto showProgress = [&] {
        if (progress) {
            progress(std::accumulate(roomsDone.begin(), roomsDone.end(), std::uint64_t{0}), ended);
        }
    };
    // One slot: evaluates the next task with its share, until none is left.
    const auto slot = [&](std::uint64_t share) {
        GradeOptions own = options;
        own.jobs = share;
        for (;;) {
            std::size_t task = 0;
            {
                const std::lock_guard<std::mutex> held(lock);
                // After an error no slot takes another task, though evaluations under way still
                // finish and are reported.
                if (!error.empty() || next == tasks.size()) {
                    return;
                }
                task = next++;
            }
            const auto shown = [&, task](std::uint64_t rooms) {
                // The evaluation itself runs without the lock, so that slots work side by side;
                // only the update of the tallies takes it.
                const std::lock_guard<std::mutex> held(lock);
                roomsDone[task] = rooms;
                showProgress();
            };
            const auto start = std::chrono::steady_clock::now();
            std::string failed =
                evaluateSubmission(tasks[task].program, tasks[task].folder, own,
                                   progress ? std::function<void(std::uint64_t)>(shown) : nullptr);
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            const std::lock_guard<std::mutex> held(lock);
            if (!failed.empty()) {
                failed = "evaluating " + tasks[task].name + ": " + failed;
            } else {
                failed = finished(task, seconds.count());
            }
            // Later errors are dropped in favour of the first.
            if (!failed.empty() && error.empty()) {
                error = failed;
            }
            // The last rows may come after the final poll, so the count is completed here, for a
            // failed task as well.
            roomsDone[task] = options.rooms;
            ++ended;
            showProgress();
        }
    };
    const std::vector<std::uint64_t> shares = evaluationShares(options.jobs, tasks.size());
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < shares.size(); ++i) {
        others.emplace_back(slot, shares[i]);
    }
    if (!shares.empty()) {
        slot(shares.front());
    }
    // Joining keeps the locals that the slots refer to alive until the last slot is done.
    for (std::thread& other : others) {
        other.join();
    }
    return error;
}

CsvRooms readEvaluation(const std::string& folder, const Walks& walks) {
    CsvRooms rooms = readCsvFiles({folder + "/" + std::string(roomsFile)});
    if (!rooms.error.empty()) {
        return rooms;
    }
    // The data holds the rooms in the CSV's order.
    if (walks.details.size() != rooms.rooms.size()) {
        // Details are matched to rooms by position alone, so 90 details for 100 rooms is an error
        // rather than a partial match.
        rooms.error = "vacuum-grade: " + folder + "/" + std::string(roomsDataFile) + " holds " +
                      std::to_string(walks.details.size()) + " rooms, " + std::string(roomsFile) +
                      " " + std::to_string(rooms.rooms.size());
        return rooms;
    }
    for (std::size_t i = 0; i < rooms.rooms.size(); ++i) {
        rooms.rooms[i].detail = walks.details[i];
    }
    // The summary is printed into memory, then written whole or not at all.
    const std::string path = folder + "/" + std::string(summaryFile);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&text, &size);
    if (memory == nullptr) {
        rooms.error = "vacuum-grade: cannot write " + path + ": " + std::strerror(errno);
        return rooms;
    }
    Summary summary(rooms.numbering);
    for (const RoomResult& room : rooms.rooms) {
        summary.add(room);
    }
    summary.print(memory);
    const bool failed = std::ferror(memory) != 0;
    const bool printed = std::fclose(memory) == 0 && !failed;
    // The buffer and its size are final only after fclose. The bytes are copied out first because
    // the buffer belongs to this function, which frees it on success and failure alike.
    const std::string bytes = printed ? std::string(text, size) : "";
    std::free(text);
    if (!printed) {
        rooms.error = "vacuum-grade: cannot write " + path + ": " + std::strerror(ENOMEM);
        return rooms;
    }
    rooms.error = writeTextFile(path, bytes);
    return rooms;
}

}  // namespace vacuum::grade
