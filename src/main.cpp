#include <iostream>

#include "console.h"
#include "report.h"
#include "room.h"
#include "sweep.h"

// Runs the simulation once: generate the room, draw it, sweep it, draw it
// again and score it. Returns 1 only if the transcript could not be written.
int main() {
    // The banner carries its own newline and is not flushed by itself.
    std::cout << banner;
    initGrid();
    printLine(dirtyHeading);
    printGrid();
    sweepGrid();
    printLine(cleanHeading);
    printGrid();
    printScore();
    return finishOutput("vacuum") ? 0 : 1;
}
