#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "result.h"
#include "room_record.h"

namespace vacuum {

// The replay page: one self-contained HTML file that replays every room of an
// evaluation, its data one JSON object in the page.

// Rooms one page holds (the first ones).
inline constexpr std::uint64_t maxReplayRooms = 10'000;

// How the page's data frames its rooms, one a line: the line before them
// ends with replayRoomsOpen, and the line after them starts with
// replayRoomsClose, so that a reader can take a page's rooms line by line.
inline constexpr std::string_view replayRoomsOpen = "\"rooms\":[";
inline constexpr std::string_view replayRoomsClose = "]}</script>";

// Writes the page as the rooms come into an AtomicFile, which takes the
// target's name only once the page is whole: however the program ends
// before, no file is left behind.
class ReplayWriter {
public:
    // Starts the page's file; error() tells if it cannot. roomFile
    // names the room file the rooms came from, if any; strategyName, when
    // given, names the strategy in the page's title and heading.
    ReplayWriter(std::string path, Numbering numbering, std::string_view roomFile,
                 std::string_view strategyName = {});
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    // Adds one room, in the order the table first lists them; past the
    // first maxReplayRooms, none.
    void add(const RoomRecord& room);

    // Ends the page and puts it in place, replacing any file of that name;
    // returns false, with error() set, if any write failed (then no page is
    // left behind, and a file the page would have replaced stays as it was).
    bool finish();

    // "vacuum-eval: cannot write PATH: reason"; empty while all is well.
    const std::string& error() const { return error_; }

private:
    // Writes out what the buffer holds: all of it, or only once it is large.
    void write(bool all);
    // Sets error() from the file's failure, unless it is set.
    void failed();

    std::string path_;
    std::string error_;
    std::unique_ptr<AtomicFile> file_;  // the page being written; nullptr once ended
    std::string buffer_;                // page text not yet written
    std::uint64_t rooms_ = 0;           // rooms added so far
    Numbering numbering_ = Numbering::seeds;
};

}  // namespace vacuum
