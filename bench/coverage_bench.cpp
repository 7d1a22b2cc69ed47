// Measures the reference strategy over generated rooms: its efficiency, how
// far its walks are above the least moves each room proves to be needed, the
// rooms furthest above, the time it takes per room, and the time the bound
// itself takes. Usage: coverage_bench [FIRST_SEED [ROOMS]].

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bounds.h"
#include "report.h"
#include "room.h"
#include "sweep.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int boundPasses = 5;  // passes over all rooms timing the bound, one call per room each
constexpr std::size_t worstShown = 10;

struct Room {
    unsigned seed = 0;
    Figures figures;
    int reachable = 0;
    int least = 0;
    double sweepMs = 0;
    double boundUs = 0;
    bool comparable = false;  // swept exactly the reachable garbage, ran over nothing
};

// Seeding comes before initGrid so that the room follows from the seed. main builds each room
// twice, once to sweep it and once per pass to time the bound, and both must give the same room.
void makeRoom(unsigned seed) {
    std::srand(seed);
    initGrid();
    resetRobot();
}

// Takes a copy, so sorting leaves the caller's order alone, and needs at least one value. Five
// values give index 2, the third smallest; four give the mean of indexes 1 and 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned firstSeed = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
    const unsigned count = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1000;

    std::vector<Room> rooms;
    std::ostringstream discarded;
    // The end is exclusive: a first seed of 5 and a count of 3 run seeds 5, 6 and 7.
    for (unsigned seed = firstSeed; seed < firstSeed + count; ++seed) {
        Room room;
        room.seed = seed;
        makeRoom(seed);
        // The start square is read before the sweep moves the robot, because both figures below
        // are about walks from the start.
        const int row = getRow();
        const int col = getCol();
        room.reachable = reachableGarbage(original, row, col);
        room.least = leastMoves(original, row, col);

        // Whatever the sweep writes to std::cout goes to memory, so it neither mixes with the
        // results nor adds the terminal's delay to the time. The cost of formatting it is still
        // measured.
        std::streambuf* const screen = std::cout.rdbuf(discarded.rdbuf());
        const auto sweepStart = Clock::now();
        sweepGrid();
        room.sweepMs = std::chrono::duration<double, std::milli>(Clock::now() - sweepStart).count();
        // The clock has been read by now, so the restoring is not timed. std::cout must get its
        // own buffer back before discarded is destroyed, and the text is dropped so that it does
        // not pile up from room to room.
        std::cout.rdbuf(screen);
        discarded.str("");

        room.figures = countFigures();
        // leastMoves bounds only walks that sweep all the reachable garbage and avoid obstacles. A
        // sweep that leaves garbage or crosses an obstacle may take fewer moves, so its difference
        // from the bound would mean nothing.
        room.comparable =
            room.figures.obstaclesMissing == 0 && room.figures.garbageSweptUp() == room.reachable;
        rooms.push_back(room);
    }

    // The bound's time: one call per room in each pass over all the rooms, so
    // that no room is timed right after itself; a room's time is its median.
    std::vector<std::vector<double>> boundTimes(rooms.size());
    for (int pass = 0; pass < boundPasses; ++pass) {
        for (std::size_t k = 0; k < rooms.size(); ++k) {
            // original holds one room at a time, so each is generated again, outside the timed
            // span, with the robot back on its start.
            makeRoom(rooms[k].seed);
            const auto boundStart = Clock::now();
            // The volatile store makes the result count as used, so the compiler cannot drop the
            // call being timed.
            volatile int least = leastMoves(original, getRow(), getCol());
            static_cast<void>(least);
            boundTimes[k].push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - boundStart).count());
        }
    }
    for (std::size_t k = 0; k < rooms.size(); ++k) {
        rooms[k].boundUs = median(boundTimes[k]);
    }

    long efficiencySum = 0;
    long scoreSum = 0;
    int withMoves = 0;
    int comparable = 0;
    int atLeast = 0;
    long above = 0;
    std::vector<double> sweepMs;
    std::vector<double> boundUs;
    for (const Room& room : rooms) {
        // A room without moves stays out of both the efficiency sum and its divisor, but still
        // counts in the score.
        if (room.figures.totalMoves > 0) {
            ++withMoves;
            efficiencySum += room.figures.efficiency();
        }
        scoreSum += room.figures.score();
        if (room.comparable) {
            ++comparable;
            // The comparison adds 1 or 0. Since least is a lower bound, equality proves that no
            // walk does better, while a walk of 305 moves against a bound of 302 adds 3 to above,
            // which may partly be slack in the bound.
            atLeast += room.figures.totalMoves == room.least;
            above += room.figures.totalMoves - room.least;
        }
        sweepMs.push_back(room.sweepMs);
        boundUs.push_back(room.boundUs);
    }
    const double roomCount = static_cast<double>(rooms.size());
    std::printf("Rooms: %zu (seeds %u to %u)\n", rooms.size(), firstSeed, firstSeed + count - 1);
    std::printf("Efficiency: mean %.2f over %d rooms with moves\n",
                static_cast<double>(efficiencySum) / withMoves, withMoves);
    std::printf("Score: mean %.2f\n", static_cast<double>(scoreSum) / roomCount);
    std::printf(
        "Rooms that swept exactly the reachable garbage and ran over nothing: %d\n"
        "  of them at leastMoves: %d; moves above leastMoves: mean %.3f\n",
        comparable, atLeast, comparable > 0 ? static_cast<double>(above) / comparable : 0.0);

    // These pointers refer to elements of rooms, which must not grow or be reordered from here on.
    std::vector<const Room*> worst;
    for (const Room& room : rooms) {
        if (room.comparable && room.figures.totalMoves > room.least) {
            worst.push_back(&room);
        }
    }
    // Largest excess first; the stable sort leaves ties in seed order, so equal rooms are listed
    // the same way each run.
    std::stable_sort(worst.begin(), worst.end(), [](const Room* a, const Room* b) {
        return a->figures.totalMoves - a->least > b->figures.totalMoves - b->least;
    });
    std::printf("Worst rooms (seed: moves, leastMoves, efficiency):");
    for (std::size_t k = 0; k < std::min(worst.size(), worstShown); ++k) {
        std::printf(" %u: %d, %d, %d;", worst[k]->seed, worst[k]->figures.totalMoves,
                    worst[k]->least, worst[k]->figures.efficiency());
    }
    std::printf("\n");
    std::vector<const Room*> lowest;
    for (const Room& room : rooms) {
        lowest.push_back(&room);
    }
    // Ranks every room, including those that are not comparable, with the lowest efficiency first.
    std::stable_sort(lowest.begin(), lowest.end(), [](const Room* a, const Room* b) {
        return a->figures.efficiency() < b->figures.efficiency();
    });
    std::printf("Lowest efficiency (seed: efficiency, score):");
    for (std::size_t k = 0; k < std::min(lowest.size(), worstShown); ++k) {
        std::printf(" %u: %d, %d;", lowest[k]->seed, lowest[k]->figures.efficiency(),
                    lowest[k]->figures.score());
    }
    std::printf("\n");
    // The mean times the room count gives back the sum, and 1000 turns milliseconds into seconds:
    // a mean of 0.5 ms over 1000 rooms prints 0.50 s.
    std::printf("Time per room: median %.3f ms, mean %.3f ms, max %.3f ms; all rooms %.2f s\n",
                median(sweepMs), mean(sweepMs), *std::max_element(sweepMs.begin(), sweepMs.end()),
                mean(sweepMs) * roomCount / 1000);
    // Each value is already the median of one room's passes, so the maximum is the slowest room
    // rather than one disturbed call.
    std::printf("leastMoves per room: median %.2f us, mean %.2f us, max %.2f us\n", median(boundUs),
                mean(boundUs), *std::max_element(boundUs.begin(), boundUs.end()));
    return 0;
}
