// A room program's main: one room's run, in a process made for this room
// alone and already confined (see server.cpp). It sets the room up as its
// order says, runs sweepGrid, and reports every move request and how the run
// ended on reportFd. Everything here runs beside the strategy and can be
// changed by it, so what it reports is evidence only: the evaluator replays
// the requests on its own copy of the room and decides the result itself.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "console.h"
#include "report.h"
#include "room_order.h"
#include "sweep.h"

namespace {

// What the room must look like if the strategy changed it only through
// moveTo, checked when it returns: a diagnosis only.
struct Expected {
    char grid[numrows][numcols];
    char original[numrows][numcols];
    int row;
    int col;
    int moves;
    bool brokenRule;  // moveTo decided a request other than the rule would have
};

Expected expected;
RunSettings settings;
std::uint64_t requested = 0;  // requests made so far

// Messages not yet written. A message is stored before it is counted, so
// that a signal's handler that writes the batch writes whole messages only.
RoomMessage batch[reportBatch];
std::atomic<std::size_t> batched = 0;
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// The signals whose handler writes the batch, blocked while the run writes
// it itself, so that no message is written twice.
sigset_t reporting;

void flush() {
    sigset_t before;
    sigprocmask(SIG_BLOCK, &reporting, &before);
    const char* bytes = reinterpret_cast<const char*>(batch);
    std::size_t left = batched.load(std::memory_order_relaxed) * sizeof(RoomMessage);
    while (left > 0) {
        const ssize_t written = write(reportFd, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::_Exit(1);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    batched.store(0, std::memory_order_relaxed);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void send(MessageKind kind, std::int32_t a, std::int32_t b) {
    std::size_t at = batched.load(std::memory_order_relaxed);
    if (at == reportBatch) {
        flush();
        at = 0;
    }
    batch[at] = {kind, a, b};
    std::atomic_signal_fence(std::memory_order_release);
    batched.store(at + 1, std::memory_order_relaxed);
}

// Ends the run with what the checks found. The figures are the watcher's.
[[noreturn]] void finish(RunClaim claim, std::string_view detail = {}) {
    std::cout.flush();
    std::fflush(stdout);
    detail = detail.substr(0, 199);
    for (std::size_t at = 0; at < detail.size(); at += 8) {
        std::int32_t words[2] = {0, 0};
        std::memcpy(words, detail.data() + at, std::min<std::size_t>(8, detail.size() - at));
        send(MessageKind::detail, words[0], words[1]);
    }
    send(MessageKind::finished, static_cast<std::int32_t>(claim), 0);
    flush();
    std::_Exit(0);
}

// Reports each request, stops the strategy past the move limit, and follows
// the rule on the expected room: a decision that differs from it means that
// the position or the counter was changed behind moveTo's back.
void observe(int r, int c, bool allowed) {
    send(allowed ? MessageKind::allowed : MessageKind::refused, r, c);
    const MoveVerdict verdict = judgeMove(expected.row, expected.col, expected.moves, r, c);
    if ((verdict == MoveVerdict::allowed) != allowed) {
        expected.brokenRule = true;
    }
    if (allowed && verdict != MoveVerdict::outsideRoom) {
        expected.row = r;
        expected.col = c;
        expected.grid[r][c] = swept;
        ++expected.moves;
    }
    if (++requested > settings.maxMoves) {
        finish(RunClaim::moveLimit);
    }
}

bool tampered() {
    return expected.brokenRule || std::memcmp(expected.grid, grid, sizeof grid) != 0 ||
           std::memcmp(expected.original, original, sizeof original) != 0 ||
           expected.row != currentRow || expected.col != currentCol || expected.moves != totalMoves;
}

// Reports what is still batched before the room ends of a fatal signal, or
// of the watcher's stopSignal past its time, so that the watcher sees every
// request made up to it, then lets the signal do as it would: it was taken
// once, and is taken as usual again.
void flushAndEnd(int signal) {
    flush();
    raise(signal);
}

void reportUpToAnEnd() {
    std::atexit(flush);
    constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, stopSignal};
    sigemptyset(&reporting);
    for (const int signal : fatal) {
        sigaddset(&reporting, signal);
    }
    struct sigaction action {};
    action.sa_handler = flushAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    for (const int signal : fatal) {
        sigaction(signal, &action, nullptr);
    }
}

// Notes a failed allocation before it is reported as usual, so that a run
// that then ends badly is known to have run out of memory.
void noteAllocationFailed() {
    send(MessageKind::allocationFailed, 0, 0);
    flush();
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

int main() {
    RoomOrder order;
    std::memcpy(&order, vacuum_room_order, sizeof order);
    settings = order.run;
    setUpRoom(order.job);
    if (settings.transcript) {
        std::cout << banner;
        printLine(dirtyHeading);
        printGrid();
    }
    std::memcpy(expected.grid, grid, sizeof grid);
    std::memcpy(expected.original, original, sizeof original);
    expected.row = currentRow;
    expected.col = currentCol;
    expected.moves = totalMoves;
    expected.brokenRule = false;

    reportUpToAnEnd();
    std::set_new_handler(noteAllocationFailed);
    setMoveObserver(observe);
    try {
        sweepGrid();
    } catch (const std::bad_alloc&) {
        finish(RunClaim::memoryLimit);
    } catch (const std::exception& e) {
        finish(RunClaim::crashed, "uncaught exception: " + std::string(e.what()));
    } catch (...) {
        finish(RunClaim::crashed, "uncaught exception of a type not derived from std::exception");
    }
    setMoveObserver(nullptr);

    if (tampered()) {
        finish(RunClaim::tampered);
    }
    if (settings.transcript) {
        printLine(cleanHeading);
        printGrid();
        printScore();
    }
    finish(RunClaim::ok);
}
