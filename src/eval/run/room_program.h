#pragma once

#include <string>
#include <string_view>

namespace vacuum {

// The room program that an evaluation runs: found, copied once into sealed
// memory and checked before any room starts, so that the program exec'd for
// every room is the one checked, whatever becomes of its file, even changed
// in place.

// Opens the file at `path`, copies it into a memory file sealed against any
// change (memfd_create, F_SEAL_SHRINK|F_SEAL_GROW|F_SEAL_WRITE|F_SEAL_SEAL),
// and checks that the copy is a room program: an executable ELF file for this
// machine, linked statically (no interpreter, whose code would run before
// the room program's own), that carries the room program's note. The file
// must be executable by this process. Returns the copy's descriptor
// (close-on-exec), from which every room's program is exec'd, or -1 with a
// one-line refusal in `refusal` that names the file.
int openRoomProgram(const std::string& path, std::string& refusal);

// Returns the path of the file `name` in the folder of the running program,
// found through /proc/self/exe, or else through `argv0`.
std::string besideThisProgram(const char* argv0, std::string_view name);

}  // namespace vacuum
