/*
 * Decides how much of an earlier grading in a results folder can be used again, and readies a
 * folder for the work that remains. The stamp file ties this together: saveStamp writes a build
 * record, a settings record and a status line, and reusable compares them with freshly made
 * records. planGradings makes a Grading for each submission and a last one for the reference, and
 * asks reusable about those not refused. prepareFolder clears old results, stamp included, and
 * copies the sources in again unless the build is kept.
 */
#include "reuse.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "build.h"
#include "evaluation.h"
#include "file_copy.h"
#include "files.h"
#include "fnv.h"
#include "leaderboard.h"
#include "line_reader.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

// The files a grading leaves in a results folder.
constexpr std::string_view resultFiles[] = {
    programFile,   buildLogFile,  roomsFile, summaryFile,      replayFile,
    roomsDataFile, evaluationLog, stampFile, buildSecondsFile, evaluationSecondsFile};

// Must not occur in a settings record, since reusable searches for it to skip settings that
// differ.
constexpr std::string_view statusPrefix = "status ";

// Tells whether the copy in the folder holds exactly the submission's files,
// byte for byte.
bool sameFiles(const std::string& folder, const Submission& submission) {
    const fs::path copy = fs::path(folder) / sourceFolder;
    std::size_t copied = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(copy, error), end; !error && it != end;
         it.increment(error)) {
        // Counting the files on disk catches extra ones in the copy, which the comparison of
        // listed files below would not notice.
        copied += it->is_regular_file(error);
    }
    if (error || copied != submission.files.size()) {
        return false;
    }
    for (const ListedFile& file : submission.listed) {
        std::string original;
        std::string why;
        const std::optional<std::string> kept = readTextFile((copy / file.path).string());
        // A file that cannot be read on either side counts as different; kept is tested before it
        // is dereferenced.
        if (!readListed(submission.root.string(), file, original, why) || !kept ||
            original != *kept) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string fingerprint(std::string_view bytes) {
    std::string text;
    appendFnvDigits(text, fnvAdd(fnvStart, bytes));
    return text;
}

// Adds to the settings text a fingerprint of each file named on a line starting with '/', so that
// replacing such a file under the same path still changes the identity. An unreadable file counts
// as empty. The lines are views into settings, which is why the additions go to a separate string.
std::string buildIdentity() {
    const std::string settings = buildSettings();
    std::string linked = settings;
    for (const std::string_view line : linesOf(settings)) {
        if (line.starts_with('/')) {
            linked += fingerprint(readTextFile(std::string(line)).value_or(""));
        }
    }
    return fingerprint(linked);
}

std::string programIdentity(const std::string& path) {
    return fingerprint(readTextFile(path).value_or(""));
}

// The closing newline matters because reusable compares by prefix: without it, source 12 would
// match a stamp for source 123, and the reference's empty source would match any.
std::string buildRecord(std::string_view identity, std::string_view source) {
    return "build " + std::string(identity) + "\nsource " + std::string(source) + "\n";
}

// The record is compared as one text, so a changed value, a new line or another order makes
// earlier evaluations count as differing, while their builds can still be reused.
std::string settingsRecord(const GradeOptions& options) {
    return "rooms " + std::to_string(options.rooms) + "\nfirst-seed " +
           std::to_string(options.firstSeed) + "\ntime-limit " + std::to_string(options.timeLimit) +
           "\nmemory-limit " + std::to_string(options.memoryLimit) + "\nmax-moves " +
           std::to_string(options.maxMoves) + "\nmax-timeouts " +
           (options.maxTimeouts == noMaxTimeouts ? std::string("none")
                                                 : std::to_string(options.maxTimeouts)) +
           "\nstderr-limit " + std::to_string(options.stderrLimit) + "\n";
}

// Peels the stamp from the front: the build record must match, the settings record may differ, and
// the status line must close it. Differing settings cost the evaluation but not the build.
Reuse reusable(const std::string& folder, const std::string& build, const std::string& settings,
               const Submission* submission, std::string& status) {
    const std::optional<std::string> stamp = readTextFile(folder + "/" + std::string(stampFile));
    if (!stamp || !stamp->starts_with(build)) {
        return Reuse::none;
    }
    std::string_view rest = std::string_view(*stamp).substr(build.size());
    const bool sameSettings = rest.starts_with(settings);
    if (sameSettings) {
        rest.remove_prefix(settings.size());
    } else {
        // If no status line is found, find returns npos and the minimum empties rest, so the next
        // test refuses the stamp.
        rest.remove_prefix(std::min(rest.size(), rest.find(statusPrefix)));
    }
    // The newline shows that the stamp was written to its end, and makes rest longer than the
    // prefix, so the subtraction below cannot wrap.
    if (!rest.starts_with(statusPrefix) || !rest.ends_with("\n")) {
        return Reuse::none;
    }
    // For a 9-character rest "status X\n" this takes 9 - 7 - 1 = 1 character, the X. The status is
    // set even if a later check returns none, so it counts only with another answer.
    status = std::string(rest.substr(statusPrefix.size(), rest.size() - statusPrefix.size() - 1));
    if (submission != nullptr && !sameFiles(folder, *submission)) {
        return Reuse::none;
    }
    const auto present = [&](std::string_view file) { return fs::exists(fs::path(folder) / file); };
    // A failed build is reused whole even when the settings differ, since there was no program to
    // evaluate under them; its log must still be there to quote. Any other unknown status is
    // refused.
    if (status != builtStatus) {
        return status == notBuiltStatus && present(buildLogFile) ? Reuse::all : Reuse::none;
    }
    // The reference runs from its own path, so no program is expected in its folder.
    if (submission != nullptr && !present(programFile)) {
        return Reuse::none;
    }
    // A folder graded before the rooms' data was written is evaluated afresh.
    return sameSettings && present(roomsFile) && present(replayFile) && present(roomsDataFile)
               ? Reuse::all
               : Reuse::build;
}

// Returns an error text, or an empty one on success. A submission whose files changed is reported
// through refused instead, so a caller must look at both.
std::string prepareFolder(const std::string& folder, const Submission* submission, bool keepBuild,
                          std::string& refused) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return "vacuum-grade: cannot make " + folder + ": " + error.message();
    }
    for (const std::string_view file : resultFiles) {
        // A kept build keeps its program, log and time. The stamp goes in either case, so a
        // grading cut short leaves none for reusable to accept.
        if (!keepBuild ||
            (file != programFile && file != buildLogFile && file != buildSecondsFile)) {
            fs::remove(fs::path(folder) / file, error);
        }
    }
    if (submission == nullptr || keepBuild) {
        return "";
    }
    const fs::path copy = fs::path(folder) / sourceFolder;
    // Files since dropped from the submission must not linger, as sameFiles would count them.
    fs::remove_all(copy, error);
    const fs::path objects = fs::path(folder) / objectsFolder;
    fs::remove_all(objects, error);
    fs::create_directories(objects, error);
    if (error) {
        return "vacuum-grade: cannot make " + objects.string() + ": " + error.message();
    }
    for (const ListedFile& file : submission->listed) {
        const fs::path target = copy / file.path;
        fs::create_directories(target.parent_path(), error);
        const int to =
            error ? -1 : ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        std::string why;
        // failed is 0 on success, an errno value for a system failure, and negative when
        // copyListed turns the file down. If the folder could not be made, open was never called,
        // so the code comes from error rather than errno.
        int failed = to < 0 ? (error ? error.value() : errno)
                            : copyListed(submission->root.string(), file, to, why);
        // close can report a write error that came late. It runs even after a failed copy, but its
        // errno is taken only if nothing failed earlier, so the first cause is the one reported.
        if (to >= 0 && ::close(to) != 0 && failed == 0) {
            failed = errno;
        }
        if (failed < 0) {
            // Changed since it was listed: refused, and nothing of it kept.
            refused = copyRefusal(*submission, {file.path, why});
            fs::remove_all(copy, error);
            return "";
        }
        if (failed != 0) {
            return "vacuum-grade: cannot copy " + (submission->root / file.path).string() + " to " +
                   target.string() + ": " + std::strerror(failed);
        }
    }
    return "";
}

// Writes the parts in the order reusable peels them off. Save it after the results, since reusable
// checks most of those only for presence.
std::string saveStamp(const std::string& folder, const std::string& build,
                      const std::string& settings, std::string_view status) {
    return writeTextFile(folder + "/" + std::string(stampFile),
                         build + settings + std::string(statusPrefix) + std::string(status) + "\n");
}

// Writes one decimal and a newline, 12.34 as "12.3\n", the form readSeconds accepts.
std::string saveSeconds(const std::string& folder, std::string_view file, double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f\n", seconds);
    return writeTextFile(folder + "/" + std::string(file), text);
}

// Returns the number as text without its newline, or an empty text if the file is missing or has
// another form. The shortest accepted is "0.0\n", 4 characters.
std::string readSeconds(const std::string& folder, std::string_view file) {
    const std::optional<std::string> text = readTextFile(folder + "/" + std::string(file));
    if (!text || text->size() < 4 || text->back() != '\n') {
        return "";
    }
    const std::string number = text->substr(0, text->size() - 1);
    const std::size_t point = number.find('.');
    // Exactly one digit may follow the point: in "12.3" the point is at 2 and the size is 4.
    const bool digits = point != std::string::npos && point > 0 && point + 2 == number.size() &&
                        std::all_of(number.begin(), number.end(),
                                    [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    // "1.." passes the tests above, so a second point is looked for here.
    return digits && number.find('.', point + 1) == std::string::npos ? number : "";
}

std::vector<Grading> planGradings(const std::vector<Submission>& submissions,
                                  const GradeOptions& options, std::string_view identity,
                                  const std::string& referenceProgram) {
    std::vector<Grading> gradings;
    for (const Submission& submission : submissions) {
        Grading grading;
        // Points into the caller's vector, which must outlive the gradings and not be resized
        // meanwhile.
        grading.submission = &submission;
        grading.name = submission.name;
        grading.build = buildRecord(identity, submission.source);
        grading.refusal = submission.refusal;
        gradings.push_back(grading);
    }
    // A null submission marks the reference. It has no source to record, so its program's
    // fingerprint alone tells whether it changed.
    Grading reference;
    reference.name = referenceName;
    reference.program = referenceProgram;
    reference.build = buildRecord(programIdentity(reference.program), "");
    gradings.push_back(reference);

    const std::string settings = settingsRecord(options);
    for (Grading& grading : gradings) {
        grading.settings = settings;
        // Absolute, since the compiler runs in the submission's folder.
        grading.folder = (fs::absolute(options.out) / grading.name).string();
        if (grading.submission != nullptr) {
            grading.program = grading.folder + "/" + std::string(programFile);
        }
        std::string status;
        grading.reused = grading.refusal.empty() ? reusable(grading.folder, grading.build, settings,
                                                            grading.submission, status)
                                                 : Reuse::none;
        // With nothing to reuse, the reference still counts as built, since it comes as a program,
        // and a submission does not. Otherwise the stamp's status decides.
        grading.built =
            grading.reused == Reuse::none ? grading.submission == nullptr : status == builtStatus;
        // A failed build reused whole is not compiled again, so its first error is read from the
        // kept log.
        if (grading.reused == Reuse::all && !grading.built) {
            grading.firstError = firstErrorLine(
                readTextFile(grading.folder + "/" + std::string(buildLogFile)).value_or(""));
        }
    }
    return gradings;
}

std::string reuseNote(const Grading& grading) {
    const std::string what = grading.submission != nullptr ? "its files" : "the reference";
    // The settings are named only for a built program, because a failed build is reused even when
    // they differ.
    if (grading.reused == Reuse::all) {
        return "vacuum-grade: reusing the results of " + grading.name + ": " + what +
               (grading.built ? " and the settings are unchanged" : " are unchanged");
    }
    if (grading.reused == Reuse::build && grading.submission != nullptr) {
        return "vacuum-grade: reusing the build of " + grading.name + ": " + what +
               " are unchanged";
    }
    return "";
}

}  // namespace vacuum::grade
