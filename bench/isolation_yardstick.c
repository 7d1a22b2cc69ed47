/* The yardstick for an isolated evaluation: the least work of
 * eval_yardstick.c for each room (see yardstick_room.h), done in a process
 * forked for that room, its figures sent back through a pipe and the process
 * waited for, as an evaluation that keeps rooms apart must at least do.
 * Usage: isolation_yardstick ROOMS */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "yardstick_room.h"

int main(int argc, char** argv) {
    const unsigned rooms = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 100000;
    struct Totals totals = {0, 0, 0, 0};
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
        addRoom(&totals, &f);
    }
    printf("rooms %u, score sum %llu, swept %llu of %llu reachable, obstacles run over %llu\n",
           rooms, totals.scoreSum, totals.sweptSum, totals.reachableSum, totals.obstaclesRunOver);
    return 0;
}
