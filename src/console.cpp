/*
 * Composes a line in a fixed buffer and hands it to std::cout, where a text too long for the
 * buffer goes directly. end() flushes and keeps the errno of the first failure it sees.
 * finishOutput() reports that failure once it has flushed both std::cout and C's stdout, so it
 * belongs after the last line.
 */
#include "console.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// errno of the first failed write to std::cout, 0 while none has failed.
int firstWriteError = 0;

void noteWriteResult() {
    if (!std::cout && firstWriteError == 0) {
        firstWriteError = errno;
    }
}

}  // namespace

void Line::sendAhead() {
    std::cout.write(text_.data(), static_cast<std::streamsize>(size_));
    size_ = 0;
}

Line& Line::operator<<(std::string_view text) {
    reserve(text.size());
    // reserve() has already written out what was composed, so a text of 129 characters or more can
    // bypass the 128-character buffer and still come out in order.
    if (text.size() > text_.size()) {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        return *this;
    }
    text.copy(text_.data() + size_, text.size());
    size_ += text.size();
    return *this;
}

Line& Line::operator<<(int value) {
    constexpr std::size_t longestInt = 11;  // "-2147483648"
    reserve(longestInt);
    const auto result = std::to_chars(text_.data() + size_, text_.data() + text_.size(), value);
    size_ = static_cast<std::size_t>(result.ptr - text_.data());
    return *this;
}

void Line::end() {
    *this << '\n';
    std::cout.write(text_.data(), static_cast<std::streamsize>(size_));
    size_ = 0;
    std::cout.flush();
    noteWriteResult();
}

bool finishOutput(std::string_view program) {
    std::cout.flush();
    noteWriteResult();
    const bool stdioFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (std::cout && !stdioFailed) {
        return true;
    }
    if (firstWriteError == 0) {
        firstWriteError = errno;
    }
    std::cerr << program << ": cannot write to standard output";
    if (firstWriteError != 0) {
        std::cerr << ": " << std::strerror(firstWriteError);
    }
    std::cerr << '\n';
    return false;
}
