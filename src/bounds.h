#pragma once

#include "room.h"

// What any strategy can reach in a room, and the least it must do to sweep it.

// Counts the garbage squares of the room that can be reached from (row, col)
// by moves onto neighbours (diagonals included) that never enter an obstacle;
// the starting square counts if it is garbage.
int reachableGarbage(const char (&room)[numrows][numcols], int row, int col);

// Returns a proven lower bound on the moves any strategy needs, starting on
// (row, col), to sweep every garbage square that reachableGarbage counts
// without running over an obstacle. Never more than the true least.
int leastMoves(const char (&room)[numrows][numcols], int row, int col);

// Fills, for each square, a proven lower bound on the moves of the walks that
// leastMoves bounds and that end on that square; -1 for the squares out of
// reach. A start on an obstacle is taken as open here, as if walks could pass
// over it again, so the least of them may be below leastMoves.
void leastMovesEndingOn(const char (&room)[numrows][numcols], int row, int col,
                        int (&least)[numrows][numcols]);

// Fills, for each square, the stage at which a walk that ends on (lastRow,
// lastCol) at its bound reaches it: the walk passes each cut square on the
// way to its last square once for good, and a square past k of them is at
// stage k; a walk that meets leastMovesEndingOn visits the stages in order.
// Squares no walk reaches get -1, and so does every square when the last
// one is out of reach.
void stagesTowards(const char (&room)[numrows][numcols], int row, int col, int lastRow, int lastCol,
                   int (&stage)[numrows][numcols]);
