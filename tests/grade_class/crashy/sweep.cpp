// Sweeps along the top row, but gives up (aborts) in rooms whose second
// square of the top row is an obstacle.
#include <cstdlib>

#include "room.h"
#include "sweep.h"
#include "top_row.h"

void sweepGrid() {
    if (obstacleNextToStart()) {
        std::abort();
    }
    sweepTopRow();
}
