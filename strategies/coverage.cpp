// A reference strategy. It sweeps all the garbage it can reach without
// running over an obstacle, then runs over an obstacle wherever that opens
// two or more pieces of garbage, which gains at least a point each time.
//
// It orders its moves to waste as few as it can: from each square it steps to
// the neighbouring garbage that is hardest to come back to later, the one
// with the fewest garbage neighbours of its own and nearest the walls, so
// that few pieces are left stranded. When no garbage is next to it, it walks
// the shortest way to the nearest. It plans several such walks on a copy of
// the room, each breaking ties differently, and makes the moves of the
// shortest.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "room.h"
#include "sweep.h"

namespace {

// The planner's copy of the room has a frame of wall squares around it, so
// that every square of the room has eight neighbours in the copy. Squares
// are numbered row by row across the framed copy.
constexpr int width = numcols + 2;
constexpr int height = numrows + 2;
constexpr int framedSquares = width * height;
constexpr char wall = '#';

constexpr int neighbourOffsets[8] = {-width - 1, -width,    -width + 1, -1,
                                     1,          width - 1, width,      width + 1};

constexpr int attempts = 32;

int framedIndex(int row, int col) {
    return (row + 1) * width + col + 1;
}

int distanceToWall(int index) {
    const int row = index / width - 1;
    const int col = index % width - 1;
    return std::min(std::min(row, numrows - 1 - row), std::min(col, numcols - 1 - col));
}

// One walk planned over a copy of the room.
class Planner {
public:
    Planner(const char (&room)[framedSquares], int start, std::uint32_t tieBreak)
        : at_(start), random_(tieBreak + 1), randomTies_(tieBreak != 0) {
        std::copy(room, room + framedSquares, room_);
    }

    // Plans the whole walk and returns the squares it moves to, in order.
    std::vector<int> plan() && {
        if (room_[at_] == garbage) {
            moveTo(at_);  // the start square is swept by a move onto it
        }
        for (;;) {
            if (stepToNeighbour()) {
                continue;
            }
            explore();
            if (nearestGarbage_ >= 0) {
                walkTo(nearestGarbage_);
                continue;
            }
            const auto [obstacleSquare, from] = bestOpening();
            if (obstacleSquare < 0) {
                return std::move(moves_);
            }
            walkTo(from);
            moveTo(obstacleSquare);
        }
    }

private:
    void moveTo(int square) {
        moves_.push_back(square);
        room_[square] = swept;
        at_ = square;
    }

    // Lower is better: the garbage with the fewest garbage neighbours, and the
    // nearest the walls, so that it is not left stranded.
    int rank(int square) {
        int garbageNeighbours = 0;
        for (const int offset : neighbourOffsets) {
            garbageNeighbours += room_[square + offset] == garbage;
        }
        const int tie = randomTies_ ? static_cast<int>(random_() % 16) : 0;
        return (garbageNeighbours + distanceToWall(square)) * 16 + tie;
    }

    bool stepToNeighbour() {
        int best = -1;
        int bestRank = 0;
        for (const int offset : neighbourOffsets) {
            const int next = at_ + offset;
            if (room_[next] != garbage) {
                continue;
            }
            const int nextRank = rank(next);
            if (best < 0 || nextRank < bestRank) {
                best = next;
                bestRank = nextRank;
            }
        }
        if (best < 0) {
            return false;
        }
        moveTo(best);
        return true;
    }

    // Searches breadth first from the robot over the squares it can enter
    // without running over an obstacle, recording the way back from each and
    // the best-ranked garbage at the least distance, if any.
    void explore() {
        std::fill(std::begin(parent_), std::end(parent_), -1);
        int queue[framedSquares];
        int head = 0;
        int tail = 0;
        parent_[at_] = at_;
        distance_[at_] = 0;
        queue[tail++] = at_;
        nearestGarbage_ = -1;
        int nearestRank = 0;
        while (head < tail) {
            const int square = queue[head++];
            if (nearestGarbage_ >= 0 && distance_[square] > distance_[nearestGarbage_]) {
                break;
            }
            if (room_[square] == garbage) {
                const int squareRank = rank(square);
                if (nearestGarbage_ < 0 || squareRank < nearestRank) {
                    nearestGarbage_ = square;
                    nearestRank = squareRank;
                }
                continue;
            }
            for (const int offset : neighbourOffsets) {
                const int next = square + offset;
                if (parent_[next] >= 0 || room_[next] == obstacle || room_[next] == wall) {
                    continue;
                }
                parent_[next] = square;
                distance_[next] = distance_[square] + 1;
                queue[tail++] = next;
            }
        }
    }

    // Walks the shortest way found by explore from the robot to the target.
    void walkTo(int target) {
        const std::size_t first = moves_.size();
        for (int square = target; square != at_; square = parent_[square]) {
            moves_.push_back(square);
        }
        std::reverse(moves_.begin() + static_cast<std::ptrdiff_t>(first), moves_.end());
        room_[target] = swept;  // the way there runs over swept squares only
        at_ = target;
    }

    // Counts the garbage that running over the obstacle would open up: what
    // can be reached from it without entering another obstacle or a square
    // explore has already reached.
    int garbageBehind(int obstacleSquare) const {
        bool seen[framedSquares] = {};
        int queue[framedSquares];
        int head = 0;
        int tail = 0;
        seen[obstacleSquare] = true;
        queue[tail++] = obstacleSquare;
        int found = 0;
        while (head < tail) {
            const int square = queue[head++];
            for (const int offset : neighbourOffsets) {
                const int next = square + offset;
                if (seen[next] || parent_[next] >= 0 || room_[next] == obstacle ||
                    room_[next] == wall) {
                    continue;
                }
                seen[next] = true;
                found += room_[next] == garbage;
                queue[tail++] = next;
            }
        }
        return found;
    }

    // Chooses, after explore, the obstacle next to the reached squares whose
    // running over opens the most garbage, two pieces at least, the nearer on
    // a tie. Returns it and the reached square to step onto it from, or -1
    // for both when there is none.
    std::pair<int, int> bestOpening() const {
        std::pair<int, int> best{-1, -1};
        int bestGain = 0;
        for (int square = 0; square < framedSquares; ++square) {
            if (room_[square] != obstacle || parent_[square] >= 0) {
                continue;
            }
            int from = -1;
            for (const int offset : neighbourOffsets) {
                const int next = square + offset;
                if (parent_[next] >= 0 && (from < 0 || distance_[next] < distance_[from])) {
                    from = next;
                }
            }
            if (from < 0) {
                continue;
            }
            const int gain = garbageBehind(square);
            if (gain >= 2 && (best.first < 0 || gain > bestGain ||
                              (gain == bestGain && distance_[from] < distance_[best.second]))) {
                best = {square, from};
                bestGain = gain;
            }
        }
        return best;
    }

    char room_[framedSquares];
    int at_;                       // the robot's square in the plan
    std::vector<int> moves_;       // the plan so far
    int parent_[framedSquares];    // from explore: the way back; -1 where not reached
    int distance_[framedSquares];  // from explore: moves from the robot
    int nearestGarbage_ = -1;      // from explore: where to go next; -1 for nowhere
    std::minstd_rand random_;
    bool randomTies_;  // false: ties go to the first candidate
};

}  // namespace

void sweepGrid() {
    char room[framedSquares];
    std::fill(std::begin(room), std::end(room), wall);
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            room[framedIndex(row, col)] = grid[row][col];
        }
    }
    const int start = framedIndex(getRow(), getCol());

    std::vector<int> shortest;
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
        std::vector<int> moves = Planner(room, start, attempt).plan();
        if (attempt == 0 || moves.size() < shortest.size()) {
            shortest = std::move(moves);
        }
    }
    for (const int square : shortest) {
        moveTo(square / width - 1, square % width - 1);
    }
}
