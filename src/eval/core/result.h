#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "report.h"

namespace vacuum {

// What one evaluated room came to: a plain value that the reports read.

// How the strategy's run on a room ended.
enum class Outcome : std::uint8_t {
    ok,           // the strategy returned
    crashed,      // a signal, an uncaught exception, or a call of exit or abort
    timedOut,     // it did not return within the time limit
    moveLimit,    // it asked for more moves than the limit, where it was stopped
    tampered,     // the room, the robot's square or the move counter changed other than by moveTo
    forbidden,    // it made a system call that the filter stops
    memoryLimit,  // it ran out of the memory that --memory-limit allows
    notRun,       // not run (or its run not counted): the evaluation stopped before it
};

// The outcomes' names as the CSV writes them, in the order of Outcome.
inline constexpr std::string_view outcomeNames[] = {
    "ok", "crashed", "timed-out", "move-limit", "tampered", "forbidden", "memory-limit", "not-run"};
inline constexpr std::size_t outcomeCount = std::size(outcomeNames);

inline std::string_view outcomeName(Outcome outcome) {
    return outcomeNames[static_cast<std::size_t>(outcome)];
}

// Returns the outcome of that name, or nothing for any other text.
std::optional<Outcome> outcomeNamed(std::string_view name);

// Where the rooms of an evaluation come from, which decides how they are named.
enum class Numbering : std::uint8_t {
    seeds,  // generated rooms, named by their seed
    file,   // rooms of a room file, numbered from 1 in file order
};

// Returns what the rooms are called by their numbering: "seed" for generated
// rooms, "room" for a room file's; the CSV's first column, too.
std::string_view numberingName(Numbering numbering);

// Returns how the outputs name a room: "seed N" for a generated room; "room
// N" for a room file's, followed by " (line L)" when its line is given.
std::string roomName(Numbering numbering, std::uint64_t number, std::uint64_t line = 0);

struct RoomResult {
    std::uint64_t number = 0;  // the room's seed, or its number in the room file
    std::uint64_t line = 0;    // the room file's line where the room starts; 0 when unknown
    // As the score report counts them. Unless the outcome is ok only
    // garbageTotal and obstaclesTotal hold, the room's own figures.
    Figures figures;
    int garbageReachable = 0;  // garbage reachable from the start without entering an obstacle
    int leastMoves = 0;        // a proven lower bound on the moves that sweep that garbage
    Outcome outcome = Outcome::ok;
    std::string detail;  // for a crashed, forbidden or not-run room, what ended it; may be empty
};

}  // namespace vacuum
