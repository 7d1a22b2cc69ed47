/*
 * Fills each job with the next consecutive seed or the next room read from a file, until the count
 * runs out.
 */
#include "room_source.h"

#include <cstring>

namespace vacuum {

bool SeedRooms::next(RoomJob& job) {
    if (left_ == 0) {
        return false;
    }
    --left_;
    job.generated = true;
    job.number = next_++;
    return true;
}

bool FileRooms::next(RoomJob& job) {
    FileRoom room;
    // Testing the count first keeps a fault in a room past the limit from being reported.
    if (left_ == 0 || !reader_.next(room)) {
        return false;
    }
    --left_;
    job.generated = false;
    job.number = ++read_;
    job.line = room.line;
    std::memcpy(job.room, room.squares, sizeof job.room);
    job.startRow = room.startRow;
    job.startCol = room.startCol;
    return true;
}

}  // namespace vacuum
