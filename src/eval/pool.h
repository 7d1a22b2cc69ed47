#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "replay.h"
#include "result.h"
#include "room_order.h"

// Runs rooms in processes of their own, several at once: a few workers, each
// with a server of rooms exec'd from the room program, start one fresh image
// of it per room and watch it, so that a room can neither harm nor teach the
// rooms after it.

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
