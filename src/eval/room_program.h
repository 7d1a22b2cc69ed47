#pragma once

#include <string>
#include <string_view>

// The room program that an evaluation runs: found, opened once and checked
// before any room starts, so that the program exec'd for every room is the
// one checked, whatever becomes of its file.

// Opens the file at `path` for exec and checks that it is a room program: an
// executable ELF file for this machine, linked statically (no interpreter,
// whose code would run before the room program's own), that carries the
// room program's note. Returns the descriptor (close-on-exec), or -1 with a
// one-line refusal in `refusal` that names the file.
int openRoomProgram(const std::string& path, std::string& refusal);

// Returns the path of the file `name` in the folder of the running program,
// found through /proc/self/exe, or else through `argv0`.
std::string besideThisProgram(const char* argv0, std::string_view name);
