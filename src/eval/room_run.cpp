#include "room_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "console.h"
#include "deferred_init.h"
#include "report.h"
#include "sandbox.h"
#include "sweep.h"

namespace {

// What the room must look like if the strategy changed it only through
// moveTo: kept here, out of the strategy's reach (it has no pointer to it),
// and checked when it returns. Only a diagnosis: the watcher replays the
// walk itself.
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
std::uint64_t requested = 0;  // requests made so far

void copyRoom(const char (&from)[numrows][numcols], char (&to)[numrows][numcols]) {
    std::memcpy(to, from, sizeof to);
}

// Ends the run with what the checks found. The figures are the watcher's.
[[noreturn]] void finish(Outcome outcome) {
    record->outcome = outcome;
    std::cout.flush();
    std::fflush(stdout);
    record->finished = 1;
    std::_Exit(0);
}

void noteCrash(std::string_view what) {
    const std::size_t size = std::min(what.size(), sizeof record->detail - 1);
    what.copy(record->detail, size);
    record->detail[size] = '\0';
}

// Hands the full log over to the watcher and waits until it has taken it.
void handOver() {
    char byte = 0;
    if (write(handOverFd, &byte, 1) != 1 || read(handedOverFd, &byte, 1) != 1) {
        noteCrash("cannot hand the move log over");
        finish(Outcome::crashed);
    }
}

void logRequest(int r, int c, bool allowed) {
    std::uint32_t logged = record->logged;
    if (logged >= logChunk) {
        handOver();
        logged = 0;
    }
    record->log[logged] = {r, c, static_cast<std::uint8_t>(allowed)};
    record->logged = logged + 1;
}

// Logs each request, stops the strategy past the move limit, and follows the
// rule on the expected room: a decision that differs from it means that the
// position or the counter was changed behind moveTo's back.
void observe(int r, int c, bool allowed) {
    logRequest(r, c, allowed);
    const MoveVerdict verdict = judgeMove(expected.row, expected.col, expected.moves, r, c);
    if ((verdict == MoveVerdict::allowed) != allowed) {
        expected.brokenRule = true;
    }
    if (allowed && verdict != MoveVerdict::outsideRoom) {
        expected.row = r;
        expected.col = c;
        expected.grid[r][c] = swept;
        ++expected.moves;
    }
    if (++requested > settings->maxMoves) {
        finish(Outcome::moveLimit);
    }
}

bool tampered() {
    return expected.brokenRule || std::memcmp(expected.grid, grid, sizeof grid) != 0 ||
           std::memcmp(expected.original, original, sizeof original) != 0 ||
           expected.row != currentRow || expected.col != currentCol || expected.moves != totalMoves;
}

// Notes a failed allocation before it is reported as usual, so that a run
// that then ends badly is known to have run out of memory.
void noteAllocationFailed() {
    record->allocationFailed = 1;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

void setUpRoom(const RoomJob& job) {
    if (job.generated) {
        std::srand(static_cast<unsigned>(job.number));
        initGrid();
        resetRobot();
    } else {
        setRoom(job.room);
        placeRobot(job.startRow, job.startCol);
    }
}

void runRoom(const RunSettings& runSettings, RunRecord& runRecord) {
    record = &runRecord;
    settings = &runSettings;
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

    std::set_new_handler(noteAllocationFailed);
    setMoveObserver(observe);
    try {
        runDeferredInitializers();
        sweepGrid();
    } catch (const std::bad_alloc&) {
        finish(Outcome::memoryLimit);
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
