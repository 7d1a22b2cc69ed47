/* The yardstick for an isolated evaluation: the least work of
 * eval_yardstick.c for each room, done in a process forked for that room,
 * its figures sent back through a pipe and the process waited for, as an
 * evaluation that keeps rooms apart must at least do. Usage:
 * isolation_yardstick ROOMS */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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

/* The figures of one room, as its process sends them back. */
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

int main(int argc, char** argv) {
    const unsigned rooms = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 100000;
    unsigned long long scoreSum = 0, sweptSum = 0, reachableSum = 0, obstaclesRunOver = 0;
    unsigned seed;
    for (seed = 1; seed <= rooms; ++seed) {
        int channel[2], status;
        struct Figures f;
        pid_t room;
        if (pipe(channel) != 0 || (room = fork()) < 0) {
            perror("isolation_yardstick");
            return 1;
        }
        if (room == 0) {
            f = runRoom(seed);
            _exit(write(channel[1], &f, sizeof f) == sizeof f ? 0 : 1);
        }
        close(channel[1]);
        if (read(channel[0], &f, sizeof f) != sizeof f || waitpid(room, &status, 0) != room) {
            perror("isolation_yardstick");
            return 1;
        }
        close(channel[0]);
        scoreSum +=
            (unsigned long long)(100 * (squares - f.garbageMissed - f.obstaclesMissing) / squares);
        sweptSum += (unsigned long long)(f.garbageTotal - f.garbageMissed);
        obstaclesRunOver += (unsigned long long)f.obstaclesMissing;
        reachableSum += (unsigned long long)f.reachable;
    }
    printf("rooms %u, score sum %llu, swept %llu of %llu reachable, obstacles run over %llu\n",
           rooms, scoreSum, sweptSum, reachableSum, obstaclesRunOver);
    return 0;
}
