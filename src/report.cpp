/*
 * Counts what a sweep did to the room, turns it into a score and a verdict, and prints both the
 * room and the report. countFigures compares the room now with the room as generated, and
 * printScore takes all its numbers from that one count. Nothing here changes the grid, so drawing
 * and scoring can be repeated.
 */
#include "report.h"

#include <iterator>

#include "console.h"
#include "room.h"

namespace {

constexpr int squares = numrows * numcols;

void printBorder() {
    Line border;
    border << '-';
    for (int col = 0; col < numcols; ++col) {
        // Three characters per square, matching the blank, symbol and blank that printGrid writes.
        border << "---";
    }
    border << '-';
    border.end();
}

}  // namespace

int Figures::score() const {
    // Multiplies before dividing, and the division drops the fraction: with 400 squares, one lost
    // gives 39900 / 400 = 99.
    return 100 * (squares - garbageMissed - obstaclesMissing) / squares;
}

Figures countFigures() {
    return countFigures(grid, original, totalMoves);
}

Figures countFigures(const char (&room)[numrows][numcols],
                     const char (&generated)[numrows][numcols], int moves) {
    Figures figures;
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            const char was = generated[row][col];
            const char current = room[row][col];
            figures.garbageTotal += was == garbage;
            figures.obstaclesTotal += was == obstacle;
            figures.garbageMissed += current == garbage;
            // An obstacle square that now holds garbage counts here and as garbage missed.
            figures.obstaclesMissing += was == obstacle && current != obstacle;
        }
    }
    figures.totalMoves = moves;
    return figures;
}

std::size_t verdictIndex(int score) {
    // Each verdict but the last is earned by a score above its threshold.
    constexpr int thresholds[] = {90, 80, 70, 60};
    std::size_t index = 0;
    // A score equal to a threshold falls to the next band: 90 gives index 1, 61 gives 3 and 60
    // gives 4. The size test comes first so that the array is not read past its end.
    while (index < std::size(thresholds) && score <= thresholds[index]) {
        ++index;
    }
    return index;
}

void printGrid() {
    printBorder();
    for (int row = 0; row < numrows; ++row) {
        Line line;
        line << '|';
        for (int col = 0; col < numcols; ++col) {
            // The robot's mark hides whatever its square holds; the grid itself is not touched.
            const bool robotHere = row == currentRow && col == currentCol;
            line << ' ' << (robotHere ? 'V' : grid[row][col]) << ' ';
        }
        line << '|';
        line.end();
    }
    printBorder();
}

void printScore() {
    const Figures figures = countFigures();
    printLine("SCORE:");
    printLine("----------------------");
    printLine("Total squares in grid = ", squares);
    printLine("Garbage total (original): ", figures.garbageTotal);
    printLine("Obstacles total (original): ", figures.obstaclesTotal);
    printLine("Garbage swept up: ", figures.garbageSweptUp());
    printLine("Garbage Missed = ", figures.garbageMissed, " (minus ", figures.garbageMissed,
              " points)");
    printLine("Obstacles Missing = ", figures.obstaclesMissing, " out of ", figures.obstaclesTotal,
              " (minus ", figures.obstaclesMissing, " points)");
    printLine("Total Moves taken = ", figures.totalMoves);
    if (figures.totalMoves > 0) {
        printLine("Cleaning efficiency = garbage swept up/totalMoves = %", figures.efficiency());
    }
    printLine("Final normalized score out of 100 possible = ", figures.score());
    printLine(verdicts[verdictIndex(figures.score())]);
}
