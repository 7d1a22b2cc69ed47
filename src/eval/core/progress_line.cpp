#include "progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vacuum {

namespace {

// Back to the line's start, and from the cursor to the line's end erased.
constexpr char lineStart[] = "\r";
constexpr char eraseRest[] = "\033[K";

}  // namespace

ProgressLine::ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(std::string_view text) {
    if (!shown_) {
        return;
    }
    // One write: the terminal never shows half a line.
    const std::string line = lineStart + std::string(text) + eraseRest;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (!drawn_) {
        return;
    }
    std::fprintf(stderr, "%s%s", lineStart, eraseRest);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vacuum
