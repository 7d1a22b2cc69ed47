#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "replay.h"
#include "result.h"
#include "room_order.h"

// Runs rooms in processes of their own, several at once.
//
// How an evaluation runs, process by process:
// - A graded submission comes to this as a room program that vacuum-grade
//   built in a box of its own: each compile, check of its object
//   (src/room_side/object_check.h) and link under bubblewrap, shown only the
//   toolchain, the frame's headers and its own copy, with limits on time,
//   memory and file size (src/grade/build_box.h).
// - The evaluator (vacuum-eval, trusted, no strategy in it) opens the room
//   program once and checks it (room_program.h), then forks the workers and
//   hands them rooms over a socket each; it alone writes standard output and
//   error, and ends every worker, with its children, when it ends or stops.
// - A worker (trusted, unconfined) forks one child, which sets the limits
//   (address space, file size, no core), the descriptors and the system-call
//   filter (sandbox.h) and nothing else, and execs the room program from the
//   descriptor opened before: the one exec the filter allows. A failure
//   before the program runs is answered on the server's answer pipe.
// - The room program's first code after the C library's own start (CPU
//   features, its own indirect functions, thread-local storage) is its
//   server (src/room_side/server.cpp): freestanding code, the program's
//   first .preinit_array entry, run before _init, any initializer and the
//   strategy. No code of the strategy runs in that start: its object was
//   refused before the link if it could (an indirect function, a name of the
//   C library defined again, a section of its own: object_check.h). For each
//   room's order from the worker (over a pipe, answered on another, that
//   only the server holds) it clones a room, the worker's child, and answers
//   with its pid; it runs no line of the strategy. A room program that ends
//   in the C library's start, before it serves (its static data past the
//   memory limit, say), answers nothing: that is the room's end, decided as
//   any room's, and the next room starts it again.
// - A room, a copy of the program as the C library's start left it, takes
//   its own thread id, keeps only its four descriptors (/dev/null, its
//   transcript or /dev/null, a pipe for its standard error, a pipe for its
//   report), dies with its worker, and adds a filter of its own: no process,
//   no exec, no signal but to itself, no other SIGSYS handler. Then it
//   returns from the server to the C library, which runs _init, the
//   initializers (the strategy's among them) and main, which runs sweepGrid;
//   the room side writes each move request and how the run ended to the
//   report pipe (room_order.h).
// - The worker reads both pipes without ever blocking, replays the requests
//   under the move rule on its own copy of the room, and decides the result
//   alone: the report is evidence, and one that breaks the protocol makes the
//   room tampered. It kills a room past its time (its own, running or
//   sleeping: wall-clock time less the time it waited for a CPU), its move
//   limit or the protocol, reaps it, and reports to the evaluator. Nothing a
//   room wrote is left for the next: the pipes are drained once it is gone,
//   the transcript emptied, and each room's image is a new copy.

// Where the rooms of an evaluation come from, one at a time.
class RoomSource {
public:
    virtual ~RoomSource() = default;

    // Fills in the next room (all but its index) and returns true; returns
    // false when no room is left.
    virtual bool next(RoomJob& job) = 0;
};

// How the rooms are run.
struct PoolSettings {
    std::uint64_t jobs = 1;           // rooms run at once
    std::uint64_t rooms = 0;          // rooms the source holds, for the progress line
    std::uint64_t timeLimit = 10;     // seconds of a room's own time, running or sleeping
    int program = -1;                 // a descriptor of the room program
    std::uint64_t memoryLimit = 512;  // MiB of address space a room's process may take
    RunSettings run;
};

// One room as the pool hands it on, in the order of the rooms.
struct FinishedRoom {
    RoomResult result;
    char room[numrows][numcols] = {};  // the room as generated
    int startRow = 0;
    int startCol = 0;
    std::vector<MoveRequest> moves;  // the requests logged, when the settings ask for them
    std::uint64_t movesRequested = 0;
    std::string transcript;  // what the room's process printed, when the settings keep it
};

// How an evaluation ended.
struct PoolEnd {
    std::uint64_t rooms = 0;  // rooms handed on
    int signal = 0;           // SIGINT or SIGTERM if one stopped the evaluation; else 0
    std::string error;        // what went wrong in the pool itself; empty if nothing
};

// Runs every room of the source and hands each to `take` in the source's
// order, whatever order they finish in. SIGINT and SIGTERM stop the workers
// and end the evaluation after the rooms already handed on. When standard
// error is a terminal, keeps a progress line there.
PoolEnd runRooms(RoomSource& source, const PoolSettings& settings,
                 const std::function<void(const FinishedRoom&)>& take);
