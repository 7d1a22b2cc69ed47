#pragma once

// The room and the robot: the whole state of a run, its generation, and the
// move rule. All state lives for the whole process and starts zero-filled,
// with the robot on the top-left square and no moves made.

#include <cstdlib>
#include <limits>

constexpr int numcols = 20;  // columns in the room
constexpr int numrows = 20;  // rows in the room

// Square symbols as stored. The robot's marker "V" is drawn, never stored.
constexpr char garbage = '.';
constexpr char obstacle = '*';
constexpr char swept = ' ';

// The current room, grid[row][column]; row 0 is the top, column 0 the left.
// Filled by initGrid (or setRoom), then changed only by moveTo.
inline char grid[numrows][numcols];
// The room as generated: only garbage and obstacles. Written only by initGrid
// (or setRoom).
inline char original[numrows][numcols];
// The robot's square. Changed only by moveTo, once placed at the start;
// always inside the room.
inline int currentRow = 0;
inline int currentCol = 0;
// Moves that moveTo has allowed. Changed only by moveTo, once reset.
inline int totalMoves = 0;

// Generates a fresh room into grid and original: one std::rand() value per
// square, row after row, a remainder modulo 100 below 25 giving an obstacle
// and any other garbage. The generator is never seeded here. Leaves the
// robot's position and the move counter as they are.
void initGrid();

// Generates the room as above from the given source of non-negative values
// instead of std::rand, so that a chosen room can be made.
void initGrid(int (*nextValue)());

// Makes the given room, of garbage and obstacles only, both the generated
// and the current room, so that a room drawn by hand can be run. Leaves the
// robot's position and the move counter as they are.
void setRoom(const char (&room)[numrows][numcols]);

// Puts the robot back on the top-left square with no moves made, as at
// process start, so that another room can be run in the same process.
void resetRobot();

// Puts the robot on (row, col), which must lie inside the room, with no moves
// made. The square is not swept by this.
void placeRobot(int row, int col);

// The most moves a run can make: moveTo refuses every move once totalMoves
// has reached it, so the counter never wraps.
constexpr int maxTotalMoves = std::numeric_limits<int>::max();

// What the move rule decides of one request.
enum class MoveVerdict {
    allowed,       // the robot moves
    outsideRoom,   // refused: the square lies outside the room
    tooFar,        // refused: more than one step away in either direction
    limitReached,  // refused: maxTotalMoves moves are made
};

// Decides a request for (r, c) by a robot on (row, col), inside the room, that
// has made `moves` moves: the move rule alone, without its effects. moveTo
// decides by it, and so may anyone who replays a run.
constexpr MoveVerdict judgeMove(int row, int col, int moves, int r, int c) {
    if (r < 0 || r >= numrows || c < 0 || c >= numcols) {
        return MoveVerdict::outsideRoom;
    }
    // Both squares lie inside the room here, so the differences cannot overflow.
    if (std::abs(r - row) > 1 || std::abs(c - col) > 1) {
        return MoveVerdict::tooFar;
    }
    return moves == maxTotalMoves ? MoveVerdict::limitReached : MoveVerdict::allowed;
}

// Receives every request moveTo decides: the row and column asked for and
// whether the move was allowed. Called after the move or its refusal.
using MoveObserver = void (*)(int r, int c, bool allowed);

// Hands every later move request to the observer; nullptr (the start) for
// none. Without an observer moveTo costs what it always did.
void setMoveObserver(MoveObserver observer);

// Returns the robot's row.
int getRow();

// Returns the robot's column.
int getCol();

// Moves the robot to (r, c), sweeps that square and counts the move, and
// returns true. Refuses a square outside the room, or one more than one step
// away in either direction, or any move once totalMoves has reached the
// largest int, by printing one line that says why and returning false; a
// refusal changes nothing. Any of the eight neighbours may be entered,
// obstacles included, and so may the robot's own square.
bool moveTo(int r, int c);
