#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "room.h"

// The replay page: one self-contained HTML file that replays every room of an
// evaluation, its data one JSON object in the page.

// Rooms one page holds (the first ones), and entries of its log (see keepRequest) it keeps
// of each room.
inline constexpr std::uint64_t maxReplayRooms = 10'000;
inline constexpr std::size_t maxReplayMoves = 100'000;

// Tells whether a page's text holds part, square by square, so that it also
// counts as a constant expression under the sanitizers: for checking an
// embedded page at compile time.
constexpr bool pageHolds(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        std::size_t same = 0;
        while (same < part.size() && text[at + same] == part[same]) {
            ++same;
        }
        if (same == part.size()) {
            return true;
        }
    }
    return false;
}

// The lines of a page's template that take the style and the script both
// pages share (shared_page.css, shared_page.js), in the head: the shared
// script runs before the page's own.
inline constexpr std::string_view sharedStyleMarker = "<!-- vacuum-page style -->";
inline constexpr std::string_view sharedScriptMarker = "<!-- vacuum-page script -->";

// Appends part of a page's template to out, with each line of
// sharedStyleMarker or sharedScriptMarker in it replaced by the shared style
// or script, each in its element.
void appendWithSharedParts(std::string& out, std::string_view part);

// Appends text to out as a JSON string of ASCII only: the one writer of every
// text that goes into a page. "/", "<" and ">" are escaped so that the data
// can never close or confuse the script element that holds it, as is every
// character past ASCII (U+2028 and U+2029 included); bytes that are not UTF-8
// become U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// One entry of a room's log as the page keeps it: an allowed move, or a run
// of refused requests.
struct MoveRequest {
    int row = 0;  // the square asked for; for a run, by its first request
    int col = 0;
    bool allowed = false;
    bool mixed = false;       // a refused run that also asked for other squares
    std::uint32_t count = 1;  // the requests the entry stands for: 1 for an allowed move
};

// Refused runs kept one by one between two allowed moves: the last one takes
// every further refused request until the next allowed move.
inline constexpr std::size_t maxRefusedRuns = 8;

// Appends the room's rows as a JSON array of 20 strings, as the page's data
// and the rooms' data both hold a room.
void appendSquares(std::string& out, const char room[numrows][numcols]);

// Appends one entry of a room's log as the page's data and the rooms' data
// both hold it: [row,col,1] for an allowed move, [row,col,0] for a refused
// request; a refused run of several requests also gives their count,
// [row,col,0,count], and a run that also asked for other squares is
// [row,col,2,count].
void appendRequest(std::string& out, const MoveRequest& move);

// Keeps a request of the room's walk at the end of kept, so that the log
// grows with the moves, not with the refused requests: an allowed move is an
// entry of its own; a refused request adds to the last entry when that is a
// refused run of the same square, or when the refused runs since the last
// allowed move are maxRefusedRuns already (the last one then becomes mixed);
// else it starts a run. Once kept holds maxReplayMoves entries, nothing more
// is kept, so that the entries always stand for the first requests.
void keepRequest(std::vector<MoveRequest>& kept, int row, int col, bool allowed);

// Returns the requests that the entries stand for, in all.
std::uint64_t requestsKept(std::span<const MoveRequest> kept);

// Everything the page needs of one room.
struct RoomReplay {
    const RoomResult& result;
    const char (&room)[numrows][numcols];  // the room as generated
    int startRow = 0;
    int startCol = 0;
    std::span<const MoveRequest> moves;  // the log as keepRequest keeps it, from the first request
    std::uint64_t movesRequested = 0;    // every request made, kept or not
};

// Writes the page as the rooms come into a file without a name, in the
// target's folder, and gives it the target's name only once the page is
// whole: however the program ends before, no file is left behind. Where the
// file system keeps no file without a name, the page is kept in memory until
// whole instead.
class ReplayWriter {
public:
    // Creates the page's unnamed file; error() tells if it cannot. roomFile
    // names the room file the rooms came from, if any; strategyName, when
    // given, names the strategy in the page's title and heading.
    ReplayWriter(std::string path, Numbering numbering, std::string_view roomFile,
                 std::string_view strategyName = {});
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    // Adds one room, in the order the table first lists them; past the
    // first maxReplayRooms, none.
    void add(const RoomReplay& room);

    // Ends the page and puts it in place, replacing any file of that name;
    // returns false, with error() set, if any write failed (then no page is
    // left behind, and a file the page would have replaced stays as it was).
    bool finish();

    // "vacuum-eval: cannot write PATH: reason"; empty while all is well.
    const std::string& error() const { return error_; }

private:
    // Writes out what the buffer holds: all of it, or only once it is large.
    void write(bool all);
    // Gives the whole page the target's name; returns false with error() set.
    bool place();
    // Gives the page the name `name`, which must not exist yet; returns 0, or
    // the error number (EEXIST when the name is taken).
    int name(const std::string& name);

    std::string path_;
    std::string error_;
    std::FILE* file_ = nullptr;  // the unnamed file, open for writing; nullptr once closed
    bool inMemory_ = false;      // the file lives in memory, not in the target's folder
    std::string buffer_;         // page text not yet written
    std::uint64_t rooms_ = 0;    // rooms added so far
    Numbering numbering_ = Numbering::seeds;
};
