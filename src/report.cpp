#include "report.h"

#include "console.h"
#include "room.h"

namespace {

constexpr int squares = numrows * numcols;

void printBorder() {
    Line border;
    border << '-';
    for (int col = 0; col < numcols; ++col) {
        border << "---";
    }
    border << '-';
    border.end();
}

}  // namespace

int Figures::score() const {
    return 100 * (squares - garbageMissed - obstaclesMissing) / squares;
}

Figures countFigures() {
    Figures figures;
    for (int row = 0; row < numrows; ++row) {
        for (int col = 0; col < numcols; ++col) {
            const char generated = original[row][col];
            const char current = grid[row][col];
            figures.garbageTotal += generated == garbage;
            figures.obstaclesTotal += generated == obstacle;
            figures.garbageMissed += current == garbage;
            figures.obstaclesMissing += generated == obstacle && current != obstacle;
        }
    }
    figures.totalMoves = totalMoves;
    return figures;
}

std::string_view verdict(int score) {
    if (score > 90) {
        return "Well done!";
    }
    if (score > 80) {
        return "Not bad - your robot is a bit sloppy though";
    }
    if (score > 70) {
        return "So So - your robot might need a tune up";
    }
    if (score > 60) {
        return "Not so great - your robot seems to be having a bad day";
    }
    return "Hmmm - might want to call in some iRobot back-up for help.  Let me know if you have "
           "questions!";
}

void printGrid() {
    printBorder();
    for (int row = 0; row < numrows; ++row) {
        Line line;
        line << '|';
        for (int col = 0; col < numcols; ++col) {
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
    printLine(verdict(figures.score()));
}
