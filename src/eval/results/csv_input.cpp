/*
 * Reads CSV files of room results back into one list sorted by room number, refusing input that
 * breaks the format or contradicts itself. Each file gets its own parser, which checks the header,
 * then splits each row into fields, checks them against each other and appends the room to a list
 * shared by all files. A parallel list records where each room was read, so that a number found
 * twice can be reported with both places. Errors travel as strings, an empty one meaning success,
 * and the first error ends the reading.
 */
#include "csv_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "command_line.h"
#include "csv.h"
#include "line_reader.h"
#include "room.h"
#include "room_score.h"

namespace vacuum {

namespace {

// Every square swept or run over takes a move of its own, so no room sweeps
// more garbage than it makes moves.
constexpr std::uint64_t maxEfficiency = 100;
constexpr std::size_t maxLineLength = 65536;  // a real line is about 60 characters
constexpr std::size_t maxDigits = 19;         // any number of 19 digits fits 64 bits
constexpr std::size_t maxQuoted = 40;         // characters of a field shown in a message

constexpr std::size_t fieldCount = csvColumns.size();  // and csvLineColumn for a room file
constexpr const auto& columnNames = csvColumns;
constexpr std::uint64_t maxLine = 9'999'999'999'999'999'999U;  // 19 digits, beyond any file

// Column positions in a row, once a room file's line is moved to the end.
enum Column : std::size_t {
    // The order is that of csvColumns, so up to outcomeColumn a value also serves as an index into
    // columnNames, and a range such as garbageSweptUpColumn to scoreColumn can be looped over.
    numberColumn,
    garbageTotalColumn,
    obstaclesTotalColumn,
    garbageSweptUpColumn,
    garbageMissedColumn,
    obstaclesMissingColumn,
    totalMovesColumn,
    efficiencyColumn,
    scoreColumn,
    garbageReachableColumn,
    leastMovesColumn,
    outcomeColumn,
    lineColumn,  // a room file's second column, moved behind the others
};

// Returns text for a message: quoted, cut short when long, with bytes that
// would not print shown as \xNN.
std::string quoted(std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < maxQuoted; ++i) {
        // char may be signed, and then a byte from 0x80 up would be negative and give a wrong
        // index into hex. As unsigned, 0xe9 is shown as \xe9: 0xe9 >> 4 is 14, the digit e, and
        // 0xe9 & 0xf is 9.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += static_cast<char>(byte);
        }
    }
    // The limit counts bytes of the text, not of the output: 40 escaped bytes take 160 characters.
    if (text.size() > maxQuoted) {
        out += "...";
    }
    out += '"';
    return out;
}

// Where a room's row was read: the file's place in the list and its line.
struct Origin {
    // Counts from 0, as an index into the paths, while line counts from 1.
    std::size_t file = 0;
    std::uint64_t line = 0;
};

// Reads one file into `rooms`, which may already hold other files' rooms.
class FileParser {
public:
    FileParser(const std::string& path, std::size_t fileIndex, std::vector<RoomResult>& rooms,
               std::vector<Origin>& origins)
        : path_(path), fileIndex_(fileIndex), rooms_(rooms), origins_(origins) {}

    // Returns an error message, or "" when the file was read. `numbering` is
    // the first file's, or nothing while this is the first.
    std::string read(std::optional<Numbering>& numbering, const std::vector<std::string>& paths) {
        LineReader reader(path_, maxLineLength);
        // Asked before the first line is read, and again in readLines after the last, because
        // reading can also fail midway.
        if (reader.error() != 0) {
            return fileError(std::string("cannot be read: ") + std::strerror(reader.error()));
        }
        return readLines(reader, numbering, paths);
    }

private:
    std::string readLines(LineReader& reader, std::optional<Numbering>& numbering,
                          const std::vector<std::string>& paths) {
        std::string_view line;
        // The loop also ends when a line is too long or a read fails, so the checks after it must
        // tell these from a plain end of file.
        while (reader.next(line)) {
            ++lineNumber_;
            std::string error =
                lineNumber_ == 1 ? readHeader(line, numbering, paths) : readRow(line);
            if (!error.empty()) {
                return error;
            }
        }
        // The line that was too long was never handed out and so not counted, hence the + 1.
        if (reader.tooLong()) {
            return lineError(lineNumber_ + 1, "line longer than " + std::to_string(maxLineLength) +
                                                  " characters: not a vacuum-eval CSV");
        }
        if (reader.error() != 0) {
            return fileError(std::string("cannot be read: ") + std::strerror(reader.error()));
        }
        // A file with a header but no rooms is no error here; readCsvFiles refuses it only if no
        // other file has rooms either.
        if (!reader.sawBytes()) {
            return fileError("empty file, expected a vacuum-eval CSV header");
        }
        return "";
    }

    std::string readHeader(std::string_view line, std::optional<Numbering>& numbering,
                           const std::vector<std::string>& paths) {
        // An empty first line gives count 1 with an empty field, and so fails below as a wrong
        // column 1.
        const std::size_t count = split(line);
        if (count == 0) {
            return carriageReturn();
        }
        Numbering own = Numbering::seeds;
        if (fields_[0] == "room") {
            own = Numbering::file;
        } else if (fields_[0] != "seed") {
            return lineError("wrong header: column 1 is " + quoted(fields_[0]) +
                             ", expected \"seed\" or \"room\"");
        }
        // A room file's CSV has its line column second.
        std::vector<std::string_view> expected(columnNames.begin(), columnNames.end());
        // This is the file's own order, with "line" at index 1; only the rows are rotated into the
        // order of Column.
        if (own == Numbering::file) {
            expected.insert(expected.begin() + 1, csvLineColumn);
        }
        for (std::size_t i = 1; i < expected.size(); ++i) {
            const std::string column = std::string("column ") + std::to_string(i + 1);
            // Must come before fields_[i] is looked at: split() does not write the entries past
            // count, so they hold nothing of this line.
            if (i >= count) {
                return lineError("wrong header: " + column + " " + quoted(expected[i]) +
                                 " is missing");
            }
            if (fields_[i] != expected[i]) {
                return lineError("wrong header: " + column + " is " + quoted(fields_[i]) +
                                 ", expected " + quoted(expected[i]));
            }
        }
        // split() goes on counting when fields_ is full, so the message gives the true number of
        // columns.
        if (count > expected.size()) {
            return lineError("wrong header: " + std::to_string(count) + " columns, expected " +
                             std::to_string(expected.size()) + " ending in \"outcome\"");
        }
        // numbering is empty only until the first file's header is accepted, so the numbering it
        // holds is that of paths.front(), the file the message names.
        if (numbering && *numbering != own) {
            return lineError("rooms numbered by \"" + std::string(numberingName(own)) + "\", but " +
                             paths.front() + " numbers them by \"" +
                             std::string(numberingName(*numbering)) + "\"");
        }
        // The shared value binds the files that follow; the parser's own copy serves its rows and
        // messages.
        numbering = own;
        numbering_ = own;
        return "";
    }

    std::string readRow(std::string_view line) {
        // Without this check split() would count an empty line as one field, and the message would
        // speak of a wrong field count.
        if (line.empty()) {
            return lineError("empty line, expected a room's " + std::to_string(fieldCount) +
                             " fields");
        }
        const std::size_t count = split(line);
        if (count == 0) {
            return carriageReturn();
        }
        const std::size_t expected = fieldCount + (numbering_ == Numbering::file ? 1 : 0);
        if (count != expected) {
            return lineError(std::to_string(count) + (count == 1 ? " field" : " fields") +
                             ", expected " + std::to_string(expected));
        }
        if (numbering_ == Numbering::file) {
            // Moves the line field from index 1 to the end and the others one place forward: room,
            // line, garbageTotal, ..., outcome becomes room, garbageTotal, ..., outcome, line.
            // From here on the Column positions hold for both numberings. It must follow the count
            // check, which makes sure that all 13 entries belong to this row.
            std::rotate(fields_.begin() + 1, fields_.begin() + 2, fields_.end());
        }
        return readFields();
    }

    // Splits the line at its commas into fields_, keeping as many fields as
    // it holds, and returns how many fields the line has; or 0 if the line
    // holds a carriage return. One pass over the line.
    std::size_t split(std::string_view line) {
        std::size_t count = 0;
        std::size_t from = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ',') {
                // Fields beyond the array are counted but not kept, so a line with too many commas
                // cannot write past its end. The kept ones are views into the line, not copies,
                // and are used only before the next line is read.
                if (count < fields_.size()) {
                    fields_[count] = line.substr(from, i - from);
                }
                ++count;
                from = i + 1;
            } else if (line[i] == '\r') {
                // 0 is free to mean this, as a line without a carriage return has at least one
                // field.
                return 0;
            }
        }
        // The last field has no comma after it: "a,b," gives three fields, the third empty.
        if (count < fields_.size()) {
            fields_[count] = line.substr(from);
        }
        return count + 1;
    }

    // Checks the row's fields against each other and adds the room.
    std::string readFields() {
        RoomResult room;
        // Read first although it stands last in the row, because the outcome decides whether the
        // strategy's figures must be filled in or empty. After that the order follows the bounds:
        // garbageTotal limits garbageReachable, which in turn limits leastMoves.
        const std::optional<Outcome> outcome = outcomeNamed(fields_[outcomeColumn]);
        if (!outcome) {
            return lineError(
                "outcome " + quoted(fields_[outcomeColumn]) +
                " is not one of ok, crashed, timed-out, move-limit, tampered, forbidden, "
                "memory-limit");
        }
        room.outcome = *outcome;
        std::uint64_t value = 0;
        std::string error;
        // The numbering sets the limit: a seed may go up to maxSeed, a number in a room file up to
        // maxRooms.
        const std::uint64_t maxNumber = numbering_ == Numbering::seeds ? maxSeed : maxRooms;
        if (!(error = number(numberColumn, 1, maxNumber, value)).empty()) {
            return error;
        }
        room.number = value;
        if (numbering_ == Numbering::file &&
            !(error = number(lineColumn, 1, maxLine, room.line)).empty()) {
            return error;
        }
        Figures& f = room.figures;
        // The || stops at the first field that fails, so error holds that field's message and the
        // later ones are not read.
        if (!(error = number(garbageTotalColumn, 0, roomSquares, f.garbageTotal)).empty() ||
            !(error = number(obstaclesTotalColumn, 0, roomSquares, f.obstaclesTotal)).empty()) {
            return error;
        }
        // Each count is at most roomSquares by now, so their sum cannot overflow an int.
        if (f.garbageTotal + f.obstaclesTotal != roomSquares) {
            return lineError("garbageTotal " + std::to_string(f.garbageTotal) +
                             " and obstaclesTotal " + std::to_string(f.obstaclesTotal) +
                             " do not add up to the room's " + std::to_string(roomSquares) +
                             " squares");
        }
        if (room.outcome == Outcome::ok) {
            if (!(error = strategyFigures(f)).empty()) {
                return error;
            }
        } else {
            // The counterpart of printCsvRow, which writes these six columns empty for such a
            // room. Anything in them, even a 0, is refused.
            for (std::size_t i = garbageSweptUpColumn; i <= scoreColumn; ++i) {
                if (!fields_[i].empty()) {
                    return lineError(std::string(columnNames[i]) + " is " + quoted(fields_[i]) +
                                     ", but a room whose outcome is " +
                                     std::string(outcomeName(room.outcome)) +
                                     " has no strategy figures: expected it empty");
                }
            }
        }
        // One move onto each reachable square sweeps it, and a walk along a
        // tree of those squares, there and back, sweeps them all: the least
        // lies between.
        if (!(error = number(garbageReachableColumn, 0, static_cast<std::uint64_t>(f.garbageTotal),
                             room.garbageReachable, {}, "garbageTotal"))
                 .empty() ||
            !(error = number(leastMovesColumn, static_cast<std::uint64_t>(room.garbageReachable),
                             2 * static_cast<std::uint64_t>(room.garbageReachable), room.leastMoves,
                             "garbageReachable", "twice garbageReachable"))
                 .empty()) {
            return error;
        }
        // Waits until here because it needs garbageReachable and leastMoves, which are read after
        // the strategy's figures. For other outcomes there are no figures to hold against them.
        if (room.outcome == Outcome::ok && !(error = againstTheBounds(room)).empty()) {
            return error;
        }
        // Both lists grow together, so that origins_[i] tells where rooms_[i] was read. A row that
        // fails a check has returned before this and adds to neither.
        rooms_.push_back(std::move(room));
        origins_.push_back({fileIndex_, lineNumber_});
        return "";
    }

    // Checks what a strategy that returned swept against what it could
    // reach: without running over an obstacle it sweeps no more than the
    // reachable garbage, and all of it in no fewer than leastMoves moves.
    std::string againstTheBounds(const RoomResult& room) const {
        const Figures& f = room.figures;
        // Running over an obstacle can open a way to garbage that counts as out of reach, so
        // neither limit below would hold.
        if (f.obstaclesMissing > 0) {
            return "";
        }
        if (f.garbageSweptUp() > room.garbageReachable) {
            return lineError("garbageSweptUp " + std::to_string(f.garbageSweptUp()) +
                             " is more than garbageReachable " +
                             std::to_string(room.garbageReachable) +
                             ", but no obstacle was run over to reach more");
        }
        // leastMoves is the price of sweeping everything reachable, so a run that left some may
        // have made fewer moves. With garbageReachable 3 and leastMoves 4, sweeping 3 in 3 moves
        // is refused, but sweeping 2 in 2 moves passes.
        if (f.garbageSweptUp() == room.garbageReachable && f.totalMoves < room.leastMoves) {
            return lineError("garbageSweptUp " + std::to_string(f.garbageSweptUp()) +
                             " is all of garbageReachable and no obstacle was run over, but "
                             "totalMoves " +
                             std::to_string(f.totalMoves) + " is fewer than leastMoves " +
                             std::to_string(room.leastMoves));
        }
        return "";
    }

    // Reads and checks the figures of a room whose strategy returned.
    std::string strategyFigures(Figures& f) {
        // Kept in a local and not stored in f, where garbageSweptUp() is a method; the column
        // serves only to be checked.
        int sweptUp = 0;
        std::string error;
        const auto total = static_cast<std::uint64_t>(f.garbageTotal);
        if (!(error = number(garbageSweptUpColumn, 0, total, sweptUp, {}, "garbageTotal"))
                 .empty() ||
            !(error = number(garbageMissedColumn, 0, total, f.garbageMissed, {}, "garbageTotal"))
                 .empty()) {
            return error;
        }
        // For example, with garbageTotal 200 and garbageMissed 5, garbageSweptUp must be 195.
        if (sweptUp + f.garbageMissed != f.garbageTotal) {
            return lineError("garbageSweptUp " + std::to_string(sweptUp) + " plus garbageMissed " +
                             std::to_string(f.garbageMissed) + " is not garbageTotal " +
                             std::to_string(f.garbageTotal));
        }
        if (!(error =
                  number(obstaclesMissingColumn, 0, static_cast<std::uint64_t>(f.obstaclesTotal),
                         f.obstaclesMissing, {}, "obstaclesTotal"))
                 .empty() ||
            !(error = number(totalMovesColumn, 0, maxMoveRequests, f.totalMoves)).empty()) {
            return error;
        }
        // 195 squares swept and 2 obstacles run over need at least 197 moves. As the squares swept
        // alone cannot outnumber the moves either, the efficiency cannot exceed 100.
        if (f.garbageSweptUp() + f.obstaclesMissing > f.totalMoves) {
            return lineError("garbageSweptUp " + std::to_string(sweptUp) +
                             " plus obstaclesMissing " + std::to_string(f.obstaclesMissing) +
                             " is more than totalMoves " + std::to_string(f.totalMoves) +
                             ": each square swept or run over takes a move");
        }
        const std::string_view efficiency = fields_[efficiencyColumn];
        // An empty efficiency and a totalMoves of 0 must go together, as printCsvRow writes them.
        // This also keeps efficiency(), a share of totalMoves, from being asked for when there
        // were no moves.
        if (f.totalMoves == 0) {
            if (!efficiency.empty()) {
                return lineError("efficiency is " + quoted(efficiency) +
                                 ", but with totalMoves 0 there is none: expected it empty");
            }
        } else {
            if (efficiency.empty()) {
                return lineError("efficiency is empty, but totalMoves is " +
                                 std::to_string(f.totalMoves));
            }
            int given = 0;
            if (!(error = number(efficiencyColumn, 0, maxEfficiency, given)).empty()) {
                return error;
            }
            // For example, 195 squares swept in 300 moves must give 19500 / 300 = 65.
            if (given != f.efficiency()) {
                return lineError("efficiency " + std::to_string(given) +
                                 " is not garbageSweptUp * 100 / totalMoves = " +
                                 std::to_string(f.efficiency()));
            }
        }
        int score = 0;
        if (!(error = number(scoreColumn, 0, 100, score)).empty()) {
            return error;
        }
        // By the formula in the message, 4 squares of garbage missed and 4 obstacles missing give
        // 100 * 392 / 400 = 98.
        if (score != f.score()) {
            return lineError("score " + std::to_string(score) +
                             " is not 100 * (400 - garbageMissed - obstaclesMissing) / 400 = " +
                             std::to_string(f.score()));
        }
        return "";
    }

    // Reads a field as a plain decimal number from `least` to `most`;
    // `leastName` and `mostName` name the fields that set the bounds, if any.
    template <typename Number>
    std::string number(std::size_t column, std::uint64_t least, std::uint64_t most, Number& result,
                       std::string_view leastName = {}, std::string_view mostName = {}) {
        const std::string_view text = fields_[column];
        if (text.empty()) {
            return lineError(fieldName(column) + " is empty, expected a number");
        }
        // Digits only: no sign, blank or point. Past 19 digits the value may
        // not fit, and is out of range anyway.
        std::uint64_t value = 0;
        // Leading zeros are accepted, so "007" reads as 7. A very long run of digits wraps around
        // in value, which is harmless for an unsigned type because the length check below refuses
        // the field whatever value came out.
        for (const char c : text) {
            if (c < '0' || c > '9') {
                return lineError(fieldName(column) + " " + quoted(text) +
                                 " is not a plain decimal number");
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // The length has to be tested as well as the value, since a wrapped value could fall
        // within the range by chance. It counts leading zeros too, so a 1 written with 20 digits
        // is refused.
        if (text.size() > maxDigits || value < least || value > most) {
            return lineError(fieldName(column) + " " +
                             (text.size() > maxQuoted ? quoted(text) : std::string(text)) +
                             " is out of range (" + bound(leastName, least) + " to " +
                             bound(mostName, most) + ")");
        }
        // Written only on success, so a failed read leaves result as it was. The caller must pass
        // a most that fits Number, or the cast would change the value.
        result = static_cast<Number>(value);
        return "";
    }

    std::string fieldName(std::size_t column) const {
        // Must come first: lineColumn is one past the end of columnNames.
        if (column == lineColumn) {
            return std::string(csvLineColumn);
        }
        // columnNames calls the first column "seed", so its name is taken from the numbering,
        // which makes it "room" for a room file.
        return std::string(column == numberColumn ? numberingName(numbering_)
                                                  : columnNames[column]);
    }

    // Names the field a limit came from, so that a message can read "out of range (0 to
    // garbageTotal 200)".
    static std::string bound(std::string_view name, std::uint64_t value) {
        return name.empty() ? std::to_string(value)
                            : std::string(name) + " " + std::to_string(value);
    }

    std::string carriageReturn() const {
        return lineError(
            "carriage return (CR) in the line: lines must end in a newline only, as --csv "
            "writes them");
    }

    // For the line being read; the overload below takes the number for a line that was not
    // counted.
    std::string lineError(std::string_view what) const { return lineError(lineNumber_, what); }

    std::string lineError(std::uint64_t line, std::string_view what) const {
        return "vacuum-eval: " + path_ + ":" + std::to_string(line) + ": " + std::string(what);
    }

    // For errors that belong to no single line, such as a file that cannot be read or is empty.
    std::string fileError(std::string_view what) const {
        return "vacuum-eval: " + path_ + ": " + std::string(what);
    }

    // The path and both lists are references, so they must outlive the parser; readCsvFiles owns
    // the lists and makes a new parser for each path.
    const std::string& path_;
    std::size_t fileIndex_;
    std::vector<RoomResult>& rooms_;
    std::vector<Origin>& origins_;
    // 0 until the first line is handed out, then the number of the current line, counted from 1.
    std::uint64_t lineNumber_ = 0;
    Numbering numbering_ = Numbering::seeds;
    std::array<std::string_view, fieldCount + 1> fields_;  // a room file's line last, once read
};

}  // namespace

// Gathers the rooms of all files in a local list and fills result.rooms only at the very end, so a
// result with an error holds no rooms.
CsvRooms readCsvFiles(const std::vector<std::string>& paths) {
    CsvRooms result;
    if (paths.empty()) {
        result.error = "vacuum-eval: no CSV file given";
        return result;
    }
    std::vector<RoomResult> rooms;
    std::vector<Origin> origins;
    std::optional<Numbering> numbering;
    // A new parser for each file starts its line count afresh, while rooms, origins and numbering
    // carry over from file to file.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        FileParser parser(paths[i], i, rooms, origins);
        result.error = parser.read(numbering, paths);
        if (!result.error.empty()) {
            return result;
        }
    }
    // Needs numbering to hold a value: paths is not empty here, and readHeader sets it when it
    // accepts a file's header.
    result.numbering = *numbering;
    // Tested after all the files, so a file with only a header is accepted as long as another one
    // has rooms.
    if (rooms.empty()) {
        result.error =
            paths.size() == 1
                ? "vacuum-eval: " + paths.front() + ": no rooms, only the header"
                : "vacuum-eval: no rooms in any of the " + std::to_string(paths.size()) + " files";
        return result;
    }
    // Compares indexes by the rooms they stand for, so that sorting leaves rooms itself in the
    // order read, in step with origins.
    const auto byNumber = [&rooms](std::size_t a, std::size_t b) {
        return rooms[a].number < rooms[b].number;
    };
    // Looks for a neighbour that is not larger than the one before it. Finding none means the
    // numbers rise strictly, which rules out duplicates too, so both the sort and the search for
    // duplicates can be skipped. The numbers 1, 2, 2 fail this test just as 3, 1 does, and go
    // through the branch below.
    const bool ascending = std::adjacent_find(rooms.begin(), rooms.end(),
                                              [](const RoomResult& a, const RoomResult& b) {
                                                  return a.number >= b.number;
                                              }) == rooms.end();
    if (!ascending) {
        // Stable, so that of two equal numbers the one read first comes first.
        std::vector<std::size_t> order(rooms.size());
        // order starts as 0, 1, 2, ... and is then sorted: rooms numbered 5, 3, 4 give the order
        // 1, 2, 0.
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), byNumber);
        // Equal numbers are neighbours once sorted, so comparing adjacent entries finds any
        // duplicate, and the lowest number that has one is reported.
        const auto twice = std::adjacent_find(
            order.begin(), order.end(),
            [&rooms](std::size_t a, std::size_t b) { return rooms[a].number == rooms[b].number; });
        if (twice != order.end()) {
            // Takes an index in the order read, which is valid for origins because only order was
            // sorted.
            const auto place = [&](std::size_t index) {
                return paths[origins[index].file] + ":" + std::to_string(origins[index].line);
            };
            result.error = "vacuum-eval: " + std::string(numberingName(result.numbering)) + " " +
                           std::to_string(rooms[*twice].number) +
                           " appears twice: " + place(*twice) + " and " + place(*(twice + 1));
            return result;
        }
        result.rooms.reserve(rooms.size());
        // order holds each index once, so no room is moved from twice. This has to come after the
        // search for duplicates, which still reads rooms.
        for (const std::size_t index : order) {
            result.rooms.push_back(std::move(rooms[index]));
        }
        return result;
    }
    // Already in order, so the whole list is handed over without touching the single rooms.
    result.rooms = std::move(rooms);
    return result;
}

}  // namespace vacuum
