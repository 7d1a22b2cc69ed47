// A good strategy: walks, breadth first, to the nearest square of garbage
// that can be reached without entering an obstacle, until none is left.

#include <array>
#include <utility>
#include <vector>

#include "room.h"
#include "sweep.h"

namespace {

// Returns the path from the robot to the nearest garbage, the robot's own
// square first; empty when no garbage can be reached.
std::vector<std::pair<int, int>> pathToGarbage() {
    std::array<std::array<int, numcols>, numrows> from;
    for (auto& row : from) {
        row.fill(-1);
    }
    std::vector<std::pair<int, int>> queue = {{getRow(), getCol()}};
    from[getRow()][getCol()] = getRow() * numcols + getCol();
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const auto [row, col] = queue[next];
        if (grid[row][col] == garbage) {
            std::vector<std::pair<int, int>> path;
            for (int square = row * numcols + col;;
                 square = from[square / numcols][square % numcols]) {
                path.insert(path.begin(), {square / numcols, square % numcols});
                if (square == getRow() * numcols + getCol()) {
                    return path;
                }
            }
        }
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = row + dr;
                const int c = col + dc;
                if (r >= 0 && r < numrows && c >= 0 && c < numcols && from[r][c] < 0 &&
                    grid[r][c] != obstacle) {
                    from[r][c] = row * numcols + col;
                    queue.emplace_back(r, c);
                }
            }
        }
    }
    return {};
}

}  // namespace

void sweepGrid() {
    for (;;) {
        const std::vector<std::pair<int, int>> path = pathToGarbage();
        if (path.empty()) {
            return;
        }
        if (path.size() == 1) {
            moveTo(path[0].first, path[0].second);
        }
        for (std::size_t i = 1; i < path.size(); ++i) {
            moveTo(path[i].first, path[i].second);
        }
    }
}
