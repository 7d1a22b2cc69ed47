/* The yardstick for the evaluation's speed: the least work an evaluation of
 * the placeholder strategy can do, written directly in C, every room in this
 * one process (see yardstick_room.h), then a few totals printed. Usage:
 * eval_yardstick ROOMS */
#include <stdio.h>
#include <stdlib.h>

#include "yardstick_room.h"

int main(int argc, char** argv) {
    const unsigned rooms = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 100000;
    struct Totals totals = {0, 0, 0, 0};
    unsigned seed;
    for (seed = 1; seed <= rooms; ++seed) {
        const struct Figures f = runRoom(seed);
        addRoom(&totals, &f);
    }
    printf("rooms %u, score sum %llu, swept %llu of %llu reachable, obstacles run over %llu\n",
           rooms, totals.scoreSum, totals.sweptSum, totals.reachableSum, totals.obstaclesRunOver);
    return 0;
}
