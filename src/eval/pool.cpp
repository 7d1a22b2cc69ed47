/*
 * Evaluates rooms in parallel with two layers of processes: the pool keeps a set of workers, and
 * each worker forks a fresh process per room, so a crash or a hang costs one room and not the run.
 * Jobs go down a worker's socket and a Report with its variable-length parts comes back, while a
 * room leaves its results in memory shared with its worker. The pool holds finished rooms until
 * their turn and hands them to the callback in dispatch order. SIGINT or SIGTERM wakes its poll
 * through a pipe, and workers and rooms are then killed.
 */
#include "pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

// What a worker sends back for each room, followed by the crash's detail,
// the logged moves and the transcript.
struct Report {
    // Sent as raw bytes, which works because both ends are forks of one program and share its
    // layout. Members must stay plain values: a pointer or a std::string would mean nothing in the
    // other process.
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
    std::uint64_t movesLogged;
    std::uint64_t detailSize;
    std::uint64_t transcriptSize;
};

// Loops because a stream socket may deliver a message in pieces. Returns false on an error or when
// the channel closes before size bytes have come; a size of 0 succeeds without reading, as for an
// empty detail.
bool readFully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeFully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return; a plain write would raise SIGPIPE
        // and by default end the process. It also means fd must be a socket.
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

// Names the signal that ended a room's process, e.g. "signal SIGSEGV
// (Segmentation fault)".
std::string signalDetail(int signal) {
    // Null for a signal without an abbreviation, such as a real-time one; its number is shown
    // then.
    const char* abbreviation = sigabbrev_np(signal);
    std::string detail = "signal ";
    detail += abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signal);
    detail += " (" + std::string(strsignal(signal)) + ")";
    return detail;
}

// Reads what the room's process printed into its output file, then empties
// the file for the next room.
std::string takeTranscript(int file) {
    struct stat status {};
    std::string text;
    if (fstat(file, &status) == 0 && status.st_size > 0) {
        text.resize(static_cast<std::size_t>(status.st_size));
        // pread leaves the file offset alone, and the text is cut to what was really read.
        const ssize_t got = pread(file, text.data(), text.size(), 0);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    // Both steps are needed: the room's process shares this descriptor's offset, so after
    // truncation alone the next room would write at the old position and leave a run of zero bytes
    // before its text.
    if (ftruncate(file, 0) != 0 || lseek(file, 0, SEEK_SET) != 0) {
        text += "\nvacuum-eval: cannot reuse the transcript file\n";
    }
    return text;
}

// Waits for the room's process to end, killing it at the deadline. Returns
// its wait status, and whether it ran out of time.
int awaitRoom(pid_t room, std::uint64_t timeLimit, bool& timedOut) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeLimit);
    // A process handle turns the wait for the room into a poll with a timeout.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, room, 0));
    timedOut = false;
    while (handle >= 0) {
        // Recomputed on each pass, so an interrupted poll does not extend the limit. Rounding up
        // keeps a remainder of 0.4 ms from becoming 0, which would count as a timeout too early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            kill(room, SIGKILL);
            break;
        }
        pollfd watched{handle, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left));
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            break;
        }
    }
    if (handle >= 0) {
        close(handle);
    }
    int status = 0;
    // Reaps the room however the wait above ended, so that no zombie stays behind; after SIGKILL
    // this returns soon.
    while (waitpid(room, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A worker's life: takes rooms from the channel until it closes, runs each
// in a process of its own and sends back what came of it.
[[noreturn]] void work(int channel, const PoolSettings& settings) {
    // If the pool dies without cleaning up, the kernel kills the worker too; each room asks for
    // the same with respect to its worker.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nowhere = open("/dev/null", O_WRONLY);
    const int transcript = settings.run.transcript ? memfd_create("vacuum-transcript", 0) : -1;
    // A shared mapping survives fork as the same memory, so what the room writes is visible here
    // even if it crashes halfway.
    void* shared =
        mmap(nullptr, sizeof(RunRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (nowhere < 0 || (settings.run.transcript && transcript < 0) || shared == MAP_FAILED) {
        // _Exit skips exit handlers and stdio flushing inherited from the pool. The pool notices
        // the closed channel and reports that a worker ended unexpectedly.
        std::_Exit(1);
    }
    auto* record = new (shared) RunRecord;

    RoomJob job;
    while (readFully(channel, &job, sizeof job)) {
        // The record is reused for each room, so these are reset before the fork; a finished flag
        // left from the last room would make an early exit(0) look like a completed run.
        record->prepared = false;
        record->finished = false;
        record->outcome = Outcome::ok;
        record->detail[0] = '\0';
        record->movesRequested = 0;
        const pid_t room = fork();
        if (room == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The room must not hold or disturb the worker's line to the pool.
            close(channel);
            dup2(settings.run.transcript ? transcript : nowhere, STDOUT_FILENO);
            runRoom(job, settings.run, *record);
        }
        Report report{};
        std::string detail;
        bool timedOut = false;
        if (room < 0) {
            report.outcome = Outcome::crashed;
            detail = "cannot start a process for the room: " + std::string(std::strerror(errno));
        } else {
            const int status = awaitRoom(room, settings.timeLimit, timedOut);
            // The timeout is tested first because the kill it causes would otherwise read as a
            // crash by SIGKILL. An exit status of 0 is not enough for success: a room program that
            // calls exit(0) itself leaves finished false and is reported as crashed with "called
            // exit(0)".
            if (timedOut) {
                report.outcome = Outcome::timedOut;
            } else if (record->finished && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                report.outcome = record->outcome;
                detail.assign(record->detail, strnlen(record->detail, sizeof record->detail));
            } else if (WIFSIGNALED(status)) {
                report.outcome = Outcome::crashed;
                detail = signalDetail(WTERMSIG(status));
            } else {
                report.outcome = Outcome::crashed;
                detail = "called exit(" + std::to_string(WEXITSTATUS(status)) + ")";
            }
        }
        report.index = job.index;
        report.number = job.number;
        report.line = job.line;
        report.figures = record->figures;
        report.garbageReachable = record->garbageReachable;
        report.leastMoves = record->leastMoves;
        std::memcpy(report.room, record->room, sizeof report.room);
        report.startRow = record->startRow;
        report.startCol = record->startCol;
        report.movesRequested = record->movesRequested;
        // The count of requests may exceed the log's capacity, so what is sent is capped at
        // maxReplayMoves while movesRequested keeps the full count.
        report.movesLogged = settings.run.logMoves
                                 ? std::min<std::uint64_t>(record->movesRequested, maxReplayMoves)
                                 : 0;
        const std::string output = settings.run.transcript ? takeTranscript(transcript) : "";
        report.detailSize = detail.size();
        report.transcriptSize = output.size();
        // The order of these four parts is the protocol: receive reads them back in the same
        // order, with the sizes given in the report.
        if (!writeFully(channel, &report, sizeof report) ||
            !writeFully(channel, detail.data(), detail.size()) ||
            !writeFully(channel, record->moves, report.movesLogged * sizeof(MoveRequest)) ||
            !writeFully(channel, output.data(), output.size())) {
            std::_Exit(1);
        }
    }
    std::_Exit(0);
}

// Reads one room's report from a worker, and the room's index.
bool receive(int channel, FinishedRoom& finished, std::uint64_t& index) {
    // Blocks until the whole message is in. The fixed part comes first since it holds the sizes to
    // which the buffers are resized before the rest is read. On false, finished may be partly
    // filled and index is untouched.
    Report report{};
    if (!readFully(channel, &report, sizeof report)) {
        return false;
    }
    std::string detail(report.detailSize, '\0');
    finished.moves.resize(report.movesLogged);
    finished.transcript.resize(report.transcriptSize);
    if (!readFully(channel, detail.data(), detail.size()) ||
        !readFully(channel, finished.moves.data(), finished.moves.size() * sizeof(MoveRequest)) ||
        !readFully(channel, finished.transcript.data(), finished.transcript.size())) {
        return false;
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
    index = report.index;
    return true;
}

// The write end of a pipe that the signal handler wakes the pool through.
int wakeUp = -1;
// Holds the first stop signal's number, or 0 while none has come.
volatile std::sig_atomic_t stoppedBy = 0;

// Does only what a signal handler may: it sets a flag and calls write. The byte makes poll return
// even if the signal lands between the loop's check of stoppedBy and the poll itself. The pipe is
// non-blocking, so repeated signals cannot hang the handler.
void noteStop(int signal) {
    if (stoppedBy == 0) {
        stoppedBy = signal;
    }
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(wakeUp, &byte, 1);
}

// The pool's side of one worker. A pid of -1 marks one that was not started, and busy means a job
// is out and its report still due, so a worker holds at most one room.
struct Worker {
    pid_t pid = -1;
    int channel = -1;
    bool busy = false;
};

// Keeps a line on standard error, when that is a terminal, telling how far
// the evaluation has come and how long the rest may take.
class Progress {
public:
    explicit Progress(std::uint64_t rooms) : rooms_(rooms), shown_(isatty(STDERR_FILENO) == 1) {}

    void update(std::uint64_t done) {
        const auto now = Clock::now();
        // Waiting out the first second keeps short runs silent and also keeps the division below
        // away from zero.
        if (!shown_ || now - start_ < std::chrono::seconds(1) || now - last_ < interval) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // An average since the start: 50 of 200 rooms after 5 s make 10 rooms/s and about 15 s
        // left.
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
    // Declared before last_, which is initialized from it.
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

    // No more workers than rooms, and at least one: 8 jobs for 3 rooms give 3, and 0 jobs or 0
    // rooms give 1.
    const std::uint64_t count = std::max<std::uint64_t>(
        1, std::min(settings.jobs, std::max<std::uint64_t>(settings.rooms, 1)));
    std::vector<Worker> workers(count);
    for (Worker& worker : workers) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            end.error = "vacuum-eval: cannot make a channel: " + std::string(std::strerror(errno));
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // Its own process group: a terminal's Ctrl-C reaches only the pool,
            // which then ends the workers with their rooms.
            setpgid(0, 0);
            // The inherited handler would write to the pool's wake-up pipe.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            close(ends[0]);
            work(ends[1], settings);
        }
        // With the pool's copy closed, the worker's death shows up as the end of the channel.
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            end.error = "vacuum-eval: cannot start a worker: " + std::string(std::strerror(errno));
            break;
        }
        // Set on both sides of the fork, so the group exists before the pool could kill it,
        // whichever process runs first.
        setpgid(pid, pid);
        worker.pid = pid;
        worker.channel = ends[0];
    }

    // Rooms may finish out of order; they wait here until those before them
    // are handed on. The window bounds how far ahead the workers may run.
    const std::uint64_t window = std::max<std::uint64_t>(64, count * 16);
    std::map<std::uint64_t, FinishedRoom> waiting;
    std::uint64_t dispatched = 0;
    bool sourceEmpty = false;
    std::size_t busy = 0;
    Progress progress(settings.rooms);

    while (end.error.empty() && stoppedBy == 0) {
        for (Worker& worker : workers) {
            // With 2 workers the window is 64: while room 0 is still running, indexes up to 63 may
            // go out, and then idle workers wait. This bounds the map of waiting rooms when one
            // room is slow.
            if (worker.busy || worker.pid < 0 || sourceEmpty || dispatched >= end.rooms + window) {
                continue;
            }
            RoomJob job;
            if (!source.next(job)) {
                sourceEmpty = true;
                break;
            }
            // The index counts dispatches from 0 and sets the order of handing on; it is separate
            // from the room's number.
            job.index = dispatched++;
            if (!writeFully(worker.channel, &job, sizeof job)) {
                end.error = "vacuum-eval: a worker process ended unexpectedly";
                break;
            }
            worker.busy = true;
            ++busy;
        }
        // Nothing is running and nothing more was given out, so all rooms are done or the workers
        // have failed.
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
        // The timeout lets the progress line move on while no room finishes.
        if (poll(watched.data(), watched.size(), 200) < 0 && errno != EINTR) {
            end.error =
                "vacuum-eval: cannot wait for the workers: " + std::string(std::strerror(errno));
            break;
        }
        if (stoppedBy != 0) {
            break;
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            // Hang-ups count as well as data: for a dead worker, receive then fails and ends the
            // run.
            if (watched[i].revents == 0) {
                continue;
            }
            FinishedRoom finished;
            std::uint64_t index = 0;
            if (!receive(owners[i - 1]->channel, finished, index)) {
                end.error = "vacuum-eval: a worker process ended unexpectedly";
                break;
            }
            owners[i - 1]->busy = false;
            --busy;
            waiting.emplace(index, std::move(finished));
        }
        // Hand on, in order, every room whose turn has come.
        for (auto next = waiting.find(end.rooms); next != waiting.end();
             next = waiting.find(end.rooms)) {
            // end.rooms is both the number handed on and the next index due. If rooms 2 and 1
            // finish before 0, both wait, and the arrival of 0 releases 0, 1 and 2 in turn.
            take(next->second);
            waiting.erase(next);
            ++end.rooms;
        }
        progress.update(end.rooms);
    }
    progress.clear();
    end.signal = stoppedBy;

    // Closing a channel ends its worker once its room is done; a stop ends
    // the workers and their rooms at once.
    for (Worker& worker : workers) {
        if (worker.pid < 0) {
            continue;
        }
        // The negative pid addresses the worker's whole process group, which includes the room it
        // is running.
        if (end.signal != 0 || !end.error.empty()) {
            kill(-worker.pid, SIGKILL);
        }
        // Channels are all closed before the first wait below. Workers forked later hold copies of
        // the pool's ends for earlier ones, so an earlier worker may see its channel end only
        // after the later ones have exited; closing and waiting one by one could hang.
        close(worker.channel);
    }
    for (Worker& worker : workers) {
        if (worker.pid >= 0) {
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // The old handlers come back before the pipe closes, so that noteStop cannot write to a closed
    // or reused descriptor.
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakeUp = -1;
    return end;
}
