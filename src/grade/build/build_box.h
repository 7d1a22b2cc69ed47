#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vacuum::grade {

// One build step (a compiler's or a linker's command) run under bubblewrap,
// with its limits, and how it ended; and, boxed the same way, any other
// program run over a submission's files (sim_c++, over copies of the sources).
//
// A submission's source is hostile input to the compiler, the assembler and
// the linker: an #include or an .incbin reads any file it names, a file can
// include itself for ever, /dev/zero has no end, .fill writes as much as it
// asks. So each step runs in a box of its own that shows it only the
// toolchain (/usr/bin, /usr/lib, /usr/lib64, /usr/libexec, /usr/include and
// the /bin, /lib, /lib64 links), read-only, and what its command names:
// the folder it runs in (the submission's copy), read-only; the top-level
// headers of each folder it puts on the include path (-I, -isystem, -iquote,
// -idirafter); each file it names by an absolute path, each folder of -L and,
// for the build's compiler outside /usr, the folder above its own (for
// another program outside /usr, the program itself), read-only; and the
// folder of each "-o PATH", writable. /tmp is an empty space of its own, /dev
// holds only null, zero, full, random, urandom and tty (no pseudo-terminal,
// whose reader would wait for ever), and there is no /proc, /etc or /home,
// no network, no controlling terminal (opening /dev/tty fails at once), no
// capability and no environment but PATH and the locale's variables. The
// step's processes stop when vacuum-grade does.
//
// vacuum-grade forks a watcher for each step, which starts bwrap with the
// limits set and takes the step's output through a pipe: it keeps the start
// and the end of it, ends the step at its wall time, and decides how it
// ended from what it saw itself (its own clock, the CPU time of every process
// of the step) and, for a step that failed, from what the tools said (a
// limit on memory or on a file's size makes them fail with words of their
// own). It then writes the log, the limit passed last, and removes the
// output of a step that failed.

// The limits of one step.
struct BoxLimits {
    std::uint64_t cpuSeconds = 60;    // CPU time of each of its processes
    std::uint64_t wallSeconds = 180;  // the whole step, on the watcher's clock
    std::uint64_t memoryMiB = 1024;   // address space of each of its processes
    std::uint64_t fileMiB = 64;       // the size of each file it writes, and of its /tmp
    std::uint64_t logBytes = 262144;  // its output kept in the log, start and end
};

// Returns the limits as a line "build-limits CPU WALL MEMORY FILE LOG", for
// the record of what a build depends on.
std::string limitsRecord(const BoxLimits& limits);

// One step to run.
struct BoxedStep {
    std::vector<std::string> command;  // the program first; its paths absolute or in `directory`
    std::string directory;             // where it runs: the submission's copy, read-only
    std::string log;                   // the file its output goes to, written by the watcher
    bool append = false;               // add to the end of the log instead of emptying it first
    BoxLimits limits;
    std::string what = "the build";  // what runs, as the line of a limit passed names it
};

// How a step ended.
enum class BoxEnd : std::uint8_t {
    done,      // it succeeded
    failed,    // it failed within its limits
    cpuTime,   // a process of it passed its CPU time
    wallTime,  // it passed its wall time and was stopped
    memory,    // a process of it ran out of its memory
    fileSize,  // it wrote a file past its size limit
};

// Returns "" when builds can be confined: the bwrap found when the project
// was configured (or `bwrap`, when given) is there and starts a box that runs
// the build's compiler. Else returns "cannot confine the builds: " and why,
// e.g. "bwrap not found; install Debian's bubblewrap".
std::string boxUnavailable(std::string_view bwrap = {});

// Returns bwrap's arguments for the step, before its command: the
// namespaces, the environment and every folder and file it is shown.
std::vector<std::string> boxArguments(const BoxedStep& step);

// Starts the step's watcher, which runs the step as told above and ends with
// a status that boxEnd reads. Returns its process id, or -1 with error set to
// "cannot run a build: reason".
pid_t startBoxed(const BoxedStep& step, std::string& error);

// Returns how a step ended, from its watcher's wait status.
BoxEnd boxEnd(int waitStatus);

// Returns the line that names the limit a step passed, e.g. "the build
// passed its 60 s of CPU time" (`what` first), or "" for a step done or
// failed.
std::string limitPassed(BoxEnd end, const BoxLimits& limits, std::string_view what = "the build");

// Runs the step to its end and returns how it ended, or sets error as
// startBoxed does and returns BoxEnd::failed.
BoxEnd runBoxed(const BoxedStep& step, std::string& error);

}  // namespace vacuum::grade
