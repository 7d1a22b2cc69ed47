/* The yardstick for the frame's speed: the default run's transcript written
 * directly in C with stdio, flushing after every line but the banner, as the
 * frame does. bench/compare.sh checks that both print the same bytes. */
#include <stdio.h>
#include <stdlib.h>

enum { rows = 20, cols = 20, squares = rows * cols };

static char grid[rows][cols];
/* Keeps the room as generated while moveTo changes grid; the report's figures come from comparing
   the two. */
static char original[rows][cols];
/* Static storage starts at zero, so the robot begins on (0, 0) with no moves made. */
static int row, col, moves;

static void line(const char* text) {
    fputs(text, stdout);
    putchar('\n');
    fflush(stdout);
}

static void drawRoom(void) {
    /* Three characters per square, two edges and the terminator: 63 bytes for 20 columns. */
    char text[3 * cols + 3];
    int r, c;
    for (c = 0; c < 3 * cols + 2; ++c) text[c] = '-';
    text[3 * cols + 2] = '\0';
    line(text);
    for (r = 0; r < rows; ++r) {
        /* Each row overwrites the same 62 characters, and the robot's V hides whatever its square
           holds. */
        char* p = text;
        *p++ = '|';
        for (c = 0; c < cols; ++c) {
            *p++ = ' ';
            *p++ = r == row && c == col ? 'V' : grid[r][c];
            *p++ = ' ';
        }
        *p++ = '|';
        *p = '\0';
        line(text);
    }
    /* The rows replaced the dashes, but the terminator is still at index 62, so only the dashes
       are written again. */
    for (c = 0; c < 3 * cols + 2; ++c) text[c] = '-';
    line(text);
}

/* Returns 1 after a move and 0 for an ignored one, which changes neither the position, the grid
   nor the count. The range check comes first, so the grid is only indexed inside the room. */
static int moveTo(int r, int c) {
    if (r < 0 || r >= rows || c < 0 || c >= cols) {
        printf("moveT0() ignoring requested move to %d, %d because it is out of room\n", r, c);
        fflush(stdout);
        return 0;
    }
    if (abs(r - row) > 1 || abs(c - col) > 1) {
        printf("moveT0() ignoring requested move to %d, %d because it is > 1 in either direction\n",
               r, c);
        fflush(stdout);
        return 0;
    }
    row = r;
    col = c;
    /* Clears the entered square whatever it held, so garbage counts as swept and an obstacle as
       missing. The start square is not cleared, since only destinations are. */
    grid[r][c] = ' ';
    ++moves;
    return 1;
}

int main(void) {
    int r, c, score;
    int garbageTotal = 0, obstaclesTotal = 0, garbageMissed = 0, obstaclesMissing = 0;
    /* Saved now because moveTo overwrites row and col, while the checks after the move still refer
       to the start. */
    const int startRow = row, startCol = col;

    fputs("Qel - Robot Vacuum (starter) \n", stdout);
    for (r = 0; r < rows; ++r) {
        for (c = 0; c < cols; ++c) {
            /* Draws 0 to 24 of 100 become obstacles. rand is never seeded here, which the C
               standard defines as a seed of 1, so each run gets the same room. */
            grid[r][c] = original[r][c] = rand() % 100 < 25 ? '*' : '.';
        }
    }
    line("Dirty Room before sweeping: ");
    drawRoom();

    if (!moveTo(startRow + 1, startCol + 1)) {
        line("oops, that move did not work - maybe I hit the walls of the room???");
    }
    if (original[startRow][startCol] == '*') line("oops I just swept up an obstacle!");
    if (startRow + 1 < rows && grid[startRow + 1][startCol] == '*') {
        line("there is an obstacle in the row below me");
    }

    line("Clean Room after sweeping: ");
    drawRoom();

    for (r = 0; r < rows; ++r) {
        for (c = 0; c < cols; ++c) {
            garbageTotal += original[r][c] == '.';
            obstaclesTotal += original[r][c] == '*';
            garbageMissed += grid[r][c] == '.';
            /* A garbage square is missed while it still holds its dot; an obstacle is missing once
               its star is gone. */
            obstaclesMissing += original[r][c] == '*' && grid[r][c] != '*';
        }
    }
    /* Multiplying before the integer division keeps the percentage: with 299 garbage squares
       missed and no obstacle missing, 100 * 101 / 400 gives 25. */
    score = 100 * (squares - garbageMissed - obstaclesMissing) / squares;
    line("SCORE:");
    line("----------------------");
    printf("Total squares in grid = %d\n", squares);
    fflush(stdout);
    printf("Garbage total (original): %d\n", garbageTotal);
    fflush(stdout);
    printf("Obstacles total (original): %d\n", obstaclesTotal);
    fflush(stdout);
    printf("Garbage swept up: %d\n", garbageTotal - garbageMissed);
    fflush(stdout);
    printf("Garbage Missed = %d (minus %d points)\n", garbageMissed, garbageMissed);
    fflush(stdout);
    printf("Obstacles Missing = %d out of %d (minus %d points)\n", obstaclesMissing, obstaclesTotal,
           obstaclesMissing);
    fflush(stdout);
    printf("Total Moves taken = %d\n", moves);
    fflush(stdout);
    /* Guards the division by moves. One piece swept in one move prints %100, the percent sign
       coming first. */
    if (moves > 0) {
        printf("Cleaning efficiency = garbage swept up/totalMoves = %%%d\n",
               (garbageTotal - garbageMissed) * 100 / moves);
        fflush(stdout);
    }
    printf("Final normalized score out of 100 possible = %d\n", score);
    fflush(stdout);
    /* The limits are strict, so a score of exactly 90 gets the second message. */
    if (score > 90) {
        line("Well done!");
    } else if (score > 80) {
        line("Not bad - your robot is a bit sloppy though");
    } else if (score > 70) {
        line("So So - your robot might need a tune up");
    } else if (score > 60) {
        line("Not so great - your robot seems to be having a bad day");
    } else {
        line(
            "Hmmm - might want to call in some iRobot back-up for help.  Let me know if you have "
            "questions!");
    }
    return 0;
}
