/*
 * Cuts a room's standard error into prefixed, escaped lines and bounds how much is passed on,
 * first per room, then for the whole evaluation. StderrRelay counts raw bytes, before prefix and
 * escapes are added; StderrCap counts finished lines, prefixes included. StderrRelay's finish()
 * also resets its count, so it belongs after the room's last take().
 */
#include "stderr_relay.h"

#include <algorithm>

#include "safe_text.h"

namespace vacuum {

std::string StderrRelay::take(std::string_view bytes) {
    // The inner min keeps the subtraction from wrapping once seen_ is past the limit. With 65530
    // bytes seen, 10 more find room for 6, and finish() reports the other 4.
    const std::uint64_t room = maxRelayedBytes - std::min(seen_, maxRelayedBytes);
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

std::string_view StderrCap::pass(std::string_view lines) {
    std::size_t kept = 0;
    // One dropped line closes the cap for good, so a shorter later line cannot slip in after a
    // gap.
    if (droppedLines_ == 0) {
        for (std::size_t end = lines.find('\n', kept); end != std::string_view::npos;
             end = lines.find('\n', kept)) {
            if (passed_ + (end + 1 - kept) > limit_) {
                break;
            }
            passed_ += end + 1 - kept;
            kept = end + 1;
        }
    }
    const std::string_view dropped = lines.substr(kept);
    if (!dropped.empty()) {
        if (droppedLines_ == 0) {
            cutIn_ = std::string(dropped.substr(0, dropped.find(": ")));
        }
        droppedBytes_ += dropped.size();
        droppedLines_ +=
            static_cast<std::uint64_t>(std::count(dropped.begin(), dropped.end(), '\n'));
    }
    return lines.substr(0, kept);
}

std::string StderrCap::finish() const {
    if (droppedLines_ == 0) {
        return "";
    }
    // A limit of 1048576 reads as 1024 KiB, but 1500 as 1500 bytes, since whole KiB would misstate
    // it.
    const std::uint64_t kib = limit_ / 1024;
    const std::string limit =
        kib * 1024 == limit_ ? std::to_string(kib) + " KiB" : std::to_string(limit_) + " bytes";
    return "vacuum-eval: standard error cut at " + limit + ", in " + safeText(cutIn_) + ": " +
           std::to_string(droppedLines_) + (droppedLines_ == 1 ? " more line, " : " more lines, ") +
           std::to_string(droppedBytes_) + (droppedBytes_ == 1 ? " byte" : " bytes") +
           ", dropped\n";
}

}  // namespace vacuum
