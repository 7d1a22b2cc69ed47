#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "line_reader.h"
#include "result.h"
#include "room.h"
#include "room_log.h"
#include "room_record.h"

namespace vacuum {

// The rooms' data: what a program that reads an evaluation back needs of
// every room, one JSON object a line (JSON Lines), in the rooms' order:
//   {"seed":N | "room":N,"line":L, "outcome":"...", "detail":"...",
//    "figures":{...}, "movesRequested":N, "walk":"16 hex digits"}
// and, for the first maxDataWalks rooms only, "squares" (the room as
// generated, numrows strings), "start":[row,col] and "moves" (the log as
// keepRequest keeps it, each entry as the replay page writes it). Every room
// has its walk's fingerprint, which is all that telling walks apart needs;
// a whole log of up to maxLoggedEntries entries for each of millions of rooms
// would not fit on a disk, so only the first rooms, those a page shows side
// by side, keep theirs. Texts are written as the replay page writes them.

// Rooms whose room, start and log the data holds.
inline constexpr std::size_t maxDataWalks = 1000;

// One room as the data holds it.
struct RoomData {
    RoomResult result;  // its detail made safe as safeText makes it
    std::uint64_t movesRequested = 0;
    std::uint64_t walkFingerprint = 0;
    bool logged = false;  // the room, its start and its log follow
    std::array<std::string, numrows> squares;
    int startRow = 0;
    int startCol = 0;
    std::vector<MoveRequest> moves;
};

// Writes the data of an evaluation's rooms into a file, as they come.
class RoomDataWriter {
public:
    // Creates (or empties) the file; error() tells if it cannot.
    RoomDataWriter(std::string path, Numbering numbering);
    ~RoomDataWriter();
    RoomDataWriter(const RoomDataWriter&) = delete;
    RoomDataWriter& operator=(const RoomDataWriter&) = delete;

    // Adds one room, in the rooms' order, with its whole walk's fingerprint
    // (see CheckedWalk::fingerprint); its room, start and log are written
    // only while fewer than maxDataWalks rooms came before it.
    void add(const RoomRecord& room);

    // Closes the file; returns false, with error() set, if any write failed.
    bool finish();

    // "vacuum-eval: cannot write PATH: reason"; empty while all is well.
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::uint64_t rooms_ = 0;
    Numbering numbering_;
};

// Reads the rooms of a data file back, one after another.
class RoomDataReader {
public:
    // Opens the file; a file that cannot be read is an error() at once.
    explicit RoomDataReader(const std::string& path);

    // Reads the next room into room and returns true; returns false at the
    // file's end, or with error() set at a line that is not one room's data
    // (not JSON, a member missing, of the wrong kind or unknown, a room
    // number of the other numbering than the first line's, an outcome
    // without a name of its own, squares other than garbage and obstacles,
    // a start outside the room).
    bool next(RoomData& room);

    // "PATH:LINE: what is wrong", or "cannot read PATH"; empty if all is well.
    const std::string& error() const { return error_; }

    // The rooms' numbering, as the first line tells it.
    Numbering numbering() const { return numbering_; }

private:
    std::string path_;
    std::string error_;
    LineReader lines_;
    std::uint64_t line_ = 0;
    Numbering numbering_ = Numbering::seeds;
};

}  // namespace vacuum
