#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vacuum::grade {

// Other programs started without a shell, so that no file name can be taken
// for anything but itself.

// How to start one program.
struct ProgramStart {
    std::vector<std::string> arguments;  // the program's path first
    std::string directory;               // where it runs; empty for here
    std::string output;                  // the file its standard output goes to
    std::string errors;   // the file its standard error goes to; empty for the same as output
    bool append = false;  // add to the end of the output file instead of emptying it first
};

// Starts the program with standard input from /dev/null. Returns its process
// id, or -1 with error set to "cannot run PROGRAM: reason".
pid_t startProgram(const ProgramStart& start, std::string& error);

// Returns how a program that ended did so: its exit status, or 128 plus the
// signal that ended it.
int exitStatus(int waitStatus);

}  // namespace vacuum::grade
