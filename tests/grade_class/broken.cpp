// Does not compile: a statement lacks its semicolon.
#include "room.h"
#include "sweep.h"

void sweepGrid() {
    moveTo(getRow() + 1, getCol() + 1)
}
