#pragma once

// The cleaning strategy: the one unit a strategy author replaces.

// Drives the robot through the room. It moves only through moveTo, may read
// grid, original, getRow() and getCol(), and may print remarks.
void sweepGrid();
