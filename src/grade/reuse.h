#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grade_options.h"
#include "results_layout.h"
#include "submissions.h"

namespace vacuum::grade {

// Grading again: a submission's results are reused when its files, every
// setting and the build it is built against are what they were.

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

// One row to grade, a submission or the reference strategy, as the reuse
// plan sets it out and the grading fills it in.
struct Grading {
    const Submission* submission = nullptr;  // nullptr for the reference
    std::string name;
    std::string folder;    // its results folder, absolute
    std::string build;     // the record of what its build depends on
    std::string settings;  // the record of the settings its results depend on
    std::string program;   // its room program
    Reuse reused = Reuse::none;
    bool built = false;
    std::string firstError;
    std::string refusal;  // why its submission is not built, as found or as copied; or ""
};

// Returns the reuse plan of a grading into `options.out`: a Grading for each
// submission, in their order, then one for the reference strategy (its room
// program `referenceProgram`), each with its folder, its records (a
// submission's build from `identity`, see buildRecord; the settings from
// settingsRecord) and how much of the earlier results in its folder it
// reuses (see reusable; none for a refused submission). A grading that
// reuses all knows whether it was built and, if not, its first error, from
// its build.log. Reads the folders; writes nothing.
std::vector<Grading> planGradings(const std::vector<Submission>& submissions,
                                  const GradeOptions& options, std::string_view identity,
                                  const std::string& referenceProgram);

// Returns the line that says what a grading reuses ("vacuum-grade: reusing
// the results of NAME: ..."), or "" when it reuses nothing said.
std::string reuseNote(const Grading& grading);

}  // namespace vacuum::grade
