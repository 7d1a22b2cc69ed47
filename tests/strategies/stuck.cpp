// A strategy for testing the evaluation's time limit: it returns from the
// first room and never from the second.

#include <unistd.h>

#include "sweep.h"

void sweepGrid() {
    static int rooms = 0;
    if (++rooms == 1) {
        return;
    }
    for (;;) {
        pause();
    }
}
