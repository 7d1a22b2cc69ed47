#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vacuum {

// A room's standard error as the evaluator passes it on: whole lines, each
// named by its room and made safe to show (see safeLines: a control or
// formatting character becomes a visible escape, tabs stay), and no more than
// a fixed amount of it from one room.

// Bytes of one room's standard error that are passed on; the rest is counted.
inline constexpr std::uint64_t maxRelayedBytes = 64 * 1024;

class StderrRelay {
public:
    // Relays for the room that `prefix` names, e.g. "seed 17: ".
    explicit StderrRelay(std::string prefix) : prefix_(std::move(prefix)) {}

    // Takes the next bytes the room wrote and returns the lines they end, each
    // prefixed, made safe and ending in a newline; a line not yet ended is kept.
    std::string take(std::string_view bytes);

    // Ends the room's standard error: returns its last line if no newline
    // ended it, then, if more than maxRelayedBytes came, the line
    // "PREFIX(K more bytes of standard error cut)".
    std::string finish();

private:
    std::string prefix_;
    std::string line_;        // the line being read, not yet ended
    std::uint64_t seen_ = 0;  // bytes taken in all
};

// The rooms' standard error of one whole evaluation as it is passed on: the
// relayed lines of every room, up to a total; past it the lines are dropped,
// counted, and said in one line at the end.
class StderrCap {
public:
    // Passes at most `limit` bytes in all.
    explicit StderrCap(std::uint64_t limit) : limit_(limit) {}

    // Takes relayed lines (whole lines, each starting with its room's
    // prefix, as StderrRelay returns them) and returns those that still fit
    // under the limit, whole, in order; once one does not fit, none after it
    // passes.
    std::string_view pass(std::string_view lines);

    // Returns "" when nothing was dropped, else the one line that says where
    // the standard error was cut and how much was dropped: "vacuum-eval:
    // standard error cut at 1024 KiB, in seed 17: 300 more lines, 6000 bytes,
    // dropped".
    std::string finish() const;

private:
    std::uint64_t limit_;
    std::uint64_t passed_ = 0;        // bytes passed
    std::uint64_t droppedBytes_ = 0;  // bytes dropped
    std::uint64_t droppedLines_ = 0;  // lines dropped
    std::string cutIn_;               // the room of the first line dropped, e.g. "seed 17"
};

}  // namespace vacuum
