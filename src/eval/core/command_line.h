#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vacuum {

// What the command lines of vacuum-eval and vacuum-grade share: the bounds
// and defaults of the limits they both set, and the reading of their words.

// The bounds of the options that set an evaluation's limits; vacuum-grade
// takes the same.
inline constexpr std::uint64_t maxTimeLimit = 86'400;            // seconds
inline constexpr std::uint64_t maxMoveRequests = 2'147'483'647;  // the largest int
inline constexpr std::uint64_t maxJobs = 1024;
inline constexpr std::uint64_t minMemoryLimit = 16;  // MiB
inline constexpr std::uint64_t maxMemoryLimit = 1'048'576;
inline constexpr std::uint64_t defaultMemoryLimit = 512;
// KiB of the rooms' standard error one evaluation passes on, in all: enough
// for a strategy's messages, far from the gigabyte that one printing in a
// loop would fill; each room's own is cut at 64 KiB first.
inline constexpr std::uint64_t defaultStderrLimit = 1024;
inline constexpr std::uint64_t maxStderrLimit = 1'048'576;
// No budget of timed-out rooms: every room is run.
inline constexpr std::uint64_t noMaxTimeouts = UINT64_MAX;

// Reads a whole number from `least` to `most`, digits only, into value and
// returns true; returns false, leaving value as it was, for anything else.
bool readNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                std::uint64_t& value);

// Returns the known option nearest to an unknown one, when it is near enough
// to be a slip of the keyboard (about one edit, a letter inserted, deleted,
// replaced or two swapped, in three letters, dashes aside), or "" when none is.
std::string_view nearestOption(std::string_view unknown, std::span<const std::string_view> known);

// Returns the number of cores this process may run on, at least 1.
std::uint64_t usableCores();

}  // namespace vacuum
