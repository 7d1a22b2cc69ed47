/*
 * Turns an evaluation's output files into what the leaderboard needs, in two independent passes
 * that each read a file line by line or room by room. One cuts a replay page down to chosen rooms
 * by copying the text around them unchanged. The other replays the first rooms' logs from their
 * start squares through the move rule and encodes each request relative to the robot's current
 * square, so a log that contradicts the rule stops the reading. Failures come back as error text,
 * not exceptions.
 */
#include "walks.h"

#include <fstream>
#include <map>
#include <string_view>

#include "replay.h"
#include "result.h"
#include "room_data.h"

namespace vacuum::grade {

std::string compactMove(int fromRow, int fromCol, int row, int col) {
    // Widened before subtracting, so that squares far apart cannot overflow int.
    const long long dr = static_cast<long long>(row) - fromRow;
    const long long dc = static_cast<long long>(col) - fromCol;
    if (dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1) {
        // Row step first, then column: (-1, 0) gives index 1, "b"; staying put gives 4, "e"; (0,
        // 1) gives 5, "f".
        return std::string(1, "abcdefghi"[3 * (dr + 1) + (dc + 1)]);
    }
    return "(" + std::to_string(row) + "," + std::to_string(col) + ")";
}

std::string pageOfRooms(const std::string& path, const std::vector<std::size_t>& rooms,
                        std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "vacuum-grade: cannot read " + path;
        return "";
    }
    // Only the rooms asked for are kept: a page may hold 10000 long walks.
    std::map<std::size_t, std::string> wanted;
    for (const std::size_t room : rooms) {
        // Makes an empty entry to be filled below; an index asked for twice shares one.
        wanted[room];
    }
    std::string head;
    std::string line;
    std::size_t room = 0;
    bool inRooms = false;
    while (std::getline(in, line)) {
        if (!inRooms) {
            head += line + "\n";
            inRooms = line.ends_with(replayRoomsOpen);
            continue;
        }
        if (!line.starts_with(replayRoomsClose)) {
            // Counts every room line, wanted or not, so that room ends as the number of rooms on
            // the page.
            if (const auto at = wanted.find(room++); at != wanted.end()) {
                // The page's lines end in "," but for the last room's.
                if (line.ends_with(",")) {
                    line.pop_back();
                }
                at->second = std::move(line);
            }
            continue;
        }
        std::string page = head;
        bool first = true;
        // Commas were stripped above because any room may now come last; here they go between
        // rooms only.
        for (const std::size_t asked : rooms) {
            if (asked < room) {
                page += (first ? "" : ",\n") + wanted[asked];
                first = false;
            }
        }
        page += "\n" + line;
        for (std::string rest; std::getline(in, rest);) {
            page += "\n" + rest;
        }
        return page;
    }
    error = "vacuum-grade: " + path + ": " +
            (inRooms ? "the rooms do not end" : "holds no rooms of a replay page");
    return "";
}

Walks readWalks(const std::string& path, std::size_t kept) {
    Walks walks;
    RoomDataReader reader(path);
    RoomData room;
    for (std::uint64_t line = 1; reader.next(room); ++line) {
        walks.fingerprints.push_back(room.walkFingerprint);
        walks.details.push_back(std::move(room.result.detail));
        // Later rooms still give their fingerprint and detail, so the loop goes on.
        if (walks.kept.size() >= kept) {
            continue;
        }
        if (!room.logged) {
            walks.error = "vacuum-grade: " + path + ":" + std::to_string(line) +
                          ": not a room's data: no \"squares\", \"start\" or \"moves\"";
            return walks;
        }
        ShownWalk walk;
        walk.number = room.result.number;
        walk.room = std::move(room.squares);
        walk.startRow = room.startRow;
        walk.startCol = room.startCol;
        walk.movesRequested = room.movesRequested;
        walk.movesCut = room.movesRequested > requestsKept(room.moves);
        walk.outcome = std::string(outcomeName(room.result.outcome));
        // Each entry is decided again by the move rule, and must say what it
        // decides.
        int row = walk.startRow;
        int col = walk.startCol;
        int moves = 0;
        for (const MoveRequest& move : room.moves) {
            const bool allowed =
                judgeMove(row, col, moves, move.row, move.col) == MoveVerdict::allowed;
            if (allowed != move.allowed) {
                walks.error = "vacuum-grade: " + path + ":" + std::to_string(line) +
                              ": not a room's data: its moves break the move rule";
                return walks;
            }
            walk.moves += compactMove(row, col, move.row, move.col);
            // A refused step to the right with count 3 becomes "f*3", or "f+3" when mixed; a
            // single unmixed refusal is just "f".
            if (!move.allowed && (move.mixed || move.count > 1)) {
                walk.moves += (move.mixed ? "+" : "*") + std::to_string(move.count);
            }
            // A refused request leaves the robot where it was, so the next entry is encoded from
            // the same square.
            if (allowed) {
                row = move.row;
                col = move.col;
                ++moves;
            }
        }
        walks.kept.push_back(std::move(walk));
    }
    // The loop ends alike at the end of the data and on a failure; only the reader's error tells
    // them apart.
    if (!reader.error().empty()) {
        walks.error = "vacuum-grade: " + reader.error();
    }
    return walks;
}

}  // namespace vacuum::grade
