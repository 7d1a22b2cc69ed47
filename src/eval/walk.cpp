/*
 * Plays one room move by move, then counts its figures from the swept grid and the starting copy.
 */
#include "walk.h"

#include <cstring>

Walk::Walk(const char (&room)[numrows][numcols], int row, int col) : row_(row), col_(col) {
    std::memcpy(grid_, room, sizeof grid_);
    std::memcpy(original_, room, sizeof original_);
}

bool Walk::step(int r, int c) {
    // Refused requests count too, but change nothing else.
    ++requests_;
    if (judgeMove(row_, col_, moves_, r, c) != MoveVerdict::allowed) {
        return false;
    }
    row_ = r;
    col_ = c;
    grid_[r][c] = swept;
    ++moves_;
    return true;
}

Figures Walk::figures() const {
    return countFigures(grid_, original_, moves_);
}
