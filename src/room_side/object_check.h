#pragma once

#include <span>
#include <string>
#include <string_view>

// The check of a strategy's compiled object before any room program is
// linked from it. A room program's server runs right after the C library's
// own start, and rooms are copies of it: sound only if none of the
// strategy's code runs in that start. In a static link it could, through an
// indirect function (its resolver runs in the start), a name of the C
// library or its companions defined again (the object's definition is taken
// over the library's, and the start calls or reads it), or a section that
// the start reads or runs (.preinit_array, one that lands among the indirect
// functions' relocations, or any the link places by its own rules). So an
// object may hold only the sections that the link places with ordinary code,
// data, their thread-local data, initializers, unwinding tables, notes of
// its own and debugging information; no indirect function; and no symbol
// but a local one with a name of those libraries.
//
// The bytes are hostile: every offset, size and count is checked against
// them before it is used.

// Returns "" when the bytes are a relocatable x86-64 ELF object that a room
// program may be linked from; else one line that says why not, naming the
// symbol or section, e.g. "defines 'time', a name that the C library uses:
// rename it or make it static". `runtimeNames` holds, sorted, every name
// that the C library's start and the libraries linked with it (libc, libm,
// libgcc, libgcc_eh, the start files) define or refer to.
std::string checkObject(std::string_view bytes, std::span<const std::string_view> runtimeNames);

// Returns the name as a message may show it: printable ASCII kept, every
// other byte as \xNN, at most 80 characters of it then "...".
std::string shownName(std::string_view name);
