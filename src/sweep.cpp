#include "sweep.h"

#include "console.h"
#include "room.h"

// The placeholder strategy: one step down and to the right, then three
// remarks about the room around the starting square.
void sweepGrid() {
    const int myRow = getRow();
    const int myCol = getCol();

    const bool didMove = moveTo(myRow + 1, myCol + 1);
    if (!didMove) {
        printLine("oops, that move did not work - maybe I hit the walls of the room???");
    }
    if (original[myRow][myCol] == obstacle) {
        printLine("oops I just swept up an obstacle!");
    }
    if (myRow + 1 < numrows && grid[myRow + 1][myCol] == obstacle) {
        printLine("there is an obstacle in the row below me");
    }
}
