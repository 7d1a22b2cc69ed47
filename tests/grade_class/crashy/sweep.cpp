// Sweeps along the top row, but gives up (aborts) in rooms whose second
// square of the top row is an obstacle. Its build warns once: it keeps a
// count it never uses.
#include <cstdlib>

#include "room.h"
#include "sweep.h"
#include "top_row.h"

void sweepGrid() {
    int tries = 0;
    if (obstacleNextToStart()) {
        std::abort();
    }
    sweepTopRow();
}
