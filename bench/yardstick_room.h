/* One room of the evaluation yardsticks, the least work an evaluation of the
 * placeholder strategy does: seed rand, generate the room, make the
 * placeholder's one move, count the report's figures and flood the garbage
 * reachable from the start square. Shared by eval_yardstick.c and
 * isolation_yardstick.c, so that the two differ only in the isolation. */
#include <stdlib.h>

enum { rows = 20, cols = 20, squares = rows * cols };

static char grid[rows][cols];
static char original[rows][cols];

static int reachableGarbage(void) {
    char seen[rows][cols] = {{0}};
    int queue[squares][2];
    int head = 0, tail = 0, found = 0;
    seen[0][0] = 1;
    queue[tail][0] = 0;
    queue[tail][1] = 0;
    ++tail;
    while (head < tail) {
        const int r = queue[head][0], c = queue[head][1];
        int nr, nc;
        ++head;
        found += original[r][c] == '.';
        for (nr = r - 1; nr <= r + 1; ++nr) {
            for (nc = c - 1; nc <= c + 1; ++nc) {
                if (nr < 0 || nr >= rows || nc < 0 || nc >= cols || seen[nr][nc] ||
                    original[nr][nc] == '*') {
                    continue;
                }
                seen[nr][nc] = 1;
                queue[tail][0] = nr;
                queue[tail][1] = nc;
                ++tail;
            }
        }
    }
    return found;
}

/* The figures of one room. */
struct Figures {
    int garbageTotal, garbageMissed, obstaclesMissing, reachable;
};

static struct Figures runRoom(unsigned seed) {
    struct Figures f = {0, 0, 0, 0};
    int r, c;
    srand(seed);
    for (r = 0; r < rows; ++r) {
        for (c = 0; c < cols; ++c) {
            grid[r][c] = original[r][c] = rand() % 100 < 25 ? '*' : '.';
        }
    }
    grid[1][1] = ' ';
    for (r = 0; r < rows; ++r) {
        for (c = 0; c < cols; ++c) {
            f.garbageTotal += original[r][c] == '.';
            f.garbageMissed += grid[r][c] == '.';
            f.obstaclesMissing += original[r][c] == '*' && grid[r][c] != '*';
        }
    }
    f.reachable = reachableGarbage();
    return f;
}

/* Totals over the rooms, as both yardsticks print them. */
struct Totals {
    unsigned long long scoreSum, sweptSum, reachableSum, obstaclesRunOver;
};

static void addRoom(struct Totals* t, const struct Figures* f) {
    t->scoreSum +=
        (unsigned long long)(100 * (squares - f->garbageMissed - f->obstaclesMissing) / squares);
    t->sweptSum += (unsigned long long)(f->garbageTotal - f->garbageMissed);
    t->obstaclesRunOver += (unsigned long long)f->obstaclesMissing;
    t->reachableSum += (unsigned long long)f->reachable;
}
