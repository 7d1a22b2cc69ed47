#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// What confines a room program's processes: their limits, and the
// system-call filter that allows what a computing strategy, the C and C++
// libraries' start and the room program's server need, and stops anything
// else. The evaluator's child that becomes the server installs it and execs
// the room program, the one exec it allows; each room adds a filter of its
// own before anything of the C library or the strategy runs (see
// src/room_side/server.cpp), which takes away exec, new processes, signals to
// other processes and SIGSYS's handler.

// The filter's program, built once.
class CallFilter {
public:
    // Builds the program; error() says why if it cannot.
    CallFilter();

    const std::string& error() const { return error_; }

    // In the evaluator's child that is about to exec the room program from
    // programFd: forbids gaining privileges and installs the filter. No way
    // back. Calls nothing that allocates. Returns false if it cannot.
    bool install() const;

private:
    std::vector<sock_filter> program_;
    std::string error_;
};

// Returns the name of the system call of that number, e.g. "openat", or
// "number N" for one the system does not know.
std::string systemCallName(int number);

// Limits the calling process and those it starts: an address space of
// `memoryMiB` MiB, files (a transcript) of at most a quarter of that, and no
// core dump. Calls nothing that allocates. Returns false if a limit cannot
// be set.
bool limitMemory(std::uint64_t memoryMiB);
