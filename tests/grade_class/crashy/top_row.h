#pragma once

#include "room.h"

// Tells whether the square right of the top-left one holds an obstacle.
inline bool obstacleNextToStart() {
    return original[0][1] == obstacle;
}

// Sweeps the top row from the left, the start square included.
inline void sweepTopRow() {
    moveTo(0, 0);
    for (int col = 1; col < numcols; ++col) {
        moveTo(0, col);
    }
}
