/*
 * Turns standard error arriving in arbitrary pieces into prefixed whole lines: take() holds an
 * unfinished line in line_ until its newline comes, and finish() flushes what is left.
 */
#include "stderr_relay.h"

#include <algorithm>

#include "safe_text.h"

std::string StderrRelay::take(std::string_view bytes) {
    // The min stops the unsigned subtraction from wrapping once seen_ passes the limit.
    const std::uint64_t room = maxRelayedBytes - std::min(seen_, maxRelayedBytes);
    // Counts the bytes before the cut, so that finish() can tell how many were dropped.
    seen_ += bytes.size();
    bytes = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size())));
    std::string lines;
    for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
         end = bytes.find('\n')) {
        line_.append(bytes.substr(0, end));
        lines += prefix_;
        lines += safeLines(line_);
        lines += '\n';
        line_.clear();
        bytes.remove_prefix(end + 1);
    }
    line_.append(bytes);
    return lines;
}

std::string StderrRelay::finish() {
    std::string lines;
    if (!line_.empty()) {
        lines += prefix_ + safeLines(line_) + "\n";
        line_.clear();
    }
    if (seen_ > maxRelayedBytes) {
        lines += prefix_ + "(" + std::to_string(seen_ - maxRelayedBytes) +
                 " more bytes of standard error cut)\n";
    }
    seen_ = 0;
    return lines;
}
