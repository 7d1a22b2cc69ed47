/*
 * Reads replay pages line by line: the line ending in roomsStart opens the rooms, each line after
 * it is one room, and a line beginning with roomsEnd closes them. readWalks parses each room
 * through RoomLine, which replays its moves under judgeMove and reduces the allowed ones to a
 * fingerprint. pageOfRooms instead copies chosen room lines unparsed between the page's own head
 * and tail. Both give an error text when the page cannot be opened or its rooms never close.
 */
#include "walks.h"

#include <charconv>
#include <fstream>
#include <map>
#include <string_view>

#include "result.h"
#include "safe_text.h"

namespace {

// The first marker must end its line and the second must begin one, so both readers depend on the
// page keeping its line breaks there.
constexpr std::string_view roomsStart = "\"rooms\":[";
constexpr std::string_view roomsEnd = "]}</script>";

// 64-bit FNV-1a, over the values hashed one after another.
class Fingerprint {
public:
    // Every value feeds exactly eight bytes, lowest first, so neighbouring values cannot run
    // together (1,23 differs from 12,3) and the result does not depend on the machine's byte
    // order.
    void add(std::int64_t value) {
        auto bits = static_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i) {
            hash_ = (hash_ ^ (bits & 0xffu)) * 0x100000001b3u;
            bits >>= 8;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

// Reads one room's line: {"seed":N,["line":L,]"start":[r,c],"room":[20 strings],
// "moves":[[r,c,a(,count)],...],"movesRequested":N,"movesCut":b,"outcome":"x",...}
class RoomLine {
public:
    explicit RoomLine(std::string_view text) : text_(text) {}

    // Eats text_ from the front, so the checks must stay in the order of the page's fields and an
    // object can read only once. On false the outputs may be half filled and are to be dropped.
    // Without full the moves are still checked and hashed, but their text is not built.
    bool read(Walk& walk, std::uint64_t& fingerprint, std::string& detail, bool full) {
        Fingerprint hash;
        if (!literal("{\"seed\":") || !number(walk.number)) {
            return false;
        }
        std::uint64_t line = 0;
        // The field is optional: a failed literal consumes nothing, so parsing goes on at the
        // start field. Its value is checked as a number and then dropped.
        if (literal(",\"line\":") && !number(line)) {
            return false;
        }
        if (!literal(",\"start\":[") || !number(walk.startRow) || !literal(",") ||
            !number(walk.startCol) || !literal("],\"room\":[") || walk.startRow < 0 ||
            walk.startRow >= numrows || walk.startCol < 0 || walk.startCol >= numcols) {
            return false;
        }
        for (int row = 0; row < numrows; ++row) {
            // The length is tested before the row is cut off, since removing more than the view
            // holds is undefined.
            if ((row > 0 && !literal(",")) || !literal("\"") || text_.size() < numcols) {
                return false;
            }
            const std::string_view squares = text_.substr(0, numcols);
            if (squares.find_first_not_of(std::string{garbage, obstacle}) !=
                std::string_view::npos) {
                return false;
            }
            walk.room[static_cast<std::size_t>(row)] = std::string(squares);
            text_.remove_prefix(numcols);
            if (!literal("\"")) {
                return false;
            }
        }
        if (!literal("],\"moves\":[")) {
            return false;
        }
        // Each entry is decided again by the move rule, and must say what it
        // decides; only the allowed moves, the walk, are fingerprinted.
        int row = walk.startRow;
        int col = walk.startCol;
        int moves = 0;
        walk.moves.clear();
        bool first = true;
        // An entry is row, column, kind and an optional count. Kind 1 is an allowed move and takes
        // no count, kind 0 may have one, and kind 2 must. A count is at least 2, so [3,4,0] and
        // [3,4,0,5] pass while [3,4,0,1] and [3,4,2] are rejected.
        while (!literal("]")) {
            int r = 0;
            int c = 0;
            int kind = 0;
            std::uint32_t count = 1;
            if ((!first && !literal(",")) || !literal("[") || !number(r) || !literal(",") ||
                !number(c) || !literal(",") || !number(kind) || kind < 0 || kind > 2) {
                return false;
            }
            const bool counted = literal(",");
            if ((counted && (kind == 1 || !number(count) || count < 2)) ||
                (!counted && kind == 2) || !literal("]")) {
                return false;
            }
            first = false;
            // Judged from the replayed position and the number of moves allowed so far, so one
            // wrong entry would shift the judgement of those after it.
            const bool allowed = judgeMove(row, col, moves, r, c) == MoveVerdict::allowed;
            if (allowed != (kind == 1)) {
                return false;
            }
            if (full) {
                // Must run before row and col advance, because the letter is relative to the
                // square the robot is leaving. A kind 0 entry one column to the right with count 5
                // becomes "f*5"; as kind 2 it becomes "f+5".
                walk.moves += compactMove(row, col, r, c);
                if (counted) {
                    walk.moves += (kind == 2 ? "+" : "*") + std::to_string(count);
                }
            }
            if (allowed) {
                // Neither the seed, the squares, the start nor the outcome is hashed, so a
                // fingerprint compares walks of the same room, not rooms with each other.
                hash.add(r);
                hash.add(c);
                row = r;
                col = c;
                ++moves;
            }
        }
        if (!literal(",\"movesRequested\":") || !number(walk.movesRequested)) {
            return false;
        }
        if (literal(",\"movesCut\":true")) {
            walk.movesCut = true;
        } else if (literal(",\"movesCut\":false")) {
            walk.movesCut = false;
        } else {
            return false;
        }
        // A walk known only in part differs from every whole one.
        hash.add(walk.movesCut ? 1 : 0);
        if (!literal(",\"outcome\":\"")) {
            return false;
        }
        const std::size_t end = text_.find('"');
        if (end == std::string_view::npos || !outcomeNamed(text_.substr(0, end))) {
            return false;
        }
        walk.outcome = std::string(text_.substr(0, end));
        text_.remove_prefix(end + 1);
        fingerprint = hash.value();
        // Fields after detail are not parsed; the line only has to close its object, with a comma
        // when another room follows.
        if (!literal(",\"detail\":") || !string(detail) ||
            !(text_.ends_with("}") || text_.ends_with("},"))) {
            return false;
        }
        detail = safeText(detail);
        return true;
    }

private:
    // Consumes the text only on a match, which lets callers try an optional field or a second
    // alternative at the same place.
    bool literal(std::string_view expected) {
        if (!text_.starts_with(expected)) {
            return false;
        }
        text_.remove_prefix(expected.size());
        return true;
    }

    // Reads a JSON string as the replay page writes it: ASCII, with escapes.
    bool string(std::string& value) {
        value.clear();
        if (!literal("\"")) {
            return false;
        }
        // Stops at a bare quote or at the end of the text; the closing literal then fails for a
        // string that was never ended.
        while (!text_.empty() && text_.front() != '"') {
            const char c = text_.front();
            text_.remove_prefix(1);
            if (c != '\\') {
                value += c;
                continue;
            }
            if (text_.empty()) {
                return false;
            }
            const char escaped = text_.front();
            text_.remove_prefix(1);
            // The two strings are paired by position, so they must keep the same length and order.
            const std::string_view plain = "\"\\/bfnrt";
            const std::string_view meant = "\"\\/\b\f\n\r\t";
            if (const std::size_t at = plain.find(escaped); at != std::string_view::npos) {
                value += meant[at];
                continue;
            }
            unsigned code = 0;
            if (escaped != 'u' || !hex(code)) {
                return false;
            }
            // Characters beyond 16 bits come as two escapes, and a high half without its low half
            // is rejected. For d83d and de00 the sum is 0x10000 + 0xf400 + 0x200 = 0x1f600.
            if (code >= 0xd800 && code <= 0xdbff) {
                unsigned low = 0;
                if (!literal("\\u") || !hex(low) || low < 0xdc00 || low > 0xdfff) {
                    return false;
                }
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            }
            appendUtf8(value, code);
        }
        return literal("\"");
    }

    bool hex(unsigned& code) {
        if (text_.size() < 4) {
            return false;
        }
        // Parsing stops early at a character that is not a hex digit, so the end is compared to
        // insist on all four.
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + 4, code, 16);
        if (error != std::errc() || end != text_.data() + 4) {
            return false;
        }
        text_.remove_prefix(4);
        return true;
    }

    // Splits the code into six-bit groups behind a lead byte that tells the length: 0xe9 becomes
    // 0xc3 0xa9.
    static void appendUtf8(std::string& out, unsigned code) {
        const auto byte = [&](unsigned value) { out += static_cast<char>(value); };
        if (code < 0x80) {
            byte(code);
        } else if (code < 0x800) {
            byte(0xc0 | (code >> 6));
            byte(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            byte(0xe0 | (code >> 12));
            byte(0x80 | ((code >> 6) & 0x3f));
            byte(0x80 | (code & 0x3f));
        } else {
            byte(0xf0 | (code >> 18));
            byte(0x80 | ((code >> 12) & 0x3f));
            byte(0x80 | ((code >> 6) & 0x3f));
            byte(0x80 | (code & 0x3f));
        }
    }

    // Fails without consuming anything on a missing number or one that does not fit Integer; an
    // unsigned type also refuses a minus sign.
    template <typename Integer>
    bool number(Integer& value) {
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        if (error != std::errc()) {
            return false;
        }
        text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
        return true;
    }

    // The part not read yet, a view into the caller's line, which must outlive the reader.
    std::string_view text_;
};

}  // namespace

// Steps within the surrounding 3 by 3 squares become one letter, row by row from "a" at the upper
// left: straight up is 3 * 0 + 1, "b", and staying put is "e". Farther targets are written as
// absolute squares. The differences are taken in long long so that extreme coordinates cannot
// overflow.
std::string compactMove(int fromRow, int fromCol, int row, int col) {
    const long long dr = static_cast<long long>(row) - fromRow;
    const long long dc = static_cast<long long>(col) - fromCol;
    if (dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1) {
        return std::string(1, "abcdefghi"[3 * (dr + 1) + (dc + 1)]);
    }
    return "(" + std::to_string(row) + "," + std::to_string(col) + ")";
}

// rooms holds positions on the page counted from 0, not seeds. The new page lists them in the
// order asked, and positions past the last room are skipped without an error.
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
        wanted[room];
    }
    std::string head;
    std::string line;
    std::size_t room = 0;
    bool inRooms = false;
    while (std::getline(in, line)) {
        if (!inRooms) {
            head += line + "\n";
            inRooms = line.ends_with(roomsStart);
            continue;
        }
        if (!line.starts_with(roomsEnd)) {
            // Advances for every room line, wanted or not, so at the end marker it equals the
            // number of rooms.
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
        // Commas were stripped above and are put back only between rooms, so the list stays well
        // formed whichever rooms are chosen.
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

// fingerprints and details get one entry per room in page order, while kept holds only the first
// rooms up to the limit. After an error they still hold the rooms read before it, so check error
// first.
Walks readWalks(const std::string& path, std::size_t kept) {
    Walks walks;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        walks.error = "vacuum-grade: cannot read " + path;
        return walks;
    }
    std::string line;
    std::uint64_t number = 0;
    bool inRooms = false;
    while (std::getline(in, line)) {
        ++number;
        if (!inRooms) {
            inRooms = line.ends_with(roomsStart);
            continue;
        }
        // The only successful way out; a page cut off before this line ends in the error below.
        if (line.starts_with(roomsEnd)) {
            return walks;
        }
        Walk walk;
        std::uint64_t fingerprint = 0;
        std::string detail;
        const bool full = walks.kept.size() < kept;
        if (!RoomLine(line).read(walk, fingerprint, detail, full)) {
            walks.error = "vacuum-grade: " + path + ":" + std::to_string(number) +
                          ": not a room of a replay page";
            return walks;
        }
        walks.fingerprints.push_back(fingerprint);
        walks.details.push_back(std::move(detail));
        if (full) {
            walks.kept.push_back(std::move(walk));
        }
    }
    walks.error = "vacuum-grade: " + path + ": " +
                  (inRooms ? "the rooms do not end" : "holds no rooms of a replay page");
    return walks;
}
