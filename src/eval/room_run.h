#pragma once

#include <cstdint>

#include "replay.h"
#include "result.h"
#include "room.h"

// One room's run inside the process made for it: the room set up, the
// strategy run and watched, and what it did recorded where the watching
// process can read it, whatever way the run ends.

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

// Requests the room's process logs before it hands the log over.
inline constexpr std::uint32_t logChunk = 4096;

// One logged request, as the room's process writes it.
struct LoggedRequest {
    std::int32_t row;
    std::int32_t col;
    std::uint8_t allowed;  // 1 if moveTo allowed it, 0 if not
};

// What the room's process leaves in memory shared with its watcher. The
// strategy can write all of it, so it is evidence only: the watcher checks
// every field before using it, takes the outcome only where it is worse than
// its own, and counts the figures from its own replay of the log.
struct RunRecord {
    std::uint8_t finished;          // 1: the run ended of itself, and outcome and detail hold
    Outcome outcome;                // what the checks inside the room found
    char detail[200];               // what ended a crashed run, NUL-terminated
    std::uint8_t allocationFailed;  // 1: an allocation failed in the room
    int forbiddenCall;              // the call the filter stopped; -1 for none
    // Requests in log not yet handed over. When the log is full, the room's
    // process writes a byte to handOverFd and waits for one on handedOverFd;
    // the watcher takes the log and sets this to 0 in between.
    std::uint32_t logged;
    LoggedRequest log[logChunk];
};

// Sets the room up in this process, as the job says: generated after
// std::srand(number), the robot on the top-left square; or drawn, the robot
// on its start.
void setUpRoom(const RoomJob& job);

// Runs the room set up in the calling process, which exists for this room
// alone and is already confined: runs sweepGrid under watch and fills the
// record. Standard output is the transcript, or goes nowhere. Ends the
// process with status 0 when the run ended of itself; never returns.
[[noreturn]] void runRoom(const RunSettings& settings, RunRecord& record);
