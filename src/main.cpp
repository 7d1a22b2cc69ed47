#include <iostream>

#include "console.h"
#include "report.h"
#include "room.h"
#include "sweep.h"

// Runs the simulation once: generate the room, draw it, sweep it, draw it
// again and score it. Returns 1 only if the transcript could not be written.
int main() {
    // The banner carries its own newline and is not flushed by itself.
    std::cout << "Qel - Robot Vacuum (starter) \n";
    initGrid();
    printLine("Dirty Room before sweeping: ");
    printGrid();
    sweepGrid();
    printLine("Clean Room after sweeping: ");
    printGrid();
    printScore();
    return finishOutput("vacuum") ? 0 : 1;
}
