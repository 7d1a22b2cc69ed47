/*
 * Turns the given paths into a checked list of submissions. findSubmissions takes them in order:
 * readSubmission tells a file from a folder and lists what it holds, then come the checks of the
 * name, of clashes with earlier submissions and of overlap with the results folder. Two kinds of
 * trouble are kept apart: a returned problem ends the whole search with an error, while a refusal
 * is stored in its submission, which stays in the list so that the others can go on. copyRefusal
 * gives refusals found at copying the same wording.
 */
#include "submissions.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <system_error>

#include "file_copy.h"
#include "results_layout.h"
#include "safe_text.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

// A path quoted for a message, made safe to show.
std::string named(const fs::path& path) {
    return "'" + safeText(path.string()) + "'";
}

// Tells whether the code point is a blank: a space of any width (Unicode's
// category Zs).
bool blank(unsigned code) {
    return code == 0x20 || code == 0xa0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200a) ||
           code == 0x202f || code == 0x205f || code == 0x3000;
}

// Returns the name's code points, or nothing when it is not well-formed UTF-8.
std::optional<std::vector<unsigned>> codePoints(std::string_view name) {
    std::vector<unsigned> codes;
    while (!name.empty()) {
        unsigned code = 0;
        const std::size_t length = decodeUtf8(name, code);
        // A length of 0 means the bytes did not decode; going on would remove nothing from the
        // name and loop forever.
        if (length == 0) {
            return std::nullopt;
        }
        codes.push_back(code);
        name.remove_prefix(length);
    }
    return codes;
}

// Tells whether the name is "reference" but for case and blanks.
bool likeReference(const std::vector<unsigned>& codes) {
    // Blanks are dropped and ASCII letters lowered, so 'Refer ENCE' folds to 'reference' and is
    // caught, while 'reference2' passes. A code point past ASCII that is not a blank rules a match
    // out at once.
    std::string folded;
    for (const unsigned code : codes) {
        if (blank(code)) {
            continue;
        }
        if (code >= 0x80) {
            return false;
        }
        folded += static_cast<char>(std::tolower(static_cast<int>(code)));
    }
    return folded == referenceName;
}

// Returns what is wrong with the name as a folder of the results and a row
// of the leaderboard, or "".
std::string nameProblem(const std::string& name) {
    // Comes first because front() and back() below need at least one code point.
    if (name.empty() || name == "." || name == "..") {
        return "has no usable name ('" + name + "')";
    }
    const std::optional<std::vector<unsigned>> codes = codePoints(name);
    if (!codes) {
        return "has a name that is not UTF-8 text";
    }
    if (std::any_of(codes->begin(), codes->end(),
                    [](unsigned code) { return code < 0x20 || (code >= 0x7f && code < 0xa0); })) {
        return "has a name with a control character";
    }
    if (std::any_of(codes->begin(), codes->end(), escapedCharacter)) {
        return "has a name with an invisible formatting character (such as a bidirectional "
               "override); rename it";
    }
    if (blank(codes->front()) || blank(codes->back())) {
        return "has a name that begins or ends with a blank; rename it";
    }
    // likeReference would catch the exact name too; testing it first gives it the plainer message.
    if (name == referenceName) {
        return "is named 'reference', the reference strategy's row; rename it";
    }
    if (likeReference(*codes)) {
        return "is named '" + name +
               "', too like 'reference', the reference strategy's row; rename it";
    }
    // Each submission gets a folder of its own name beside these files, so an equal name would
    // collide with one of them.
    if (name == leaderboardCsvFile || name == leaderboardPageFile || name == gradesFile) {
        return "is named '" + name + "', a file of the leaderboard; rename it";
    }
    if (name == studentsFolder) {
        return "is named '" + name + "', the folder of the students' own pages; rename it";
    }
    return "";
}

// The refusal of a submission that is, or holds, an entry that is not a file
// of its own (a symbolic link, a hard link, a fifo): what a link leads to is
// not the submission's, and nothing of it is copied.
std::string entryRefusal(const fs::path& entry, std::string_view why) {
    return named(entry) + " " + std::string(why) + "; a submission may hold only files of its own";
}

// Reads one path into a submission, or returns what is wrong with it.
std::string readSubmission(const fs::path& path, Submission& submission) {
    std::error_code error;
    // Follows links, so a link is sorted by what it leads to, and one that leads nowhere counts as
    // missing.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return named(path) + " does not exist";
    }
    fs::path whole = fs::absolute(path, error).lexically_normal();
    // After a trailing slash the last part is empty: 'work/a/' would have no name, and its parent
    // path 'work/a' gives 'a'. In the same way '.' takes the name of the current folder.
    if (!whole.has_filename()) {
        whole = whole.parent_path();
    }
    submission.path = path;
    // Looks at the entry itself, and at whole rather than path: with a trailing slash the system
    // would follow the link and report its target.
    const bool linked = fs::is_symlink(fs::symlink_status(whole, error));
    if (linked) {
        submission.refusal = entryRefusal(path, "is a symbolic link");
    }
    if (fs::is_regular_file(status)) {
        const std::string file = whole.filename().string();
        if (!file.ends_with(".cpp")) {
            return named(path) + " is neither a .cpp file nor a folder";
        }
        // Drops the four characters of '.cpp'. A file called just '.cpp' is left with an empty
        // name, which nameProblem turns away.
        submission.name = file.substr(0, file.size() - 4);
        // The folder as it is, so that it is opened without following a link.
        submission.root = fs::canonical(whole.parent_path(), error);
        if (error) {
            return "cannot read the folder of " + named(path) + ": " + error.message();
        }
        submission.source = file;
        // A link gets no file list, but its name, root and source are set by now, as
        // findSubmissions still checks them.
        if (linked) {
            return "";
        }
        const FolderListing listing = listFile(submission.root.string(), file);
        if (!listing.error.empty()) {
            return "cannot read " + named(path) + ": " + listing.error;
        }
        if (!listing.refused.empty()) {
            submission.refusal = entryRefusal(path, listing.refused.front().why);
            return "";
        }
        submission.listed = listing.files;
        submission.files = {file};
        return "";
    }
    if (!fs::is_directory(status)) {
        return named(path) + " is neither a .cpp file nor a folder";
    }
    submission.name = whole.filename().string();
    submission.root = whole;
    submission.folder = true;
    if (linked) {
        return "";
    }
    const FolderListing listing = listFolder(whole.string());
    if (!listing.error.empty()) {
        return "cannot read the folder " + named(path) + ": " + listing.error;
    }
    std::vector<std::string> sources;
    for (const ListedFile& file : listing.files) {
        submission.files.push_back(file.path);
        // A file called just '.cpp' has no extension in std::filesystem's terms, so it does not
        // count as a source.
        if (fs::path(file.path).extension() == ".cpp") {
            sources.push_back(file.path);
        }
    }
    // Comes before the count of sources, so that a folder with a refused entry is refused alone
    // and does not end the whole search over its number of .cpp files.
    if (!listing.refused.empty()) {
        submission.refusal =
            entryRefusal(path / listing.refused.front().path, listing.refused.front().why);
        // The first entry is named and the rest counted: three refused entries give ' (and 2
        // more)'.
        if (listing.refused.size() > 1) {
            submission.refusal += " (and " + std::to_string(listing.refused.size() - 1) + " more)";
        }
        submission.files.clear();
        // The source is kept where it is unambiguous, for the overlap check in findSubmissions;
        // otherwise it stays empty.
        submission.source = sources.size() == 1 ? sources.front() : "";
        return "";
    }
    if (sources.size() != 1) {
        // Builds the list in brackets, e.g. '2 .cpp files (a.cpp, b.cpp)'; the closing bracket is
        // added in the message, and only when there are sources.
        std::string listed;
        for (const std::string& source : sources) {
            listed += (listed.empty() ? " (" : ", ") + source;
        }
        return "the folder " + named(path) + " holds " +
               (sources.empty() ? std::string("no .cpp file")
                                : std::to_string(sources.size()) + " .cpp files" + listed + ")") +
               "; a submission folder holds exactly one";
    }
    submission.listed = listing.files;
    submission.source = sources.front();
    return "";
}

// Tells whether one path is the other or lies inside it.
bool overlap(const fs::path& a, const fs::path& b) {
    const auto within = [](const fs::path& inner, const fs::path& outer) {
        // Compares whole path parts, not characters, so '/out/ab' is not taken to lie inside
        // '/out/a'. Reaching the end of outer means that all its parts lead inner, which also
        // holds for equal paths.
        const auto [end, rest] =
            std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return end == outer.end();
    };
    return within(a, b) || within(b, a);
}

}  // namespace

std::string copyRefusal(const Submission& submission, const RefusedEntry& entry) {
    // A refused entry's path is relative to the submission's folder; for a single file, the path
    // as given already names it.
    return entryRefusal(submission.folder ? submission.path / entry.path : submission.path,
                        entry.why);
}

Submissions findSubmissions(const std::vector<std::string>& paths, const fs::path& out) {
    Submissions found;
    std::error_code error;
    // The weak form accepts a folder that does not exist yet, while links in the part that does
    // exist are resolved, so that the comparisons below see real places.
    const fs::path results = fs::weakly_canonical(fs::absolute(out, error), error);
    for (const std::string& path : paths) {
        Submission submission;
        std::string problem = readSubmission(path, submission);
        if (problem.empty()) {
            problem = nameProblem(submission.name);
            if (!problem.empty()) {
                problem = named(path) + " " + problem;
            }
        }
        if (problem.empty()) {
            for (const Submission& other : found.list) {
                // A file and a folder can clash: 'x/a.cpp' and 'y/a' are both named 'a' and would
                // share one results folder.
                if (other.name == submission.name) {
                    problem = "two submissions are named '" + submission.name +
                              "': " + named(other.path) + " and " + named(path);
                }
            }
        }
        // With --out work, the folder 'work/a' holding main.cpp is caught here: its source lies
        // inside 'work/a', where its own results would go.
        if (problem.empty() &&
            overlap(fs::weakly_canonical(submission.root / submission.source, error),
                    results / submission.name)) {
            problem = named(path) + " lies where its results would go, " +
                      named(out / submission.name) + "; choose another --out";
        }
        // Asked of folders alone, as the files beside a single .cpp file are not part of it:
        // 'work/a.cpp' with --out work passes both checks.
        if (problem.empty() && submission.folder &&
            overlap(results, fs::weakly_canonical(submission.root, error))) {
            problem =
                named(path) + " holds the results folder " + named(out) + "; choose another --out";
        }
        // The first problem ends the search and leaves the submissions accepted before it in the
        // list, so a caller must look at error before using the list.
        if (!problem.empty()) {
            found.error = "vacuum-grade: " + problem;
            return found;
        }
        found.list.push_back(std::move(submission));
    }
    return found;
}

}  // namespace vacuum::grade
