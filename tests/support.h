#pragma once

#include <array>
#include <iostream>
#include <sstream>
#include <string>

// Helpers shared by the unit tests.

// Captures what std::cout receives while it lives, restoring the stream's
// buffer and state when it goes, even if an assertion returns early.
class CoutCapture {
public:
    CoutCapture() : saved_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CoutCapture() {
        std::cout.rdbuf(saved_);
        std::cout.clear();
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

// A room as a picture: 20 rows of 20 symbols as stored.
using RoomPicture = std::array<std::string, 20>;

// A room of garbage only.
RoomPicture cleanPicture();

// Makes the picture both the generated and the current room, and puts the
// robot on (row, col) with no moves made.
void loadRoom(const RoomPicture& picture, int row = 0, int col = 0);

// Loads `generated` as above, then makes `current` the current room.
void loadRoom(const RoomPicture& generated, const RoomPicture& current, int row, int col);

// Returns the current room as a picture of 20 lines, each ending in "\n".
std::string gridPicture();
