#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grade_options.h"
#include "submissions.h"

// Grading again: a submission's results are reused when its files, every
// setting and the build it is built against are what they were.

// Where a submission's copy of its files is kept, in its results folder.
inline constexpr std::string_view sourceFolder = "source";
// The file that records how the results in a folder were made.
inline constexpr std::string_view stampFile = "graded.txt";

// Returns 64-bit FNV-1a of the bytes, as 16 hexadecimal digits.
std::string fingerprint(std::string_view bytes);

// Returns the fingerprint of the build that submissions are built against:
// the compiler and its flags, and the bytes of every object and library
// linked. Files that cannot be read count as empty.
std::string buildIdentity();

// Returns the fingerprint of a program file's bytes.
std::string programIdentity(const std::string& path);

// Returns the record of the settings that decide a grading's results: the
// rooms, the first seed and the limits (not --jobs), and `identity`.
std::string gradingRecord(const GradeOptions& options, std::string_view identity);

// Tells whether the results folder holds a grading made with that record,
// ended with the status saved, and, for a submission, a copy of exactly its
// files (the same names, the same bytes). Sets status to the one saved.
bool unchanged(const std::string& folder, const std::string& record, const Submission* submission,
               std::string& status);

// Removes what an earlier grading left in the folder, then copies the
// submission's files into its source folder. Returns "" or what went wrong.
std::string prepareFolder(const std::string& folder, const Submission* submission);

// Saves the record and the status once a grading's results are all written.
// Returns "" or what went wrong.
std::string saveStamp(const std::string& folder, const std::string& record,
                      std::string_view status);
