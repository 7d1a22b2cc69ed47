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
    bool logMoves = false;             // log the move requests, for the replay page
    std::uint64_t maxMoves = 1000000;  // requests allowed before the strategy is stopped
};

// What a run leaves behind, in memory shared with the process that watches
// it. Filled in stages, so that a crash leaves what came before it.
struct RunRecord {
    bool prepared = false;  // the room is set up: room, start and the figures below hold
    bool finished = false;  // the run ended of itself: outcome and figures hold
    Outcome outcome = Outcome::ok;
    Figures figures;
    int garbageReachable = 0;
    int leastMoves = 0;
    char detail[200] = {};             // what ended a crashed run, NUL-terminated
    char room[numrows][numcols] = {};  // the room as generated
    int startRow = 0;
    int startCol = 0;
    std::uint64_t movesRequested = 0;        // every request the strategy made
    MoveRequest moves[maxReplayMoves] = {};  // the first requests, when logging
};

// Runs the room in the calling process, which exists for this room alone:
// sets it up, runs sweepGrid under watch and fills the record. Standard
// output is the transcript, or goes nowhere. Ends the process with status 0
// when the run ended of itself; never returns.
[[noreturn]] void runRoom(const RoomJob& job, const RunSettings& settings, RunRecord& record);
