#include "support.h"

#include <gtest/gtest.h>

#include "room.h"

RoomPicture cleanPicture() {
    RoomPicture picture;
    picture.fill(std::string(20, '.'));
    return picture;
}

namespace {

void copyPicture(const RoomPicture& picture, char (&room)[numrows][numcols]) {
    for (int r = 0; r < numrows; ++r) {
        const std::string& line = picture[static_cast<std::size_t>(r)];
        ASSERT_EQ(line.size(), static_cast<std::size_t>(numcols)) << "picture row " << r;
        line.copy(room[r], numcols);
    }
}

}  // namespace

void loadRoom(const RoomPicture& picture, int row, int col) {
    loadRoom(picture, picture, row, col);
}

void loadRoom(const RoomPicture& generated, const RoomPicture& current, int row, int col) {
    copyPicture(generated, original);
    copyPicture(current, grid);
    currentRow = row;
    currentCol = col;
    totalMoves = 0;
}

std::string gridPicture() {
    std::string picture;
    for (const auto& row : grid) {
        picture.append(row, numcols);
        picture += '\n';
    }
    return picture;
}
