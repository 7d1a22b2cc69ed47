#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "build_box.h"

// Building submissions into evaluators of their own: each compiled with the
// build's compiler and flags, confined (see confine.h) and linked against
// vacuum-eval's main and libraries, which are not rebuilt, several at once.

// One submission to build.
struct BuildTask {
    std::string folder;   // where its files are, and where the compiler runs
    std::string source;   // its .cpp file, relative to folder
    std::string program;  // the evaluator to make
    std::string log;      // the file that takes the compiler's output
    std::string objects;  // the folder for its object files, as compiled and as confined
};

// How one build went.
struct BuildOutcome {
    bool built = false;
    std::string firstError;  // for a failed build, the first error line of its log
};

// Returns the command that compiles the task's source into an object: the
// compiler, the build's flags with -Wall -Wextra, the task's folder and the
// frame's folder on the include path.
std::vector<std::string> compileCommand(const BuildTask& task);

// Returns the command that links the confined object into the task's
// program, with vacuum-eval's main and libraries.
std::vector<std::string> linkCommand(const BuildTask& task);

// Returns every argument of the commands that is the same for every task, and
// the files it links, one per line: what a submission's build depends on
// besides its own files.
std::string buildSettings();

// Returns the line of a build's log that tells why it failed: the last line
// vacuum-grade added ("vacuum-grade: " and why, such as a limit the build
// passed), without that prefix; else the first line of the compiler's output
// that tells an error: one with ": error:" (file:line:col: error: ...), the
// assembler's ": Error:" or one telling an undefined reference, else the first that says "error",
// else the first that is not empty, else "the build failed and said nothing".
std::string firstErrorLine(std::string_view log);

// Builds the tasks, at most `jobs` at once: compiles each, confines its
// object, and links it, the compile and the link each in a box of its own
// with the limits given (see build_box.h); returns how each went, in the
// tasks' order. A build past a limit fails, the limit named. An object
// that cannot be confined fails its build, the refusal in its log and as
// its first error. Calls `built` with the count done after each. When a build
// cannot even start, sets error and returns after the builds already started.
std::vector<BuildOutcome> buildAll(const std::vector<BuildTask>& tasks, std::uint64_t jobs,
                                   const BoxLimits& limits,
                                   const std::function<void(std::size_t)>& built,
                                   std::string& error);
