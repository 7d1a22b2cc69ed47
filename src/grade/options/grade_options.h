#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build_box.h"
#include "command_line.h"

namespace vacuum::grade {

// The command line of vacuum-grade, read once into a plain value.

// The share of a submission's source found in another's from which the two
// are flagged as copies, in percent: above every pair of honest strategies
// measured (at most 30%, two short ones), below a renamed copy (79% and
// more) and a copy with a loop turned round (98%).
inline constexpr std::uint64_t defaultCopyThreshold = 50;

// The limits of a graded room, measured: the reference strategy's rooms peak
// at 2.5 MiB of address space (all 1000 of them, and the placeholder's and a
// breadth-first walk's, are ok at 16 MiB, the least --memory-limit takes),
// and it takes about 4 ms of its own time a room; a room past these is a
// strategy gone wrong, which then costs a second and 64 MiB a room rather
// than ten seconds and 512 MiB.
inline constexpr std::uint64_t defaultGradeTimeLimit = 1;     // seconds
inline constexpr std::uint64_t defaultGradeMemoryLimit = 64;  // MiB

// The bounds of the options that only vacuum-grade takes.
inline constexpr std::uint64_t maxCopyThreshold = 100;  // percent
// The least memory a build may be given: the compiler takes tens of MiB for
// an empty file.
inline constexpr std::uint64_t minBuildMemory = 64;  // MiB

struct GradeOptions {
    std::string out;                                  // the folder the results go to
    std::uint64_t rooms = defaultRooms;               // rooms every submission is evaluated on
    std::uint64_t firstSeed = defaultFirstSeed;       // seed of the first room
    std::uint64_t jobs = 1;                           // builds at once, and rooms evaluated at once
    std::uint64_t timeLimit = defaultGradeTimeLimit;  // seconds a strategy may take on a room
    std::uint64_t memoryLimit = defaultGradeMemoryLimit;  // MiB a room may use
    std::uint64_t maxMoves = defaultMaxMoves;   // move requests a strategy may make in one room
    std::uint64_t maxTimeouts = noMaxTimeouts;  // timed-out rooms after which none is run
    std::uint64_t stderrLimit = defaultStderrLimit;  // KiB of an evaluation's standard error kept
    std::uint64_t copyThreshold = defaultCopyThreshold;      // source share flagged, in percent
    std::uint64_t buildTimeLimit = BoxLimits{}.cpuSeconds;   // CPU seconds of a build's process
    std::uint64_t buildMemoryLimit = BoxLimits{}.memoryMiB;  // MiB a build's process may use
    std::uint64_t buildFileLimit = BoxLimits{}.fileMiB;      // MiB of each file a build writes
    std::vector<std::string> submissions;                    // the submissions' paths, as given
    std::string publish;    // the folder the students' view of the leaderboard goes to; or empty
    bool practice = false;  // the rooms are practice rooms the students know: publish their walks
    bool help = false;      // only print the usage
    std::string error;      // what is wrong with the command line; empty if nothing
};

// Returns vacuum-grade's options, each bound to its place in `options`, in
// the order an unknown option's hint weighs them.
std::vector<Option> gradeOptionTable(GradeOptions& options);

// Reads the command line's arguments (without the program's name); jobs
// defaults to `cores`. On a bad command line the result's error says what is
// wrong, in one line that starts "vacuum-grade: ".
GradeOptions parseGradeOptions(std::span<const std::string_view> arguments, std::uint64_t cores);

// Returns the limits of each step of a submission's build: the CPU time,
// memory and file size given, and three times the CPU time on the wall clock.
BoxLimits buildLimits(const GradeOptions& options);

// The usage text printed by --help.
extern const std::string_view gradeUsage;

}  // namespace vacuum::grade
