#include "pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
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
#include <map>
#include <span>
#include <type_traits>

#include "file_copy.h"
#include "progress_line.h"
#include "room_watch.h"
#include "stderr_relay.h"
#include "walk.h"

namespace vacuum {

namespace {

using Clock = std::chrono::steady_clock;

// What a worker sends: lines of a room's standard error as they come, each
// room's record once it is done, or why it could not run a room at all.
enum class MessageKind : std::uint8_t { lines, room, failure };

// The head of every message. Lines and a failure are followed by their text;
// a room by its record: its parts of a fixed size (see fixedParts), then its
// detail, its log and its transcript.
struct MessageHead {
    MessageKind kind = MessageKind::lines;
    std::uint64_t index = 0;           // the room's place in the evaluation, for a room
    std::uint64_t textSize = 0;        // bytes of the lines, of the failure or of the detail
    std::uint64_t movesLogged = 0;     // entries of the room's log
    std::uint64_t transcriptSize = 0;  // bytes of its transcript
};

// The bytes of a value that the channel carries as they are in memory.
template <typename Value>
iovec bytesOf(Value& value) {
    static_assert(std::is_trivially_copyable_v<Value>);
    return {&value, sizeof value};
}

constexpr std::size_t fixedPartCount = 11;

// The parts of a record of a fixed size, each once, in the order the channel
// carries them: written from the worker's record, read into the pool's.
std::array<iovec, fixedPartCount> fixedParts(RoomRecord& record) {
    RoomResult& result = record.result;
    return {bytesOf(result.number),
            bytesOf(result.line),
            bytesOf(result.outcome),
            bytesOf(result.figures),
            bytesOf(result.garbageReachable),
            bytesOf(result.leastMoves),
            bytesOf(record.room),
            bytesOf(record.startRow),
            bytesOf(record.startCol),
            bytesOf(record.movesRequested),
            bytesOf(record.walkFingerprint)};
}

// Drops what `done` bytes of the parts cover, and the empty parts ahead.
void consume(std::span<iovec>& parts, std::size_t done) {
    while (!parts.empty() && done >= parts.front().iov_len) {
        done -= parts.front().iov_len;
        parts = parts.subspan(1);
    }
    if (!parts.empty()) {
        parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + done;
        parts.front().iov_len -= done;
    }
}

// Moves every byte of the parts, in order, with `call` (a send or a read of
// the parts left, returning the bytes it moved), call after call until none
// is left; false at an error or at the channel's end.
template <typename Call>
bool moveAll(std::span<iovec> parts, const Call& call) {
    consume(parts, 0);
    while (!parts.empty()) {
        const ssize_t moved = call(parts);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return false;
        }
        consume(parts, static_cast<std::size_t>(moved));
    }
    return true;
}

// Sends every byte of the parts, in order, with as few calls as it can.
bool sendAll(int fd, std::span<iovec> parts) {
    return moveAll(parts, [fd](std::span<iovec> left) {
        msghdr message{};
        message.msg_iov = left.data();
        message.msg_iovlen = left.size();
        return sendmsg(fd, &message, MSG_NOSIGNAL);
    });
}

// Reads the parts whole, in order.
bool readAll(int fd, std::span<iovec> parts) {
    return moveAll(parts, [fd](std::span<iovec> left) {
        return readv(fd, left.data(), static_cast<int>(left.size()));
    });
}

// Sends one buffer whole, as sendAll does: never through a plain write, so
// that a worker gone never raises SIGPIPE here.
bool sendBytes(int fd, const void* data, std::size_t size) {
    iovec part{const_cast<void*>(data), size};
    return sendAll(fd, {&part, 1});
}

// Sends a text message: a room's lines of standard error, or a failure.
bool sendText(int channel, MessageKind kind, std::string_view text) {
    MessageHead head;
    head.kind = kind;
    head.textSize = text.size();
    iovec parts[] = {bytesOf(head), {const_cast<char*>(text.data()), text.size()}};
    return sendAll(channel, parts);
}

// Sends the record of the room at `index`, whole, in one call where the
// channel takes it.
bool sendRecord(int channel, std::uint64_t index, RoomRecord& record) {
    MessageHead head;
    head.kind = MessageKind::room;
    head.index = index;
    head.textSize = record.result.detail.size();
    head.movesLogged = record.moves.size();
    head.transcriptSize = record.transcript.size();
    const std::array<iovec, fixedPartCount> fixed = fixedParts(record);
    std::array<iovec, 1 + fixedPartCount + 3> parts{};
    parts[0] = bytesOf(head);
    std::copy(fixed.begin(), fixed.end(), parts.begin() + 1);
    parts[fixedPartCount + 1] = {record.result.detail.data(), record.result.detail.size()};
    parts[fixedPartCount + 2] = {record.moves.data(), record.moves.size() * sizeof(MoveRequest)};
    parts[fixedPartCount + 3] = {record.transcript.data(), record.transcript.size()};
    return sendAll(channel, parts);
}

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

// A worker's life: takes rooms from the channel until it closes, runs each
// in a process of its own and sends back its record. `pool` is the process
// that started it.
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
    RoomWatcher watcher(settings.watch, settings.program);
    const auto relay = [channel](std::string_view lines) {
        if (!sendText(channel, MessageKind::lines, lines)) {
            std::_Exit(1);
        }
    };

    RoomJob job;
    RoomRecord record;
    while (readFully(channel, &job, sizeof job)) {
        // A room that cannot be run at all is the runner's own fault, such as
        // too few descriptors: the pool ends the evaluation with it rather
        // than blame the room.
        const std::string failure =
            watcher.error().empty() ? watcher.run(job, record, relay) : watcher.error();
        if (!(failure.empty() ? sendRecord(channel, job.index, record)
                              : sendText(channel, MessageKind::failure, failure))) {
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
// or reads a room's record and its index, or a failure into the record's
// detail.
Received receive(int channel, RoomRecord& record, std::uint64_t& index,
                 const std::function<void(std::string_view)>& relay) {
    MessageHead head;
    if (!readFully(channel, &head, sizeof head)) {
        return Received::nothing;
    }
    if (head.kind != MessageKind::room) {
        std::string text(head.textSize, '\0');
        if (!readFully(channel, text.data(), text.size())) {
            return Received::nothing;
        }
        if (head.kind == MessageKind::failure) {
            record.result.detail = std::move(text);
            return Received::failure;
        }
        relay(text);
        return Received::lines;
    }
    std::array<iovec, fixedPartCount> fixed = fixedParts(record);
    if (!readAll(channel, fixed)) {
        return Received::nothing;
    }
    record.result.detail.resize(head.textSize);
    record.moves.resize(head.movesLogged);
    record.transcript.resize(head.transcriptSize);
    iovec rest[] = {{record.result.detail.data(), record.result.detail.size()},
                    {record.moves.data(), record.moves.size() * sizeof(MoveRequest)},
                    {record.transcript.data(), record.transcript.size()}};
    if (!readAll(channel, rest)) {
        return Received::nothing;
    }
    index = head.index;
    return Received::room;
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
RoomRecord lostRoom(const RoomJob& job) {
    RoomRecord lost;
    prepareRoom(job, lost);
    lost.result.outcome = Outcome::crashed;
    lost.result.detail = "its worker process was killed";
    return lost;
}

// Makes a room one not run: its room's own figures, no moves, no output, and
// `detail` telling why.
void markNotRun(RoomRecord& room, const std::string& detail) {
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
RoomRecord unrunRoom(const RoomJob& job, const std::string& detail) {
    RoomRecord room = lostRoom(job);
    markNotRun(room, detail);
    return room;
}

// Keeps a line on standard error, when that is a terminal, telling how far
// the evaluation has come and how long the rest may take.
class Progress {
public:
    explicit Progress(std::uint64_t rooms) : rooms_(rooms) {}

    void update(std::uint64_t done) {
        const auto now = Clock::now();
        if (!line_.shown() || now - start_ < std::chrono::seconds(1) || now - last_ < interval) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = static_cast<double>(done) / seconds;
        char text[128];
        std::snprintf(text, sizeof text, "vacuum-eval: %llu of %llu rooms, %.0f rooms/s",
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(rooms_), rate);
        std::string line = text;
        if (done > 0 && done < rooms_) {
            std::snprintf(text, sizeof text, ", about %.0f s left",
                          static_cast<double>(rooms_ - done) / rate);
            line += text;
        }
        line_.show(line);
    }

    void clear() { line_.clear(); }

private:
    static constexpr auto interval = std::chrono::milliseconds(200);
    ProgressLine line_;
    std::uint64_t rooms_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = start_;
};

// SIGINT and SIGTERM noted while the rooms run, each waking the pool through
// a pipe; the handlers before come back when this goes.
class StopSignals {
public:
    StopSignals() {
        if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            error_ = "vacuum-eval: cannot make a pipe: " + std::string(std::strerror(errno));
            return;
        }
        wakeUp = pipe_[1];
        struct sigaction stop {};
        stop.sa_handler = noteStop;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        sigaction(SIGINT, &stop, &previousInt_);
        sigaction(SIGTERM, &stop, &previousTerm_);
    }
    ~StopSignals() {
        if (!error_.empty()) {
            return;
        }
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
        close(pipe_[0]);
        close(pipe_[1]);
        wakeUp = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // What the pool polls to wake at a signal.
    int wakeFd() const { return pipe_[0]; }
    // Why the signals could not be watched; empty if they are.
    const std::string& error() const { return error_; }

private:
    int pipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::string error_;
};

// Returns how many workers to start: settings.jobs, but no more than rooms,
// and no more than channels fit beside the pool's own files once the limit
// on descriptors is raised as far as the system lets it.
std::uint64_t workerCount(const PoolSettings& settings) {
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
    return std::max<std::uint64_t>(
        1, std::min({settings.jobs, channels, std::max<std::uint64_t>(settings.rooms, 1)}));
}

// The budget of timed-out rooms, counted in the rooms' order, so that which
// rooms count does not depend on how fast any ran.
class TimeoutBudget {
public:
    explicit TimeoutBudget(std::uint64_t most)
        : most_(most),
          detail_("stopped after " + std::to_string(most) +
                  (most == 1 ? " room timed out" : " rooms timed out")) {}

    // Whether no more rooms are run: every later room is handed on not run.
    bool spent() const { return timedOut_ >= most_; }

    // Counts a room handed on while the budget lasts.
    void count(const RoomRecord& room) {
        if (!spent() && room.result.outcome == Outcome::timedOut) {
            ++timedOut_;
        }
    }

    // The detail of a room not run once it is spent.
    const std::string& detail() const { return detail_; }

private:
    std::uint64_t most_;
    std::uint64_t timedOut_ = 0;
    std::string detail_;
};

// The rooms of one evaluation in the workers: handed out, collected as they
// finish, and handed on in their order.
class RoomPool {
public:
    RoomPool(RoomSource& source, const PoolSettings& settings,
             const std::function<void(const RoomRecord&)>& take)
        : source_(source),
          settings_(settings),
          take_(take),
          workers_(workerCount(settings)),
          window_(std::max<std::uint64_t>(64, workers_.size() * 16)),
          progress_(settings.rooms),
          cap_(settings.stderrLimit),
          budget_(settings.maxTimeouts) {}

    // Runs every room, woken by `wake` at a stop, and returns how it ended.
    PoolEnd run(int wake);

private:
    void startWorkers();
    // Hands the next rooms to the idle workers, as far as the window lets
    // them run ahead of the rooms handed on.
    void dispatch();
    // Waits a while for the busy workers and takes what they send. Returns
    // false when the evaluation stops at once: a signal, or a failed wait.
    bool collect(int wake);
    // Takes one message from the worker; false once the evaluation cannot
    // go on (end_.error says why).
    bool takeFrom(Worker& worker);
    // Hands on, in order, every room whose turn has come.
    void handOnInTurn();
    // Hands a room on in its turn, not run once the budget is spent.
    void handOn(RoomRecord& room);
    // With the budget spent: ends the rooms still running and hands on every
    // room from the first not handed on, the source's last included, not run.
    void handOnUnrun();
    // Ends the workers: at once after a stop or an error, else once their
    // room is done; and waits for them.
    void endWorkers();
    // Relays lines of the rooms' standard error, up to the cap.
    void relay(std::string_view lines);

    RoomSource& source_;
    const PoolSettings& settings_;
    const std::function<void(const RoomRecord&)>& take_;
    std::vector<Worker> workers_;
    std::uint64_t window_;  // how far ahead of the rooms handed on the workers may run
    // Rooms finished out of order, waiting until those before them are
    // handed on.
    std::map<std::uint64_t, RoomRecord> waiting_;
    std::uint64_t dispatched_ = 0;
    bool sourceEmpty_ = false;
    Progress progress_;
    // Only this process writes standard error, so that no line of one room
    // is cut into by another's.
    StderrCap cap_;
    TimeoutBudget budget_;
    std::vector<pollfd> polled_;   // what the last wait looked at: the wake pipe, then busy workers
    std::vector<Worker*> owners_;  // the worker of each channel polled
    PoolEnd end_;
};

void RoomPool::startWorkers() {
    for (Worker& worker : workers_) {
        if (!startWorker(worker, settings_, end_.error)) {
            break;
        }
    }
}

void RoomPool::dispatch() {
    for (Worker& worker : workers_) {
        if (worker.busy || worker.pid < 0 || sourceEmpty_ || budget_.spent() ||
            dispatched_ >= end_.rooms + window_) {
            continue;
        }
        RoomJob job;
        if (!source_.next(job)) {
            sourceEmpty_ = true;
            return;
        }
        job.index = dispatched_++;
        // A worker that ended while idle is replaced, and gets the room.
        if (!sendBytes(worker.channel, &job, sizeof job)) {
            stopWorker(worker);
            if (!startWorker(worker, settings_, end_.error) ||
                !sendBytes(worker.channel, &job, sizeof job)) {
                if (end_.error.empty()) {
                    end_.error = "vacuum-eval: a worker process ended unexpectedly";
                }
                return;
            }
        }
        worker.job = job;
        worker.busy = true;
    }
}

bool RoomPool::collect(int wake) {
    polled_.clear();
    owners_.clear();
    polled_.push_back({wake, POLLIN, 0});
    for (Worker& worker : workers_) {
        if (worker.busy) {
            polled_.push_back({worker.channel, POLLIN, 0});
            owners_.push_back(&worker);
        }
    }
    if (poll(polled_.data(), polled_.size(), 200) < 0 && errno != EINTR) {
        end_.error =
            "vacuum-eval: cannot wait for the workers: " + std::string(std::strerror(errno));
        return false;
    }
    if (stoppedBy != 0) {
        return false;
    }
    for (std::size_t i = 1; i < polled_.size(); ++i) {
        if (polled_[i].revents != 0 && !takeFrom(*owners_[i - 1])) {
            break;
        }
    }
    return true;
}

bool RoomPool::takeFrom(Worker& worker) {
    RoomRecord finished;
    std::uint64_t index = 0;
    switch (receive(worker.channel, finished, index,
                    [this](std::string_view lines) { relay(lines); })) {
        case Received::lines: return true;
        case Received::failure: end_.error = "vacuum-eval: " + finished.result.detail; return false;
        case Received::nothing:
            // Killed from outside, or by the system: its room is lost, the
            // evaluation goes on with a new worker.
            index = worker.job.index;
            finished = lostRoom(worker.job);
            stopWorker(worker);
            if (!startWorker(worker, settings_, end_.error)) {
                return false;
            }
            break;
        case Received::room: break;
    }
    worker.busy = false;
    waiting_.emplace(index, std::move(finished));
    return true;
}

void RoomPool::handOnInTurn() {
    for (auto next = waiting_.find(end_.rooms); next != waiting_.end();
         next = waiting_.find(end_.rooms)) {
        handOn(next->second);
        waiting_.erase(next);
    }
}

void RoomPool::handOn(RoomRecord& room) {
    if (budget_.spent()) {
        markNotRun(room, budget_.detail());
        ++end_.notRun;
    }
    take_(room);
    ++end_.rooms;
    budget_.count(room);
}

void RoomPool::handOnUnrun() {
    for (Worker& worker : workers_) {
        if (worker.busy) {
            waiting_.emplace(worker.job.index, unrunRoom(worker.job, budget_.detail()));
            worker.busy = false;
            stopWorker(worker);
        }
    }
    handOnInTurn();
    RoomJob job;
    while (!sourceEmpty_ && source_.next(job)) {
        job.index = dispatched_++;
        RoomRecord room = unrunRoom(job, budget_.detail());
        handOn(room);
    }
}

void RoomPool::endWorkers() {
    // Closing a channel ends its worker once its room is done; a stop ends
    // the workers and their rooms at once.
    for (Worker& worker : workers_) {
        if (worker.pid < 0) {
            continue;
        }
        if (end_.signal != 0 || !end_.error.empty()) {
            kill(-worker.pid, SIGKILL);
        }
        close(worker.channel);
    }
    for (Worker& worker : workers_) {
        if (worker.pid >= 0) {
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

void RoomPool::relay(std::string_view lines) {
    const std::string_view passed = cap_.pass(lines);
    if (passed.empty()) {
        return;
    }
    progress_.clear();
    std::fwrite(passed.data(), 1, passed.size(), stderr);
    std::fflush(stderr);
}

PoolEnd RoomPool::run(int wake) {
    startWorkers();
    while (end_.error.empty() && stoppedBy == 0) {
        dispatch();
        if (std::ranges::none_of(workers_, &Worker::busy) || !end_.error.empty() ||
            !collect(wake)) {
            break;
        }
        handOnInTurn();
        progress_.update(end_.rooms);
        if (budget_.spent()) {
            break;
        }
    }
    progress_.clear();
    end_.signal = stoppedBy;
    if (budget_.spent() && end_.error.empty() && end_.signal == 0) {
        handOnUnrun();
    }
    if (const std::string cut = cap_.finish(); !cut.empty()) {
        std::fputs(cut.c_str(), stderr);
    }
    endWorkers();
    return end_;
}

}  // namespace

PoolEnd runRooms(RoomSource& source, const PoolSettings& settings,
                 const std::function<void(const RoomRecord&)>& take) {
    // Whatever is buffered would otherwise be written again by every process.
    std::fflush(stdout);
    std::fflush(stderr);
    const StopSignals signals;
    if (!signals.error().empty()) {
        PoolEnd end;
        end.error = signals.error();
        return end;
    }
    return RoomPool(source, settings, take).run(signals.wakeFd());
}

}  // namespace vacuum
