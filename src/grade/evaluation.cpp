/*
 * Evaluates room programs by running the evaluator as a child process whose CSV and log go to
 * files in the submission's folder, and turns a finished CSV into a summary. A run with more rooms
 * than one replay page takes is split in two, and the second part's rows are joined to the
 * first's. Several submissions are evaluated at once by threads that draw tasks from one list and
 * divide the jobs between them, with a mutex guarding the list, the tallies and the first error.
 * Failures travel as strings, empty for success.
 */
#include "evaluation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <thread>

#include "grade_build.h"
#include "replay.h"
#include "run_program.h"
#include "summary.h"

namespace fs = std::filesystem;

namespace {

constexpr useconds_t pollInterval = 100'000;  // microseconds between looks at the progress

// Counts the lines of a file as it grows, reading only what was added.
class LineCounter {
public:
    explicit LineCounter(const std::string& path) : path_(path) {}

    // Opens the file anew at each call and goes on from the offset already read. A file that does
    // not exist yet leaves the count unchanged, and a row being written counts only once its
    // newline arrives.
    std::uint64_t count() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        char buffer[1 << 16];
        // A last block shorter than the buffer makes read() fail, yet gcount() still tells how
        // much came; without the second test the tail would go uncounted.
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
        // With progress wanted, WNOHANG returns 0 while the evaluator runs, so the loop can look
        // at its output. Without it the call blocks until the evaluator ends.
        const pid_t ended = ::waitpid(pid, &status, progress ? WNOHANG : 0);
        if (ended == pid) {
            break;
        }
        // A wait interrupted by a signal is tried again.
        if (ended < 0 && errno != EINTR) {
            return std::string("cannot wait for the evaluator: ") + std::strerror(errno);
        }
        if (progress && ended == 0) {
            const std::uint64_t written = lines.count();
            // The CSV's header line is not a room: 6 lines written mean 5 rooms. Adding the rooms
            // of an earlier run lets the figure go on climbing across both runs.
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

// The timeout budget is a parameter of its own because the second run gets only what the first
// left of it. The flag is omitted when there is no limit.
std::vector<std::string> evaluatorArguments(const std::string& program, const GradeOptions& options,
                                            std::uint64_t firstSeed, std::uint64_t rooms,
                                            std::uint64_t maxTimeouts) {
    std::vector<std::string> arguments = {std::string(evaluatorProgram),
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
                                          "--stderr-limit",
                                          std::to_string(options.stderrLimit),
                                          "--jobs",
                                          std::to_string(options.jobs)};
    if (maxTimeouts != noMaxTimeouts) {
        arguments.insert(arguments.end(), {"--max-timeouts", std::to_string(maxTimeouts)});
    }
    return arguments;
}

// Returns the rooms of a CSV file that timed out.
std::uint64_t timedOutRooms(const std::string& csv) {
    std::ifstream in(csv, std::ios::binary);
    std::uint64_t count = 0;
    for (std::string line; std::getline(in, line);) {
        // The comparison adds 0 or 1. The caller takes the sum, capped at the budget, from that
        // budget, so the unsigned subtraction cannot wrap: 5 allowed with 3 timed out leaves 2,
        // and with 7 timed out leaves 0.
        count += line.ends_with(",timed-out");
    }
    return count;
}

// Appends the CSV at `from`, without its header line, to the file `to`.
std::string appendRows(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::string header;
    std::getline(in, header);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    out << in.rdbuf();
    // Flushed so that a failed write shows in the stream's state before it is tested.
    out.flush();
    if (!in || !out) {
        return "cannot write " + to + ": " + std::strerror(errno);
    }
    return "";
}

}  // namespace

// If a page took 100 rooms, 250 rooms from seed 1 would run as 100 from seed 1 and 150 from seed
// 101, the same seeds as in a single run. The second run starts only if the first succeeded. The
// folder must not end in a slash, or the page's name, its last path component, would be empty.
std::string evaluate(const std::string& program, const std::string& folder,
                     const GradeOptions& options,
                     const std::function<void(std::uint64_t)>& progress) {
    const std::string csv = folder + "/" + std::string(roomsFile);
    const std::string log = folder + "/" + std::string(evaluationLog);
    // vacuum-eval writes one replay page of at most maxReplayRooms rooms: the
    // rooms after those run apart, their CSV rows appended.
    const std::uint64_t onPage = std::min(options.rooms, maxReplayRooms);
    std::vector<std::string> first =
        evaluatorArguments(program, options, options.firstSeed, onPage, options.maxTimeouts);
    // The page named after the submission, whose folder bears its name.
    first.insert(first.end(), {"--replay", folder + "/" + std::string(replayFile), "--name",
                               std::filesystem::path(folder).filename().string()});
    std::string error = runEvaluator({first, "", csv, log}, progress, 0);
    if (!error.empty() || onPage == options.rooms) {
        return error;
    }
    const std::string rest = folder + "/rest.csv";
    const std::string restLog = folder + "/rest.log";
    // The rest takes what is left of the budget: none, once the first rooms spent it.
    const std::uint64_t left =
        options.maxTimeouts == noMaxTimeouts
            ? noMaxTimeouts
            : options.maxTimeouts - std::min(options.maxTimeouts, timedOutRooms(csv));
    // And what is left of the standard error's cap, the first run's log counted whole.
    GradeOptions restOptions = options;
    std::error_code unknown;
    const std::uintmax_t logged = fs::file_size(log, unknown);
    const std::uint64_t cap = options.stderrLimit * 1024;
    // The limit counts units of 1024 bytes and is rounded down: 64 with 10000 bytes logged leaves
    // 55536 bytes, so 54. A log whose size cannot be read leaves 0, like a spent cap.
    restOptions.stderrLimit = unknown || logged >= cap ? 0 : (cap - logged) / 1024;
    error = runEvaluator({evaluatorArguments(program, restOptions, options.firstSeed + onPage,
                                             options.rooms - onPage, left),
                          "", rest, restLog},
                         progress, onPage);
    if (error.empty()) {
        error = appendRows(rest, csv);
    }
    // A rest that ran no room says only that it did not: the first run said so.
    if (error.empty() && left != 0) {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        std::ifstream in(restLog, std::ios::binary);
        out << in.rdbuf();
    }
    // Removed whether or not the second run succeeded; its failure lives on in the returned error.
    std::remove(rest.c_str());
    std::remove(restLog.c_str());
    return error;
}

// Gives one share for each evaluation that runs at once, and the shares add up to the jobs. There
// must be at least 1 job, since the count is a divisor.
std::vector<std::uint64_t> evaluationShares(std::uint64_t jobs, std::size_t evaluations) {
    if (evaluations == 0) {
        return {};
    }
    const std::uint64_t count = evaluations;
    // Takes the fewest rounds the jobs allow, then only as many evaluations at once as those
    // rounds need. With 4 jobs and 6 evaluations, rounds is 2 and atOnce 3, giving shares of 2, 1
    // and 1. Since atOnce cannot exceed the jobs, no share is 0.
    const std::uint64_t rounds = (count + jobs - 1) / jobs;
    const std::uint64_t atOnce = (count + rounds - 1) / rounds;
    std::vector<std::uint64_t> shares(atOnce, jobs / atOnce);
    for (std::uint64_t i = 0; i < jobs % atOnce; ++i) {
        ++shares[i];
    }
    return shares;
}

// Both callbacks run with the lock held, so their calls do not overlap, and a slow one holds up
// the other slots. The finished callback is called only for a task that succeeded, and a non-empty
// string from it counts as a failure.
std::string evaluateAll(const std::vector<EvaluationTask>& tasks, const GradeOptions& options,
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
                // An error keeps slots from taking new tasks, but evaluations already under way
                // run to their end.
                if (!error.empty() || next == tasks.size()) {
                    return;
                }
                task = next++;
            }
            const auto shown = [&, task](std::uint64_t rooms) {
                const std::lock_guard<std::mutex> held(lock);
                roomsDone[task] = rooms;
                showProgress();
            };
            const auto start = std::chrono::steady_clock::now();
            std::string failed =
                evaluate(tasks[task].program, tasks[task].folder, own,
                         progress ? std::function<void(std::uint64_t)>(shown) : nullptr);
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            const std::lock_guard<std::mutex> held(lock);
            if (!failed.empty()) {
                failed = "evaluating " + tasks[task].name + ": " + failed;
            } else {
                failed = finished(task, seconds.count());
            }
            if (!failed.empty() && error.empty()) {
                error = failed;
            }
            // Set to the full count because polling can miss the last rows. A failed task is
            // counted in full too, as it is over.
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
    // The calling thread serves as the first slot, so a single share starts no extra thread.
    if (!shares.empty()) {
        slot(shares.front());
    }
    // The slots refer to this function's locals, so the threads must end before it returns.
    for (std::thread& other : others) {
        other.join();
    }
    return error;
}

CsvRooms summarize(const std::string& folder, const Walks& walks) {
    CsvRooms rooms = readCsvFiles({folder + "/" + std::string(roomsFile)});
    if (!rooms.error.empty()) {
        return rooms;
    }
    // The page holds the first rooms in the CSV's order.
    for (std::size_t i = 0; i < walks.details.size() && i < rooms.rooms.size(); ++i) {
        // There may be fewer details than rooms in the CSV; the rooms after the last detail keep
        // what they were read with.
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
    // The error flag must be read before fclose ends the stream. Closing flushes buffered text and
    // can fail by itself, so both results count.
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        rooms.error = "vacuum-grade: cannot write " + path + ": " + std::strerror(errno);
    }
    return rooms;
}
