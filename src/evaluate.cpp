/*
 * Runs a cleaning strategy over a range of seeded rooms and turns the results into CSV lines or a
 * summary. parseOptions checks the command line and yields the range of seeds. evaluateRoom takes
 * one seed, sets up that room, sweeps it and returns a RoomResult, which either printCsvRow writes
 * out or Summary::add folds into totals that Summary::print reads at the end. The room and the
 * robot are state shared by these functions and the strategy, so rooms have to be evaluated one
 * after another.
 */
#include "evaluate.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <streambuf>

#include "room.h"
#include "sweep.h"

namespace {

constexpr std::uint64_t maxRooms = 10'000'000;
// The largest std::uint32_t, which is the type of RoomResult::seed, so a seed within this bound
// fits there unchanged.
constexpr std::uint64_t maxSeed = 4'294'967'295;
constexpr std::uint64_t maxTimeLimit = 86'400;

// A stream buffer that accepts everything and keeps nothing.
class DiscardBuffer : public std::streambuf {
protected:
    // Returning eof would tell the stream that the write failed; not_eof turns that one value into
    // another, so the stream stays good.
    int overflow(int symbol) override { return traits_type::not_eof(symbol); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

std::string problem(std::string_view what) {
    return "vacuum-eval: " + std::string(what) + " (see --help)";
}

// Reads a whole number from 1 to `most`, digits only; anything else is refused.
bool readNumber(std::string_view text, std::uint64_t most, std::uint64_t& value) {
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars accepts no leading space or sign here and stops at the first character that is
    // not a digit, so "12x" leaves end short of the text's end. A number too large for 64 bits
    // comes back as an error. Since value is written only after these checks, a refused text
    // leaves it as it was.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || parsed < 1 ||
        parsed > most) {
        return false;
    }
    value = parsed;
    return true;
}

// Both numbers become double before the division, which keeps the fraction: 7 over 2 prints 3.50.
// The count must not be zero.
void printMean(std::FILE* out, std::uint64_t sum, std::uint64_t count) {
    std::fprintf(out, "%.2f", static_cast<double>(sum) / static_cast<double>(count));
}

}  // namespace

const std::string_view evalUsage =
    "Usage: vacuum-eval [--rooms N] [--first-seed S] [--csv] [--time-limit SECONDS]\n"
    "Runs this program's cleaning strategy on N rooms, generated from the seeds S to S+N-1,\n"
    "and reports how it did. The room of seed 1 is the one vacuum draws.\n"
    "\n"
    "  --rooms N             rooms to evaluate, 1 to 10000000 (default 1000)\n"
    "  --first-seed S        seed of the first room, 1 to 4294967295 (default 1)\n"
    "  --csv                 one line of figures per room instead of a summary\n"
    "  --time-limit SECONDS  time the strategy may take on one room, 1 to 86400 (default 10)\n"
    "  --help                print this text\n"
    "\n"
    "CSV columns: seed,garbageTotal,obstaclesTotal,garbageSweptUp,garbageMissed,\n"
    "obstaclesMissing,totalMoves,efficiency,score,garbageReachable (efficiency is empty\n"
    "when the strategy made no move).\n"
    "\n"
    "Exit status: 0 done; 1 standard output could not be written; 2 bad command line;\n"
    "3 the strategy did not return within the time limit.\n";

EvalOptions parseOptions(std::span<const std::string_view> arguments) {
    EvalOptions options;
    struct NumberOption {
        std::string_view name;
        std::uint64_t most;
        std::uint64_t* value;
    };
    // The pointers lead into options itself, so a number that is read lands directly in the
    // result, and an option given twice keeps its last value.
    const NumberOption numbers[] = {{"--rooms", maxRooms, &options.rooms},
                                    {"--first-seed", maxSeed, &options.firstSeed},
                                    {"--time-limit", maxTimeLimit, &options.timeLimit}};

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") {
            options.help = true;
            // Arguments after --help are not looked at, but a mistake before it has already
            // returned its error.
            return options;
        }
        if (argument == "--csv") {
            options.csv = true;
            continue;
        }
        const NumberOption* number = nullptr;
        for (const NumberOption& candidate : numbers) {
            if (argument == candidate.name) {
                number = &candidate;
            }
        }
        if (number == nullptr) {
            options.error = argument.starts_with("-")
                                ? problem("unknown option '" + std::string(argument) + "'")
                                : problem("unexpected argument '" + std::string(argument) + "'");
            return options;
        }
        if (i + 1 == arguments.size()) {
            options.error = problem(std::string(number->name) + " needs a value");
            return options;
        }
        // Moving i on consumes the value, so the loop does not take it for an option. In "--rooms
        // --csv" the second word is therefore read as the number and refused.
        const std::string_view text = arguments[++i];
        if (!readNumber(text, number->most, *number->value)) {
            options.error =
                problem(std::string(number->name) + " takes a whole number from 1 to " +
                        std::to_string(number->most) + ", not '" + std::string(text) + "'");
            return options;
        }
    }
    // The last seed is firstSeed + rooms - 1, so seed 4294967295 with one room passes and with two
    // is refused. Both numbers are bounded and at least 1 by now, so the 64-bit sum can neither
    // wrap nor go below zero. The check waits until the loop has ended because the two options may
    // come in either order.
    if (options.firstSeed + (options.rooms - 1) > maxSeed) {
        options.error = problem(std::to_string(options.rooms) + " rooms from seed " +
                                std::to_string(options.firstSeed) + " would pass the last seed, " +
                                std::to_string(maxSeed));
    }
    return options;
}

// Searches breadth first, with pending as a queue that is never shortened: next walks over the
// squares already found while count grows behind it. The start must lie inside the grid, and it is
// not tested for being an obstacle.
int reachableGarbage(int row, int col) {
    bool seen[numrows][numcols] = {};
    int pending[numrows * numcols][2];
    int count = 0;
    seen[row][col] = true;
    pending[count][0] = row;
    pending[count][1] = col;
    ++count;
    int garbageFound = 0;
    for (int next = 0; next < count; ++next) {
        const int r = pending[next][0];
        const int c = pending[next][1];
        garbageFound += original[r][c] == garbage;
        for (int nr = r - 1; nr <= r + 1; ++nr) {
            for (int nc = c - 1; nc <= c + 1; ++nc) {
                if (nr < 0 || nr >= numrows || nc < 0 || nc >= numcols || seen[nr][nc] ||
                    original[nr][nc] == obstacle) {
                    continue;
                }
                // Marking a square when it is queued, not when it is visited, lets it enter
                // pending only once; that is why numrows * numcols entries are enough.
                seen[nr][nc] = true;
                pending[count][0] = nr;
                pending[count][1] = nc;
                ++count;
            }
        }
    }
    return garbageFound;
}

RoomResult evaluateRoom(std::uint32_t seed) {
    std::srand(seed);
    initGrid();
    resetRobot();
    RoomResult room;
    room.seed = seed;
    // Has to come before sweepGrid, while the robot still stands on its starting square.
    room.garbageReachable = reachableGarbage(getRow(), getCol());

    DiscardBuffer discard;
    // Keeps the real buffer of std::cout so that it can be put back. That must happen before
    // discard goes out of scope, or std::cout would point to a destroyed buffer.
    std::streambuf* const screen = std::cout.rdbuf(&discard);
    sweepGrid();
    std::cout.rdbuf(screen);

    room.figures = countFigures();
    return room;
}

void printCsvHeader(std::FILE* out) {
    std::fputs(
        "seed,garbageTotal,obstaclesTotal,garbageSweptUp,garbageMissed,obstaclesMissing,"
        "totalMoves,efficiency,score,garbageReachable\n",
        out);
}

void printCsvRow(std::FILE* out, const RoomResult& room) {
    const Figures& f = room.figures;
    std::fprintf(out, "%u,%d,%d,%d,%d,%d,%d,", room.seed, f.garbageTotal, f.obstaclesTotal,
                 f.garbageSweptUp(), f.garbageMissed, f.obstaclesMissing, f.totalMoves);
    // Without moves the field stays empty but its commas are still written, so the later columns
    // keep their places: "...,0,,score,...".
    if (f.totalMoves > 0) {
        std::fprintf(out, "%d", f.efficiency());
    }
    std::fprintf(out, ",%d,%d\n", f.score(), room.garbageReachable);
}

void Summary::add(const RoomResult& room) {
    const Figures& f = room.figures;
    // The first and last seeds are taken from the order of the calls, so rooms should be added in
    // rising order of seed for the printed range to be right.
    if (rooms_ == 0) {
        firstSeed_ = room.seed;
    }
    ++rooms_;
    lastSeed_ = room.seed;
    const int score = f.score();
    scoreSum_ += static_cast<std::uint64_t>(score);
    // The strict comparison keeps the earliest room among equals: scores 40, 25, 25 leave
    // worstSeed_ at the second room. The starting value 101 lets a first score of 100 or less
    // replace it.
    if (score < scoreMin_) {
        scoreMin_ = score;
        worstSeed_ = room.seed;
    }
    scoreMax_ = std::max(scoreMax_, score);
    // A room without moves has no efficiency, so it counts towards the score but not towards this
    // mean, minimum or maximum.
    if (f.totalMoves > 0) {
        const int efficiency = f.efficiency();
        ++roomsWithMoves_;
        efficiencySum_ += static_cast<std::uint64_t>(efficiency);
        efficiencyMin_ = std::min(efficiencyMin_, efficiency);
        efficiencyMax_ = std::max(efficiencyMax_, efficiency);
    }
    garbageSwept_ += static_cast<std::uint64_t>(f.garbageSweptUp());
    garbageReachable_ += static_cast<std::uint64_t>(room.garbageReachable);
    obstaclesRunOver_ += static_cast<std::uint64_t>(f.obstaclesMissing);
    roomsWithObstaclesRunOver_ += f.obstaclesMissing > 0;
    ++verdicts_[verdictIndex(score)];
    moves_ += static_cast<std::uint64_t>(f.totalMoves);
}

// Needs at least one added room, since the score and move means divide by rooms_.
void Summary::print(std::FILE* out) const {
    std::fprintf(out, "Rooms: %llu (seeds %u to %u)\n", static_cast<unsigned long long>(rooms_),
                 firstSeed_, lastSeed_);
    std::fputs("Score: mean ", out);
    printMean(out, scoreSum_, rooms_);
    std::fprintf(out, ", min %d (seed %u), max %d\n", scoreMin_, worstSeed_, scoreMax_);
    if (roomsWithMoves_ == 0) {
        std::fputs("Efficiency: no room had a move\n", out);
    } else {
        std::fputs("Efficiency: mean ", out);
        printMean(out, efficiencySum_, roomsWithMoves_);
        std::fprintf(out, ", min %d, max %d", efficiencyMin_, efficiencyMax_);
        if (roomsWithMoves_ < rooms_) {
            std::fprintf(out, " (over the %llu rooms with moves)",
                         static_cast<unsigned long long>(roomsWithMoves_));
        }
        std::fputs("\n", out);
    }
    std::fprintf(out, "Garbage swept: %llu of %llu reachable without running over an obstacle",
                 static_cast<unsigned long long>(garbageSwept_),
                 static_cast<unsigned long long>(garbageReachable_));
    // Guards the division when no garbage could be reached. With 45 swept of 60 reachable it
    // prints 75.00%.
    if (garbageReachable_ > 0) {
        std::fprintf(
            out, " (%.2f%%)",
            100.0 * static_cast<double>(garbageSwept_) / static_cast<double>(garbageReachable_));
    }
    std::fprintf(out, "\nObstacles run over: %llu in all, in %llu rooms\n",
                 static_cast<unsigned long long>(obstaclesRunOver_),
                 static_cast<unsigned long long>(roomsWithObstaclesRunOver_));
    std::fputs("Verdicts:\n", out);
    for (std::size_t i = 0; i < std::size(verdicts); ++i) {
        // The precision limits the output to the view's own length, because a string_view need not
        // end in a null character; printf expects that precision as an int.
        std::fprintf(out, "%10llu  %.*s\n", static_cast<unsigned long long>(verdicts_[i]),
                     static_cast<int>(verdicts[i].size()), verdicts[i].data());
    }
    std::fputs("Moves: mean ", out);
    printMean(out, moves_, rooms_);
    std::fputs("\n", out);
}
