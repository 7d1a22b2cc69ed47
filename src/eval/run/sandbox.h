#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vacuum {

// What confines a room program's processes: their limits, and the
// system-call filter that allows what a computing strategy, the C and C++
// libraries' start and the room program's server need. Every other call
// stops in the kernel, before it runs, and waits for the watcher, which reads
// it from the filter's listener: who made it, which call, its arguments. The
// watcher lets these run when the right process makes them: the evaluator's
// child's one exec of the room program, the server's start of a room, a
// room's signal to itself, and the server's while the C library starts. It
// ends the process that made any other, naming the call. Nothing the process does to its own
// signals, their mask or handlers, changes that: no signal is involved.

// The filter's program, built once.
class CallFilter {
public:
    // Builds the program; error() says why if it cannot.
    CallFilter();

    const std::string& error() const { return error_; }

    // In the evaluator's child that is about to exec the room program from
    // programFd: forbids gaining privileges and installs the filter. No way
    // back. Returns the filter's listener (closed on exec), or -1 if it
    // cannot install it. Calls nothing that allocates.
    int install() const;

private:
    std::vector<sock_filter> program_;
    std::string error_;
};

// Sends the listener over a Unix socket, as one byte that carries it. Calls
// nothing that allocates. Returns false if it cannot.
bool handOver(int socket, int listener);

// Receives a listener sent by handOver, close-on-exec; returns -1 if none
// came (the sender ended first).
int takeOver(int socket);

// A call that the filter stopped, as the listener hands it over. It waits
// in its process until it is answered or the process ends.
struct StoppedCall {
    std::uint64_t id = 0;             // the listener's own number for it
    pid_t pid = 0;                    // the process (thread) that made it
    std::uint32_t arch = 0;           // its calling convention, an AUDIT_ARCH_ value
    int number = 0;                   // its number in that convention
    std::uint64_t arguments[6] = {};  // its arguments as made
};

// Takes the next stopped call from the listener and returns true. Returns
// false if there is none to take, without waiting when poll reported the
// listener readable: the call was withdrawn as its process ended.
bool takeStoppedCall(int listener, StoppedCall& call);

// Lets the call run as it was made. Returns false if it was withdrawn.
bool letRun(int listener, const StoppedCall& call);

// Answers the call with the error, without running it.
void refuse(int listener, const StoppedCall& call, int error);

// Whether the call is the evaluator's child's exec of the room program:
// execveat(programFd, "", ..., AT_EMPTY_PATH).
bool execsTheRoomProgram(const StoppedCall& call);

// Whether the call starts a room as the room program's server does: clone
// with exactly roomCloneFlags.
bool startsARoom(const StoppedCall& call);

// Whether the call sends a signal to the process that made it and to no
// other: kill, tkill or tgkill aimed at its own pid.
bool signalsItself(const StoppedCall& call);

// Says what a room did that the filter stopped: "forbidden system call
// NAME" (of the 32-bit or x32 calls, if one of those), and for the common
// kinds what the runtime was asked to do, e.g. "forbidden system call clone:
// a room may not start a thread". NAME is "number N" for a call the system
// does not know.
std::string forbiddenCallText(const StoppedCall& call);

// Limits the calling process and those it starts: an address space of
// `memoryMiB` MiB, files (a transcript) of at most a quarter of that, and no
// core dump. Calls nothing that allocates. Returns false if a limit cannot
// be set.
bool limitMemory(std::uint64_t memoryMiB);

}  // namespace vacuum
