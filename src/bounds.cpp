#include "bounds.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

// The least moves of a room, from the squares that any walk must pass through
// again.
//
// A walk is the start w0 and the squares w1..wk it moves onto; it sweeps the
// reachable garbage without running over an obstacle, so w1..wk lie among the
// open squares reachable from the start, the "region". Every move enters one
// square, so the moves are the sum over the squares of the times each is
// entered. A garbage square is swept by its first entry; every other entry,
// and every entry of a square without garbage, sweeps nothing and is a
// wasted move. The bound adds to the garbage count, one move per piece, the
// wasted moves that the cut squares below force, each counted at its own
// square, so that no move is counted twice.
//
// A start on an obstacle is counted as an open square of the region without
// garbage, one that the walk may enter again. That only allows more walks,
// so the bound still holds for the walks that never run over it; leastMoves
// then tries a second bound for such a start.

namespace {

// The room is read into a copy with a frame of obstacles around it, so that
// every square of the room has eight neighbours in the copy. Squares are
// numbered row by row across the framed copy.
constexpr int width = numcols + 2;
constexpr int framedSquares = width * (numrows + 2);
constexpr int neighbourOffsets[8] = {-width - 1, -width,    -width + 1, -1,
                                     1,          width - 1, width,      width + 1};

using Framed = char[framedSquares];

void frame(const char (&room)[numrows][numcols], Framed& cell) {
    std::fill(std::begin(cell), std::end(cell), obstacle);
    for (int row = 0; row < numrows; ++row) {
        std::copy(room[row], room[row] + numcols, cell + (row + 1) * width + 1);
    }
}

// Calls the function with each neighbour's offset index, 0 to 7, unrolled.
template <typename Function>
void forEachNeighbour(Function&& function) {
    [&]<int... k>(std::integer_sequence<int, k...>) {
        (function(k), ...);
    }
    (std::make_integer_sequence<int, 8>{});
}

int framedIndex(int row, int col) {
    return (row + 1) * width + col + 1;
}

}  // namespace

int reachableGarbage(const char (&room)[numrows][numcols], int row, int col) {
    Framed cell;
    frame(room, cell);
    bool seen[framedSquares] = {};
    short queue[framedSquares];
    int tail = 0;
    const int start = framedIndex(row, col);
    seen[start] = true;
    queue[tail++] = static_cast<short>(start);
    int found = 0;
    for (int head = 0; head < tail; ++head) {
        const int square = queue[head];
        found += cell[square] == garbage;
        forEachNeighbour([&](int k) {
            const int next = square + neighbourOffsets[k];
            if (!seen[next] && cell[next] != obstacle) {
                seen[next] = true;
                queue[tail++] = static_cast<short>(next);
            }
        });
    }
    return found;
}

namespace {

// The cut squares. Take a square v whose removal splits the region into
// parts, and call a part needed if it holds garbage or the start. Between
// two squares of different parts a walk passes through v, so if it visits
// s runs of squares outside v, one after the other, it enters v at least
// s - 1 times, and s times if it ends on v. Let v have J >= 2 needed parts.
// - For v other than the start, the first run lies in the start's part. The
//   runs visit every needed part, so s >= J, and s >= J + 1 when the last
//   run ends in the start's part or in a part that is not needed. So v is
//   entered at least J times, and J - 1 only if the walk ends in a needed
//   part other than the start's.
// - For v the start, the first run begins on the first square the walk
//   enters other than v, one of v's neighbours: call it F. In the same way v
//   is entered at least J times, and J - 1 only if the walk ends in a needed
//   part other than F's.
// Of those entries one sweeps v if v holds garbage; the others are wasted.
//
// The bound for each last square L, with F chosen at best. A depth-first
// search from the start finds the cut squares: a child c of v in the search
// tree whose subtree has no edge above v makes that subtree one part of its
// own; the other children and everything above v make the start's part. At
// v other than the start the saving comes when L lies in a separated subtree
// of v below it that holds garbage, and it comes at every such v on the path
// of the tree from the start to L at once. At the start it comes when L lies
// in a part with garbage and another part holds garbage too: every part holds
// a neighbour of the start, so F can be chosen there. A walk ends on some
// square, so the least of these bounds over all squares bounds every walk.
//
// A dead end, a square with a single neighbour in the region, needs nothing
// of its own: its neighbour is a cut square with the dead end as a part, so
// the return through the neighbour is counted there.

// What the cut squares prove about the region of a start.
struct CutCount {
    int garbage = 0;  // garbage squares in the region
    int least = 0;    // the bound on the moves that sweep them
};

// A depth-first search of the region from the start, with what it finds.
struct CutSearch {
    int start = 0;
    int reached = 0;                    // squares of the region
    short order[framedSquares];         // when each square was reached, from 0
    short low[framedSquares];           // the earliest order one edge from its subtree reaches
    short parent[framedSquares];        // -1 for the start
    short garbageBelow[framedSquares];  // garbage squares in the subtree
    char parts[framedSquares];          // separated subtrees of its own holding garbage
    short preorder[framedSquares];      // the squares in the order reached
};

// Searches a room whose start is open. When a square is reached, every
// neighbour reached before it is one of the squares on the way to it, so the
// earliest of them is found there and then. The way back to the parent
// counts too, which leaves the test for a separated subtree (no edge above
// the parent) as it is.
void searchCuts(const Framed& cell, int start, CutSearch& search) {
    constexpr short notReached = 0x7fff;
    short* const order = search.order;
    short* const low = search.low;
    short* const parent = search.parent;
    short* const garbageBelow = search.garbageBelow;
    char* const parts = search.parts;
    unsigned char unseen[framedSquares];  // open neighbours not reached yet, one bit each
    short stack[framedSquares];
    std::fill(order, order + framedSquares, notReached);
    std::fill(std::begin(unseen), std::end(unseen), static_cast<unsigned char>(0));
    int depth = 0;
    int reached = 0;
    const auto enter = [&](int square, int from) {
        order[square] = static_cast<short>(reached);
        search.preorder[reached] = static_cast<short>(square);
        short earliest = static_cast<short>(reached++);
        unsigned bits = 0;
        forEachNeighbour([&](int k) {
            const int next = square + neighbourOffsets[k];
            earliest = std::min(earliest, order[next]);
            bits |= static_cast<unsigned>((order[next] == notReached) & (cell[next] != obstacle))
                    << k;
            // The neighbour's way back here, offset 7 - k, is taken now.
            unseen[next] = static_cast<unsigned char>(unseen[next] & ~(1u << (7 - k)));
        });
        low[square] = earliest;
        unseen[square] = static_cast<unsigned char>(bits);
        parent[square] = static_cast<short>(from);
        garbageBelow[square] = cell[square] == garbage;
        parts[square] = 0;
        stack[depth++] = static_cast<short>(square);
    };
    enter(start, -1);
    while (depth > 0) {
        const int v = stack[depth - 1];
        if (unseen[v] != 0) {
            enter(v + neighbourOffsets[std::countr_zero(static_cast<unsigned>(unseen[v]))], v);
            continue;
        }
        --depth;
        const int p = parent[v];
        if (p < 0) {
            continue;
        }
        low[p] = std::min(low[p], low[v]);
        garbageBelow[p] = static_cast<short>(garbageBelow[p] + garbageBelow[v]);
        parts[p] = static_cast<char>(parts[p] + (low[v] >= order[p] && garbageBelow[v] > 0));
    }
    search.start = start;
    search.reached = reached;
}

// Tells whether the square's subtree is a part of its own at its parent, one
// that holds garbage.
bool separatedWithGarbage(const CutSearch& search, int square) {
    const int p = search.parent[square];
    return search.low[square] >= search.order[p] && search.garbageBelow[square] > 0;
}

// Counts what the search proves. Fills lastSquare, if given, with the bound
// for the walks that end on each square of the region.
CutCount countCuts(const Framed& cell, const CutSearch& search,
                   short (*lastSquare)[framedSquares] = nullptr) {
    const int start = search.start;
    CutCount count;
    count.garbage = search.garbageBelow[start];
    int wasted = 0;
    for (int i = 0; i < search.reached; ++i) {
        const int v = search.preorder[i];
        // Every square but the start has the start's part too.
        const int needed = search.parts[v] + (v != start);
        if (needed >= 2) {
            wasted += needed - (cell[v] == garbage);
        }
    }
    short savings[framedSquares];          // savings at the cut squares on the way to the square
    short startPart[framedSquares];        // the start's child whose subtree holds the square
    count.least = count.garbage + wasted;  // the walk that ends on the start saves nothing
    if (lastSquare != nullptr) {
        (*lastSquare)[start] = static_cast<short>(count.least);
    }
    savings[start] = 0;
    for (int i = 1; i < search.reached; ++i) {
        const int v = search.preorder[i];
        const int p = search.parent[v];
        savings[v] =
            static_cast<short>(savings[p] + (p != start && separatedWithGarbage(search, v)));
        startPart[v] = p == start ? static_cast<short>(v) : startPart[p];
        const int startSaving = search.parts[start] >= 2 && search.garbageBelow[startPart[v]] > 0;
        const int least = count.garbage + wasted - savings[v] - startSaving;
        count.least = std::min(count.least, least);
        if (lastSquare != nullptr) {
            (*lastSquare)[v] = static_cast<short>(least);
        }
    }
    return count;
}

CutCount countCuts(const Framed& cell, int start) {
    CutSearch search;
    searchCuts(cell, start, search);
    return countCuts(cell, search);
}

// Frames the room with its start taken as open.
int frameOpen(const char (&room)[numrows][numcols], int row, int col, Framed& cell) {
    frame(room, cell);
    const int start = framedIndex(row, col);
    cell[start] = cell[start] == obstacle ? swept : cell[start];
    return start;
}

// Tells whether two open neighbours of the square are not next to each other,
// so that a walk over the square could join them.
bool joinsApart(const Framed& cell, int square) {
    for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
            const int first = square + neighbourOffsets[a];
            const int second = square + neighbourOffsets[b];
            const int rows = first / width - second / width;
            const int cols = first % width - second % width;
            if (cell[first] != obstacle && cell[second] != obstacle &&
                (rows < -1 || rows > 1 || cols < -1 || cols > 1)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// A start on an obstacle is taken first as an open square without garbage:
// that allows walks that pass over it again, so it bounds the walks that do
// not. Where the start joins open neighbours that are not next to each other,
// passing over it could shorten a walk, and a second bound is tried: a walk
// from the start is one move onto an open neighbour n, which sweeps n, then a
// walk from n that sweeps the rest without entering the start, bounded by
// the cut squares of the room with the start an obstacle and n swept. The
// best n gives that bound, and the larger of the two is kept.
int leastMoves(const char (&room)[numrows][numcols], int row, int col) {
    Framed cell;
    frame(room, cell);
    const int start = framedIndex(row, col);
    if (cell[start] != obstacle) {
        return countCuts(cell, start).least;
    }
    cell[start] = swept;
    const CutCount open = countCuts(cell, start);
    cell[start] = obstacle;
    if (open.garbage == 0 || !joinsApart(cell, start)) {
        return open.least;
    }
    int best = -1;
    for (const int offset : neighbourOffsets) {
        const int first = start + offset;
        if (cell[first] == obstacle) {
            continue;
        }
        const char held = cell[first];
        cell[first] = swept;
        const int moves = 1 + countCuts(cell, first).least;
        cell[first] = held;
        if (best < 0 || moves < best) {
            best = moves;
        }
    }
    return std::max(open.least, best);
}

void leastMovesEndingOn(const char (&room)[numrows][numcols], int row, int col,
                        int (&least)[numrows][numcols]) {
    Framed cell;
    const int start = frameOpen(room, row, col, cell);
    CutSearch search;
    searchCuts(cell, start, search);
    short lastSquare[framedSquares];
    std::fill(std::begin(lastSquare), std::end(lastSquare), static_cast<short>(-1));
    countCuts(cell, search, &lastSquare);
    for (int r = 0; r < numrows; ++r) {
        for (int c = 0; c < numcols; ++c) {
            least[r][c] = lastSquare[framedIndex(r, c)];
        }
    }
}

void stagesTowards(const char (&room)[numrows][numcols], int row, int col, int lastRow, int lastCol,
                   int (&stage)[numrows][numcols]) {
    Framed cell;
    const int start = frameOpen(room, row, col, cell);
    CutSearch search;
    searchCuts(cell, start, search);
    for (int r = 0; r < numrows; ++r) {
        std::fill(stage[r], stage[r] + numcols, -1);
    }
    const int last = framedIndex(lastRow, lastCol);
    if (search.order[last] >= search.reached || search.order[last] < 0) {
        return;
    }
    // Marks the squares just past each cut square of the way to the last one.
    bool past[framedSquares] = {};
    for (int v = last; search.parent[v] >= 0; v = search.parent[v]) {
        const int p = search.parent[v];
        past[v] = p == start ? search.parts[start] >= 2 : separatedWithGarbage(search, v);
    }
    short reachedStage[framedSquares];
    reachedStage[start] = 0;
    stage[row][col] = 0;
    for (int i = 1; i < search.reached; ++i) {
        const int v = search.preorder[i];
        reachedStage[v] = static_cast<short>(reachedStage[search.parent[v]] + past[v]);
        stage[v / width - 1][v % width - 1] = reachedStage[v];
    }
}
