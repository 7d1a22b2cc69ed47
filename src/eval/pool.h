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
//   built in a box of its own: each compile and link under bubblewrap, shown
//   only the toolchain, the frame's headers and its own copy, with limits on
//   time, memory and file size (src/grade/build_box.h).
// - The evaluator (vacuum-eval, trusted, no strategy in it) opens the room
//   program once and checks it (room_program.h), then forks the workers and
//   hands them rooms over a socket each; it alone writes standard output and
//   error, and ends every worker, with its children, when it ends or stops.
// - A worker (trusted, unconfined) forks one child, which sets the limits
//   (address space, file size, no core), the descriptors and the system-call
//   filter (sandbox.h) and nothing else, and execs the room program from the
//   descriptor opened before: the one exec the filter allows.
// - The room program's entry point is its server (src/room_side/server.cpp),
//   freestanding code that runs before the C library and the strategy. For
//   each room's order from the worker (over a pipe, answered on another, that
//   only the server holds) it clones a room, the worker's child, and answers
//   with its pid; it runs no line of the strategy.
// - A room, a fresh copy of the image the kernel loaded, keeps only its four
//   descriptors (/dev/null, its transcript or /dev/null, a pipe for its
//   standard error, a pipe for its report), dies with its worker, and adds a
//   filter of its own: no process, no exec, no signal but to itself, no other
//   SIGSYS handler. Then the C library starts, the strategy's initializers
//   run, and sweepGrid; the room side writes each move request and how the
//   run ended to the report pipe (room_order.h).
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
    std::uint64_t jobs = 1;                  // rooms run at once
    std::uint64_t rooms = 0;                 // rooms the source holds, for the progress line
    std::uint64_t timeLimit = 10;            // seconds of a room's own time, running or sleeping
    int program = -1;                        // a descriptor of the room program
    std::uint64_t memoryLimit = 512;         // MiB of address space a room's process may take
    std::uint64_t maxTimeouts = UINT64_MAX;  // timed-out rooms after which none is run; or none
    std::uint64_t stderrLimit = UINT64_MAX;  // bytes of the rooms' standard error relayed, in all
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
    std::uint64_t rooms = 0;   // rooms handed on, those not run included
    std::uint64_t notRun = 0;  // rooms handed on not run, past the budget of timed-out rooms
    int signal = 0;            // SIGINT or SIGTERM if one stopped the evaluation; else 0
    std::string error;         // what went wrong in the pool itself; empty if nothing
};

// Runs every room of the source and hands each to `take` in the source's
// order, whatever order they finish in. Once maxTimeouts rooms timed out,
// counted in that order (so that which rooms count does not depend on how
// fast any ran), no more rooms are started, those running are ended, and
// every later room is handed on not run (outcome notRun, with the room's
// own figures only, no moves, and "stopped after K rooms timed out" as its
// detail), even one that had finished; with 0, every room. Relays the
// rooms' standard error to this process's, but past stderrLimit bytes of it
// (whole lines, each room's cut first to maxRelayedBytes) drops the rest and
// ends with one line saying in which room it was cut and how much was
// dropped. SIGINT and SIGTERM stop the workers and end the evaluation after
// the rooms already handed on. When standard error is a terminal, keeps a
// progress line there.
PoolEnd runRooms(RoomSource& source, const PoolSettings& settings,
                 const std::function<void(const FinishedRoom&)>& take);
