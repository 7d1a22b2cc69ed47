#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "room.h"

namespace vacuum {

// Rooms drawn by hand, read from a text file one at a time, so that a file
// of any size is read as it goes.

// One room of a room file.
struct FileRoom {
    char squares[numrows][numcols] = {};  // garbage and obstacles only
    int startRow = 0;                     // the robot's start: the square marked V,
    int startCol = 0;                     // or the top-left one
    std::uint64_t line = 0;               // the file's line where the room starts
};

// A room file held open, so that it can be read from its start more than
// once: a regular file as it is; anything else (a pipe, a FIFO, a terminal),
// which gives its bytes only once, read whole into a file in memory first.
class RoomFile {
public:
    // Opens the file at path and, if it is no regular file, reads it whole;
    // error() tells if it cannot.
    explicit RoomFile(std::string path);
    ~RoomFile();
    RoomFile(const RoomFile&) = delete;
    RoomFile& operator=(const RoomFile&) = delete;

    const std::string& path() const { return path_; }

    // The descriptor to read the rooms from, by offset; -1 after an error.
    int descriptor() const { return descriptor_; }

    // Tells whether `other` is the file opened, by its device and inode: the
    // same file under any name.
    bool isSameAs(const struct stat& other) const;

    // "vacuum-eval: FILE: what is wrong"; empty while nothing is.
    const std::string& error() const { return error_; }

private:
    // Reads the whole of the descriptor into a file in memory that takes its
    // place; returns false with error() set.
    bool keepCopy();

    std::string path_;
    int descriptor_ = -1;
    struct stat opened_ = {};  // the file that path named when opened
    std::string error_;
};

class RoomFileReader {
public:
    // Opens the file; error() tells if it cannot be read.
    explicit RoomFileReader(std::string path);
    // Reads the file held open from its start; it must outlive the reader.
    explicit RoomFileReader(const RoomFile& file);
    ~RoomFileReader();
    RoomFileReader(const RoomFileReader&) = delete;
    RoomFileReader& operator=(const RoomFileReader&) = delete;

    // Reads the next room into `room` and returns true; returns false at the
    // end of the file or on a fault, which error() then names.
    bool next(FileRoom& room);

    // What is wrong, as "vacuum-eval: FILE:LINE: what" (or "vacuum-eval:
    // FILE: what" where no line applies); empty while nothing is.
    const std::string& error() const { return error_; }

private:
    // What a line of the file is, once read.
    enum class LineKind { text, blank, comment, end };

    static constexpr std::size_t bufferSize = 1 << 16;  // bytes read from the file at a time
    // Bytes of a line kept for reading its symbols: a room row has at most 62
    // characters of at most 4 bytes each. Longer lines are only counted.
    static constexpr std::size_t keptSize = 256;

    // Starts reading the file from its start.
    void readFrom(const RoomFile& file);

    // Sets error() to the fault at the line (none if 0), closes the file and
    // returns false.
    bool fail(std::uint64_t line, const std::string& what);
    // Reads more of the file into the buffer; returns false on a read error.
    bool fill();
    // Reads the next line and tells what it is; refuses a line holding
    // control characters, or a read error, by returning false.
    bool readLine(LineKind& kind);
    // Takes in part of the line being read; `last` if the line ends with it.
    void scan(const char* bytes, std::size_t size, bool last);
    // Reads the room whose first line was just read: as rows of symbols up to
    // a blank line or the end, or as a drawing from border to border.
    bool readRows(FileRoom& room);
    bool readDrawing(FileRoom& room);
    // Reads the line just read as the room's row `row` (from 0), of symbols
    // or of a drawing.
    bool readRow(FileRoom& room, std::uint64_t row);
    bool readDrawingRow(FileRoom& room, std::uint64_t row);
    // Refuses row `row`, just read, for its first character beyond ASCII:
    // no room symbol is one.
    bool failNonAscii(std::uint64_t row);
    // Refuses the line just read unless it is a drawing's border line.
    bool readBorder();
    // Stores the symbol of square (row, col), found at the line's column, or
    // refuses it.
    bool putSymbol(FileRoom& room, std::uint64_t row, int col, std::size_t column);

    std::unique_ptr<RoomFile> own_;  // the file, when the reader opened it itself
    std::string path_;
    int descriptor_ = -1;  // the file's, while rooms may follow; -1 after the end or a fault
    std::string error_;

    std::unique_ptr<char[]> buffer_;  // bytes read ahead, bufferSize of them
    std::size_t bufferStart_ = 0;     // the first byte of buffer_ not yet scanned
    std::size_t bufferEnd_ = 0;       // the end of the bytes in buffer_
    std::uint64_t bytesRead_ = 0;     // bytes read from the file so far
    bool atEnd_ = false;              // the file has no more bytes

    std::uint64_t lineNumber_ = 0;  // the line last read, from 1
    std::uint64_t rooms_ = 0;       // rooms read so far

    // The line last read, without its line end.
    char kept_[keptSize] = {};         // its first bytes, if it was read in parts
    const char* text_ = kept_;         // its first bytes: kept_, or where it lies in buffer_
    std::size_t keptBytes_ = 0;        // bytes of it at text_, at most keptSize
    std::uint64_t lineBytes_ = 0;      // its bytes
    std::uint64_t lineChars_ = 0;      // its characters: bytes that do not continue a UTF-8 one
    int controlByte_ = -1;             // its first control byte, or -1 for none
    bool carriageReturnHeld_ = false;  // the part scanned last ended in a CR, not yet scanned

    // The start marked in the room being read.
    bool startMarked_ = false;
    std::uint64_t startLine_ = 0;
    std::size_t startColumn_ = 0;
};

}  // namespace vacuum
