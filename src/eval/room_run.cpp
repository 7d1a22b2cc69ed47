#include "room_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include "bounds.h"
#include "console.h"
#include "deferred_init.h"
#include "report.h"
#include "sweep.h"

namespace {

// What the room must look like if the strategy changed it only through
// moveTo: kept here, out of the strategy's reach, and checked when it returns.
struct Expected {
    char grid[numrows][numcols];
    char original[numrows][numcols];
    int row;
    int col;
    int moves;
    bool brokenRule;  // moveTo decided a request other than the rule would have
};

Expected expected;
RunRecord* record = nullptr;
const RunSettings* settings = nullptr;

void copyRoom(const char (&from)[numrows][numcols], char (&to)[numrows][numcols]) {
    std::memcpy(to, from, sizeof to);
}

// Ends the run. Only a run that ended ok has the strategy's figures; any
// other keeps the room's own, counted before the strategy started.
[[noreturn]] void finish(Outcome outcome) {
    record->outcome = outcome;
    if (outcome == Outcome::ok) {
        record->figures = countFigures();
    }
    std::cout.flush();
    std::fflush(stdout);
    record->finished = true;
    std::_Exit(0);
}

// Logs each request, stops the strategy past the move limit, and follows the
// rule on the expected room: a decision that differs from it means that the
// position or the counter was changed behind moveTo's back.
void observe(int r, int c, bool allowed) {
    const std::uint64_t request = record->movesRequested++;
    if (settings->logMoves && request < maxReplayMoves) {
        record->moves[request] = {r, c, allowed};
    }
    const bool inside = r >= 0 && r < numrows && c >= 0 && c < numcols;
    const bool lawful = inside && std::abs(r - expected.row) <= 1 &&
                        std::abs(c - expected.col) <= 1 &&
                        expected.moves < std::numeric_limits<int>::max();
    if (lawful != allowed) {
        expected.brokenRule = true;
    }
    if (allowed && inside) {
        expected.row = r;
        expected.col = c;
        expected.grid[r][c] = swept;
        ++expected.moves;
    }
    if (record->movesRequested > settings->maxMoves) {
        finish(Outcome::moveLimit);
    }
}

bool tampered() {
    return expected.brokenRule || std::memcmp(expected.grid, grid, sizeof grid) != 0 ||
           std::memcmp(expected.original, original, sizeof original) != 0 ||
           expected.row != currentRow || expected.col != currentCol || expected.moves != totalMoves;
}

void noteCrash(std::string_view what) {
    const std::size_t size = std::min(what.size(), sizeof record->detail - 1);
    what.copy(record->detail, size);
    record->detail[size] = '\0';
}

}  // namespace

void runRoom(const RoomJob& job, const RunSettings& runSettings, RunRecord& runRecord) {
    record = &runRecord;
    settings = &runSettings;
    if (job.generated) {
        std::srand(static_cast<unsigned>(job.number));
        initGrid();
        resetRobot();
    } else {
        setRoom(job.room);
        placeRobot(job.startRow, job.startCol);
    }
    copyRoom(original, record->room);
    record->startRow = currentRow;
    record->startCol = currentCol;
    record->garbageReachable = reachableGarbage(original, currentRow, currentCol);
    record->leastMoves = leastMoves(original, currentRow, currentCol);
    record->figures = countFigures();
    record->prepared = true;

    if (settings->transcript) {
        std::cout << banner;
        printLine(dirtyHeading);
        printGrid();
    }
    copyRoom(grid, expected.grid);
    copyRoom(original, expected.original);
    expected.row = currentRow;
    expected.col = currentCol;
    expected.moves = totalMoves;
    expected.brokenRule = false;

    setMoveObserver(observe);
    try {
        runDeferredInitializers();
        sweepGrid();
    } catch (const std::exception& e) {
        noteCrash("uncaught exception: " + std::string(e.what()));
        finish(Outcome::crashed);
    } catch (...) {
        noteCrash("uncaught exception of a type not derived from std::exception");
        finish(Outcome::crashed);
    }
    setMoveObserver(nullptr);

    if (tampered()) {
        finish(Outcome::tampered);
    }
    if (settings->transcript) {
        printLine(cleanHeading);
        printGrid();
        printScore();
    }
    finish(Outcome::ok);
}
