#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line of vacuum-eval, read once into a plain value.

// The bounds of the options that set an evaluation's limits; vacuum-grade
// takes the same.
inline constexpr std::uint64_t maxTimeLimit = 86'400;            // seconds
inline constexpr std::uint64_t maxMoveRequests = 2'147'483'647;  // the largest int
inline constexpr std::uint64_t maxJobs = 1024;
inline constexpr std::uint64_t minMemoryLimit = 16;  // MiB
inline constexpr std::uint64_t maxMemoryLimit = 1'048'576;
inline constexpr std::uint64_t defaultMemoryLimit = 512;
// KiB of the rooms' standard error one evaluation passes on, in all: enough
// for a strategy's messages, far from the gigabyte that one printing in a
// loop would fill; each room's own is cut at 64 KiB first.
inline constexpr std::uint64_t defaultStderrLimit = 1024;
inline constexpr std::uint64_t maxStderrLimit = 1'048'576;
// No budget of timed-out rooms: every room is run.
inline constexpr std::uint64_t noMaxTimeouts = UINT64_MAX;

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
    std::uint64_t rooms = 1000;        // rooms to evaluate; with a room file at most, 0 for all
    std::uint64_t firstSeed = 1;       // seed of the first room; room k has seed firstSeed + k - 1
    std::string roomFile;              // rooms read from this file instead of generated; or empty
    std::string replayFile;            // the replay page to write; or empty
    std::string roomsDataFile;         // the rooms' data to write (see room_data.h); or empty
    std::string strategy;              // the room program to evaluate; or empty for this one's
    std::string name;                  // the strategy's name on the replay page; or empty
    std::uint64_t timeLimit = 10;      // seconds of its own time the strategy may take on a room
    std::uint64_t maxMoves = 1000000;  // move requests the strategy may make in one room
    std::uint64_t memoryLimit =
        defaultMemoryLimit;  // MiB of address space a room's process may take
    std::uint64_t jobs = 1;  // rooms evaluated at once, each in a process of its own
    std::uint64_t maxTimeouts = noMaxTimeouts;       // timed-out rooms after which none is run
    std::uint64_t stderrLimit = defaultStderrLimit;  // KiB of the rooms' standard error passed on
    std::vector<std::string> inputs;                 // the CSV files of --summarize and --compare
    bool help = false;                               // only print the usage
    std::string error;  // what is wrong with the command line; empty if nothing
};

// Reads a whole number from `least` to `most`, digits only, into value and
// returns true; returns false, leaving value as it was, for anything else.
bool readNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                std::uint64_t& value);

// Returns the known option nearest to an unknown one, when it is near enough
// to be a slip of the keyboard (about one edit, a letter inserted, deleted,
// replaced or two swapped, in three letters, dashes aside), or "" when none is.
std::string_view nearestOption(std::string_view unknown, std::span<const std::string_view> known);

// Returns the number of cores this process may run on, at least 1.
std::uint64_t usableCores();

// Reads the command line's arguments (without the program's name); jobs
// defaults to `cores`. On a bad command line the result's error says what is
// wrong.
EvalOptions parseOptions(std::span<const std::string_view> arguments, std::uint64_t cores);

// The usage text printed by --help.
extern const std::string_view evalUsage;
