#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "room_order.h"
#include "room_record.h"
#include "room_source.h"
#include "room_watch.h"

namespace vacuum {

// Runs rooms in processes of their own, several at once.
//
// How an evaluation runs, process by process:
// - A graded submission comes to this as a room program that vacuum-grade
//   built in a box of its own. vacuum-grade lists the submission's folder
//   and copies it by descriptors, never following a link, refusing (naming
//   it) a symbolic link, a hard link, a fifo, a device or a socket, and any
//   file that is not the one it listed (file_copy.h); the submission is then
//   not built, and the others are. Each compile, check of its object
//   (src/room_side/object_check.h) and link of the copy runs under
//   bubblewrap, shown only the toolchain, the frame's headers and the copy,
//   with no network, no terminal and limits on time, memory and file size
//   (src/grade/build/build_box.h); sim_c++ runs in a box of the same kind over
//   copies of the sources alone (src/grade/build/similarity.h). A failed or
//   stopped sim_c++ only leaves the source twins empty.
// - The evaluator (vacuum-eval, trusted, no strategy in it) copies the room
//   program once into a memory file sealed against any change, checks the
//   copy (room_program.h), then forks the workers and hands them rooms over
//   a socket each; it alone writes standard output and error, and ends every
//   worker, with its children, when it ends or stops.
// - A worker (trusted, unconfined) forks one child, which sets the limits
//   (address space, file size, no core), the descriptors and the system-call
//   filter (sandbox.h) and nothing else, hands the filter's listener to the
//   worker, and execs the sealed copy from its descriptor: the one exec the
//   worker lets run. What was checked is what runs, whatever becomes of the
//   file. A failure before the program runs is answered on the server's
//   answer socket.
// - The room program's first code after the C library's own start (CPU
//   features, its own indirect functions, thread-local storage) is its
//   server (src/room_side/server.cpp): freestanding code, the program's
//   first .preinit_array entry, run before _init, any initializer and the
//   strategy. No code of the strategy runs in that start: its object was
//   refused before the link if it could (an indirect function, a name of the
//   C library defined again, a section of its own: object_check.h). For each
//   room's order from the worker (over a pipe, answered on a socket, that
//   only the server holds) it clones a room, the worker's child, and answers
//   with its pid; it runs no line of the strategy. A room program that ends
//   in the C library's start, before it serves (its static data past the
//   memory limit, say), answers nothing: that is the room's end, decided as
//   any room's, and the next room starts it again.
// - A room, a copy of the program as the C library's start left it, takes
//   its own thread id, keeps only its four descriptors (/dev/null, its
//   transcript or /dev/null, a pipe for its standard error, a pipe for its
//   report) and dies with its worker. Then it returns from the server to the
//   C library, which runs _init, the initializers (the strategy's among
//   them) and main, which runs sweepGrid; the room side writes each move
//   request and how the run ended to the report pipe (room_order.h).
// - The filter is the same for the server and its rooms. A call it does not
//   allow stops before it runs and waits for the worker, which reads it from
//   the listener, with the pid that made it: the server's start of a room,
//   a room's signal to itself and the server's while it starts run; any other call ends its room
//   `forbidden`, named by the worker, whatever the room did to its signals.
// - The worker reads both pipes and the listener without ever blocking,
//   decides each request again under the move rule on its own copy of the
//   room, and decides the result
//   alone: the report is evidence, and one that breaks the protocol makes the
//   room tampered. It kills a room past its time (its own, running or
//   sleeping: wall-clock time less the time it waited for a CPU), its move
//   limit or the protocol, reaps it, and reports to the evaluator. Nothing a
//   room wrote is left for the next: the pipes are drained once it is gone,
//   the transcript emptied, and each room's image is a new copy.
// - A room's walk is what it reported. The room side writes its requests in
//   batches of up to reportBatch messages (one write a batch, whole), and
//   writes what it holds when the run ends of itself, of an exception, of a
//   failed allocation or of a fatal signal it can take. A room past its time
//   is not killed at once: the worker sends it stopSignal, on which the room
//   side writes its batch and ends, and kills it 100 ms later if it has not
//   ended; so its walk holds every request it made. A room that ends
//   otherwise (stopped at a forbidden call, killed by a signal it cannot take, by
//   _exit, or past its time with stopSignal blocked or taken by the
//   strategy) may not have written its last batch: up to reportBatch - 1 of
//   its last requests are missing from its walk on the replay page and from
//   its movesRequested. Nothing else changes: such a room is not ok, so its
//   figures are its room's own, it counts as score 0, and its outcome is the
//   worker's. Writing each request as it is made would close this too, at a
//   measurable cost in every room (a system call a request: a third more
//   time for the reference's evaluation).

// The room side cannot see the evaluation's defaults; it keeps the same.
static_assert(RunSettings{}.maxMoves == defaultMaxMoves);

// How the rooms are run.
struct PoolSettings {
    std::uint64_t jobs = 1;                     // rooms run at once
    std::uint64_t rooms = 0;                    // rooms the source holds, for the progress line
    int program = -1;                           // a descriptor of the room program
    std::uint64_t maxTimeouts = noMaxTimeouts;  // timed-out rooms after which none is run
    std::uint64_t stderrLimit = UINT64_MAX;  // bytes of the rooms' standard error relayed, in all
    WatchSettings watch;                     // how each worker runs and watches its rooms
};

// How an evaluation ended.
struct PoolEnd {
    std::uint64_t rooms = 0;   // rooms handed on, those not run included
    std::uint64_t notRun = 0;  // rooms handed on not run, past the budget of timed-out rooms
    int signal = 0;            // SIGINT or SIGTERM if one stopped the evaluation; else 0
    std::string error;         // what went wrong in the pool itself; empty if nothing
};

// Runs every room of the source and hands each one's record to `take` in the
// source's order, whatever order they finish in. Once maxTimeouts rooms timed out,
// counted in that order (so that which rooms count does not depend on how
// fast any ran), no more rooms are started, those running are ended, and
// every later room is handed on not run (outcome notRun, with the room's
// own figures only, no moves, and "stopped after K rooms timed out" as its
// detail), even one that had finished; with 0, none; with noMaxTimeouts, every
// room. Relays the
// rooms' standard error to this process's, but past stderrLimit bytes of it
// (whole lines, each room's cut first to maxRelayedBytes) drops the rest and
// ends with one line saying in which room it was cut and how much was
// dropped. SIGINT and SIGTERM stop the workers and end the evaluation after
// the rooms already handed on. When standard error is a terminal, keeps a
// progress line there.
PoolEnd runRooms(RoomSource& source, const PoolSettings& settings,
                 const std::function<void(const RoomRecord&)>& take);

}  // namespace vacuum
