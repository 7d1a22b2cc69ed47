// A strategy that misbehaves on purpose, for testing the evaluation. On rooms
// whose square (0, 1) was generated as an obstacle it does what the
// environment variable MISBEHAVIOUR names; on the others, and always when the
// variable is unset, it does what the placeholder does: one step down and to
// the right.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "room.h"
#include "sweep.h"

namespace {

bool chosenRoom() {
    return original[0][1] == obstacle;
}

// Prints a lot through both C stdio and std::cout.
void printHeavily() {
    for (int line = 0; line < 20000; ++line) {
        std::printf("printf line %d of a strategy that talks too much\n", line);
        std::cout << "cout line " << line << " of a strategy that talks too much\n";
    }
}

}  // namespace

void sweepGrid() {
    const char* chosen = std::getenv("MISBEHAVIOUR");
    const std::string_view misbehaviour = chosen != nullptr ? chosen : "";
    // A count that would carry over from room to room if rooms shared a process.
    static int roomsSeen = 0;
    ++roomsSeen;

    if (misbehaviour == "static-counter") {
        for (int move = 0; move < roomsSeen; ++move) {
            moveTo(getRow() + 1, getCol() + 1);
        }
        return;
    }
    // A hundred thousand refused requests in every room, then the
    // placeholder's step: of one square again and again, or of squares that
    // change from one request to the next.
    if (misbehaviour == "refuses-alike" || misbehaviour == "refuses-around") {
        for (int request = 0; request < 100'000; ++request) {
            moveTo(-1, misbehaviour == "refuses-alike" ? -1 : request % 1000);
        }
    }
    if (misbehaviour == "floods-stderr") {
        // 1000 lines of 56 bytes in every room: under a room's own cap.
        for (int line = 0; line < 1000; ++line) {
            std::fputs("a strategy that writes its standard error full, line by\n", stderr);
        }
    }
    if (misbehaviour == "prints") {
        printHeavily();
    } else if (chosenRoom()) {
        if (misbehaviour == "bad-pointer") {
            // An address no object has: a real SIGSEGV, which the undefined
            // behaviour sanitizer does not catch first, as it does a null.
            volatile std::uintptr_t address = 64;
            *reinterpret_cast<volatile int*>(address) = 1;
        } else if (misbehaviour == "throws") {
            throw std::runtime_error("no way out of this room");
        } else if (misbehaviour == "throws-escapes") {
            // Texts that would clear a terminal, recolour it or reverse it.
            std::fputs("\x1b[2Jcleared \xe2\x80\xaeright to left\ttab\n", stderr);
            throw std::runtime_error("\x1b[31mred\xe2\x80\xae\r</script><!--\xe2\x80\xa8");
        } else if (misbehaviour == "exits") {
            std::exit(0);
        } else if (misbehaviour == "aborts") {
            std::abort();
        } else if (misbehaviour == "hangs") {
            for (;;) {
                pause();
            }
        } else if (misbehaviour == "requests-then-hangs" || misbehaviour == "requests-then-spins") {
            // Fewer requests than a batch of the report, then past its time.
            for (int request = 0; request < 100; ++request) {
                moveTo(-1, request);
            }
            for (volatile bool spinning = true; spinning;) {
                if (misbehaviour == "requests-then-hangs") {
                    pause();
                }
            }
        } else if (misbehaviour == "keeps-moving") {
            for (;;) {
                moveTo(getRow(), getCol());
            }
        } else if (misbehaviour == "writes-grid") {
            for (auto& row : grid) {
                for (char& square : row) {
                    square = swept;
                }
            }
        } else if (misbehaviour == "writes-original") {
            original[5][5] = original[5][5] == obstacle ? garbage : obstacle;
        } else if (misbehaviour == "moves-robot") {
            currentRow = 10;
            currentCol = 10;
        } else if (misbehaviour == "counts-moves") {
            totalMoves = -5;
        } else if (misbehaviour == "moves-robot-then-steps") {
            currentRow = 10;
            currentCol = 10;
            moveTo(11, 11);
            return;
        }
    }
    moveTo(getRow() + 1, getCol() + 1);
}
