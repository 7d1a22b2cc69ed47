#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vacuum {

// Returns the lines of a text held whole, without their newlines: a line
// after the last newline only if the text goes on past it.
std::vector<std::string_view> linesOf(std::string_view text);

// Hands out a file's lines, without their newlines, reading a large block at
// a time, for the files read back line by line (the CSV, the rooms' data).
// A line's bytes are handed out as they are: a carriage return or a NUL is
// the caller's to judge.
class LineReader {
public:
    // Opens the file at path for reading; error() tells if it cannot. Lines
    // longer than maxLength bytes are refused (tooLong()).
    explicit LineReader(const std::string& path,
                        std::size_t maxLength = std::numeric_limits<std::size_t>::max());
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Sets `line` to the next line and returns true; the view holds until the
    // next call. Returns false at the end of the file, when the file cannot
    // be opened or read (then error() is set) or at a line longer than the
    // most (then tooLong() is true).
    bool next(std::string_view& line);

    // Tells whether the line last handed out ended in a newline: only a
    // file's last line may not.
    bool ended() const { return ended_; }

    // Tells whether a line longer than the most stopped the reading.
    bool tooLong() const { return tooLong_; }

    // The error number of the open or the read that failed, or 0.
    int error() const { return error_; }

    // Tells whether the file gave any byte.
    bool sawBytes() const { return sawBytes_; }

private:
    // Tells whether a line of this length is too long, and says so.
    bool checkLength(std::size_t length);
    // Moves the unread rest to the front, making room, and reads more.
    void refill();

    std::FILE* file_ = nullptr;
    std::size_t maxLength_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // first unread byte
    std::size_t end_ = 0;    // one past the last byte read
    bool atEnd_ = false;     // the file has no more bytes, or failed
    bool ended_ = false;
    bool tooLong_ = false;
    bool sawBytes_ = false;
    int error_ = 0;
};

}  // namespace vacuum
