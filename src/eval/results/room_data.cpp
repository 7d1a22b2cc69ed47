/*
 * Writes evaluated rooms as JSON lines and reads them back under strict checks. The writer gathers
 * lines in a buffer and hands it to the file in large pieces, so finish() must be called to get
 * the last piece out and to learn of late errors. The reader sends a line through Parser into a
 * tree of Value, then Members takes the expected members out of that tree while converting them,
 * and whatever is left over is refused. Writer and reader each keep their first error, after which
 * they handle no more rooms.
 */
#include "room_data.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "fnv.h"
#include "json.h"
#include "safe_text.h"

namespace vacuum {

namespace {

// Output is collected in a buffer and written once it holds this much.
constexpr std::size_t flushSize = 1 << 16;
// Arrays and objects inside one another, at most: a room's line needs 3.
constexpr int maxDepth = 4;

// One JSON value of a line, as far as the data uses JSON: no fractions.
struct Value {
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    // A view into the parsed line, not a copy, so it must not be used once the line's text is
    // gone. The digits stay text because the type they must fit is known only when a member is
    // taken.
    std::string_view number;  // the digits, with their sign
    std::string text;         // a string's value, as UTF-8
    std::vector<Value> items;
    std::map<std::string, Value, std::less<>> members;
};

// Reads one line's JSON value, strictly: what JSON allows, nothing else.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Reads the whole text as one value; returns "" or what is wrong.
    std::string parse(Value& value) {
        // error_ is set only for faults with a message of their own; other failures leave it empty
        // and become "not JSON".
        if (!read(value, 0)) {
            return error_.empty() ? "not JSON" : error_;
        }
        space();
        return text_.empty() ? "" : "text after the room's object";
    }

private:
    // Tells the kind of value by its first character and leaves text_ just behind the value.
    // Callers pass a fresh Value, which is why null needs no assignment. A false return abandons
    // the whole line, so nothing consumed is put back.
    bool read(Value& value, int depth) {
        space();
        if (text_.empty()) {
            return false;
        }
        const char first = text_.front();
        if (first == '{' || first == '[') {
            // The line's own object is at depth 0 and the numbers of a move are read at depth 3;
            // an array or object opening at depth 4 is refused. This bounds the recursion whatever
            // the line holds.
            if (depth == maxDepth) {
                error_ = "nested too deep";
                return false;
            }
            return first == '{' ? object(value, depth) : array(value, depth);
        }
        if (first == '"') {
            value.kind = Value::Kind::string;
            return string(value.text);
        }
        if (literal("true") || literal("false")) {
            value.kind = Value::Kind::boolean;
            // first was copied before literal() moved text_ on, so it still tells true from false.
            value.boolean = first == 't';
            return true;
        }
        if (literal("null")) {
            return true;
        }
        // Counts an optional minus and the digits after it: -12 gives length 3 and digits 2. With
        // 1.5 it stops at the point, and the leftover .5 fails where the caller wants a comma or a
        // closing bracket.
        std::size_t length = first == '-' ? 1 : 0;
        while (length < text_.size() && text_[length] >= '0' && text_[length] <= '9') {
            ++length;
        }
        const std::size_t digits = length - (first == '-' ? 1 : 0);
        // JSON's integers: no leading zeros, no plus, at least one digit.
        if (digits == 0 || (digits > 1 && text_[length - digits] == '0')) {
            return false;
        }
        value.kind = Value::Kind::number;
        value.number = text_.substr(0, length);
        text_.remove_prefix(length);
        return true;
    }

    bool object(Value& value, int depth) {
        value.kind = Value::Kind::object;
        text_.remove_prefix(1);
        space();
        // An empty object is settled first, because the loop demands a key each time round; that
        // also refuses a comma right before the closing brace.
        if (literal("}")) {
            return true;
        }
        do {
            space();
            std::string key;
            if (!string(key)) {
                return false;
            }
            space();
            Value member;
            if (!literal(":") || !read(member, depth + 1)) {
                return false;
            }
            // emplace leaves an existing member alone and reports false, so a repeated key is an
            // error, not a silent choice between two values.
            if (!value.members.emplace(std::move(key), std::move(member)).second) {
                error_ = "a member twice";
                return false;
            }
            space();
        } while (literal(","));
        return literal("}");
    }

    bool array(Value& value, int depth) {
        value.kind = Value::Kind::array;
        text_.remove_prefix(1);
        space();
        if (literal("]")) {
            return true;
        }
        do {
            // After a comma another value must follow: in [1,] the closing bracket reaches read(),
            // which finds no digits and fails.
            value.items.emplace_back();
            if (!read(value.items.back(), depth + 1)) {
                return false;
            }
            space();
        } while (literal(","));
        return literal("]");
    }

    // Reads a JSON string into UTF-8; a string that is not valid UTF-8, or
    // escapes a lone surrogate, is refused.
    bool string(std::string& value) {
        value.clear();
        if (!literal("\"")) {
            return false;
        }
        for (;;) {
            if (text_.empty()) {
                return false;
            }
            const auto c = static_cast<unsigned char>(text_.front());
            if (c == '"') {
                text_.remove_prefix(1);
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c != '\\') {
                // decodeUtf8 is used for its length alone: 0 refuses the string, otherwise that
                // many bytes are copied unchanged and code is dropped.
                unsigned code = 0;
                const std::size_t length = c < 0x80 ? 1 : decodeUtf8(text_, code);
                if (length == 0) {
                    return false;
                }
                value.append(text_.substr(0, length));
                text_.remove_prefix(length);
                continue;
            }
            text_.remove_prefix(1);
            if (text_.empty()) {
                return false;
            }
            const char escaped = text_.front();
            text_.remove_prefix(1);
            // The two strings match by position: n is at index 5 of plain, and index 5 of meant is
            // a newline.
            constexpr std::string_view plain = "\"\\/bfnrt";
            constexpr std::string_view meant = "\"\\/\b\f\n\r\t";
            if (const std::size_t at = plain.find(escaped); at != std::string_view::npos) {
                value += meant[at];
                continue;
            }
            unsigned code = 0;
            if (escaped != 'u' || !hex(code) || (code >= 0xdc00 && code <= 0xdfff)) {
                return false;
            }
            if (code >= 0xd800 && code <= 0xdbff) {
                unsigned low = 0;
                if (!literal("\\u") || !hex(low) || low < 0xdc00 || low > 0xdfff) {
                    return false;
                }
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            }
            appendUtf8(value, code);
        }
    }

    // Needs exactly four hex digits. from_chars stops at the first other character, so for 12g4
    // end lies behind the 2 and the escape is refused.
    bool hex(unsigned& code) {
        if (text_.size() < 4) {
            return false;
        }
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + 4, code, 16);
        if (error != std::errc() || end != text_.data() + 4) {
            return false;
        }
        text_.remove_prefix(4);
        return true;
    }

    // Spreads the code over one to four bytes, with six bits in each byte after the first: 0xe9
    // gives c3 a9, and 0x1f600 gives f0 9f 98 80. Surrogates are not checked here; string() has
    // refused or joined them before.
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

    void space() {
        while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\t' ||
                                  text_.front() == '\r' || text_.front() == '\n')) {
            text_.remove_prefix(1);
        }
    }

    // Consumes expected only on a match and otherwise leaves text_ untouched, so callers can try
    // alternatives in turn.
    bool literal(std::string_view expected) {
        if (!text_.starts_with(expected)) {
            return false;
        }
        text_.remove_prefix(expected.size());
        return true;
    }

    std::string_view text_;
    std::string error_;
};

// Takes the members of one room's object by name, each once; whatever is
// wrong first is kept in problem.
class Members {
public:
    // Works on the caller's object itself: taking a member removes it there, and the object must
    // outlive this one.
    explicit Members(Value& object) : object_(object) {}

    // Moves the member out of the object, so that done() can tell unknown members by what is left.
    // Returns nullptr for a member that is missing or of the wrong kind; a missing one is a
    // problem only if needed.
    const Value* take(std::string_view key, Value::Kind kind, bool needed = true) {
        const auto at = object_.members.find(key);
        if (at == object_.members.end()) {
            if (needed) {
                fail("no \"" + std::string(key) + "\"");
            }
            return nullptr;
        }
        taken_.emplace_back(std::move(at->second));
        object_.members.erase(at);
        if (taken_.back().kind != kind) {
            fail("\"" + std::string(key) + "\" of the wrong kind");
            return nullptr;
        }
        return &taken_.back();
    }

    // least and most must have exactly the type of value, or Integer cannot be deduced; hence the
    // std::uint64_t{1} in some calls.
    template <typename Integer>
    bool number(std::string_view key, Integer& value, Integer least, Integer most) {
        const Value* member = take(key, Value::Kind::number);
        return member != nullptr && integer(*member, value, least, most, key);
    }

    // Converts the whole text or fails. An unsigned Integer takes no minus, and digits too large
    // for the type are an error of from_chars, so nothing wraps. value may already be changed when
    // the range check fails, so it counts only after a true return.
    template <typename Integer>
    bool integer(const Value& member, Integer& value, Integer least, Integer most,
                 std::string_view key) {
        const std::string_view text = member.number;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Elements of an array come here without take() having seen their kind, so it is checked
        // here too.
        if (member.kind != Value::Kind::number || error != std::errc() ||
            end != text.data() + text.size() || value < least || value > most) {
            fail("\"" + std::string(key) + "\" out of range");
            return false;
        }
        return true;
    }

    // Refuses any member not taken.
    bool done() {
        // The key comes from the file, so it passes through safeText before it enters a message.
        if (problem.empty() && !object_.members.empty()) {
            fail("an unknown member \"" + safeText(object_.members.begin()->first) + "\"");
        }
        return problem.empty();
    }

    void fail(std::string what) {
        // Callers may go on after a failure, or add a more general message to it; the first one
        // stays.
        if (problem.empty()) {
            problem = std::move(what);
        }
    }

    std::string problem;

private:
    Value& object_;
    // A deque, because take() returns pointers into it and adding at the end leaves those valid; a
    // vector could move its elements.
    std::deque<Value> taken_;
};

constexpr int anyInt = std::numeric_limits<int>::max();

bool readFigures(Members& members, RoomResult& result) {
    const Value* figures = members.take("figures", Value::Kind::object);
    if (figures == nullptr) {
        return false;
    }
    // take() hands out a const Value, while Members empties the object it works on, so the figures
    // are taken from a copy.
    Value copy = *figures;
    Members inner(copy);
    Figures& f = result.figures;
    // The chain stops at the first bad figure, and done() runs only once all seven are read. inner
    // has a problem of its own, which is passed on with a prefix that tells the place.
    const bool read = inner.number("garbageTotal", f.garbageTotal, 0, anyInt) &&
                      inner.number("obstaclesTotal", f.obstaclesTotal, 0, anyInt) &&
                      inner.number("garbageMissed", f.garbageMissed, 0, anyInt) &&
                      inner.number("obstaclesMissing", f.obstaclesMissing, 0, anyInt) &&
                      inner.number("totalMoves", f.totalMoves, 0, anyInt) &&
                      inner.number("garbageReachable", result.garbageReachable, 0, anyInt) &&
                      inner.number("leastMoves", result.leastMoves, 0, anyInt) && inner.done();
    if (!read) {
        members.fail("figures: " + inner.problem);
    }
    return read;
}

bool readLog(Members& members, RoomData& room) {
    const Value* squares = members.take("squares", Value::Kind::array, false);
    // A room without squares has no log, which is fine unless the member was there with the wrong
    // kind. problem tells the two apart, since next() calls this only while it is empty. A start
    // or moves without squares stays untaken and is refused by done().
    if (squares == nullptr) {
        return members.problem.empty();
    }
    room.logged = true;
    if (squares->items.size() != numrows) {
        members.fail("\"squares\" not " + std::to_string(numrows) + " rows");
        return false;
    }
    for (int row = 0; row < numrows; ++row) {
        const Value& squaresOfRow = squares->items[static_cast<std::size_t>(row)];
        if (squaresOfRow.kind != Value::Kind::string || squaresOfRow.text.size() != numcols ||
            squaresOfRow.text.find_first_not_of(std::string{garbage, obstacle}) !=
                std::string::npos) {
            members.fail("\"squares\" holds other than a row of garbage and obstacles");
            return false;
        }
        room.squares[static_cast<std::size_t>(row)] = squaresOfRow.text;
    }
    const Value* start = members.take("start", Value::Kind::array);
    if (start == nullptr || start->items.size() != 2 ||
        !members.integer(start->items[0], room.startRow, 0, numrows - 1, "start") ||
        !members.integer(start->items[1], room.startCol, 0, numcols - 1, "start")) {
        members.fail("\"start\" not a square of the room");
        return false;
    }
    const Value* moves = members.take("moves", Value::Kind::array);
    if (moves == nullptr) {
        return false;
    }
    // A requested square may lie outside the room, so row and col take any int.
    const int least = std::numeric_limits<int>::min();
    for (const Value& entry : moves->items) {
        MoveRequest move;
        int kind = 0;
        // An entry is [row,col,kind] or [row,col,kind,count]. Kind 0 may have a count, kind 1 may
        // not, kind 2 must, and a count is at least 2: [3,4,0], [3,4,0,5], [3,4,1] and [3,4,2,7]
        // pass, while [3,4,1,2] and [3,4,2] are refused.
        if (entry.kind != Value::Kind::array || entry.items.size() < 3 || entry.items.size() > 4 ||
            !members.integer(entry.items[0], move.row, least, anyInt, "moves") ||
            !members.integer(entry.items[1], move.col, least, anyInt, "moves") ||
            !members.integer(entry.items[2], kind, 0, 2, "moves") ||
            (entry.items.size() == 4 &&
             (kind == 1 || !members.integer(entry.items[3], move.count, std::uint32_t{2},
                                            std::numeric_limits<std::uint32_t>::max(), "moves"))) ||
            (entry.items.size() == 3 && kind == 2)) {
            members.fail("\"moves\" holds an entry that is not one");
            return false;
        }
        move.allowed = kind == 1;
        move.mixed = kind == 2;
        room.moves.push_back(move);
    }
    return true;
}

}  // namespace

RoomDataWriter::RoomDataWriter(std::string path, Numbering numbering)
    : path_(std::move(path)), numbering_(numbering) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) {
        error_ = "vacuum-eval: cannot write " + path_ + ": " + std::strerror(errno);
    }
}

RoomDataWriter::~RoomDataWriter() {
    // Closes a file that finish() did not, without writing what buffer_ still holds.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void RoomDataWriter::add(const RoomRecord& room) {
    if (file_ == nullptr || !error_.empty()) {
        return;
    }
    const RoomResult& result = room.result;
    // The reader decides the numbering by whether "room" is there, so the two names must stay
    // distinct.
    if (numbering_ == Numbering::file) {
        buffer_ += "{\"room\":";
        appendInt(buffer_, result.number);
        appendNumberMember(buffer_, "line", result.line);
    } else {
        buffer_ += "{\"seed\":";
        appendInt(buffer_, result.number);
    }
    buffer_ += ",\"outcome\":";
    appendJsonString(buffer_, outcomeName(result.outcome));
    buffer_ += ",\"detail\":";
    appendJsonString(buffer_, safeText(result.detail));
    const Figures& f = result.figures;
    buffer_ += ",\"figures\":{\"garbageTotal\":";
    appendInt(buffer_, f.garbageTotal);
    appendNumberMember(buffer_, "obstaclesTotal", f.obstaclesTotal);
    appendNumberMember(buffer_, "garbageMissed", f.garbageMissed);
    appendNumberMember(buffer_, "obstaclesMissing", f.obstaclesMissing);
    appendNumberMember(buffer_, "totalMoves", f.totalMoves);
    appendNumberMember(buffer_, "garbageReachable", result.garbageReachable);
    appendNumberMember(buffer_, "leastMoves", result.leastMoves);
    buffer_ += "},\"movesRequested\":";
    // Takes the larger of the two, so the number is never below what requestsKept() gives for the
    // log.
    appendInt(buffer_, std::max<std::uint64_t>(room.movesRequested, requestsKept(room.moves)));
    buffer_ += ",\"walk\":\"";
    appendFnvDigits(buffer_, room.walkFingerprint);
    buffer_ += '"';
    // rooms_ still counts only the rooms before this one: the 1000th room sees 999 and is the last
    // with its log.
    if (rooms_ < maxDataWalks) {
        buffer_ += ",\"squares\":";
        appendSquares(buffer_, room.room);
        buffer_ += ",\"start\":[";
        appendInt(buffer_, room.startRow);
        buffer_ += ',';
        appendInt(buffer_, room.startCol);
        buffer_ += "],\"moves\":";
        appendLog(buffer_, shownEntries(room.moves));
    }
    buffer_ += "}\n";
    ++rooms_;
    if (buffer_.size() >= flushSize) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            error_ = "vacuum-eval: cannot write " + path_ + ": " + std::strerror(errno);
        }
        // Emptied even after a failed write; error_ then keeps later rooms out.
        buffer_.clear();
    }
}

bool RoomDataWriter::finish() {
    if (file_ == nullptr) {
        return false;
    }
    if (error_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        error_ = "vacuum-eval: cannot write " + path_ + ": " + std::strerror(errno);
    }
    buffer_.clear();
    const bool flushed = std::fflush(file_) == 0;
    // fclose stands first in the condition so that it runs even when the flush failed. Both
    // results matter, as fwrite may only have filled stdio's own buffer and the disk's refusal can
    // show up here.
    if (std::fclose(file_) != 0 || !flushed) {
        if (error_.empty()) {
            error_ = "vacuum-eval: cannot write " + path_ + ": " + std::strerror(errno);
        }
    }
    // Null keeps the destructor from closing the file again and makes a later add() do nothing.
    file_ = nullptr;
    return error_.empty();
}

RoomDataReader::RoomDataReader(const std::string& path) : path_(path), lines_(path) {
    if (lines_.error() != 0) {
        error_ = "cannot read " + path_;
    }
}

bool RoomDataReader::next(RoomData& room) {
    if (!error_.empty()) {
        return false;
    }
    std::string_view line;
    if (!lines_.next(line)) {
        if (lines_.error() != 0) {
            error_ = "cannot read " + path_;
        }
        return false;
    }
    // Counted before the checks, so messages and the test for the first line start at 1.
    ++line_;
    const auto refuse = [&](const std::string& what) {
        error_ = path_ + ":" + std::to_string(line_) + ": not a room's data: " + what;
        return false;
    };
    if (!lines_.ended()) {
        return refuse("the line does not end");
    }
    Value value;
    if (const std::string problem = Parser(line).parse(value); !problem.empty()) {
        return refuse(problem);
    }
    if (value.kind != Value::Kind::object) {
        return refuse("not an object");
    }
    // The caller may pass the same room again; without this reset readLog would append to the
    // previous room's moves.
    room = RoomData{};
    Members members(value);
    // Looked up before any take(), which would remove it. A line with both "room" and "seed"
    // counts as file numbering and fails in done(), where "seed" is left over.
    const Numbering numbering = value.members.contains("room") ? Numbering::file : Numbering::seeds;
    // The lines before this one, all taken, set the numbering.
    if (line_ > 1 && numbering != numbering_) {
        return refuse("rooms of both a room file and seeds");
    }
    numbering_ = numbering;
    RoomResult& result = room.result;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (numbering == Numbering::file) {
        // Results of these calls may be ignored: a failure is recorded in members.problem, and
        // done() refuses the line for it.
        if (members.number("room", result.number, std::uint64_t{1}, most)) {
            members.number("line", result.line, std::uint64_t{1}, most);
        }
    } else {
        members.number("seed", result.number, std::uint64_t{0}, most);
    }
    if (const Value* outcome = members.take("outcome", Value::Kind::string)) {
        if (const std::optional<Outcome> named = outcomeNamed(outcome->text)) {
            result.outcome = *named;
        } else {
            members.fail("an outcome without a name of its own");
        }
    }
    if (const Value* detail = members.take("detail", Value::Kind::string)) {
        result.detail = safeText(detail->text);
    }
    readFigures(members, result);
    members.number("movesRequested", room.movesRequested, std::uint64_t{0}, most);
    if (const Value* walk = members.take("walk", Value::Kind::string)) {
        const std::string& hex = walk->text;
        const auto [end, error] =
            std::from_chars(hex.data(), hex.data() + hex.size(), room.walkFingerprint, 16);
        // Sixteen hex digits are exactly 64 bits, so the value cannot overflow. from_chars would
        // also take capitals, which the last test refuses.
        if (hex.size() != 16 || error != std::errc() || end != hex.data() + hex.size() ||
            hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
            members.fail("\"walk\" not 16 hex digits");
        }
    }
    if (members.problem.empty()) {
        readLog(members, room);
    }
    // Fails for an earlier problem as well as for members left over, so this one test covers all
    // the takes above.
    if (!members.done()) {
        return refuse(members.problem);
    }
    return true;
}

}  // namespace vacuum
