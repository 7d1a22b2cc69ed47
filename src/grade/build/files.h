#pragma once

#include <optional>
#include <string>

namespace vacuum::grade {

// Whole files read and written at once.

// Returns the bytes of a regular file, or nothing when it cannot be read.
std::optional<std::string> readTextFile(const std::string& path);

// Writes the bytes into a new file that takes the name `path` once whole
// (writeWholeFile), so that `path` is never left half-written and nothing is
// left behind. Returns "" or "vacuum-grade: cannot write PATH: reason".
std::string writeTextFile(const std::string& path, const std::string& bytes);

}  // namespace vacuum::grade
