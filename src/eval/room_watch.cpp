#include "room_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "bounds.h"
#include "stderr_relay.h"
#include "walk.h"

namespace {

using Clock = std::chrono::steady_clock;

// The descriptors a room's process holds: standard input, output and error,
// handOverFd and handedOverFd.
constexpr int roomDescriptors = 5;
static_assert(handOverFd == 3 && handedOverFd == 4);

// The wall-clock time a room may take, in times its CPU time limit: for a
// strategy that sleeps or waits.
constexpr int wallClockTimes = 3;

// Tries to start a room's process after the first fails, waiting 10 ms, then
// twice as long each time (about 5 s in all).
constexpr int startAttempts = 9;

// How often a wait without a process handle looks whether the room ended.
constexpr int pollingMilliseconds = 10;

// Names the signal that ended a room's process, e.g. "signal SIGSEGV
// (Segmentation fault)".
std::string signalDetail(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    std::string detail = "signal ";
    detail += abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signal);
    detail += " (" + std::string(strsignal(signal)) + ")";
    return detail;
}

bool readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

void closeBoth(int (&ends)[2]) {
    for (int& end : ends) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
}

}  // namespace

// The watcher's replay of one room's walk, as the log comes.
struct RoomWatcher::Replay {
    Replay(const char (&room)[numrows][numcols], int row, int col,
           std::array<LoggedRequest, logChunk>& takenLog)
        : walk(room, row, col), taken(takenLog) {}

    Walk walk;
    bool tampered = false;        // a logged decision differs from the rule's
    bool pastLimit = false;       // more requests than the move limit allows
    std::uint64_t handOvers = 0;  // full logs taken while the room ran
    std::vector<MoveRequest> moves;
    std::array<LoggedRequest, logChunk>& taken;  // the log as taken from the record
};

RoomWatcher::RoomWatcher(const WatchSettings& settings, int channel) : settings_(settings) {
    nowhere_ = open("/dev/null", O_RDWR | O_CLOEXEC);
    transcript_ = settings_.run.transcript ? memfd_create("vacuum-transcript", MFD_CLOEXEC) : -1;
    void* shared =
        mmap(nullptr, sizeof(RunRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (nowhere_ < 0 || (settings_.run.transcript && transcript_ < 0) || shared == MAP_FAILED ||
        pipe2(handOver_, O_CLOEXEC) != 0 || pipe2(handedOver_, O_CLOEXEC) != 0 ||
        pipe2(stderr_, O_CLOEXEC) != 0 || fcntl(handOver_[0], F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(stderr_[0], F_SETFL, O_NONBLOCK) != 0) {
        error_ = "cannot prepare a room's process: " + std::string(std::strerror(errno));
    }
    if (shared != MAP_FAILED) {
        record_ = new (shared) RunRecord;
    }
    // What a room's process gets as its first descriptors is kept above them
    // here, so that it can take them without moving anything out of the way.
    for (int* fd : {&nowhere_, &transcript_, &stderr_[1], &handOver_[1], &handedOver_[0]}) {
        if (error_.empty() && *fd >= 0 && *fd < roomDescriptors) {
            const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, roomDescriptors);
            close(*fd);
            *fd = moved;
            if (moved < 0) {
                error_ = "cannot prepare a room's process: " + std::string(std::strerror(errno));
            }
        }
    }
    if (!error_.empty()) {
        return;
    }
    taken_ = std::make_unique<std::array<LoggedRequest, logChunk>>();
    filter_ = std::make_unique<CallFilter>(std::vector<int>{channel, handedOver_[1]});
    if (!filter_->error().empty()) {
        error_ = filter_->error();
    } else if (!limitMemory(settings_.memoryLimit)) {
        error_ = "cannot limit the rooms' memory: " + std::string(std::strerror(errno));
    } else if (!filter_->confine(record_->forbiddenCall)) {
        error_ = "cannot install the system-call filter: " + std::string(std::strerror(errno));
    }
}

RoomWatcher::~RoomWatcher() {
    if (record_ != nullptr) {
        munmap(record_, sizeof(RunRecord));
    }
    for (const int fd : {nowhere_, transcript_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    closeBoth(handOver_);
    closeBoth(handedOver_);
    closeBoth(stderr_);
}

void RoomWatcher::startRoom() {
    // Standard input reads nothing, standard output is the transcript or
    // nothing, and the room keeps only the pipes to its watcher besides.
    const int wanted[roomDescriptors] = {nowhere_,
                                         settings_.run.transcript ? transcript_ : nowhere_,
                                         stderr_[1], handOver_[1], handedOver_[0]};
    for (int fd = 0; fd < roomDescriptors; ++fd) {
        if (dup2(wanted[fd], fd) != fd) {
            std::_Exit(1);
        }
    }
    if (close_range(roomDescriptors, ~0U, 0) != 0) {
        for (int fd = roomDescriptors; fd < sysconf(_SC_OPEN_MAX); ++fd) {
            close(fd);
        }
    }
    runRoom(settings_.run, *record_);
}

void RoomWatcher::takeLog(Replay& replay, std::uint32_t count) {
    std::memcpy(replay.taken.data(), record_->log, count * sizeof(LoggedRequest));
    record_->logged = 0;
    const std::uint64_t most = settings_.run.maxMoves + 1;
    for (std::uint32_t i = 0; i < count && replay.walk.requests() < most; ++i) {
        const LoggedRequest& request = replay.taken[i];
        const bool allowed = replay.walk.step(request.row, request.col);
        replay.tampered = replay.tampered || request.allowed != (allowed ? 1 : 0);
        if (settings_.run.logMoves) {
            keepRequest(replay.moves, request.row, request.col, allowed);
        }
    }
    replay.pastLimit = replay.walk.requests() > settings_.run.maxMoves;
}

void RoomWatcher::takeHandOvers(Replay& replay, bool answer) {
    char bytes[64];
    for (ssize_t got; (got = read(handOver_[0], bytes, sizeof bytes)) > 0;) {
        for (ssize_t i = 0; i < got && !replay.pastLimit; ++i) {
            takeLog(replay, logChunk);
            ++replay.handOvers;
            const char byte = 0;
            if (answer && write(handedOver_[1], &byte, 1) != 1) {
                replay.tampered = true;
            }
        }
    }
}

bool RoomWatcher::relayStderr(StderrRelay& stderrRelay,
                              const std::function<void(std::string_view)>& relay) {
    char bytes[16384];
    const ssize_t got = read(stderr_[0], bytes, sizeof bytes);
    if (got <= 0) {
        return false;
    }
    const std::string lines = stderrRelay.take({bytes, static_cast<std::size_t>(got)});
    if (!lines.empty()) {
        relay(lines);
    }
    return true;
}

int RoomWatcher::await(pid_t room, Replay& replay, StderrRelay& stderrRelay,
                       const std::function<void(std::string_view)>& relay, bool& timedOut,
                       bool& drained) {
    const auto start = Clock::now();
    const auto limit = std::chrono::seconds(settings_.timeLimit);
    const auto backstop = start + wallClockTimes * limit;
    // The room cannot have used up its CPU time before as much time has
    // passed: its CPU time is looked at only then, and again when the rest
    // could be used up, so a room that is within it costs no wake-up.
    auto nextLook = start + limit;
    clockid_t cpuClock{};
    const bool clocked = clock_getcpuclockid(room, &cpuClock) == 0;
    // A process handle turns the wait for the room into a poll with a
    // timeout; without one, the wait looks now and then.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, room, 0));
    timedOut = false;
    drained = false;
    int status = 0;
    rusage usage{};
    bool reaped = false;
    for (;;) {
        auto now = Clock::now();
        if (now >= nextLook) {
            timespec used{};
            const auto cpu =
                clocked && clock_gettime(cpuClock, &used) == 0
                    ? std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec)
                    : std::chrono::nanoseconds(0);
            if (cpu >= limit) {
                timedOut = true;
                kill(room, SIGKILL);
                break;
            }
            nextLook = now + (limit - cpu);
        }
        if (now >= backstop) {
            timedOut = true;
            kill(room, SIGKILL);
            break;
        }
        const auto left = std::max<long long>(
            1, std::chrono::ceil<std::chrono::milliseconds>(std::min(nextLook, backstop) - now)
                   .count());
        // The handle comes first: poll looks at the pipes after it, so once
        // it shows the room ended, the pipes' state is final.
        pollfd watched[] = {
            {handle, POLLIN, 0}, {handOver_[0], POLLIN, 0}, {stderr_[0], POLLIN, 0}};
        const int timeout = static_cast<int>(
            handle >= 0 ? std::min<long long>(left, std::numeric_limits<int>::max())
                        : std::min<long long>(left, pollingMilliseconds));
        if (poll(watched, std::size(watched), timeout) < 0 && errno != EINTR) {
            kill(room, SIGKILL);
            break;
        }
        if (watched[1].revents != 0) {
            takeHandOvers(replay, true);
            if (replay.pastLimit) {
                kill(room, SIGKILL);
                break;
            }
        }
        if (watched[2].revents != 0) {
            relayStderr(stderrRelay, relay);
        }
        if (watched[0].revents != 0) {
            drained = watched[1].revents == 0 && watched[2].revents == 0;
            break;
        }
        if (handle < 0 && wait4(room, &status, WNOHANG, &usage) == room) {
            reaped = true;
            break;
        }
    }
    if (handle >= 0) {
        close(handle);
    }
    while (!reaped && wait4(room, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // CPU time past the limit is the limit's, however the room ended.
    const auto cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    timedOut = timedOut || cpu > limit;
    return status;
}

void prepareRoom(const RoomJob& job, WatchedRoom& watched) {
    setUpRoom(job);
    std::memcpy(watched.room, original, sizeof watched.room);
    watched.startRow = currentRow;
    watched.startCol = currentCol;
    watched.moves.clear();
    watched.movesRequested = 0;
    watched.failure.clear();
    RoomResult& result = watched.result;
    result = RoomResult{};
    result.number = job.number;
    result.line = job.line;
    result.garbageReachable = reachableGarbage(original, currentRow, currentCol);
    result.leastMoves = leastMoves(original, currentRow, currentCol);
    result.figures = Walk(watched.room, watched.startRow, watched.startCol).figures();
}

void RoomWatcher::run(const RoomJob& job, WatchedRoom& watched,
                      const std::function<void(std::string_view)>& relay) {
    prepareRoom(job, watched);
    RoomResult& result = watched.result;
    Replay replay(original, currentRow, currentCol, *taken_);

    // What the last room left; its log needs no clearing, as logged says
    // how much of it holds.
    record_->finished = 0;
    record_->outcome = Outcome::ok;
    record_->detail[0] = '\0';
    record_->allocationFailed = 0;
    record_->forbiddenCall = -1;
    record_->logged = 0;
    const std::string name = (job.generated ? "seed " : "room ") + std::to_string(job.number);
    StderrRelay stderrRelay(name + ": ");
    // A process that cannot start is the system's fault, not the
    // strategy's: tried again after a while, then reported as the runner's.
    pid_t room = -1;
    for (int attempt = 0; (room = startConfined()) < 0 && attempt < startAttempts; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10L << attempt));
    }
    if (room == 0) {
        startRoom();
    }
    if (room < 0) {
        watched.failure = "cannot start a process for " + name + ": " + std::strerror(errno);
        return;
    }
    bool timedOut = false;
    bool drained = false;
    const int status = await(room, replay, stderrRelay, relay, timedOut, drained);
    // The room's process is gone: what it left in the pipes is all there is.
    if (!drained) {
        takeHandOvers(replay, false);
        while (relayStderr(stderrRelay, relay)) {
        }
    }
    const std::string last = stderrRelay.finish();
    if (!last.empty()) {
        relay(last);
    }
    // An answer the room did not live to read would answer the next room.
    for (char byte = 0;
         replay.handOvers > 0 && readable(handedOver_[0]) && read(handedOver_[0], &byte, 1) == 1;) {
    }
    const std::uint32_t tail = record_->logged;
    if (tail <= logChunk) {
        takeLog(replay, tail);
    } else {
        replay.tampered = true;
    }
    watched.moves = std::move(replay.moves);
    watched.movesRequested = replay.walk.requests();
    decide(replay, status, timedOut, watched);
    if (result.outcome == Outcome::ok) {
        result.figures = replay.walk.figures();
    }
}

void RoomWatcher::decide(const Replay& replay, int status, bool timedOut,
                         WatchedRoom& watched) const {
    RoomResult& result = watched.result;
    const RunRecord& record = *record_;
    const int forbiddenCall = record.forbiddenCall;
    if (timedOut) {
        result.outcome = Outcome::timedOut;
    } else if (replay.pastLimit) {
        result.outcome = Outcome::moveLimit;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == forbiddenStatus && forbiddenCall >= 0) {
        result.outcome = Outcome::forbidden;
        result.detail = "forbidden system call " + systemCallName(forbiddenCall);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
        // SIGSYS was blocked when the filter stopped a call, so the call
        // could not be noted.
        result.outcome = Outcome::forbidden;
        result.detail = "forbidden system call, not named as SIGSYS was blocked";
    } else if (record.finished == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        const auto claimed = static_cast<std::size_t>(record.outcome);
        if (claimed >= outcomeCount) {
            result.outcome = Outcome::tampered;
        } else if (record.outcome != Outcome::ok) {
            result.outcome = record.outcome;
            if (record.outcome == Outcome::crashed) {
                result.detail.assign(record.detail, strnlen(record.detail, sizeof record.detail));
            }
        } else {
            result.outcome = replay.tampered ? Outcome::tampered : Outcome::ok;
        }
    } else if (record.allocationFailed == 1 ||
               (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)) {
        // An allocation failed, or the transcript grew past its limit.
        result.outcome = Outcome::memoryLimit;
    } else {
        result.outcome = Outcome::crashed;
        result.detail = WIFSIGNALED(status)
                            ? signalDetail(WTERMSIG(status))
                            : "called exit(" + std::to_string(WEXITSTATUS(status)) + ")";
    }
}

std::string RoomWatcher::takeTranscript() {
    struct stat status {};
    std::string text;
    if (fstat(transcript_, &status) == 0 && status.st_size > 0) {
        text.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t got = pread(transcript_, text.data(), text.size(), 0);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (ftruncate(transcript_, 0) != 0 || lseek(transcript_, 0, SEEK_SET) != 0) {
        text += "\nvacuum-eval: cannot reuse the transcript file\n";
    }
    return text;
}
