#include "pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "file_copy.h"
#include "room_watch.h"
#include "stderr_relay.h"
#include "walk.h"

namespace vacuum {

namespace {

using Clock = std::chrono::steady_clock;

// What a worker sends: lines of a room's standard error as they come, and
// each room's report once it is done.
enum class MessageKind : std::uint8_t { lines, report };

struct MessageHead {
    MessageKind kind;
    std::uint64_t size;  // bytes of the lines that follow; 0 for a report
};

// A room's report, followed by the detail, the kept moves and the transcript.
struct Report {
    MessageHead head;
    std::uint64_t index;
    std::uint64_t number;
    std::uint64_t line;
    Outcome outcome;
    Figures figures;
    int garbageReachable;
    int leastMoves;
    char room[numrows][numcols];
    int startRow;
    int startCol;
    std::uint64_t movesRequested;
    std::uint64_t walkFingerprint;
    std::uint64_t movesLogged;
    std::uint8_t failed;  // 1: the room could not be run; the detail says why
    std::uint64_t detailSize;
    std::uint64_t transcriptSize;
};

bool writeFully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// A worker's life: takes rooms from the channel until it closes, runs each
// in a process of its own and sends back what came of it. `pool` is the
// process that started it.
// Keeps the calling process, and the processes it starts, on the core it
// runs on now, which the system chose for it: a worker and its rooms hand
// over to each other all the time, and on one core they do so without waking
// another.
void keepToThisCore() {
    const int core = sched_getcpu();
    if (core < 0 || core >= CPU_SETSIZE) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(core), &one);
    sched_setaffinity(0, sizeof one, &one);
}

[[noreturn]] void work(int channel, pid_t pool, const PoolSettings& settings) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pool) {
        std::_Exit(1);  // the pool ended before the signal was armed
    }
    keepToThisCore();
    // Nothing of the pool's or the other workers' is kept: only the standard
    // descriptors, the channel and the room program.
    const auto [low, high] = std::minmax(channel, settings.program);
    close_range(3, static_cast<unsigned>(low) - 1, 0);
    close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
    close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
    WatchSettings watchSettings;
    watchSettings.run = settings.run;
    watchSettings.timeLimit = settings.timeLimit;
    watchSettings.memoryLimit = settings.memoryLimit;
    watchSettings.loggedRooms = settings.loggedRooms;
    RoomWatcher watcher(watchSettings, settings.program);
    const auto relay = [channel](std::string_view lines) {
        const MessageHead head{MessageKind::lines, lines.size()};
        if (!writeFully(channel, &head, sizeof head) ||
            !writeFully(channel, lines.data(), lines.size())) {
            std::_Exit(1);
        }
    };

    RoomJob job;
    WatchedRoom watched;
    while (readFully(channel, &job, sizeof job)) {
        if (watcher.error().empty()) {
            watcher.run(job, watched, relay);
        } else {
            // The runner's own fault, such as too few descriptors: the pool
            // ends the evaluation with it rather than blame the room.
            watched = WatchedRoom{};
            watched.failure = watcher.error();
        }
        const RoomResult& result = watched.result;
        Report report{};
        report.head = {MessageKind::report, 0};
        report.index = job.index;
        report.number = result.number;
        report.line = result.line;
        report.outcome = result.outcome;
        report.figures = result.figures;
        report.garbageReachable = result.garbageReachable;
        report.leastMoves = result.leastMoves;
        std::memcpy(report.room, watched.room, sizeof report.room);
        report.startRow = watched.startRow;
        report.startCol = watched.startCol;
        report.movesRequested = watched.movesRequested;
        report.walkFingerprint = watched.walkFingerprint;
        report.movesLogged = watched.moves.size();
        const std::string output = settings.run.transcript ? watcher.takeTranscript() : "";
        const std::string& detail = watched.failure.empty() ? result.detail : watched.failure;
        report.failed = watched.failure.empty() ? 0 : 1;
        report.detailSize = detail.size();
        report.transcriptSize = output.size();
        if (!writeFully(channel, &report, sizeof report) ||
            !writeFully(channel, detail.data(), detail.size()) ||
            !writeFully(channel, watched.moves.data(),
                        watched.moves.size() * sizeof(MoveRequest)) ||
            !writeFully(channel, output.data(), output.size())) {
            std::_Exit(1);
        }
    }
    std::_Exit(0);
}

// What one message from a worker was.
enum class Received {
    nothing,  // none: the worker ended
    lines,    // lines of standard error, relayed
    room,     // a room's report
    failure,  // a room the worker could not run; the result's detail says why
};

// Reads one message from a worker: relays lines of standard error at once,
// or reads a room's report and its index.
Received receive(int channel, FinishedRoom& finished, std::uint64_t& index,
                 const std::function<void(std::string_view)>& relay) {
    MessageHead head{};
    if (!readFully(channel, &head, sizeof head)) {
        return Received::nothing;
    }
    if (head.kind == MessageKind::lines) {
        std::string lines(head.size, '\0');
        if (!readFully(channel, lines.data(), lines.size())) {
            return Received::nothing;
        }
        relay(lines);
        return Received::lines;
    }
    Report report{};
    report.head = head;
    if (!readFully(channel, reinterpret_cast<char*>(&report) + sizeof head,
                   sizeof report - sizeof head)) {
        return Received::nothing;
    }
    std::string detail(report.detailSize, '\0');
    finished.moves.resize(report.movesLogged);
    finished.transcript.resize(report.transcriptSize);
    if (!readFully(channel, detail.data(), detail.size()) ||
        !readFully(channel, finished.moves.data(), finished.moves.size() * sizeof(MoveRequest)) ||
        !readFully(channel, finished.transcript.data(), finished.transcript.size())) {
        return Received::nothing;
    }
    RoomResult& result = finished.result;
    result.number = report.number;
    result.line = report.line;
    result.outcome = report.outcome;
    result.figures = report.figures;
    result.garbageReachable = report.garbageReachable;
    result.leastMoves = report.leastMoves;
    result.detail = std::move(detail);
    std::memcpy(finished.room, report.room, sizeof finished.room);
    finished.startRow = report.startRow;
    finished.startCol = report.startCol;
    finished.movesRequested = report.movesRequested;
    finished.walkFingerprint = report.walkFingerprint;
    index = report.index;
    return report.failed == 1 ? Received::failure : Received::room;
}

// Descriptors kept free for the pool's own files beside the workers'
// channels: the standard three, the wake pipe, a room file, the replay page.
constexpr std::uint64_t poolFiles = 16;

// The write end of a pipe that the signal handler wakes the pool through.
int wakeUp = -1;
volatile std::sig_atomic_t stoppedBy = 0;

void noteStop(int signal) {
    if (stoppedBy == 0) {
        stoppedBy = signal;
    }
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(wakeUp, &byte, 1);
}

struct Worker {
    pid_t pid = -1;
    int channel = -1;
    bool busy = false;
    RoomJob job;  // the room it runs, while busy
};

// Starts a worker with a channel of its own; returns false, with `error`
// set, if it cannot.
bool startWorker(Worker& worker, const PoolSettings& settings, std::string& error) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = "vacuum-eval: cannot make a channel: " + std::string(std::strerror(errno));
        return false;
    }
    const pid_t pool = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group: a terminal's Ctrl-C reaches only the pool,
        // which then ends the workers with their rooms. A stop sent to every
        // process at once is the pool's to act on too, and job control can
        // stop no worker: a worker only ends with the pool. A write to a
        // room program's server that ended fails, and is answered.
        setpgid(0, 0);
        for (const int ignored : {SIGINT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
            signal(ignored, SIG_IGN);
        }
        close(ends[0]);
        work(ends[1], pool, settings);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        error = "vacuum-eval: cannot start a worker: " + std::string(std::strerror(errno));
        return false;
    }
    setpgid(pid, pid);
    worker.pid = pid;
    worker.channel = ends[0];
    worker.busy = false;
    return true;
}

// Ends a worker and its room, if it still runs, and waits for it.
void stopWorker(Worker& worker) {
    kill(-worker.pid, SIGKILL);
    close(worker.channel);
    while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
    worker.channel = -1;
}

// The room a worker that ended was running: crashed, as far as can be told
// without its run.
FinishedRoom lostRoom(const RoomJob& job) {
    WatchedRoom watched;
    prepareRoom(job, watched);
    FinishedRoom lost;
    lost.result = watched.result;
    lost.result.outcome = Outcome::crashed;
    lost.result.detail = "its worker process was killed";
    std::memcpy(lost.room, watched.room, sizeof lost.room);
    lost.startRow = watched.startRow;
    lost.startCol = watched.startCol;
    return lost;
}

// Makes a room one not run: its room's own figures, no moves, no output, and
// `detail` telling why.
void markNotRun(FinishedRoom& room, const std::string& detail) {
    RoomResult& result = room.result;
    result.figures = CheckedWalk(room.room, room.startRow, room.startCol).figures();
    result.outcome = Outcome::notRun;
    result.detail = detail;
    room.moves.clear();
    room.movesRequested = 0;
    room.walkFingerprint = emptyWalkFingerprint;
    room.transcript.clear();
}

// A room that was never run, or whose run is ended unfinished, as not run.
FinishedRoom unrunRoom(const RoomJob& job, const std::string& detail) {
    FinishedRoom room = lostRoom(job);
    markNotRun(room, detail);
    return room;
}

// Keeps a line on standard error, when that is a terminal, telling how far
// the evaluation has come and how long the rest may take.
class Progress {
public:
    explicit Progress(std::uint64_t rooms) : rooms_(rooms), shown_(isatty(STDERR_FILENO) == 1) {}

    void update(std::uint64_t done) {
        const auto now = Clock::now();
        if (!shown_ || now - start_ < std::chrono::seconds(1) || now - last_ < interval) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = static_cast<double>(done) / seconds;
        std::fprintf(stderr, "\r\033[Kvacuum-eval: %llu of %llu rooms, %.0f rooms/s",
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(rooms_),
                     rate);
        if (done > 0 && done < rooms_) {
            std::fprintf(stderr, ", about %.0f s left", static_cast<double>(rooms_ - done) / rate);
        }
        std::fflush(stderr);
        drawn_ = true;
    }

    void clear() {
        if (drawn_) {
            std::fputs("\r\033[K", stderr);
            drawn_ = false;
        }
    }

private:
    static constexpr auto interval = std::chrono::milliseconds(200);
    std::uint64_t rooms_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = start_;
};

}  // namespace

PoolEnd runRooms(RoomSource& source, const PoolSettings& settings,
                 const std::function<void(const FinishedRoom&)>& take) {
    PoolEnd end;
    // Whatever is buffered would otherwise be written again by every process.
    std::fflush(stdout);
    std::fflush(stderr);

    int wakePipe[2];
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        end.error = "vacuum-eval: cannot make a pipe: " + std::string(std::strerror(errno));
        return end;
    }
    wakeUp = wakePipe[1];
    struct sigaction stop {};
    stop.sa_handler = noteStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    sigaction(SIGINT, &stop, &previousInt);
    sigaction(SIGTERM, &stop, &previousTerm);

    // A channel per worker: as many descriptors as the system lets us have,
    // and no more workers than channels fit beside the pool's own files.
    rlimit files{};
    std::uint64_t channels = settings.jobs;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > poolFiles) {
            channels = std::min<std::uint64_t>(channels, files.rlim_cur - poolFiles);
        }
    }
    const std::uint64_t count = std::max<std::uint64_t>(
        1, std::min({settings.jobs, channels, std::max<std::uint64_t>(settings.rooms, 1)}));
    std::vector<Worker> workers(count);
    for (Worker& worker : workers) {
        if (!startWorker(worker, settings, end.error)) {
            break;
        }
    }

    // Rooms may finish out of order; they wait here until those before them
    // are handed on. The window bounds how far ahead the workers may run.
    const std::uint64_t window = std::max<std::uint64_t>(64, count * 16);
    std::map<std::uint64_t, FinishedRoom> waiting;
    std::uint64_t dispatched = 0;
    bool sourceEmpty = false;
    std::size_t busy = 0;
    Progress progress(settings.rooms);
    // Only this process writes standard error, so that no line of one room
    // is cut into by another's.
    StderrCap cap(settings.stderrLimit);
    const auto relay = [&progress, &cap](std::string_view lines) {
        const std::string_view passed = cap.pass(lines);
        if (passed.empty()) {
            return;
        }
        progress.clear();
        std::fwrite(passed.data(), 1, passed.size(), stderr);
        std::fflush(stderr);
    };
    // The budget of timed-out rooms, counted in the rooms' order.
    std::uint64_t timedOut = 0;
    bool spent = settings.maxTimeouts == 0;
    const std::string stopped =
        "stopped after " + std::to_string(settings.maxTimeouts) +
        (settings.maxTimeouts == 1 ? " room timed out" : " rooms timed out");
    // Hands a room on in its turn, not run once the budget is spent.
    const auto handOn = [&](FinishedRoom& room) {
        if (spent) {
            markNotRun(room, stopped);
            ++end.notRun;
        }
        take(room);
        ++end.rooms;
        if (!spent && room.result.outcome == Outcome::timedOut &&
            ++timedOut >= settings.maxTimeouts) {
            spent = true;
        }
    };

    while (end.error.empty() && stoppedBy == 0) {
        for (Worker& worker : workers) {
            if (worker.busy || worker.pid < 0 || sourceEmpty || spent ||
                dispatched >= end.rooms + window) {
                continue;
            }
            RoomJob job;
            if (!source.next(job)) {
                sourceEmpty = true;
                break;
            }
            job.index = dispatched++;
            // A worker that ended while idle is replaced, and gets the room.
            if (!writeFully(worker.channel, &job, sizeof job)) {
                stopWorker(worker);
                if (!startWorker(worker, settings, end.error) ||
                    !writeFully(worker.channel, &job, sizeof job)) {
                    if (end.error.empty()) {
                        end.error = "vacuum-eval: a worker process ended unexpectedly";
                    }
                    break;
                }
            }
            worker.job = job;
            worker.busy = true;
            ++busy;
        }
        if (busy == 0 || !end.error.empty()) {
            break;
        }

        std::vector<pollfd> watched;
        std::vector<Worker*> owners;
        watched.push_back({wakePipe[0], POLLIN, 0});
        for (Worker& worker : workers) {
            if (worker.busy) {
                watched.push_back({worker.channel, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        if (poll(watched.data(), watched.size(), 200) < 0 && errno != EINTR) {
            end.error =
                "vacuum-eval: cannot wait for the workers: " + std::string(std::strerror(errno));
            break;
        }
        if (stoppedBy != 0) {
            break;
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) {
                continue;
            }
            Worker& worker = *owners[i - 1];
            FinishedRoom finished;
            std::uint64_t index = 0;
            const Received received = receive(worker.channel, finished, index, relay);
            if (received == Received::lines) {
                continue;
            }
            if (received == Received::failure) {
                end.error = "vacuum-eval: " + finished.result.detail;
                break;
            }
            if (received == Received::nothing) {
                // Killed from outside, or by the system: its room is lost,
                // the evaluation goes on with a new worker.
                index = worker.job.index;
                finished = lostRoom(worker.job);
                stopWorker(worker);
                if (!startWorker(worker, settings, end.error)) {
                    break;
                }
            }
            worker.busy = false;
            --busy;
            waiting.emplace(index, std::move(finished));
        }
        // Hand on, in order, every room whose turn has come.
        for (auto next = waiting.find(end.rooms); next != waiting.end();
             next = waiting.find(end.rooms)) {
            handOn(next->second);
            waiting.erase(next);
        }
        progress.update(end.rooms);
        if (spent) {
            break;
        }
    }
    progress.clear();
    end.signal = stoppedBy;
    if (spent && end.error.empty() && end.signal == 0) {
        // The rooms still running are ended, and every room from the first
        // not handed on is handed on not run, the source's last included.
        for (Worker& worker : workers) {
            if (worker.busy) {
                waiting.emplace(worker.job.index, unrunRoom(worker.job, stopped));
                worker.busy = false;
                stopWorker(worker);
            }
        }
        for (auto next = waiting.find(end.rooms); next != waiting.end();
             next = waiting.find(end.rooms)) {
            handOn(next->second);
            waiting.erase(next);
        }
        RoomJob job;
        while (!sourceEmpty && source.next(job)) {
            job.index = dispatched++;
            FinishedRoom room = unrunRoom(job, stopped);
            handOn(room);
        }
    }
    if (const std::string cut = cap.finish(); !cut.empty()) {
        std::fputs(cut.c_str(), stderr);
    }

    // Closing a channel ends its worker once its room is done; a stop ends
    // the workers and their rooms at once.
    for (Worker& worker : workers) {
        if (worker.pid < 0) {
            continue;
        }
        if (end.signal != 0 || !end.error.empty()) {
            kill(-worker.pid, SIGKILL);
        }
        close(worker.channel);
    }
    for (Worker& worker : workers) {
        if (worker.pid >= 0) {
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakeUp = -1;
    return end;
}

}  // namespace vacuum
