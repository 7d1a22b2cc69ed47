/* The yardstick for the evaluation's speed: the least work an evaluation of
 * the placeholder strategy can do, written directly in C. For each seed it
 * seeds rand, generates the room, makes the placeholder's one move, counts the
 * report's figures and floods the garbage reachable from the start square,
 * then prints a few totals. Usage: eval_yardstick ROOMS */
#include <stdio.h>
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

int main(int argc, char** argv) {
    const unsigned rooms = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 100000;
    unsigned long long scoreSum = 0, sweptSum = 0, reachableSum = 0, obstaclesRunOver = 0;
    unsigned seed;
    for (seed = 1; seed <= rooms; ++seed) {
        int r, c, garbageTotal = 0, garbageMissed = 0, obstaclesMissing = 0;
        srand(seed);
        for (r = 0; r < rows; ++r) {
            for (c = 0; c < cols; ++c) {
                grid[r][c] = original[r][c] = rand() % 100 < 25 ? '*' : '.';
            }
        }
        grid[1][1] = ' ';
        for (r = 0; r < rows; ++r) {
            for (c = 0; c < cols; ++c) {
                garbageTotal += original[r][c] == '.';
                garbageMissed += grid[r][c] == '.';
                obstaclesMissing += original[r][c] == '*' && grid[r][c] != '*';
            }
        }
        scoreSum +=
            (unsigned long long)(100 * (squares - garbageMissed - obstaclesMissing) / squares);
        sweptSum += (unsigned long long)(garbageTotal - garbageMissed);
        obstaclesRunOver += (unsigned long long)obstaclesMissing;
        reachableSum += (unsigned long long)reachableGarbage();
    }
    printf("rooms %u, score sum %llu, swept %llu of %llu reachable, obstacles run over %llu\n",
           rooms, scoreSum, sweptSum, reachableSum, obstaclesRunOver);
    return 0;
}
