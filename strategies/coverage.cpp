// A reference strategy. It first decides which obstacles to run over: from
// the squares it can reach, it looks for the pocket of garbage behind
// obstacles whose cheapest way in, through any number of obstacles in a row,
// opens more garbage than the obstacles it runs over, counting every pocket
// on the way; it opens that one and looks again, until no way in gains. It
// then plans one walk over every square it must visit, the reachable garbage
// and the obstacles it opens, as an order of those squares with the shortest
// way between each two. The room's bound (bounds.h) tells where a shortest
// walk can end and which cut squares it passes for good on the way there, so
// a greedy walk visits the squares stage by stage towards such an end,
// stepping to the neighbour with the fewest unvisited neighbours. Local
// changes of the order then close its gaps while they can: reversing a
// stretch, moving a run of up to three squares elsewhere either way round,
// or exchanging two stretches; small random changes that keep the walk as
// short, and its end where a walk can be shortest, let it move on when they
// cannot. It stops as soon as the walk is as short as the least moves the
// room proves to be needed, or after a fixed number of changes, so that the
// same room always gives the same moves.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <vector>

#include "bounds.h"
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

constexpr int unreached = 1 << 20;
constexpr std::uint16_t unreachedLength = 60000;

// Random changes tried on one room at most.
constexpr int changeLimit = 20000;
// Weighs a node's shortfall against length: more than any walk's length, so
// that the order keeps ending where a walk can be shortest.
constexpr int shortfallWeight = 1 << 16;

int framedIndex(int row, int col) {
    return (row + 1) * width + col + 1;
}

int roomRow(int square) {
    return square / width - 1;
}

int roomCol(int square) {
    return square % width - 1;
}

// A small deterministic source of random numbers (xorshift).
class Random {
public:
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }

private:
    std::uint32_t state_ = 2463534242u;
};

// The room as the planner sees it, and the squares it may enter.
struct Plan {
    char room[framedSquares];
    int start = 0;
    bool opened[framedSquares] = {};  // obstacles chosen to be run over

    bool enterable(int square) const {
        return room[square] != wall && (room[square] != obstacle || opened[square]);
    }
};

// Marks the squares reachable from the start over enterable squares.
void reach(const Plan& plan, bool (&reached)[framedSquares]) {
    std::fill(std::begin(reached), std::end(reached), false);
    int queue[framedSquares];
    int tail = 0;
    reached[plan.start] = true;
    queue[tail++] = plan.start;
    for (int head = 0; head < tail; ++head) {
        for (const int offset : neighbourOffsets) {
            const int next = queue[head] + offset;
            if (!reached[next] && plan.enterable(next)) {
                reached[next] = true;
                queue[tail++] = next;
            }
        }
    }
}

// Chooses the next obstacles to run over: the cheapest way in to each pocket
// (a group of open squares out of reach), found by a search that counts one
// for each obstacle entered, and the way that gains most garbage over its
// obstacles, counting every pocket it passes. Marks its obstacles opened and
// returns true, or returns false when no way gains.
bool openBestPocket(Plan& plan) {
    bool reached[framedSquares];
    reach(plan, reached);

    // A search of costs 0 and 1 from all reached squares at once.
    int cost[framedSquares];
    int parent[framedSquares];
    std::fill(std::begin(cost), std::end(cost), unreached);
    int deque[2 * framedSquares];
    int head = framedSquares;
    int tail = framedSquares;
    for (int square = 0; square < framedSquares; ++square) {
        if (reached[square]) {
            cost[square] = 0;
            parent[square] = -1;
            deque[tail++] = square;
        }
    }
    while (head < tail) {
        const int square = deque[head++];
        for (const int offset : neighbourOffsets) {
            const int next = square + offset;
            if (plan.room[next] == wall) {
                continue;
            }
            const int step = plan.enterable(next) ? 0 : 1;
            if (cost[square] + step >= cost[next]) {
                continue;
            }
            cost[next] = cost[square] + step;
            parent[next] = square;
            if (step == 0) {
                deque[--head] = next;
            } else {
                deque[tail++] = next;
            }
        }
    }

    // The pockets, each with its garbage and its cheapest square.
    int pocketOf[framedSquares];
    std::fill(std::begin(pocketOf), std::end(pocketOf), -1);
    std::vector<int> pocketGarbage;
    std::vector<int> pocketEntry;
    for (int square = 0; square < framedSquares; ++square) {
        if (reached[square] || pocketOf[square] >= 0 || !plan.enterable(square)) {
            continue;
        }
        const int pocket = static_cast<int>(pocketGarbage.size());
        pocketGarbage.push_back(0);
        pocketEntry.push_back(square);
        std::vector<int> pending = {square};
        pocketOf[square] = pocket;
        while (!pending.empty()) {
            const int at = pending.back();
            pending.pop_back();
            pocketGarbage.back() += plan.room[at] == garbage;
            if (cost[at] < cost[pocketEntry.back()]) {
                pocketEntry.back() = at;
            }
            for (const int offset : neighbourOffsets) {
                const int next = at + offset;
                if (pocketOf[next] < 0 && !reached[next] && plan.enterable(next)) {
                    pocketOf[next] = pocket;
                    pending.push_back(next);
                }
            }
        }
    }

    int bestPocket = -1;
    int bestGain = 0;
    int bestCost = 0;
    std::vector<bool> counted(pocketGarbage.size());
    for (std::size_t pocket = 0; pocket < pocketGarbage.size(); ++pocket) {
        if (cost[pocketEntry[pocket]] >= unreached) {
            continue;
        }
        std::fill(counted.begin(), counted.end(), false);
        int gain = 0;
        for (int at = pocketEntry[pocket]; at >= 0; at = parent[at]) {
            if (pocketOf[at] >= 0 && !counted[static_cast<std::size_t>(pocketOf[at])]) {
                counted[static_cast<std::size_t>(pocketOf[at])] = true;
                gain += pocketGarbage[static_cast<std::size_t>(pocketOf[at])];
            }
        }
        gain -= cost[pocketEntry[pocket]];
        const int wayCost = cost[pocketEntry[pocket]];
        if (gain > bestGain || (gain == bestGain && bestPocket >= 0 && wayCost < bestCost)) {
            bestPocket = static_cast<int>(pocket);
            bestGain = gain;
            bestCost = wayCost;
        }
    }
    if (bestPocket < 0) {
        return false;
    }
    for (int at = pocketEntry[static_cast<std::size_t>(bestPocket)]; at >= 0; at = parent[at]) {
        if (!reached[at] && !plan.enterable(at)) {
            plan.opened[at] = true;
        }
    }
    return true;
}

// Breadth-first distances from a square over enterable squares; the source
// itself need not be enterable.
void distancesFrom(const Plan& plan, int source, int (&distance)[framedSquares]) {
    std::fill(std::begin(distance), std::end(distance), unreached);
    int queue[framedSquares];
    int tail = 0;
    distance[source] = 0;
    queue[tail++] = source;
    for (int head = 0; head < tail; ++head) {
        const int square = queue[head];
        for (const int offset : neighbourOffsets) {
            const int next = square + offset;
            if (distance[next] == unreached && plan.enterable(next)) {
                distance[next] = distance[square] + 1;
                queue[tail++] = next;
            }
        }
    }
}

// The room's enterable squares as bits, one word per row, with an empty row
// above and below, for breadth-first searches a whole layer at a time.
struct RowBits {
    std::uint32_t open[numrows + 2] = {};

    explicit RowBits(const Plan& plan) {
        for (int row = 0; row < numrows; ++row) {
            for (int col = 0; col < numcols; ++col) {
                if (plan.enterable(framedIndex(row, col))) {
                    open[row + 1] |= 1u << col;
                }
            }
        }
    }
};

// A move of the planned order: reversing a stretch, or moving a run of up
// to three nodes elsewhere.
struct Change {
    enum Kind : std::uint8_t { none, reversal, shift, exchange } kind = none;
    int first = 0;  // reversal: positions first + 1 .. last; shift: the run's positions
    int last = 0;   // first .. last; exchange: the stretches first + 1 .. to, to + 1 .. last
    int to = 0;     // shift: between positions to and to + 1
    bool reversed = false;     // shift: the run; exchange: the first stretch
    bool swapped = false;      // exchange: the second stretch goes first
    bool reversedToo = false;  // exchange: the second stretch
    int gain = 0;              // the change in length
    int cost = 0;              // the change in cost: the last node's shortfall first, then length
};

// An order of the squares to visit, node 0 being the robot's start and
// staying first, with the length of the walk that visits them in that order.
class Tour {
public:
    // Takes the squares to visit (the start's own square among them when it
    // holds garbage), and for each the moves that a walk ending there needs
    // at least beyond the least of all walks; finds the distances between
    // them.
    Tour(const Plan& plan, const std::vector<int>& targets, const std::vector<int>& shortfall,
         const std::vector<int>& stage) {
        squares_.push_back(plan.start);
        squares_.insert(squares_.end(), targets.begin(), targets.end());
        n_ = static_cast<int>(squares_.size());
        shortfall_.push_back(0);
        shortfall_.insert(shortfall_.end(), shortfall.begin(), shortfall.end());
        stage_.push_back(0);
        for (const int k : stage) {
            stage_.push_back(std::max(k, 0));
        }
        measure(plan);
        queued_.assign(static_cast<std::size_t>(n_), false);
        buildNeighbours();
        greedyOrder();
    }

    int length() const { return length_; }
    int size() const { return n_; }
    int square(int position) const { return squares_[idx(node(position))]; }

    // Shortens the order until no single change does, then tries random
    // changes until the length reaches `least` or the changes run out.
    void improve(int least) {
        for (int node = 0; node < n_; ++node) {
            push(node);
        }
        descend();
        std::vector<int> saved;
        for (int change = 0; change < changeLimit && length_ > least; ++change) {
            const Change kick = randomChange();
            if (kick.kind == Change::none) {
                continue;
            }
            const int before = length_;
            const int costBefore = cost();
            if (kick.cost > 0) {
                saved = order_;
            }
            apply(kick);
            descend();
            if (cost() > costBefore) {
                order_ = saved;
                length_ = before;
                for (int p = 0; p < n_; ++p) {
                    position_[idx(node(p))] = p;
                }
            }
        }
    }

private:
    static std::size_t idx(int value) { return static_cast<std::size_t>(value); }
    int dist(int a, int b) const { return distance_[idx(a * n_ + b)]; }
    int node(int position) const { return order_[idx(position)]; }
    int pos(int nodeIndex) const { return position_[idx(nodeIndex)]; }
    // The length between the nodes at two positions.
    int gap(int p, int q) const { return dist(node(p), node(q)); }
    // The shortfall of the last node first, then length: a walk that ends
    // on a node with a shortfall cannot reach the room's least moves, so the
    // search keeps the order ending where it can.
    int cost() const { return length_ + shortfallWeight * shortfall_[idx(node(n_ - 1))]; }
    int costChange(int gain, int newLast) const {
        return gain + shortfallWeight * (shortfall_[idx(newLast)] - shortfall_[idx(node(n_ - 1))]);
    }

    // Fills the distances between all nodes, one breadth-first search from
    // each, a layer of squares at a time.
    void measure(const Plan& plan) {
        const RowBits rows(plan);
        std::vector<int> nodeOf(numrows * numcols, n_);  // n_ for squares that are no node
        for (int b = 0; b < n_; ++b) {
            const int square = squares_[idx(b)];
            if (b > 0) {
                nodeOf[idx(roomRow(square) * numcols + roomCol(square))] = b;
            }
        }
        distance_.assign(idx(n_ * n_), 0);
        std::vector<std::uint16_t> found(idx(n_ + 1));
        for (int a = 0; a < n_; ++a) {
            std::fill(found.begin(), found.end(), unreachedLength);
            std::uint32_t reached[numrows + 2] = {};
            std::uint32_t front[numrows + 2] = {};
            const int source = squares_[idx(a)];
            front[roomRow(source) + 1] = reached[roomRow(source) + 1] = 1u << roomCol(source);
            found[idx(a)] = 0;
            for (std::uint16_t layer = 1;; ++layer) {
                std::uint32_t next[numrows + 2] = {};
                std::uint32_t any = 0;
                for (int r = 1; r <= numrows; ++r) {
                    std::uint32_t spread = front[r - 1] | front[r] | front[r + 1];
                    spread |= spread << 1 | spread >> 1;
                    next[r] = spread & rows.open[r] & ~reached[r];
                    any |= next[r];
                }
                if (any == 0) {
                    break;
                }
                for (int r = 1; r <= numrows; ++r) {
                    reached[r] |= next[r];
                    front[r] = next[r];
                    for (std::uint32_t bits = next[r]; bits != 0; bits &= bits - 1) {
                        const int col = std::countr_zero(bits);
                        found[idx(nodeOf[idx((r - 1) * numcols + col)])] = layer;
                    }
                }
            }
            found[idx(a)] = 0;
            std::copy(found.begin(), found.begin() + n_, distance_.begin() + a * n_);
        }
        for (int b = 1; b < n_; ++b) {
            if (squares_[idx(b)] == plan.start) {
                distance_[idx(b)] = 1;  // the start is swept by a move onto itself
            }
        }
    }

    // Each node's neighbours: the nodes one move away, then those two away.
    void buildNeighbours() {
        std::vector<int> nodeAt(framedSquares, -1);
        for (int b = 1; b < n_; ++b) {
            nodeAt[idx(squares_[idx(b)])] = b;
        }
        firstNeighbour_.assign(idx(n_ + 1), 0);
        nearCount_.assign(idx(n_), 0);
        for (int a = 0; a < n_; ++a) {
            firstNeighbour_[idx(a)] = static_cast<int>(neighbours_.size());
            const int row = roomRow(squares_[idx(a)]);
            const int col = roomCol(squares_[idx(a)]);
            for (int d = 1; d <= 2; ++d) {
                for (int r = std::max(row - 2, 0); r <= std::min(row + 2, numrows - 1); ++r) {
                    for (int c = std::max(col - 2, 0); c <= std::min(col + 2, numcols - 1); ++c) {
                        const int b = nodeAt[idx(framedIndex(r, c))];
                        if (b > 0 && b != a && dist(a, b) == d) {
                            neighbours_.push_back(b);
                            nearCount_[idx(a)] += d == 1;
                        }
                    }
                }
            }
        }
        firstNeighbour_[idx(n_)] = static_cast<int>(neighbours_.size());
    }

    // Visits the stages in order; within one, from each node the next is
    // the unvisited one next to it with the fewest unvisited neighbours, or
    // else the nearest unvisited one.
    void greedyOrder() {
        std::vector<bool> visited(idx(n_), false);
        std::vector<int> freeNeighbours(nearCount_);
        std::vector<int> left(idx(*std::max_element(stage_.begin(), stage_.end()) + 1), 0);
        for (int b = 1; b < n_; ++b) {
            ++left[idx(stage_[idx(b)])];
        }
        int stageNow = 0;
        const auto visit = [&](int a) {
            visited[idx(a)] = true;
            order_.push_back(a);
            const int first = firstNeighbour_[idx(a)];
            for (int k = first; k < first + nearCount_[idx(a)]; ++k) {
                --freeNeighbours[idx(neighbours_[idx(k)])];
            }
            if (a > 0) {
                --left[idx(stage_[idx(a)])];
            }
            while (stageNow + 1 < static_cast<int>(left.size()) && left[idx(stageNow)] == 0) {
                ++stageNow;
            }
        };
        visit(0);
        int current = 0;
        for (int step = 1; step < n_; ++step) {
            const auto fewerFree = [&](int b, int best) {
                return freeNeighbours[idx(b)] < freeNeighbours[idx(best)];
            };
            int best = -1;
            const int first = firstNeighbour_[idx(current)];
            for (int k = first; k < first + nearCount_[idx(current)]; ++k) {
                const int b = neighbours_[idx(k)];
                if (!visited[idx(b)] && stage_[idx(b)] == stageNow &&
                    (best < 0 || fewerFree(b, best))) {
                    best = b;
                }
            }
            for (int b = 1; best < 0 && b < n_; ++b) {
                if (!visited[idx(b)] && stage_[idx(b)] == stageNow) {
                    best = b;
                }
            }
            for (int b = best + 1; b < n_; ++b) {
                if (!visited[idx(b)] && stage_[idx(b)] == stageNow &&
                    dist(current, b) <= dist(current, best) &&
                    (dist(current, b) < dist(current, best) || fewerFree(b, best))) {
                    best = b;
                }
            }
            visit(best);
            current = best;
        }
        position_.assign(idx(n_), 0);
        length_ = 0;
        for (int p = 0; p < n_; ++p) {
            position_[idx(node(p))] = p;
            if (p + 1 < n_) {
                length_ += gap(p, p + 1);
            }
        }
    }

    // Nodes whose neighbourhood changed, to look at again.
    void push(int nodeIndex) {
        if (!queued_[idx(nodeIndex)]) {
            queued_[idx(nodeIndex)] = true;
            pending_.push_back(nodeIndex);
        }
    }
    void pushAt(int position) {
        if (position >= 0 && position < n_) {
            push(node(position));
        }
    }

    // Reversing positions i + 1 .. j (i + 2 <= j): the change in length.
    int reverseGain(int i, int j) const {
        int change = gap(i, j) - gap(i, i + 1);
        if (j + 1 < n_) {
            change += gap(i + 1, j + 1) - gap(j, j + 1);
        }
        return change;
    }

    // Moving positions s .. e, reversed or not, between positions p and
    // p + 1 (p outside s - 1 .. e; p + 1 may be past the end).
    int shiftGain(int s, int e, int p, bool reversed) const {
        int change = -gap(s - 1, s);
        if (e + 1 < n_) {
            change += gap(s - 1, e + 1) - gap(e, e + 1);
        }
        const int first = reversed ? node(e) : node(s);
        const int last = reversed ? node(s) : node(e);
        change += dist(node(p), first);
        if (p + 1 < n_) {
            change += dist(last, node(p + 1)) - gap(p, p + 1);
        }
        return change;
    }

    Change reversal(int i, int j) const {
        Change change;
        if (i >= 0 && i + 2 <= j && j < n_) {
            change.kind = Change::reversal;
            change.first = i;
            change.last = j;
            change.gain = reverseGain(i, j);
            change.cost = costChange(change.gain, j == n_ - 1 ? node(i + 1) : node(n_ - 1));
        }
        return change;
    }
    Change shift(int s, int e, int p, bool reversed) const {
        Change change;
        if (s >= 1 && e < n_ && e - s < 3 && p >= 0 && p < n_ && (p < s - 1 || p > e)) {
            change.kind = Change::shift;
            change.first = s;
            change.last = e;
            change.to = p;
            change.reversed = reversed && s < e;
            change.gain = shiftGain(s, e, p, change.reversed);
            int newLast = node(n_ - 1);
            if (p == n_ - 1) {
                newLast = change.reversed ? node(s) : node(e);
            } else if (e == n_ - 1) {
                newLast = node(s - 1);
            }
            change.cost = costChange(change.gain, newLast);
        }
        return change;
    }

    // Exchanging or reversing the stretches i + 1 .. j and j + 1 .. k: the
    // change, with the new order's nodes at the three joins.
    Change exchange(int i, int j, int k, bool swapped, bool reverseFirst,
                    bool reverseSecond) const {
        Change change;
        if (i < 0 || i >= j || j >= k || k >= n_) {
            return change;
        }
        int firstStart = node(i + 1);
        int firstEnd = node(j);
        int secondStart = node(j + 1);
        int secondEnd = node(k);
        if (reverseFirst) {
            std::swap(firstStart, firstEnd);
        }
        if (reverseSecond) {
            std::swap(secondStart, secondEnd);
        }
        if (swapped) {
            std::swap(firstStart, secondStart);
            std::swap(firstEnd, secondEnd);
        }
        // The new order: node(i), firstStart .. firstEnd, secondStart .. secondEnd, node(k + 1).
        int gain =
            dist(node(i), firstStart) + dist(firstEnd, secondStart) - gap(i, i + 1) - gap(j, j + 1);
        if (k + 1 < n_) {
            gain += dist(secondEnd, node(k + 1)) - gap(k, k + 1);
        }
        change.kind = Change::exchange;
        change.first = i;
        change.to = j;
        change.last = k;
        change.swapped = swapped;
        change.reversed = reverseFirst;
        change.reversedToo = reverseSecond;
        change.gain = gain;
        change.cost = costChange(gain, k == n_ - 1 ? secondEnd : node(n_ - 1));
        return change;
    }

    void applyExchange(const Change& change) {
        const int i = change.first;
        const int j = change.to;
        const int k = change.last;
        pushAt(i);
        pushAt(i + 1);
        pushAt(j);
        pushAt(j + 1);
        pushAt(k);
        pushAt(k + 1);
        const auto begin = order_.begin();
        middle_.assign(begin + i + 1, begin + k + 1);
        const auto split = middle_.begin() + (j - i);
        if (change.reversed) {
            std::reverse(middle_.begin(), split);
        }
        if (change.reversedToo) {
            std::reverse(split, middle_.end());
        }
        if (change.swapped) {
            std::rotate(middle_.begin(), split, middle_.end());
        }
        std::copy(middle_.begin(), middle_.end(), begin + i + 1);
        for (int q = i + 1; q <= k; ++q) {
            position_[idx(node(q))] = q;
        }
    }

    void apply(const Change& change) {
        length_ += change.gain;
        if (change.kind == Change::exchange) {
            applyExchange(change);
            return;
        }
        const int s = change.first;
        const int e = change.last;
        if (change.kind == Change::reversal) {
            std::reverse(order_.begin() + s + 1, order_.begin() + e + 1);
            for (int p = s + 1; p <= e; ++p) {
                position_[idx(node(p))] = p;
            }
            pushAt(s);
            pushAt(s + 1);
            pushAt(e);
            pushAt(e + 1);
            return;
        }
        const int p = change.to;
        pushAt(s - 1);
        pushAt(e + 1);
        pushAt(p);
        pushAt(p + 1);
        int run[3];
        const int count = e - s + 1;
        for (int k = 0; k < count; ++k) {
            run[k] = change.reversed ? node(e - k) : node(s + k);
            push(run[k]);
        }
        const auto begin = order_.begin();
        int from = 0;
        int to = 0;
        if (p < s) {
            std::move_backward(begin + p + 1, begin + s, begin + e + 1);
            std::copy(run, run + count, begin + p + 1);
            from = p + 1;
            to = e;
        } else {
            std::move(begin + e + 1, begin + p + 1, begin + s);
            std::copy(run, run + count, begin + p - count + 1);
            from = s;
            to = p;
        }
        for (int q = from; q <= to; ++q) {
            position_[idx(node(q))] = q;
        }
    }

    // Applies the change if it shortens the order.
    bool tryChange(const Change& change) {
        if (change.kind == Change::none || change.cost >= 0) {
            return false;
        }
        apply(change);
        return true;
    }

    // Moves the run of positions s to e next to a neighbour of either of its
    // end nodes, the end node after the neighbour or before it, the run
    // either way round; makes the first such move that shortens the order.
    bool joinToNeighbours(int s, int e) {
        for (const int end : {s, e}) {
            const int u = node(end);
            const bool isFirst = end == s;
            const int* const from = neighbours_.data() + firstNeighbour_[idx(u)];
            const int* const to = from + nearCount_[idx(u)];
            for (const int* c = from; c != to; ++c) {
                const int q = pos(*c);
                if (tryChange(shift(s, e, q, !isFirst)) || tryChange(shift(s, e, q - 1, isFirst))) {
                    return true;
                }
            }
        }
        return false;
    }

    // Every shortening of the order takes out a gap, a step between nodes
    // more than one move apart, since every step is at least one move and no
    // change adds more steps than it takes out. Tries the changes that take
    // out the gap between positions g and g + 1, joining its ends to their
    // neighbours; makes the first that shortens the order.
    bool closeGap(int g) {
        const int a = node(g);
        const int b = node(g + 1);
        const int* const nearA = neighbours_.data() + firstNeighbour_[idx(a)];
        const int* const endA = nearA + nearCount_[idx(a)];
        const int* const nearB = neighbours_.data() + firstNeighbour_[idx(b)];
        const int* const endB = nearB + nearCount_[idx(b)];
        // Reversals with the gap as one of their two steps taken out.
        if (tryChange(reversal(g, n_ - 1)) || tryChange(reversal(0, g))) {
            return true;
        }
        for (const int* c = nearA; c != endA; ++c) {
            const int q = pos(*c);
            if (tryChange(reversal(g, q)) || tryChange(reversal(q, g))) {
                return true;
            }
        }
        for (const int* c = nearB; c != endB; ++c) {
            const int q = pos(*c);
            if (tryChange(reversal(g, q - 1)) || tryChange(reversal(q - 1, g))) {
                return true;
            }
        }
        // Runs moved into the gap, joined to either end of it.
        for (int count = 0; count < 3; ++count) {
            for (const int* c = nearA; c != endA; ++c) {
                const int q = pos(*c);
                if (tryChange(shift(q, q + count, g, false)) ||
                    tryChange(shift(q - count, q, g, true))) {
                    return true;
                }
            }
            for (const int* c = nearB; c != endB; ++c) {
                const int q = pos(*c);
                if (tryChange(shift(q - count, q, g, false)) ||
                    tryChange(shift(q, q + count, g, true))) {
                    return true;
                }
            }
        }
        if (closeGapByExchange(g, nearA, endA, nearB, endB)) {
            return true;
        }
        // Runs that end at the gap, moved elsewhere.
        for (int count = 0; count < 3; ++count) {
            const int runs[2][2] = {{g + 1, g + 1 + count}, {g - count, g}};
            for (const auto& run : runs) {
                const int s = run[0];
                const int e = run[1];
                if (s < 1 || e >= n_) {
                    continue;
                }
                if (tryChange(shift(s, e, n_ - 1, false)) || tryChange(shift(s, e, n_ - 1, true))) {
                    return true;
                }
                if (joinToNeighbours(s, e)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Exchanges of two stretches, or reversals of both, that take out the gap
    // at g and join both its ends to neighbours of theirs: the gap as the
    // first, the middle or the last of the three steps taken out.
    bool closeGapByExchange(int g, const int* nearA, const int* endA, const int* nearB,
                            const int* endB) {
        // Which positions make i, j and k, from g, a neighbour's position q
        // and q - 1 for a's neighbour (A0, A1) and b's (B0, B1), or the end.
        enum Place : std::uint8_t { G, A0, A1, B0, B1, E };
        struct Pattern {
            Place i, j, k;
            bool swapped, reverseFirst, reverseSecond;
        };
        static constexpr Pattern patterns[] = {
            {G, A1, B0, true, false, false}, {G, A1, B1, true, true, false},
            {G, B1, A0, true, false, true},  {G, A0, B0, false, true, true},
            {B0, G, A1, true, false, false}, {B0, G, A0, true, true, false},
            {B1, G, A1, true, false, true},  {A0, G, B1, false, true, true},
            {A1, B0, G, true, false, false}, {B1, A0, G, true, true, false},
            {A0, B0, G, true, false, true},  {A1, B1, G, false, true, true},
            {G, A1, E, true, true, false},   {B0, G, E, true, false, false},
            {B1, G, E, true, false, true},   {A0, G, E, false, true, true},
        };
        for (const int* c1 = nearA; c1 != endA; ++c1) {
            const int qa = pos(*c1);
            for (const int* c2 = nearB; c2 != endB; ++c2) {
                const int qb = pos(*c2);
                const int places[] = {g, qa, qa - 1, qb, qb - 1, n_ - 1};
                for (const Pattern& pattern : patterns) {
                    if (tryChange(exchange(places[pattern.i], places[pattern.j], places[pattern.k],
                                           pattern.swapped, pattern.reverseFirst,
                                           pattern.reverseSecond))) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Tries the changes that end the order elsewhere: reversing the stretch
    // after a neighbour of the last node, moving the last run of up to three
    // elsewhere, or moving a run that ends next to the last node to the end.
    bool improveEnd() {
        const int last = node(n_ - 1);
        const int* const near = neighbours_.data() + firstNeighbour_[idx(last)];
        const int* const nearEnd = near + nearCount_[idx(last)];
        for (const int* c = near; c != nearEnd; ++c) {
            const int q = pos(*c);
            if (tryChange(reversal(q, n_ - 1))) {
                return true;
            }
            for (int count = 0; count < 3; ++count) {
                if (tryChange(shift(q, q + count, n_ - 1, false)) ||
                    tryChange(shift(q - count, q, n_ - 1, true))) {
                    return true;
                }
            }
        }
        for (int count = 0; count < 3; ++count) {
            const int s = n_ - 1 - count;
            const int e = n_ - 1;
            if (s < 1) {
                continue;
            }
            if (joinToNeighbours(s, e)) {
                return true;
            }
        }
        return false;
    }

    // Makes shortening changes until none is left at the gaps next to the
    // queued nodes, or at the end when it is not where a walk can be
    // shortest.
    void descend() {
        while (!pending_.empty()) {
            const int x = pending_.back();
            pending_.pop_back();
            queued_[idx(x)] = false;
            for (;;) {
                const int p = pos(x);
                if (p == n_ - 1 && shortfall_[idx(x)] > 0 && improveEnd()) {
                    continue;
                }
                if (p + 1 < n_ && gap(p, p + 1) > 1 && closeGap(p)) {
                    continue;
                }
                if (p > 0 && gap(p - 1, p) > 1 && closeGap(p - 1)) {
                    continue;
                }
                break;
            }
        }
    }

    // A random change that joins a node to a neighbour one move away, at no
    // more than one move of extra length; three times in four the node is at a
    // gap or at the end, where the order can gain.
    Change randomChange() {
        int x = 0;
        if (random_.below(4) != 0) {
            // An end of a gap, or the last node.
            gapEnds_.clear();
            gapEnds_.push_back(node(n_ - 1));
            for (int p = 0; p + 1 < n_; ++p) {
                if (gap(p, p + 1) > 1) {
                    gapEnds_.push_back(node(p));
                    gapEnds_.push_back(node(p + 1));
                }
            }
            x = gapEnds_[idx(random_.below(static_cast<int>(gapEnds_.size())))];
        } else {
            x = random_.below(n_);
        }
        const int near = nearCount_[idx(x)];
        if (near == 0) {
            return Change{};
        }
        const int y = neighbours_[idx(firstNeighbour_[idx(x)] + random_.below(near))];
        const int px = pos(x);
        const int py = pos(y);
        Change change;
        const int kind = random_.below(4);
        if (kind == 0) {
            change = py > px ? reversal(px, py) : reversal(py - 1, px - 1);
        } else {
            // A run of `count` with y at one end, placed next to x.
            const int count = kind - 1;
            const bool startsAtY = random_.below(2) == 0;
            const int s = startsAtY ? py : py - count;
            const int e = s + count;
            if (random_.below(2) == 0) {
                change = shift(s, e, px, !startsAtY);  // after x, y first
            } else {
                change = shift(s, e, px - 1, startsAtY);  // before x, y last
            }
        }
        if (change.kind == Change::none || change.gain > 1) {
            return Change{};
        }
        return change;
    }

    int n_ = 0;
    std::vector<int> squares_;             // the framed square of each node
    std::vector<std::uint16_t> distance_;  // n_ by n_: moves from one node to another
    std::vector<int> firstNeighbour_;      // each node's neighbours: neighbours_[first .. next)
    std::vector<int> neighbours_;          // nodes within two moves, nearest first
    std::vector<int> nearCount_;           // how many of them are one move away
    std::vector<int> shortfall_;           // moves a walk ending on the node needs beyond the least
    std::vector<int> stage_;               // the order in which the greedy walk takes the nodes
    std::vector<int> order_;               // the nodes in walking order
    std::vector<int> position_;            // each node's place in order_
    int length_ = 0;                       // moves of the walk in that order
    std::vector<int> pending_;             // nodes to look at again
    std::vector<bool> queued_;             // whether a node is in pending_
    std::vector<int> middle_;              // for applyExchange: the stretches being moved
    std::vector<int> gapEnds_;             // for randomChange: the nodes at gaps
    Random random_;
};

// The room in which the opened obstacles are garbage to sweep: the walks
// that sweep it visit every target.
struct BoundRoom {
    char squares[numrows][numcols];
};

BoundRoom boundRoomOf(const Plan& plan) {
    BoundRoom room;
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            const int square = framedIndex(row, col);
            room.squares[row][col] = plan.opened[square] ? garbage : plan.room[square];
        }
    }
    return room;
}

bool nextTo(int a, int b) {
    const int rows = a / width - b / width;
    const int cols = a % width - b % width;
    return rows >= -1 && rows <= 1 && cols >= -1 && cols <= 1;
}

// Walks the order: the shortest way to each node not yet swept, stepping
// onto squares not yet swept where there is a choice.
void walk(const Plan& plan, const Tour& tour) {
    bool sweptNow[framedSquares] = {};
    int here = plan.start;
    int distance[framedSquares];
    const auto step = [&](int square) {
        here = square;
        sweptNow[here] = true;
        moveTo(roomRow(here), roomCol(here));
    };
    for (int p = 1; p < tour.size(); ++p) {
        const int target = tour.square(p);
        if (sweptNow[target]) {
            continue;
        }
        if (nextTo(here, target)) {
            step(target);  // the start too, by a move onto itself
            continue;
        }
        distancesFrom(plan, target, distance);
        while (here != target) {
            int best = -1;
            for (const int offset : neighbourOffsets) {
                const int next = here + offset;
                if (!plan.enterable(next)) {
                    continue;
                }
                if (best < 0 || distance[next] < distance[best] ||
                    (distance[next] == distance[best] && sweptNow[best] && !sweptNow[next])) {
                    best = next;
                }
            }
            step(best);
        }
    }
}

}  // namespace

void sweepGrid() {
    Plan plan;
    std::fill(std::begin(plan.room), std::end(plan.room), wall);
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            plan.room[framedIndex(row, col)] = grid[row][col];
        }
    }
    plan.start = framedIndex(getRow(), getCol());
    while (openBestPocket(plan)) {
    }

    bool reached[framedSquares];
    reach(plan, reached);
    std::vector<int> targets;
    for (int square = 0; square < framedSquares; ++square) {
        if (reached[square] && (plan.room[square] == garbage || plan.opened[square])) {
            targets.push_back(square);
        }
    }
    if (targets.empty()) {
        return;
    }
    int endLeast[numrows][numcols];
    const BoundRoom room = boundRoomOf(plan);
    leastMovesEndingOn(room.squares, roomRow(plan.start), roomCol(plan.start), endLeast);
    int fewest = -1;
    for (const int square : targets) {
        const int moves = endLeast[roomRow(square)][roomCol(square)];
        fewest = fewest < 0 ? moves : std::min(fewest, moves);
    }
    std::vector<int> shortfall;
    int last = targets.front();
    for (const int square : targets) {
        shortfall.push_back(endLeast[roomRow(square)][roomCol(square)] - fewest);
        if (shortfall.back() == 0 && endLeast[roomRow(last)][roomCol(last)] > fewest) {
            last = square;
        }
    }
    int stageOf[numrows][numcols];
    stagesTowards(room.squares, roomRow(plan.start), roomCol(plan.start), roomRow(last),
                  roomCol(last), stageOf);
    std::vector<int> stages;
    for (const int square : targets) {
        stages.push_back(stageOf[roomRow(square)][roomCol(square)]);
    }
    Tour tour(plan, targets, shortfall, stages);
    tour.improve(leastMoves(room.squares, roomRow(plan.start), roomCol(plan.start)));
    walk(plan, tour);
}
