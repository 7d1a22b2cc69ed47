/*
 * Carries out move requests on the shared room state and sets that state up. A request passes from
 * moveTo to decideMove, which takes judgeMove's verdict and either prints a refusal or changes the
 * state; the outcome then goes to the observer. The setup functions write grid and original
 * together, so both start out as the same room.
 */
#include "room.h"

#include <cstdlib>

#include "console.h"

namespace {

constexpr int obstaclePercent = 25;

// Who hears of every move request; nullptr for no one.
MoveObserver moveObserver = nullptr;

// The move rule itself: refuses with its message, or moves and counts.
bool decideMove(int r, int c) {
    switch (judgeMove(currentRow, currentCol, totalMoves, r, c)) {
        case MoveVerdict::outsideRoom:
            printLine("moveT0() ignoring requested move to ", r, ", ", c,
                      " because it is out of room");
            return false;
        case MoveVerdict::tooFar:
            printLine("moveT0() ignoring requested move to ", r, ", ", c,
                      " because it is > 1 in either direction");
            return false;
        case MoveVerdict::limitReached:
            printLine("moveT0() ignoring requested move to ", r, ", ", c,
                      " because the move limit of ", maxTotalMoves, " is reached");
            return false;
        case MoveVerdict::allowed: break;
    }
    // Only an allowed verdict gets here, so r and c index the grid safely within bounds and the
    // counter is below its maximum.
    currentRow = r;
    currentCol = c;
    grid[r][c] = swept;
    ++totalMoves;
    return true;
}

}  // namespace

void initGrid() {
    initGrid(std::rand);
}

void initGrid(int (*nextValue)()) {
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            // A value of 124 leaves 24 and gives an obstacle; 125 leaves 25 and gives garbage.
            const char symbol = nextValue() % 100 < obstaclePercent ? obstacle : garbage;
            grid[row][col] = symbol;
            original[row][col] = symbol;
        }
    }
}

void setRoom(const char (&room)[numrows][numcols]) {
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            grid[row][col] = room[row][col];
            original[row][col] = room[row][col];
        }
    }
}

void resetRobot() {
    placeRobot(0, 0);
}

void placeRobot(int row, int col) {
    // The position is not checked here, though judgeMove's subtractions count on it lying inside
    // the room.
    currentRow = row;
    currentCol = col;
    totalMoves = 0;
}

void setMoveObserver(MoveObserver observer) {
    moveObserver = observer;
}

int getRow() {
    return currentRow;
}

int getCol() {
    return currentCol;
}

bool moveTo(int r, int c) {
    const bool allowed = decideMove(r, c);
    if (moveObserver != nullptr) {
        moveObserver(r, c, allowed);
    }
    return allowed;
}
