#include "room.h"

#include <cstdlib>

#include "console.h"

namespace {

constexpr int obstaclePercent = 25;

bool insideRoom(int r, int c) {
    return r >= 0 && r < numrows && c >= 0 && c < numcols;
}

// Both arguments lie inside the room here, so the differences cannot overflow.
bool withinOneStep(int r, int c) {
    return std::abs(r - currentRow) <= 1 && std::abs(c - currentCol) <= 1;
}

}  // namespace

void initGrid() {
    initGrid(std::rand);
}

void initGrid(int (*nextValue)()) {
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            const char symbol = nextValue() % 100 < obstaclePercent ? obstacle : garbage;
            grid[row][col] = symbol;
            original[row][col] = symbol;
        }
    }
}

void resetRobot() {
    currentRow = 0;
    currentCol = 0;
    totalMoves = 0;
}

int getRow() {
    return currentRow;
}

int getCol() {
    return currentCol;
}

bool moveTo(int r, int c) {
    if (!insideRoom(r, c)) {
        printLine("moveT0() ignoring requested move to ", r, ", ", c, " because it is out of room");
        return false;
    }
    if (!withinOneStep(r, c)) {
        printLine("moveT0() ignoring requested move to ", r, ", ", c,
                  " because it is > 1 in either direction");
        return false;
    }
    currentRow = r;
    currentCol = c;
    grid[r][c] = swept;
    ++totalMoves;
    return true;
}
