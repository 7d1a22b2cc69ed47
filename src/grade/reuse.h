#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grade_options.h"
#include "submissions.h"

namespace vacuum::grade {

// Grading again: a submission's results are reused when its files, every
// setting and the build it is built against are what they were.

// Where a submission's copy of its files is kept, in its results folder.
inline constexpr std::string_view sourceFolder = "source";
// The folder of a results folder that holds its submission's object files.
inline constexpr std::string_view objectsFolder = "objects";
// The file that records how the results in a folder were made.
inline constexpr std::string_view stampFile = "graded.txt";

// The files that keep how long a submission's build and its evaluation took,
// in seconds: those of the grading that made the results, kept when they are
// reused.
inline constexpr std::string_view buildSecondsFile = "build-seconds.txt";
inline constexpr std::string_view evaluationSecondsFile = "evaluation-seconds.txt";

// Returns 64-bit FNV-1a of the bytes, as 16 hexadecimal digits.
std::string fingerprint(std::string_view bytes);

// Returns the fingerprint of the build that submissions are built against:
// the compiler and its flags, and the bytes of every object and library
// linked. Files that cannot be read count as empty.
std::string buildIdentity();

// Returns the fingerprint of a program file's bytes.
std::string programIdentity(const std::string& path);

// Returns the record of what a build depends on: the build's identity and,
// for a submission, which of its files is the source.
std::string buildRecord(std::string_view identity, std::string_view source);

// Returns the record of the settings that decide an evaluation's results: the
// rooms, the first seed, the limits and the budget of timed-out rooms (not
// --jobs).
std::string settingsRecord(const GradeOptions& options);

// How much of an earlier grading in a results folder still holds.
enum class Reuse : std::uint8_t {
    none,   // grade afresh
    build,  // the same build: evaluate it again
    all,    // the same build and settings, or a build that failed the same way
};

// Tells how much of the grading in the folder can be reused: its stamp's
// records must match, for a submission its copy must hold exactly its files
// (the same names, the same bytes, each read by descriptor as it was listed),
// and the results reused must be there.
// Sets status to the one saved.
Reuse reusable(const std::string& folder, const std::string& build, const std::string& settings,
               const Submission* submission, std::string& status);

// Removes what an earlier grading left in the folder (but the build and the
// copy of the files when `keepBuild`), then copies the submission's files
// into its source folder, each read by descriptor as it was listed
// (copyListed), and makes its objects folder empty. A file that is no longer
// the one listed (a link, a hard link, a fifo or another file now) sets
// `refused` to the submission's refusal (copyRefusal) and leaves no copy.
// Returns "" or what went wrong on the grader's side.
std::string prepareFolder(const std::string& folder, const Submission* submission, bool keepBuild,
                          std::string& refused);

// Saves the records and the status once a grading's results are all
// written. Returns "" or what went wrong.
std::string saveStamp(const std::string& folder, const std::string& build,
                      const std::string& settings, std::string_view status);

// Writes `seconds`, with one decimal, into the folder's `file`. Returns "" or
// what went wrong.
std::string saveSeconds(const std::string& folder, std::string_view file, double seconds);

// Returns the seconds that the folder's `file` keeps, as saveSeconds wrote
// them, or "" when it is missing or holds anything else.
std::string readSeconds(const std::string& folder, std::string_view file);

}  // namespace vacuum::grade
