#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "report.h"

// Evaluation of a strategy over many seeded rooms: the command line of
// vacuum-eval, one room's run, and the reports over all rooms.

// What vacuum-eval was asked to do.
struct EvalOptions {
    std::uint64_t rooms = 1000;    // rooms to evaluate
    std::uint64_t firstSeed = 1;   // seed of the first room; room k has seed firstSeed + k - 1
    bool csv = false;              // one CSV line per room instead of a summary
    std::uint64_t timeLimit = 10;  // seconds the strategy may take on one room
    bool help = false;             // only print the usage
    std::string error;             // what is wrong with the command line; empty if nothing
};

// Reads the command line's arguments (without the program's name). On a bad
// command line the result's error says what is wrong.
EvalOptions parseOptions(std::span<const std::string_view> arguments);

// The usage text printed by --help.
extern const std::string_view evalUsage;

// The figures of one evaluated room.
struct RoomResult {
    std::uint32_t seed = 0;
    Figures figures;           // as the score report counts them
    int garbageReachable = 0;  // garbage reachable from the start without entering an obstacle
};

// Counts the garbage squares of original that can be reached from (row, col)
// by moves onto neighbours (diagonals included) that never enter an obstacle;
// the starting square counts if it is garbage.
int reachableGarbage(int row, int col);

// Runs the room of this seed: std::srand(seed), initGrid(), the robot back on
// the top-left square, then sweepGrid() with its std::cout output discarded.
RoomResult evaluateRoom(std::uint32_t seed);

// Writes the CSV header line and one room's line.
void printCsvHeader(std::FILE* out);
void printCsvRow(std::FILE* out, const RoomResult& room);

// Totals over the rooms evaluated so far, and the summary printed from them.
class Summary {
public:
    void add(const RoomResult& room);
    void print(std::FILE* out) const;

private:
    std::uint64_t rooms_ = 0;
    std::uint32_t firstSeed_ = 0;
    std::uint32_t lastSeed_ = 0;
    std::uint64_t scoreSum_ = 0;
    int scoreMin_ = 101;
    int scoreMax_ = -1;
    std::uint32_t worstSeed_ = 0;
    std::uint64_t roomsWithMoves_ = 0;
    std::uint64_t efficiencySum_ = 0;
    int efficiencyMin_ = 101;
    int efficiencyMax_ = -1;
    std::uint64_t garbageSwept_ = 0;
    std::uint64_t garbageReachable_ = 0;
    std::uint64_t obstaclesRunOver_ = 0;
    std::uint64_t roomsWithObstaclesRunOver_ = 0;
    std::uint64_t verdicts_[std::size(verdicts)] = {};  // rooms per verdict, best first
    std::uint64_t moves_ = 0;
};
