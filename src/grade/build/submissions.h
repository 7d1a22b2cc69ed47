#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "file_copy.h"

namespace vacuum::grade {

// Finding a class's submissions on disk and naming them, before anything is
// built.

// The row of the reference strategy, a name no submission may take.
inline constexpr std::string_view referenceName = "reference";

// One submission: a .cpp file, or a folder holding exactly one.
struct Submission {
    std::string name;                // the file's name without .cpp, or the folder's name
    std::filesystem::path path;      // as given
    std::filesystem::path root;      // the folder its files are taken from
    std::string source;              // its .cpp file, relative to root
    std::vector<std::string> files;  // every file of it, relative to root, sorted
    std::vector<ListedFile> listed;  // the same files as listed: which file each one is
    bool folder = false;             // handed in as a folder
    std::string refusal;             // why it is not built (a symbolic link in it), or ""
};

// The submissions found, in the order given.
struct Submissions {
    std::vector<Submission> list;
    std::string error;  // one line "vacuum-grade: ..." saying what is wrong; empty if nothing
};

// Finds the submissions at the given paths, listing each one's files by
// descriptors (listFolder). A submission that is a symbolic link, a hard
// link, or a folder holding one or anything else that is not a regular file
// or a folder (a fifo, a device, a socket), is listed without its files and
// with a refusal naming the first such entry, e.g. "'PATH' is a symbolic
// link; a submission may hold only files of its own" (with " (and N more)"
// for more): it is not built, and the others are. Refuses a
// path that is missing or
// is neither a .cpp file nor a folder, a folder with no .cpp file or several,
// a name that cannot safely name a folder of `out` or a row (empty, ".",
// "..", not UTF-8, with a control character or an invisible formatting
// character such as a bidirectional override, beginning or ending with a
// blank, or the name of the leaderboard's own files or of the folder of the
// students' pages), the name "reference"
// or one like it but for case and blanks, two submissions of one name, a
// submission whose results folder in `out` would hold it or lie inside it,
// and a folder that holds `out`. The paths in a refusal are made safe to
// show (safeText).
Submissions findSubmissions(const std::vector<std::string>& paths,
                            const std::filesystem::path& out);

// Returns the refusal of a submission one of whose files was refused when it
// was copied (it changed after it was listed, e.g. into a link), worded as
// findSubmissions words its refusals.
std::string copyRefusal(const Submission& submission, const RefusedEntry& entry);

}  // namespace vacuum::grade
