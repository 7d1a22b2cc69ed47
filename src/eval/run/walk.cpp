#include "walk.h"

#include <cstring>

namespace vacuum {

namespace {

// Adds the value's eight bytes, lowest first, to an FNV-1a hash.
std::uint64_t hashIn(std::uint64_t hash, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        hash = (hash ^ (bits & 0xffu)) * 0x100000001b3u;
        bits >>= 8;
    }
    return hash;
}

}  // namespace

CheckedWalk::CheckedWalk(const char (&room)[numrows][numcols], int row, int col)
    : row_(row), col_(col) {
    std::memcpy(grid_, room, sizeof grid_);
    std::memcpy(original_, room, sizeof original_);
}

bool CheckedWalk::step(int r, int c) {
    ++requests_;
    if (judgeMove(row_, col_, moves_, r, c) != MoveVerdict::allowed) {
        return false;
    }
    row_ = r;
    col_ = c;
    grid_[r][c] = swept;
    ++moves_;
    fingerprint_ = hashIn(hashIn(fingerprint_, r), c);
    return true;
}

Figures CheckedWalk::figures() const {
    return countFigures(grid_, original_, moves_);
}

}  // namespace vacuum
