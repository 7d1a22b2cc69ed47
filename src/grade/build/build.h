#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "build_box.h"

namespace vacuum::grade {

// Building submissions into room programs of their own: each compiled with
// the build's compiler and flags, its object checked (no code of it may run
// in the C library's start), and linked statically with the room side and
// the frame, which are not rebuilt, several at once. A room program
// holds nothing of the evaluator, which runs it in confined rooms only.

// One submission to build.
struct BuildTask {
    std::string folder;   // where its files are, and where the compiler runs
    std::string source;   // its .cpp file, relative to folder
    std::string program;  // the room program to make
    std::string log;      // the file that takes the compiler's output
    std::string objects;  // the folder for its object file
};

// How one build went.
struct BuildOutcome {
    bool built = false;
    std::string firstError;  // for a failed build, the first error line of its log
    double seconds = 0;      // its wall time, from the compile's start to the link's end
};

// Returns the command that compiles the task's source into an object: the
// compiler, the build's flags with -Wall -Wextra, the task's folder and the
// frame's folder on the include path.
std::vector<std::string> compileCommand(const BuildTask& task);

// Returns the command that checks the compiled object before it is linked
// (vacuum-room-check, see src/room_side/object_check.h), naming the source
// in its refusal.
std::vector<std::string> checkCommand(const BuildTask& task);

// Returns the command that links the compiled object into the task's room
// program, with the room side's objects and the frame's library, statically.
std::vector<std::string> linkCommand(const BuildTask& task);

// Returns every argument of the commands that is the same for every task, the
// files it links and the evaluator that runs the programs, one per line: what
// a submission's results depend on besides its own files.
std::string buildSettings();

// Returns the line of a build's log that tells why it failed: the last line
// vacuum-grade added ("vacuum-grade: " and why, such as a limit the build
// passed), without that prefix; else the first line of the compiler's output
// that tells an error: one with ": error:" (file:line:col: error: ...), the
// assembler's ": Error:" or one telling an undefined reference, else the first that says "error",
// else the first that is not empty, else "the build failed and said nothing".
std::string firstErrorLine(std::string_view log);

// Returns the warnings a build's log tells: its lines that hold ": warning: "
// (file:line:col: warning: ..., or the linker's or the driver's own), but for
// the lines of source the compiler quotes below a diagnostic, which start
// with a blank. A log cut past its limit counts what it kept.
std::size_t countWarnings(std::string_view log);

// Builds the tasks, at most `jobs` at once: compiles each, checks its object
// and links it, each step in a box of its own with the limits given (see
// build_box.h); returns how each went, in the tasks' order. A build past a
// limit fails, the limit named. Calls `built` with the count done after
// each. When a build
// cannot even start, sets error and returns after the builds already started.
std::vector<BuildOutcome> buildAll(const std::vector<BuildTask>& tasks, std::uint64_t jobs,
                                   const BoxLimits& limits,
                                   const std::function<void(std::size_t)>& built,
                                   std::string& error);

}  // namespace vacuum::grade
