/*
 * Reads rooms from a text file, each either 20 plain rows of 20 symbols or a bordered drawing 62
 * characters wide. RoomFile owns the open descriptor; RoomFileReader reads from it at an offset of
 * its own. For each room, next() takes lines from readLine, which refills the buffer through fill
 * and measures the pieces with scan, and the first text line decides between readRows and
 * readDrawing. All of them work on one current line (text_, keptBytes_, lineBytes_, lineChars_),
 * which the next readLine overwrites. A parsing error goes through fail, which also stops the
 * reader.
 */
#include "room_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "command_line.h"
#include "file_copy.h"

namespace vacuum {

namespace {

// A drawing's line: a bar, " X " for every square, a bar; its border is as wide.
constexpr std::size_t drawingWidth = 3 * numcols + 2;
constexpr char border = '-';
constexpr char bar = '|';
constexpr char start = 'V';
// 0x2e ^ 0x2a is 0x04, so setting this bit turns '*' into '.' and leaves '.' as it is.
constexpr char oneBitApart = garbage ^ obstacle;  // the bit in which '.' and '*' differ
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view notASymbol =
    " is not a room symbol (. garbage, * obstacle, V the start)";

// What a byte may be in a text file, as flags.
constexpr unsigned char control = 1;   // no text holds it; a tab is text
constexpr unsigned char nonAscii = 2;  // part of a character outside ASCII
// Built at compile time; 0 marks plain text. CR counts as control here because scan takes a
// line-ending CR off before the lookup, so one that is found lies inside the line.
constexpr auto byteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (std::size_t byte = 0; byte < kinds.size(); ++byte) {
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            kinds[byte] = control;
        } else if (byte >= 0x80) {
            kinds[byte] = nonAscii;
        }
    }
    return kinds;
}();

constexpr std::uint64_t eachByte = 0x0101010101010101;  // times a byte: that byte in all eight

// Returns the byteKinds flags that the bytes hold. Words of eight bytes are
// looked at whole for high bits, bytes below 0x20 and 0x7f; only where one
// shows (a tab does too) is every byte looked up.
unsigned char kindsOf(const char* bytes, std::size_t size) {
    // The high bit of each byte is the flag. 0x1f - 0x20 wraps to 0xff and sets it, while 0x20 -
    // 0x20 gives 0 and does not; a byte 0x7f becomes 0 in notDelete, and taking 1 from it sets the
    // flag likewise. A borrow may flag a neighbour too, but only beside a real hit, and the table
    // then decides.
    constexpr std::uint64_t highBits = eachByte * 0x80;
    std::size_t index = 0;
    std::uint64_t suspect = 0;
    for (; index + 8 <= size; index += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + index, 8);
        const std::uint64_t notDelete = word ^ (eachByte * 0x7f);
        suspect |=
            word | ((word - eachByte * 0x20) & ~word) | ((notDelete - eachByte) & ~notDelete);
    }
    // With nothing suspect, index stays behind the last whole word and only the rest is looked up:
    // 4 bytes of a 20-byte row. Otherwise the lookup starts over from the first byte.
    if ((suspect & highBits) != 0) {
        index = 0;
    }
    unsigned char seen = 0;
    for (; index < size; ++index) {
        seen |= byteKinds[static_cast<unsigned char>(bytes[index])];
    }
    return seen;
}

// Tells whether the row's 20 bytes are all garbage or obstacles, eight at a
// time: '.' and '*' differ in one bit, and no other byte gives '.' with that
// bit set.
bool storedOnly(const char* row) {
    // The three loads cover bytes 0-7, 8-15 and 16-19, so the caller must have checked the row's
    // length first. As all bytes of the masks are equal, byte order does not matter, nor which
    // half the cast to 32 bits keeps.
    static_assert(numcols == 20 && (obstacle | oneBitApart) == garbage);
    constexpr std::uint64_t bit = eachByte * oneBitApart;
    constexpr std::uint64_t all = eachByte * garbage;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, row, 8);
    std::memcpy(&second, row + 8, 8);
    std::memcpy(&last, row + 16, 4);
    return (first | bit) == all && (second | bit) == all &&
           (last | static_cast<std::uint32_t>(bit)) == static_cast<std::uint32_t>(all);
}

// Tells whether a line is meant as a drawing's border: one that opens with
// '-', no room symbol, and is as wide as a drawing or all '-'.
bool meantAsBorder(std::string_view kept, std::uint64_t lineChars, std::uint64_t lineBytes) {
    // The second case lets a border of the wrong length, say 61 '-', reach readBorder, which
    // reports its length, instead of being refused as a room row. Comparing lineBytes with the
    // kept size makes sure that the whole line was looked at.
    return kept.starts_with(border) &&
           (lineChars == drawingWidth ||
            (lineBytes == kept.size() && kept.find_first_not_of(border) == std::string_view::npos));
}

std::string count(std::uint64_t number, std::string_view thing) {
    return std::to_string(number) + " " + std::string(thing) + (number == 1 ? "" : "s");
}

std::string hexByte(unsigned char byte) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text = "byte 0x";
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
    return text;
}

// Returns the bytes of the UTF-8 character that `lead` opens, or 0 if it
// opens none.
std::size_t utf8Length(unsigned char lead) {
    // 0x80 to 0xbf only continue a character, 0xc0 and 0xc1 could only open overlong forms, and
    // leads above 0xf4 would pass the end of Unicode.
    if (lead < 0xc2 || lead > 0xf4) {
        return 0;
    }
    return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// Shows the character at text[index] for a message: a printable one as it
// is, in quotes, any other as its byte in hex.
std::string shown(const char* text, std::size_t size, std::size_t index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte >= 0x20 && byte < 0x7f) {
        return std::string{'\'', text[index], '\''};
    }
    if (byte == '\t') {
        return "a tab (byte 0x09)";
    }
    // A character that is cut off by the end of the text, or whose following bytes are not of the
    // form 10xxxxxx, is shown as its lead byte in hex, so that the message does not carry broken
    // UTF-8.
    const std::size_t length = utf8Length(byte);
    if (length == 0 || index + length > size) {
        return hexByte(byte);
    }
    for (std::size_t next = index + 1; next < index + length; ++next) {
        if ((static_cast<unsigned char>(text[next]) & 0xc0) != 0x80) {
            return hexByte(byte);
        }
    }
    std::string character = "'";
    character.append(text + index, length);
    character += '\'';
    return character;
}

// Returns the index of the first byte outside ASCII, or size if there is none.
std::size_t firstNonAscii(const char* text, std::size_t size) {
    std::size_t index = 0;
    while (index < size && static_cast<unsigned char>(text[index]) < 0x80) {
        ++index;
    }
    return index;
}

// Returns the column, from 1, of the character at text[index]: one for every
// byte before it that starts a character.
std::size_t columnOf(const char* text, std::size_t index) {
    // Continuation bytes add nothing: with a two-byte character at indexes 0 and 1, the character
    // at index 2 is in column 2.
    std::size_t column = 1;
    for (std::size_t at = 0; at < index; ++at) {
        column += (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
    }
    return column;
}

// Takes the row counted from 0 and the column from 1, and shows both from 1.
std::string rowColumn(std::uint64_t row, std::size_t column) {
    return "row " + std::to_string(row + 1) + ", column " + std::to_string(column) + ": ";
}

std::string wrongLength(std::uint64_t row, std::uint64_t length) {
    return "row " + std::to_string(row + 1) + " of the room has " + count(length, "symbol") +
           "; a room row has 20, or 62 in a drawing";
}

}  // namespace

// Opening a directory for reading succeeds, so it has to be refused by its type. What is neither a
// directory nor a regular file, such as a pipe, is copied into memory, because the reader uses
// pread, which needs a file that can be read by offset.
RoomFile::RoomFile(std::string path) : path_(std::move(path)) {
    descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0 || ::fstat(descriptor_, &opened_) != 0) {
        error_ = "vacuum-eval: " + path_ + ": cannot read: " + std::strerror(errno);
    } else if (S_ISDIR(opened_.st_mode)) {
        error_ = "vacuum-eval: " + path_ + ": cannot read: " + std::strerror(EISDIR);
    } else if (!S_ISREG(opened_.st_mode)) {
        keepCopy();
    }
    // Closes the descriptor when fstat failed, for a directory, or for a copy left incomplete by
    // keepCopy, so an object with an error holds no open file.
    if (!error_.empty() && descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

RoomFile::~RoomFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// Compares device and inode, so another path to the same file matches. opened_ describes the file
// that was opened, even when the descriptor has since become the memory copy.
bool RoomFile::isSameAs(const struct stat& other) const {
    return descriptor_ >= 0 && other.st_dev == opened_.st_dev && other.st_ino == opened_.st_ino;
}

// Gives up the original descriptor whether or not the copy succeeds, and puts the copy in its
// place. If memfd_create fails, descriptor_ becomes -1; if the copying fails, the constructor
// closes the partial copy on seeing error_.
bool RoomFile::keepCopy() {
    const int copy = ::memfd_create("vacuum-eval room file", MFD_CLOEXEC);
    const int error = copy < 0 ? errno : copyToEnd(descriptor_, copy);
    if (error != 0) {
        error_ = "vacuum-eval: " + path_ +
                 (copy < 0 ? ": cannot keep it in memory: " : ": cannot read: ") +
                 std::strerror(error);
    }
    ::close(descriptor_);
    descriptor_ = copy;
    return error == 0;
}

// This reader owns its RoomFile through own_, which keeps the descriptor open as long as the
// reader lives.
RoomFileReader::RoomFileReader(std::string path)
    : own_(std::make_unique<RoomFile>(std::move(path))) {
    readFrom(*own_);
}

// Borrows the file's descriptor and never closes it, so the RoomFile must outlive this reader.
RoomFileReader::RoomFileReader(const RoomFile& file) {
    readFrom(file);
}

RoomFileReader::~RoomFileReader() = default;

void RoomFileReader::readFrom(const RoomFile& file) {
    path_ = file.path();
    if (!file.error().empty()) {
        error_ = file.error();
        return;
    }
    descriptor_ = file.descriptor();
    // Left uninitialized, as only the bytes between bufferStart_ and bufferEnd_, filled by pread,
    // are ever looked at.
    buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize);
}

// Returns false both at the end of the file and on an error; error_ tells them apart. Either way
// descriptor_ is negative afterwards, so later calls return false too. After an error the room may
// be partly filled.
bool RoomFileReader::next(FileRoom& room) {
    if (descriptor_ < 0) {
        return false;
    }
    LineKind kind = LineKind::blank;
    while (kind == LineKind::blank || kind == LineKind::comment) {
        if (!readLine(kind)) {
            return false;
        }
    }
    if (kind == LineKind::end) {
        if (rooms_ == 0) {
            return fail(0, "holds no room");
        }
        descriptor_ = -1;
        return false;
    }
    // Checked only once another room's first line is there, so a file with exactly maxRooms rooms
    // is accepted.
    if (rooms_ == maxRooms) {
        const std::string most = std::to_string(maxRooms);
        return fail(lineNumber_, "more than " + most + " rooms; a file holds at most " + most);
    }
    // A room without a V starts at the top-left square; putSymbol overwrites this when it meets
    // one.
    room.startRow = 0;
    room.startCol = 0;
    room.line = lineNumber_;
    startMarked_ = false;
    // The line just read is already the room's first row or top border: both readers begin with it
    // instead of reading a new one.
    const bool drawing = meantAsBorder({text_, keptBytes_}, lineChars_, lineBytes_);
    if (!(drawing ? readDrawing(room) : readRows(room))) {
        return false;
    }
    ++rooms_;
    return true;
}

bool RoomFileReader::fail(std::uint64_t line, const std::string& what) {
    error_ = "vacuum-eval: " + path_;
    if (line > 0) {
        error_ += ':';
        error_ += std::to_string(line);
    }
    error_ += ": ";
    error_ += what;
    descriptor_ = -1;
    return false;
}

// Returns false only on a read error. At the end of the file it returns true with an empty buffer,
// which readLine recognizes by bufferStart_ == bufferEnd_.
bool RoomFileReader::fill() {
    bufferStart_ = 0;
    bufferEnd_ = 0;
    // The end may be asked for again: when a room's last line ends the file, its reader meets the
    // end first and next() meets it once more.
    if (atEnd_) {
        return true;
    }
    // Read by offset, so that nothing else that holds the descriptor moves
    // this reader's place in the file.
    ssize_t read = 0;
    // A signal may interrupt the read before it gets anything; that is no error, so the read is
    // repeated.
    do {
        read = ::pread(descriptor_, buffer_.get(), bufferSize, static_cast<off_t>(bytesRead_));
    } while (read < 0 && errno == EINTR);
    if (read < 0) {
        const std::string reason = std::strerror(errno);
        // lineNumber_ counts finished lines, so the line being read is one further. If not even
        // the first read worked, there is no line to name.
        return fail(bytesRead_ == 0 ? 0 : lineNumber_ + 1, "cannot read: " + reason);
    }
    const auto got = static_cast<std::size_t>(read);
    if (got == 0) {
        atEnd_ = true;
        return true;
    }
    // A byte order mark, as some Windows editors write, opens no line.
    if (bytesRead_ == 0 && std::string_view(buffer_.get(), got).starts_with(byteOrderMark)) {
        // A file holding only the mark leaves start and end both at 3, an empty buffer, and so
        // counts as holding no room. bytesRead_ still includes the mark, since it is the file
        // offset of the next read.
        bufferStart_ = byteOrderMark.size();
    }
    bufferEnd_ = got;
    bytesRead_ += got;
    return true;
}

// Adds one piece of the current line, without its LF, to the line's measures. A line that crosses
// the end of the buffer comes in several pieces, and `last` marks the final one, which may be
// empty.
void RoomFileReader::scan(const char* bytes, std::size_t size, bool last) {
    if (carriageReturnHeld_) {
        // Only a CR that ends the line is a Windows line end.
        carriageReturnHeld_ = false;
        // An empty last piece means that the LF, or the end of the file, came right after the CR,
        // which is then dropped. With "ab\r" and then "c", the CR was inside the line and is noted
        // before the new piece is searched, so that the first control byte is the one reported.
        if (size > 0) {
            ++lineBytes_;  // the line is refused, so the CR need not be kept
            ++lineChars_;
            if (controlByte_ < 0) {
                controlByte_ = '\r';
            }
        }
    }
    // A CR before the known line end is dropped at once; one at the end of an unfinished piece is
    // held until the next piece shows what follows it.
    if (size > 0 && bytes[size - 1] == '\r') {
        --size;
        carriageReturnHeld_ = !last;
    }
    if (size == 0) {
        return;
    }
    // At most keptSize bytes of a line are stored, however long it is; the rest is only counted,
    // so its full length can still be reported.
    const std::size_t keep = std::min(size, keptSize - keptBytes_);
    // text_ then points into buffer_ and holds until the next fill. A line in pieces must be
    // copied, because fill overwrites the earlier piece.
    if (last && lineBytes_ == 0) {
        text_ = bytes;  // a line read whole is read where it lies
    } else {
        std::memcpy(kept_ + keptBytes_, bytes, keep);
        text_ = kept_;
    }
    keptBytes_ += keep;
    lineBytes_ += size;
    const unsigned char seen = kindsOf(bytes, size);
    if ((seen & nonAscii) == 0) {
        lineChars_ += size;
    } else {
        for (std::size_t index = 0; index < size; ++index) {
            lineChars_ += (static_cast<unsigned char>(bytes[index]) & 0xc0) != 0x80;
        }
    }
    // Only the line's first control byte is kept, with -1 for none, as 0 is a NUL byte. The loop
    // needs no bound: `seen` says that this piece holds one.
    if ((seen & control) != 0 && controlByte_ < 0) {
        std::size_t index = 0;
        while ((byteKinds[static_cast<unsigned char>(bytes[index])] & control) == 0) {
            ++index;
        }
        controlByte_ = static_cast<unsigned char>(bytes[index]);
    }
}

// Reads one line, refuses control bytes in it, comments included, and sorts it into a kind. The
// end of the file is a kind of its own and returns true; false means that fail has been called.
bool RoomFileReader::readLine(LineKind& kind) {
    text_ = kept_;
    keptBytes_ = 0;
    lineBytes_ = 0;
    lineChars_ = 0;
    controlByte_ = -1;
    carriageReturnHeld_ = false;
    bool started = false;
    for (;;) {
        if (bufferStart_ == bufferEnd_) {
            if (!fill()) {
                return false;
            }
            if (bufferStart_ == bufferEnd_) {
                // Bytes taken before the end of the file still form a line; without them there is
                // no line, and lineNumber_ stays as it is.
                if (!started) {
                    kind = LineKind::end;
                    return true;
                }
                scan(nullptr, 0, true);  // a last line without a line end
                break;
            }
        }
        const char* begin = buffer_.get() + bufferStart_;
        const std::size_t available = bufferEnd_ - bufferStart_;
        const void* newline = std::memchr(begin, '\n', available);
        if (newline != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - begin);
            scan(begin, length, true);
            bufferStart_ += length + 1;
            break;
        }
        scan(begin, available, false);
        bufferStart_ = bufferEnd_;
        started = true;
    }
    ++lineNumber_;
    if (controlByte_ == 0) {
        return fail(lineNumber_, "not a text file (a NUL byte)");
    }
    // Tested before the general case below, which would also match a CR but say less about it.
    if (controlByte_ == '\r') {
        return fail(lineNumber_,
                    "a carriage return (byte 0x0d) inside the line; a line ends in LF or CR LF");
    }
    if (controlByte_ > 0) {
        return fail(lineNumber_,
                    "not a text file (" + hexByte(static_cast<unsigned char>(controlByte_)) + ")");
    }
    // The '#' must be the line's first byte. A line longer than keptSize is not taken as blank,
    // since its unkept part could hold something else.
    const std::string_view kept(text_, keptBytes_);
    if (kept.starts_with('#')) {
        kind = LineKind::comment;
    } else if (lineBytes_ == 0 || ((kept[0] == ' ' || kept[0] == '\t') && lineBytes_ <= keptSize &&
                                   kept.find_first_not_of(" \t") == std::string_view::npos)) {
        kind = LineKind::blank;
    } else {
        kind = LineKind::text;
    }
    return true;
}

// Reads rows until a blank line or the end of the file, skipping comments between them. Two rooms
// with no blank line between them are therefore counted as one room of 40 rows.
bool RoomFileReader::readRows(FileRoom& room) {
    std::uint64_t rows = 0;
    LineKind kind = LineKind::text;
    while (kind != LineKind::end && kind != LineKind::blank) {
        if (kind == LineKind::text) {
            // Rows past the last are only counted, to say how many the room has.
            if (rows < numrows && !readRow(room, rows)) {
                return false;
            }
            ++rows;
        }
        if (!readLine(kind)) {
            return false;
        }
    }
    if (rows != numrows) {
        return fail(room.line,
                    "the room starting here has " + count(rows, "row") + "; a room has 20");
    }
    return true;
}

// Goes from the top border, already the current line, through the rows and the bottom border to
// the blank line or file end that must follow, which it consumes.
bool RoomFileReader::readDrawing(FileRoom& room) {
    if (!readBorder()) {
        return false;
    }
    std::uint64_t rows = 0;
    LineKind kind = LineKind::text;
    for (;;) {
        if (!readLine(kind)) {
            return false;
        }
        if (kind == LineKind::comment) {
            continue;
        }
        // The drawing broke off before a bottom border. After exactly 20 rows the border is what
        // is missing; with any other number the row count below is reported.
        if (kind != LineKind::text) {
            if (rows == numrows) {
                return fail(room.line,
                            "the drawing starting here has no bottom border: a line of 62 '-' "
                            "after its 20 rows");
            }
            break;
        }
        if (meantAsBorder({text_, keptBytes_}, lineChars_, lineBytes_)) {
            if (!readBorder()) {
                return false;
            }
            break;
        }
        if (rows < numrows && !readDrawingRow(room, rows)) {
            return false;
        }
        ++rows;
    }
    if (rows != numrows) {
        return fail(room.line, "the drawing starting here has " + count(rows, "row") +
                                   " between its border lines; a room has 20");
    }
    // Kept now, because looking for the separating line moves lineNumber_ on.
    const std::uint64_t bottom = lineNumber_;
    do {
        if (!readLine(kind)) {
            return false;
        }
    } while (kind == LineKind::comment);
    if (kind == LineKind::text) {
        return fail(lineNumber_,
                    "a blank line must separate rooms; the drawing above ends at its border on "
                    "line " +
                        std::to_string(bottom));
    }
    return true;
}

bool RoomFileReader::readRow(FileRoom& room, std::uint64_t row) {
    // Widths are compared in characters, so that a row of 20 with an accented letter is refused
    // for that letter and not for its length.
    if (lineChars_ != numcols) {
        if (lineChars_ != drawingWidth) {
            return fail(lineNumber_, wrongLength(row, lineChars_));
        }
        if (row == 0) {
            return fail(lineNumber_,
                        "a row of a drawing without its border line above; a drawing starts "
                        "with a line of 62 '-'");
        }
        return fail(lineNumber_, "row " + std::to_string(row + 1) +
                                     " of the room has 62 symbols, as in a drawing, but row 1 "
                                     "has 20; a room keeps one form");
    }
    // More bytes than characters means a multi-byte character. A lone byte such as 0xe9 counts as
    // one character and passes here, but putSymbol refuses it.
    if (lineBytes_ != lineChars_) {
        return failNonAscii(row);
    }
    // Most rows hold garbage and obstacles only, and are taken whole; any other
    // is read square by square to find its start or what is wrong.
    if (storedOnly(text_)) {
        std::memcpy(room.squares[row], text_, numcols);
        return true;
    }
    for (int col = 0; col < numcols; ++col) {
        if (!putSymbol(room, row, col, static_cast<std::size_t>(col) + 1)) {
            return false;
        }
    }
    return true;
}

// Names the line's first character outside ASCII, even if a wrong ASCII symbol stands before it,
// with its column counted in characters.
bool RoomFileReader::failNonAscii(std::uint64_t row) {
    const std::size_t index = firstNonAscii(text_, keptBytes_);
    return fail(lineNumber_, rowColumn(row, columnOf(text_, index)) +
                                 shown(text_, keptBytes_, index) + std::string(notASymbol));
}

bool RoomFileReader::readDrawingRow(FileRoom& room, std::uint64_t row) {
    if (lineChars_ != drawingWidth) {
        if (lineChars_ != numcols) {
            return fail(lineNumber_, wrongLength(row, lineChars_));
        }
        return fail(lineNumber_, "row " + std::to_string(row + 1) +
                                     " of the room has 20 symbols, as a room without its "
                                     "drawing, but the room is drawn; a room keeps one form");
    }
    if (lineBytes_ != lineChars_) {
        return failNonAscii(row);
    }
    // Most rows are drawn right and hold garbage and obstacles only: they are
    // taken in one pass, and any other row is read again square by square to
    // find its start or what is wrong.
    bool stored = text_[0] == bar && text_[drawingWidth - 1] == bar;
    // Collected aside, so that the room's row is written here only once the whole line has proved
    // right.
    char squares[numcols];
    for (std::size_t col = 0; col < numcols; ++col) {
        // Square 0 takes indexes 1 to 3 and square 19 takes 58 to 60, between the bars at 0 and
        // 61. The checks are joined with & rather than &&, so each square costs the same work
        // without branching.
        const char* square = text_ + 3 * col + 1;
        stored &= (square[0] == ' ') & (square[2] == ' ') & ((square[1] | oneBitApart) == garbage);
        squares[col] = square[1];
    }
    if (stored) {
        std::memcpy(room.squares[row], squares, numcols);
        return true;
    }
    // From here the row is checked from left to right, so the message names the leftmost fault. A
    // row that holds the V also comes this way and can still be accepted.
    if (text_[0] != bar) {
        return fail(lineNumber_, rowColumn(row, 1) + shown(text_, keptBytes_, 0) +
                                     " where a row of a drawing starts with '|'");
    }
    const auto refuseBlank = [&](std::size_t index) {
        return fail(lineNumber_, rowColumn(row, index + 1) + shown(text_, keptBytes_, index) +
                                     " where a drawing has a blank beside each square");
    };
    for (int col = 0; col < numcols; ++col) {
        const auto symbolAt = 3 * static_cast<std::size_t>(col) + 2;  // an index, from 0
        if (text_[symbolAt - 1] != ' ') {
            return refuseBlank(symbolAt - 1);
        }
        // Caught before putSymbol, whose message would show only a quoted blank and not explain
        // that swept squares cannot be drawn.
        if (text_[symbolAt] == swept) {
            return fail(lineNumber_, rowColumn(row, symbolAt + 1) +
                                         "a blank, a swept square; a room drawn by hand holds "
                                         "only garbage and obstacles, and V for the start");
        }
        if (!putSymbol(room, row, col, symbolAt + 1)) {
            return false;
        }
        if (text_[symbolAt + 1] != ' ') {
            return refuseBlank(symbolAt + 1);
        }
    }
    if (text_[drawingWidth - 1] != bar) {
        return fail(lineNumber_, rowColumn(row, drawingWidth) +
                                     shown(text_, keptBytes_, drawingWidth - 1) +
                                     " where a row of a drawing ends with '|'");
    }
    return true;
}

// Checks the current line without reading another. The width comes first, so a short or long
// border is reported by its length and not by a column.
bool RoomFileReader::readBorder() {
    if (lineChars_ != drawingWidth) {
        return fail(lineNumber_, "the border line has " + count(lineChars_, "character") +
                                     "; a drawing's border line is 62 '-'");
    }
    std::size_t index = 0;
    while (index < keptBytes_ && text_[index] == border) {
        ++index;
    }
    if (index < keptBytes_) {
        return fail(lineNumber_, "column " + std::to_string(columnOf(text_, index)) +
                                     " of the border line is " + shown(text_, keptBytes_, index) +
                                     "; a drawing's border line is 62 '-'");
    }
    return true;
}

// `col` is the square in the room, `column` the place in the line from 1. They differ in a
// drawing: square 4 has its symbol at index 3 * 4 + 2 = 14, which is column 15.
bool RoomFileReader::putSymbol(FileRoom& room, std::uint64_t row, int col, std::size_t column) {
    const char symbol = text_[column - 1];
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(col);
    if (symbol == garbage || symbol == obstacle) {
        room.squares[r][c] = symbol;
        return true;
    }
    if (symbol != start) {
        return fail(lineNumber_, rowColumn(row, column) + shown(text_, keptBytes_, column - 1) +
                                     std::string(notASymbol));
    }
    // startMarked_ is cleared by next() for each room, so a V in an earlier room does not count;
    // line and column are remembered only for this message.
    if (startMarked_) {
        return fail(lineNumber_, rowColumn(row, column) + "a second V; the first is on line " +
                                     std::to_string(startLine_) + ", column " +
                                     std::to_string(startColumn_) + ", and a room has one start");
    }
    startMarked_ = true;
    startLine_ = lineNumber_;
    startColumn_ = column;
    // The V is never stored: the start square holds garbage, and the position goes into startRow
    // and startCol.
    room.squares[r][c] = garbage;
    room.startRow = static_cast<int>(row);
    room.startCol = col;
    return true;
}

}  // namespace vacuum
