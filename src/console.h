#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Line output for the whole run. Lines are composed in a fixed buffer, written
// whole and flushed, so printing never touches the heap; a failed write is
// remembered so that the run can report it at its end.

// One line of output being composed; appending never allocates.
class Line {
public:
    Line& operator<<(std::string_view text);
    Line& operator<<(int value);
    Line& operator<<(char symbol) {
        if (size_ == text_.size()) {
            sendAhead();
        }
        text_[size_++] = symbol;
        return *this;
    }

    // Writes the line and a newline to std::cout, then flushes.
    void end();

private:
    // Makes room for `length` more characters, writing out what is composed
    // so far if they would not fit: no text is ever cut.
    void reserve(std::size_t length) {
        if (size_ + length > text_.size()) {
            sendAhead();
        }
    }
    void sendAhead();

    std::array<char, 128> text_{};  // the line composed so far
    std::size_t size_ = 0;          // characters used in text_
};

// Writes the parts as one line, then a newline, and flushes.
template <typename... Parts>
void printLine(const Parts&... parts) {
    Line line;
    (line << ... << parts);
    line.end();
}

// Flushes standard output, both std::cout and C's stdout, and tells whether
// every write to it so far succeeded. On a failure prints "<program>: cannot
// write to standard output: <reason>" on standard error and returns false.
bool finishOutput(std::string_view program);
