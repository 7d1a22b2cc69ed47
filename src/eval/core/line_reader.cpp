/*
 * Splits text into lines at '\n', either a whole string at once or a file through one buffer that
 * next() scans and refill() tops up. The bytes from start_ to end_ are read but not yet handed
 * out; refill() shifts them to the front and may reallocate the buffer, which is why a line's view
 * does not outlive the following call.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstring>

namespace vacuum {

namespace {

constexpr std::size_t readChunk = 1 << 20;  // bytes read from the file at a time

}  // namespace

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a newline end is npos and substr takes the whole rest: "a\n\nb" gives "a", ""
        // and "b".
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

LineReader::LineReader(const std::string& path, std::size_t maxLength)
    : file_(std::fopen(path.c_str(), "rb")), maxLength_(maxLength) {
    if (file_ == nullptr) {
        error_ = errno;
        atEnd_ = true;
        return;
    }
    buffer_.resize(readChunk);
}

LineReader::~LineReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool LineReader::next(std::string_view& line) {
    if (file_ == nullptr) {
        return false;
    }
    for (;;) {
        const char* begin = buffer_.data() + start_;
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
        if (newline != nullptr) {
            line = std::string_view(begin, static_cast<std::size_t>(newline - begin));
            start_ += line.size() + 1;
            ended_ = true;
            return !checkLength(line.size());
        }
        // Tested before reading on, so a line that never ends stops the loop once past maxLength_
        // instead of growing the buffer further.
        if (checkLength(end_ - start_)) {
            return false;
        }
        if (atEnd_) {
            if (start_ == end_) {
                return false;
            }
            line = std::string_view(begin, end_ - start_);
            // Leaves nothing unread, so the next call returns false.
            start_ = end_;
            ended_ = false;
            return true;
        }
        refill();
    }
}

bool LineReader::checkLength(std::size_t length) {
    tooLong_ = length > maxLength_;
    return tooLong_;
}

void LineReader::refill() {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    // A line longer than the buffer makes it grow.
    if (end_ == buffer_.size()) {
        buffer_.resize(2 * buffer_.size());
    }
    // Cleared so that an older error is not taken for this read's; EIO stands in if a failed read
    // sets none.
    errno = 0;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    sawBytes_ = sawBytes_ || got > 0;
    end_ += got;
    if (got == 0) {
        atEnd_ = true;
        if (std::ferror(file_) != 0) {
            error_ = errno != 0 ? errno : EIO;
        }
    }
}

}  // namespace vacuum
