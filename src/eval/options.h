#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace vacuum::eval {

// The command line of vacuum-eval, read once into a plain value.

// What vacuum-eval prints.
enum class Mode : std::uint8_t {
    summary,     // a summary over all rooms
    csv,         // one CSV line per room
    transcript,  // each room's whole transcript, as vacuum prints it
    summarize,   // the summary of CSV files written before
    compare,     // two strategies' CSV files compared
};

struct EvalOptions {
    Mode mode = Mode::summary;
    std::uint64_t rooms = defaultRooms;  // rooms to evaluate; with a room file at most, 0 for all
    std::uint64_t firstSeed = defaultFirstSeed;  // seed of room 1; room k has firstSeed + k - 1
    std::string roomFile;       // rooms read from this file instead of generated; or empty
    std::string replayFile;     // the replay page to write; or empty
    std::string roomsDataFile;  // the rooms' data to write (see room_data.h); or empty
    std::string strategy;       // the room program to evaluate; or empty for this one's
    std::string name;           // the strategy's name on the replay page; or empty
    std::uint64_t timeLimit =
        defaultTimeLimit;  // seconds of its own time the strategy may take on a room
    std::uint64_t maxMoves = defaultMaxMoves;  // move requests the strategy may make in one room
    std::uint64_t memoryLimit =
        defaultMemoryLimit;  // MiB of address space a room's process may take
    std::uint64_t jobs = 1;  // rooms evaluated at once, each in a process of its own
    std::uint64_t maxTimeouts = noMaxTimeouts;       // timed-out rooms after which none is run
    std::uint64_t stderrLimit = defaultStderrLimit;  // KiB of the rooms' standard error passed on
    std::vector<std::string> inputs;                 // the CSV files of --summarize and --compare
    bool help = false;                               // only print the usage
    std::string error;  // what is wrong with the command line; empty if nothing
};

// What a command line says beside the values it sets: the flags given, and
// whether the options whose absence matters were given.
struct EvalFlags {
    bool csv = false;         // --csv
    bool transcript = false;  // --transcript
    bool summarize = false;   // --summarize, which ends the options: CSV files follow
    bool compare = false;     // --compare, likewise
    bool seedGiven = false;   // --first-seed
    bool roomsGiven = false;  // --rooms
};

// Returns vacuum-eval's options, each bound to its place in `options` or
// `flags`, in the order an unknown option's hint weighs them.
std::vector<Option> evalOptionTable(EvalOptions& options, EvalFlags& flags);

// Reads the command line's arguments (without the program's name); jobs
// defaults to `cores`. On a bad command line the result's error says what is
// wrong.
EvalOptions parseOptions(std::span<const std::string_view> arguments, std::uint64_t cores);

// The usage text printed by --help.
extern const std::string_view evalUsage;

}  // namespace vacuum::eval
