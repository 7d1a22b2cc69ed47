#include "room_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>

#include "bounds.h"
#include "file_copy.h"
#include "stderr_relay.h"
#include "walk.h"

extern char** environ;

namespace vacuum {

namespace {

using Clock = std::chrono::steady_clock;

// The descriptors the server gets: the room's four, its order and answer
// pipes, and the room program to exec.
constexpr int serverDescriptors = 7;
static_assert(reportFd == 3 && orderFd == 4 && answerFd == 5 && programFd == 6);

// The wall-clock time a room may take, in times its time limit: a backstop
// only, for a room that the kernel keeps from running other than by making it
// wait for a CPU.
constexpr int wallClockTimes = 10;

// How long a room asked to stop past its time has to write what it has not
// reported and end, before it is killed: far more than a write takes.
constexpr std::chrono::milliseconds stoppingTime{100};

// Tries to start a room's process after the first fails, waiting 10 ms, then
// twice as long each time (about 5 s in all).
constexpr int startAttempts = 9;

// How often a wait without a process handle looks whether the room ended.
constexpr int pollingMilliseconds = 10;

// Bytes of a room's report read at once.
constexpr std::size_t reportChunk = 65536;

// The most bytes of detail a crashed room can report.
constexpr std::size_t maxDetail = 199;

// Names the signal that ended a room's process, e.g. "signal SIGSEGV
// (Segmentation fault)".
std::string signalDetail(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    std::string detail = "signal ";
    detail += abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signal);
    detail += " (" + std::string(strsignal(signal)) + ")";
    return detail;
}

void closeBoth(int (&ends)[2]) {
    for (int& end : ends) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
}

// Moves the descriptor to serverDescriptors or above, so that the server's
// child can take its first descriptors without moving anything out of the
// way. Returns false (errno set) if it cannot.
bool moveUp(int& fd) {
    if (fd < 0 || fd >= serverDescriptors) {
        return fd >= 0;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, serverDescriptors);
    const int saved = errno;
    close(fd);
    fd = moved;
    errno = saved;
    return moved >= 0;
}

// A room's own time so far: the wall-clock time since it started less the
// time it waited for a CPU, which the kernel keeps in /proc/PID/schedstat
// (time on a CPU, time waiting on a run queue, time slices, in nanoseconds).
// Where that cannot be read, its CPU time.
class OwnTime {
public:
    explicit OwnTime(pid_t room) : room_(room), start_(Clock::now()) {}
    ~OwnTime() {
        if (schedstat_ >= 0) {
            close(schedstat_);
        }
    }
    OwnTime(const OwnTime&) = delete;
    OwnTime& operator=(const OwnTime&) = delete;

    Clock::time_point start() const { return start_; }

    // The room's own time at `now`, while it runs. Its files are opened at
    // the first look, which most rooms end before.
    std::chrono::nanoseconds at(Clock::time_point now) {
        if (!opened_) {
            opened_ = true;
            const std::string path = "/proc/" + std::to_string(room_) + "/schedstat";
            schedstat_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            clocked_ = clock_getcpuclockid(room_, &cpuClock_) == 0;
        }
        char text[128];
        const ssize_t got = schedstat_ >= 0 ? pread(schedstat_, text, sizeof text - 1, 0) : -1;
        if (got > 0) {
            text[got] = '\0';
            unsigned long long running = 0;
            unsigned long long waiting = 0;
            if (std::sscanf(text, "%llu %llu", &running, &waiting) == 2) {
                return std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_) -
                       std::chrono::nanoseconds(waiting);
            }
        }
        timespec used{};
        if (clocked_ && clock_gettime(cpuClock_, &used) == 0) {
            return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
        }
        return std::chrono::nanoseconds(0);
    }

private:
    pid_t room_;
    Clock::time_point start_;
    bool opened_ = false;
    int schedstat_ = -1;
    clockid_t cpuClock_{};
    bool clocked_ = false;
};

}  // namespace

// The watcher's check of one room's walk, as the report comes: each request
// decided again under the move rule, and the protocol kept.
struct RoomWatcher::WalkCheck {
    WalkCheck(const char (&room)[numrows][numcols], int row, int col) : walk(room, row, col) {}

    CheckedWalk walk;
    bool tampered = false;   // a reported decision differs from the rule's
    bool pastLimit = false;  // more requests than the move limit allows
    bool broken = false;     // the report breaks the protocol
    bool finished = false;   // the report's last message came
    bool logMoves = false;   // the requests are kept, for this room
    RunClaim claim = RunClaim::ok;
    bool allocationFailed = false;
    std::string forbidden;  // the call the filter stopped, as the watcher names it; or empty
    std::string detail;
    std::vector<MoveRequest> moves;
    std::array<char, sizeof(RoomMessage)> partial{};  // the start of a message not yet whole
    std::size_t partialSize = 0;

    void take(const RoomMessage& message, const RunSettings& settings) {
        if (finished) {
            broken = true;
            return;
        }
        switch (message.kind) {
            case MessageKind::refused:
            case MessageKind::allowed: {
                if (walk.requests() > settings.maxMoves) {
                    return;
                }
                const bool allowed = walk.step(message.a, message.b);
                tampered = tampered || (message.kind == MessageKind::allowed) != allowed;
                if (logMoves) {
                    keepRequest(moves, message.a, message.b, allowed);
                }
                pastLimit = walk.requests() > settings.maxMoves;
                return;
            }
            case MessageKind::detail:
                if (detail.size() >= maxDetail) {
                    broken = true;
                    return;
                }
                detail.append(reinterpret_cast<const char*>(&message.a), 8);
                return;
            case MessageKind::allocationFailed: allocationFailed = true; return;
            case MessageKind::finished:
                if (message.a < 0 || message.a > static_cast<std::int32_t>(RunClaim::tampered) ||
                    message.b != 0) {
                    broken = true;
                    return;
                }
                finished = true;
                claim = static_cast<RunClaim>(message.a);
                return;
        }
        broken = true;
    }
};

RoomWatcher::RoomWatcher(const WatchSettings& settings, int program)
    : settings_(settings), reportBytes_(reportChunk + sizeof(RoomMessage)) {
    program_ = fcntl(program, F_DUPFD_CLOEXEC, serverDescriptors);
    nowhere_ = open("/dev/null", O_RDWR | O_CLOEXEC);
    transcript_ = settings_.run.transcript ? memfd_create("vacuum-transcript", MFD_CLOEXEC) : -1;
    if (program_ < 0 || nowhere_ < 0 || (settings_.run.transcript && transcript_ < 0) ||
        pipe2(report_, O_CLOEXEC) != 0 || pipe2(stderr_, O_CLOEXEC) != 0 ||
        fcntl(report_[0], F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(stderr_[0], F_SETFL, O_NONBLOCK) != 0) {
        error_ = "cannot prepare a room's process: " + std::string(std::strerror(errno));
        return;
    }
    for (int* fd : {&nowhere_, &transcript_, &stderr_[1], &report_[1]}) {
        if (*fd >= 0 && !moveUp(*fd)) {
            error_ = "cannot prepare a room's process: " + std::string(std::strerror(errno));
            return;
        }
    }
    filter_ = std::make_unique<CallFilter>();
    if (!filter_->error().empty()) {
        error_ = filter_->error();
    }
}

RoomWatcher::~RoomWatcher() {
    stopServer();
    for (const int fd : {program_, nowhere_, transcript_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    closeBoth(report_);
    closeBoth(stderr_);
}

bool RoomWatcher::startServer() {
    int orders[2] = {-1, -1};
    int answers[2] = {-1, -1};
    // The answers come on a socket, which first carries the filter's listener.
    if (pipe2(orders, O_CLOEXEC) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, answers) != 0 || !moveUp(orders[0]) ||
        !moveUp(orders[1]) || !moveUp(answers[0]) || !moveUp(answers[1])) {
        const int saved = errno;
        closeBoth(orders);
        closeBoth(answers);
        errno = saved;
        return false;
    }
    const pid_t worker = getpid();
    const pid_t server = fork();
    if (server == 0) {
        // Only the limits, the descriptors and the filter, then the room
        // program, whose first code after the C library's start is its
        // server. What fails before the exec is answered as minus its error,
        // so that the worker tells it from a room program that failed in its
        // own start and answered nothing.
        int answering = answers[1];
        const auto fail = [&answering]() {
            const std::int32_t answer = -(errno != 0 ? errno : EINVAL);
            if (write(answering, &answer, sizeof answer) < 0) {
                std::_Exit(1);
            }
            std::_Exit(1);
        };
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != worker) {
            fail();
        }
        const int wanted[serverDescriptors] = {
            nowhere_,   settings_.run.transcript ? transcript_ : nowhere_,
            stderr_[1], report_[1],
            orders[0],  answers[1],
            program_};
        for (int fd = 0; fd < serverDescriptors; ++fd) {
            if (dup2(wanted[fd], fd) != fd) {
                fail();
            }
        }
        answering = answerFd;
        // The worker's writes to a server that ended fail rather than end
        // it; the rooms write as any program does.
        signal(SIGPIPE, SIG_DFL);
        if (fcntl(programFd, F_SETFD, FD_CLOEXEC) != 0 ||
            close_range(serverDescriptors, ~0U, 0) != 0 || !limitMemory(settings_.memoryLimit)) {
            fail();
        }
        const int listener = filter_->install();
        if (listener < 0 || !handOver(answerFd, listener)) {
            fail();
        }
        close(listener);
        char name[] = "vacuum-room";
        char serve[sizeof serveArgument];
        std::memcpy(serve, serveArgument, sizeof serve);
        char* arguments[] = {name, serve, nullptr};
        // Stopped by the filter until the worker lets it run.
        syscall(SYS_execveat, programFd, "", arguments, environ, AT_EMPTY_PATH);
        fail();
    }
    const int saved = errno;
    close(orders[0]);
    close(answers[1]);
    if (server < 0) {
        close(orders[1]);
        close(answers[0]);
        errno = saved;
        return false;
    }
    orders_ = orders[1];
    answers_ = answers[0];
    server_ = server;
    listener_ = takeOver(answers_);
    if (listener_ < 0) {
        kill(server_, SIGKILL);  // it ended, or could not hand the listener over
    }
    if (listener_ < 0 || !awaitStoppedCall(execsTheRoomProgram)) {
        stopServer();
        return false;
    }
    serverAnswered_ = false;
    return true;
}

bool RoomWatcher::awaitStoppedCall(bool (*allowed)(const StoppedCall&)) {
    for (;;) {
        pollfd watched[] = {{listener_, POLLIN, 0}, {answers_, POLLIN, 0}};
        if (poll(watched, std::size(watched), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Only the server runs now, and it answers nothing before this call.
        if (watched[1].revents != 0 || (watched[0].revents & POLLIN) == 0) {
            break;
        }
        StoppedCall call;
        if (!takeStoppedCall(listener_, call)) {
            continue;  // withdrawn: a signal came first, and the call is made again
        }
        if (call.pid != server_) {
            refuse(listener_, call, EPERM);
            continue;
        }
        if (allowed(call) && letRun(listener_, call)) {
            return true;
        }
        // The C library ending the server in its own start, as abort does.
        if (signalsItself(call) && letRun(listener_, call)) {
            continue;
        }
        break;
    }
    // The server ended, or made another call: it is not one to serve rooms.
    kill(server_, SIGKILL);
    return false;
}

int RoomWatcher::stopServer() {
    for (int* fd : {&orders_, &answers_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    if (server_ < 0) {
        return 0;
    }
    // Closing its order pipe ends it; it has no room then.
    int status = 0;
    while (waitpid(server_, &status, 0) < 0 && errno == EINTR) {
    }
    server_ = -1;
    // Only once no process uses the filter: a call that waits for a closed
    // listener fails.
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
    }
    errno = ECHILD;
    return status;
}

pid_t RoomWatcher::startRoom(const RoomJob& job, int& endedAtStart) {
    unsigned char order[roomOrderSize] = {};
    const RoomOrder made{job, settings_.run};
    std::memcpy(order, &made, sizeof made);
    if (server_ < 0 && !startServer()) {
        return -1;
    }
    // A server that has ended has still answered whatever it wrote before.
    const bool sent = write(orders_, order, sizeof order) == static_cast<ssize_t>(sizeof order);
    std::int32_t answer = 0;
    const bool cloned = sent && awaitStoppedCall(startsARoom);
    if (!readFully(answers_, &answer, sizeof answer)) {
        // The server ended without an answer. Before its first, the room
        // program was exec'd (a failure before is answered) and ended in the
        // C library's start: its static data or thread-local storage, say,
        // passed the memory limit. That is this room's end, as it would
        // have been the end of a room that started alone. Later, the server
        // was killed: the next attempt starts another.
        const bool atStart = !serverAnswered_;
        endedAtStart = stopServer();
        return atStart ? 0 : -1;
    }
    if (answer <= 0 || !cloned) {
        stopServer();
        errno = answer < 0 ? -answer : EPIPE;
        return -1;
    }
    serverAnswered_ = true;
    return answer;
}

bool RoomWatcher::takeReport(WalkCheck& check) {
    char* const bytes = reportBytes_.data();
    std::memcpy(bytes, check.partial.data(), check.partialSize);
    const ssize_t got = read(report_[0], bytes + check.partialSize, reportChunk);
    if (got <= 0) {
        return false;
    }
    const std::size_t size = check.partialSize + static_cast<std::size_t>(got);
    std::size_t at = 0;
    for (; at + sizeof(RoomMessage) <= size && !check.broken; at += sizeof(RoomMessage)) {
        RoomMessage message{};
        std::memcpy(&message, bytes + at, sizeof message);
        check.take(message, settings_.run);
    }
    check.partialSize = check.broken ? 0 : size - at;
    std::memcpy(check.partial.data(), bytes + at, check.partialSize);
    return true;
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

RoomWatcher::Ending RoomWatcher::await(pid_t room, WalkCheck& check, StderrRelay& stderrRelay,
                                       const std::function<void(std::string_view)>& relay) {
    OwnTime own(room);
    const auto limit = std::chrono::seconds(settings_.timeLimit);
    const auto backstop = own.start() + wallClockTimes * limit;
    // The room cannot have used up its own time before as much time has
    // passed: it is looked at only then, and again when the rest could be
    // used up, so a room that is within it costs no wake-up.
    auto nextLook = own.start() + limit;
    // A process handle turns the wait for the room into a poll with a
    // timeout; without one, the wait looks now and then.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, room, 0));
    Ending ending;
    rusage usage{};  // the room's CPU time, once it is reaped
    bool reaped = false;
    bool ended = false;
    bool listening = true;
    // When a room past its time, asked to stop, is killed if it has not ended.
    std::optional<Clock::time_point> killAt;
    for (;;) {
        const auto now = Clock::now();
        if (killAt && now >= *killAt) {
            kill(room, SIGKILL);
            break;
        }
        if (!killAt && (now >= nextLook || now >= backstop)) {
            // A room that has ended has no more time to count.
            pollfd gone{handle, POLLIN, 0};
            if (handle >= 0 && poll(&gone, 1, 0) > 0) {
                break;
            }
            const auto used = own.at(now);
            if (used >= limit || now >= backstop) {
                // Past its time: asked first to write what it has not
                // reported yet, so that its walk holds every request made.
                ending.timedOut = true;
                kill(room, stopSignal);
                killAt = now + stoppingTime;
            } else {
                nextLook = now + (limit - used);
            }
        }
        const auto until = killAt ? *killAt : std::min(nextLook, backstop);
        const auto left = std::max<long long>(
            1, std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        pollfd watched[] = {{handle, POLLIN, 0},
                            {report_[0], POLLIN, 0},
                            {stderr_[0], POLLIN, 0},
                            {listening ? listener_ : -1, POLLIN, 0}};
        const int timeout = static_cast<int>(
            handle >= 0 ? std::min<long long>(left, std::numeric_limits<int>::max())
                        : std::min<long long>(left, pollingMilliseconds));
        if (poll(watched, std::size(watched), timeout) < 0 && errno != EINTR) {
            kill(room, SIGKILL);
            break;
        }
        if (watched[1].revents != 0) {
            takeReport(check);
            if (check.pastLimit || check.broken) {
                kill(room, SIGKILL);
                break;
            }
        }
        if (watched[2].revents != 0) {
            relayStderr(stderrRelay, relay);
        }
        if ((watched[3].revents & POLLIN) != 0) {
            judgeStoppedCall(room, check);
            if (!check.forbidden.empty()) {
                kill(room, SIGKILL);
                break;
            }
        } else if (watched[3].revents != 0) {
            listening = false;  // no process uses the filter any more
        }
        if (watched[0].revents != 0) {
            ended = true;
            break;
        }
        if (handle < 0 && wait4(room, &ending.status, WNOHANG, &usage) == room) {
            reaped = true;
            ended = true;
            break;
        }
    }
    if (handle >= 0) {
        close(handle);
    }
    while (!reaped && wait4(room, &ending.status, 0, &usage) < 0 && errno == EINTR) {
    }
    // CPU time past the limit is the limit's, however the room ended.
    const auto cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    ending.timedOut = ending.timedOut || (ended && cpu > limit);
    return ending;
}

void RoomWatcher::judgeStoppedCall(pid_t room, WalkCheck& check) {
    StoppedCall call;
    if (!takeStoppedCall(listener_, call)) {
        return;  // withdrawn: its process ended
    }
    if (call.pid == room) {
        // A signal to itself runs; if it was withdrawn first, it is made
        // again. Anything else ends the room, never run.
        if (signalsItself(call)) {
            letRun(listener_, call);
        } else {
            check.forbidden = forbiddenCallText(call);
        }
    } else if (call.pid == server_) {
        // The server calls nothing while a room runs; the next room's start
        // finds it gone and starts another.
        kill(server_, SIGKILL);
    } else {
        refuse(listener_, call, EPERM);
    }
}

void prepareRoom(const RoomJob& job, RoomRecord& record) {
    setUpRoom(job);
    std::memcpy(record.room, original, sizeof record.room);
    record.startRow = currentRow;
    record.startCol = currentCol;
    record.moves.clear();
    record.movesRequested = 0;
    record.walkFingerprint = emptyWalkFingerprint;
    record.transcript.clear();
    RoomResult& result = record.result;
    result = RoomResult{};
    result.number = job.number;
    result.line = job.line;
    result.garbageReachable = reachableGarbage(original, currentRow, currentCol);
    result.leastMoves = leastMoves(original, currentRow, currentCol);
    result.figures = CheckedWalk(record.room, record.startRow, record.startCol).figures();
}

std::string RoomWatcher::run(const RoomJob& job, RoomRecord& record,
                             const std::function<void(std::string_view)>& relay) {
    prepareRoom(job, record);
    WalkCheck check(original, currentRow, currentCol);
    check.logMoves = settings_.run.logMoves && job.index < settings_.loggedRooms;
    // The requests are logged into the record's own vector, so that its
    // memory serves room after room.
    check.moves = std::move(record.moves);
    const std::string name =
        roomName(job.generated ? Numbering::seeds : Numbering::file, job.number);
    StderrRelay stderrRelay(name + ": ");
    // A process that cannot start is the system's fault, not the
    // strategy's: tried again after a while, then reported as the runner's.
    pid_t room = -1;
    Ending ending;
    for (int attempt = 0; (room = startRoom(job, ending.status)) < 0 && attempt < startAttempts;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10L << attempt));
    }
    if (room < 0) {
        return "cannot start a process for " + name + ": " + std::strerror(errno);
    }
    if (room > 0) {
        ending = await(room, check, stderrRelay, relay);
    }
    // The room's process is gone, and no other process writes to the pipes:
    // what it left in them is all there is, and none of it is left for the
    // next room.
    while (takeReport(check)) {
    }
    while (relayStderr(stderrRelay, relay)) {
    }
    const std::string last = stderrRelay.finish();
    if (!last.empty()) {
        relay(last);
    }
    check.broken = check.broken || check.partialSize != 0;
    record.moves = std::move(check.moves);
    record.movesRequested = check.walk.requests();
    record.walkFingerprint = check.walk.fingerprint();
    decide(check, ending, record.result);
    if (record.result.outcome == Outcome::ok) {
        record.result.figures = check.walk.figures();
    }
    if (settings_.run.transcript) {
        takeTranscript(record.transcript);
    }
    return "";
}

void RoomWatcher::decide(const WalkCheck& check, const Ending& ending, RoomResult& result) const {
    const int status = ending.status;
    if (ending.timedOut) {
        result.outcome = Outcome::timedOut;
    } else if (check.broken) {
        result.outcome = Outcome::tampered;
    } else if (check.pastLimit) {
        result.outcome = Outcome::moveLimit;
    } else if (!check.forbidden.empty()) {
        result.outcome = Outcome::forbidden;
        result.detail = check.forbidden;
    } else if (check.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        switch (check.claim) {
            case RunClaim::ok:
                result.outcome = check.tampered ? Outcome::tampered : Outcome::ok;
                break;
            case RunClaim::crashed:
                result.outcome = Outcome::crashed;
                result.detail =
                    check.detail.substr(0, std::min(check.detail.find('\0'), maxDetail));
                break;
            case RunClaim::moveLimit: result.outcome = Outcome::moveLimit; break;
            case RunClaim::memoryLimit: result.outcome = Outcome::memoryLimit; break;
            case RunClaim::tampered: result.outcome = Outcome::tampered; break;
        }
    } else if (check.allocationFailed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)) {
        // An allocation failed, or the transcript grew past its limit.
        result.outcome = Outcome::memoryLimit;
    } else {
        result.outcome = Outcome::crashed;
        result.detail = WIFSIGNALED(status)
                            ? signalDetail(WTERMSIG(status))
                            : "called exit(" + std::to_string(WEXITSTATUS(status)) + ")";
    }
}

void RoomWatcher::takeTranscript(std::string& text) {
    struct stat status {};
    text.clear();
    if (fstat(transcript_, &status) == 0 && status.st_size > 0) {
        text.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t got = pread(transcript_, text.data(), text.size(), 0);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (ftruncate(transcript_, 0) != 0 || lseek(transcript_, 0, SEEK_SET) != 0) {
        text += "\nvacuum-eval: cannot reuse the transcript file\n";
    }
}

}  // namespace vacuum
