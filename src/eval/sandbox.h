#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <string>
#include <vector>

// What confines a room's process before the strategy runs: its limits, and
// a system-call filter that allows what a computing strategy and the
// standard library need and stops anything else.

// The exit status of a room's process stopped by the filter; the process
// first notes the call's number where its watcher reads it.
inline constexpr int forbiddenStatus = 159;

// The descriptors a room's process writes to: standard output and error, and
// the one that hands its move log over to its watcher.
inline constexpr int handOverFd = 3;
// The descriptor a room's process reads its watcher's answers from.
inline constexpr int handedOverFd = 4;

// The filter, built once and installed in each room's process.
class CallFilter {
public:
    // Builds the filter's program; error() says why if it cannot.
    CallFilter();

    const std::string& error() const { return error_; }

    // In the room's process, once the room is set up: makes a forbidden call
    // note its number in `forbiddenCall` and end the process with
    // forbiddenStatus, then installs the filter, with signals allowed only to
    // the calling process. No way back: the process can neither undo nor
    // loosen it. Returns false if the filter cannot be installed.
    bool install(volatile int& forbiddenCall);

private:
    std::vector<sock_filter> program_;
    std::vector<std::size_t> pidAt_;  // the instructions that compare with the caller's pid
    std::string error_;
};

// Returns the name of the system call of that number, e.g. "openat", or
// "number N" for one the system does not know.
std::string systemCallName(int number);

// Limits the calling process: an address space of `memoryMiB` MiB and no core
// dump. Returns false if a limit cannot be set.
bool limitMemory(std::uint64_t memoryMiB);
