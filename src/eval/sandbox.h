#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// What confines the rooms' processes: their limits, and a system-call filter
// that allows what a computing strategy and the standard library need and
// stops anything else. The filter is installed once, in the worker that
// watches the rooms, and each room's process inherits it, adding only that
// it may signal no other process: installing a filter costs in proportion to
// its length, and this one's length per room would double a room's cost.

// The exit status of a room's process stopped by the filter; the process
// first notes the call's number where its watcher reads it.
inline constexpr int forbiddenStatus = 159;

// The descriptors a room's process writes to, besides standard output and
// error: the one that hands its move log over to its watcher.
inline constexpr int handOverFd = 3;
// The descriptor a room's process reads its watcher's answers from.
inline constexpr int handedOverFd = 4;
// The filter's program, built once.
class CallFilter {
public:
    // Builds the program, which also lets the descriptors `writable` be
    // written to (a room's process holds none of them); error() says why if
    // it cannot.
    explicit CallFilter(const std::vector<int>& writable);

    const std::string& error() const { return error_; }

    // In the worker: makes a forbidden call note its number in
    // `forbiddenCall` and end the process with forbiddenStatus, then installs
    // the filter, under which only startConfined can start a process. No way
    // back: the process can neither undo nor loosen it. Returns false if the
    // filter cannot be installed.
    bool confine(volatile int& forbiddenCall);

private:
    // confine's work, kept in a frame of its own.
    [[gnu::noinline]] bool install(volatile int& forbiddenCall);

    std::vector<sock_filter> program_;
    std::vector<std::size_t> keyAt_;  // the instructions that compare with the starting key
    std::string error_;
};

// In the confined worker: starts a room's process, as fork does. The new
// process forgets what let it start, asks to be killed when the worker ends,
// and may send signals only to itself. Returns the new process's pid in the
// worker, 0 in the new process, and -1 (errno set) if none could start.
pid_t startConfined();

// Returns the name of the system call of that number, e.g. "openat", or
// "number N" for one the system does not know.
std::string systemCallName(int number);

// Limits the calling process and those it starts: an address space of
// `memoryMiB` MiB, files (a transcript) of at most a quarter of that, and no
// core dump. Returns false if a limit cannot be set.
bool limitMemory(std::uint64_t memoryMiB);
