#pragma once

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "room.h"

// What an evaluator and a room program tell each other: the order for one
// room, which the room program's server copies into each room's image before
// the room starts, and the messages by which the room reports its move
// requests and how its run ended. Only data: the room program and the
// evaluator share this layout and no code.

// One room to run: generated from its seed, or drawn in a room file.
struct RoomJob {
    std::uint64_t index = 0;   // the room's place in the evaluation, from 0
    std::uint64_t number = 0;  // its seed, or its number in the room file
    std::uint64_t line = 0;    // the room file's line where it starts; 0 for a generated room
    bool generated = true;     // true: std::srand(number), then initGrid()
    char room[numrows][numcols] = {};  // the room drawn, when not generated
    int startRow = 0;                  // the robot's start, when not generated
    int startCol = 0;
};

// How every room is run.
struct RunSettings {
    bool transcript = false;           // print the room's whole transcript, strategy's output kept
    bool logMoves = false;             // keep the first move requests, for the replay page
    std::uint64_t maxMoves = 1000000;  // requests allowed before the strategy is stopped
};

// The order for one room, as the evaluator sends it to the room program's
// server and the room finds it in vacuum_room_order.
struct RoomOrder {
    RoomJob job;
    RunSettings run;
};

// The room program's server keeps the order of the room it starts here
// (defined by the server's own unit, which every room program holds).
inline constexpr std::size_t roomOrderSize = 512;
static_assert(sizeof(RoomOrder) <= roomOrderSize);
extern "C" unsigned char vacuum_room_order[roomOrderSize];

// A room's descriptors: standard input (reads nothing), output (the
// transcript, or nothing), error (relayed), and the report, where it writes
// its messages. The server alone holds two pipes besides: it reads orders
// from one and answers with each room's process id on the other.
inline constexpr int reportFd = 3;
inline constexpr int orderFd = 4;
inline constexpr int answerFd = 5;
// The room program as the evaluator's child holds it until it execs it.
inline constexpr int programFd = 6;

// How the server clones a room, as the C library's fork does, but as a child
// of the worker: CLONE_PARENT | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID |
// SIGCHLD (the kernel writes the room's thread id where the C library keeps
// it). The worker lets no other clone run.
inline constexpr std::uint64_t roomCloneFlags = 0x00008000 | 0x01000000 | 0x00200000 | 17;

// The argument that makes a room program serve an evaluator.
inline constexpr char serveArgument[] = "--serve-rooms";

// The signal by which the watcher asks a room past its time to stop, before
// it kills it: the room writes what it has not reported yet, then ends of it.
inline constexpr int stopSignal = SIGXCPU;

// What a room's message is. Zero is none of them, so that a report of zeros
// breaks the protocol.
enum class MessageKind : std::uint32_t {
    refused = 1,           // a request moveTo refused: a = row, b = column
    allowed = 2,           // a request moveTo allowed: a = row, b = column
    detail = 3,            // eight more bytes of what ended a crashed run, in a and b
    allocationFailed = 4,  // an allocation failed in the room
    finished = 6,          // the run ended of itself, as a (a RunClaim) says; nothing follows
};

// How a room's run ended, as the room's own checks found it.
enum class RunClaim : std::int32_t {
    ok = 0,           // sweepGrid returned and the room is as moveTo left it
    crashed = 1,      // an uncaught exception; detail messages say which
    moveLimit = 2,    // more requests than the limit
    memoryLimit = 3,  // an allocation failed
    tampered = 4,     // the room, the robot or the counter changed other than by moveTo
};

// One message, as the room writes it to reportFd. Messages are written in
// whole ones, at most reportBatch of them a write, so that no write of the
// room is split or interleaved (writes to a pipe of PIPE_BUF bytes or fewer
// are whole).
struct RoomMessage {
    MessageKind kind;
    std::int32_t a;
    std::int32_t b;
};
static_assert(sizeof(RoomMessage) == 12);
inline constexpr std::size_t reportBatch = 340;

// Sets the room up in this process, as the job says: generated after
// std::srand(number), the robot on the top-left square; or drawn, the robot
// on its start.
inline void setUpRoom(const RoomJob& job) {
    if (job.generated) {
        std::srand(static_cast<unsigned>(job.number));
        initGrid();
        resetRobot();
    } else {
        setRoom(job.room);
        placeRobot(job.startRow, job.startCol);
    }
}
