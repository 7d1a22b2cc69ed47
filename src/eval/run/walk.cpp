/*
 * Replays requested moves on its own copy of the room, keeping an untouched second copy to count
 * the figures against.
 */
#include "walk.h"

#include <cstring>

#include "fnv.h"

namespace vacuum {

CheckedWalk::CheckedWalk(const char (&room)[numrows][numcols], int row, int col)
    : row_(row), col_(col) {
    std::memcpy(grid_, room, sizeof grid_);
    std::memcpy(original_, room, sizeof original_);
}

bool CheckedWalk::step(int r, int c) {
    ++requests_;
    // Only requests_ changes before the verdict, so a refused request leaves position, grid and
    // fingerprint alone.
    if (judgeMove(row_, col_, moves_, r, c) != MoveVerdict::allowed) {
        return false;
    }
    row_ = r;
    col_ = c;
    grid_[r][c] = swept;
    ++moves_;
    fingerprint_ = fnvAddWord(fnvAddWord(fingerprint_, r), c);
    return true;
}

Figures CheckedWalk::figures() const {
    return countFigures(grid_, original_, moves_);
}

}  // namespace vacuum
