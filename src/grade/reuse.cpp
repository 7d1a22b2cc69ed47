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

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

// The files a grading leaves in a results folder.
constexpr std::string_view resultFiles[] = {
    "vacuum-room", "build.log",   roomsFile, summaryFile,      replayFile,
    roomsDataFile, evaluationLog, stampFile, buildSecondsFile, evaluationSecondsFile};

constexpr std::string_view statusPrefix = "status ";

// Tells whether the copy in the folder holds exactly the submission's files,
// byte for byte.
bool sameFiles(const std::string& folder, const Submission& submission) {
    const fs::path copy = fs::path(folder) / sourceFolder;
    std::size_t copied = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(copy, error), end; !error && it != end;
         it.increment(error)) {
        copied += it->is_regular_file(error);
    }
    if (error || copied != submission.files.size()) {
        return false;
    }
    for (const ListedFile& file : submission.listed) {
        std::string original;
        std::string why;
        const std::optional<std::string> kept = readTextFile((copy / file.path).string());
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

std::string buildIdentity() {
    const std::string settings = buildSettings();
    std::string linked = settings;
    std::size_t from = 0;
    while (from < settings.size()) {
        const std::size_t end = settings.find('\n', from);
        const std::string line = settings.substr(from, end - from);
        from = end == std::string::npos ? settings.size() : end + 1;
        if (!line.empty() && line.front() == '/') {
            linked += fingerprint(readTextFile(line).value_or(""));
        }
    }
    return fingerprint(linked);
}

std::string programIdentity(const std::string& path) {
    return fingerprint(readTextFile(path).value_or(""));
}

std::string buildRecord(std::string_view identity, std::string_view source) {
    return "build " + std::string(identity) + "\nsource " + std::string(source) + "\n";
}

std::string settingsRecord(const GradeOptions& options) {
    return "rooms " + std::to_string(options.rooms) + "\nfirst-seed " +
           std::to_string(options.firstSeed) + "\ntime-limit " + std::to_string(options.timeLimit) +
           "\nmemory-limit " + std::to_string(options.memoryLimit) + "\nmax-moves " +
           std::to_string(options.maxMoves) + "\nmax-timeouts " +
           (options.maxTimeouts == noMaxTimeouts ? std::string("none")
                                                 : std::to_string(options.maxTimeouts)) +
           "\nstderr-limit " + std::to_string(options.stderrLimit) + "\n";
}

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
        rest.remove_prefix(std::min(rest.size(), rest.find(statusPrefix)));
    }
    if (!rest.starts_with(statusPrefix) || !rest.ends_with("\n")) {
        return Reuse::none;
    }
    status = std::string(rest.substr(statusPrefix.size(), rest.size() - statusPrefix.size() - 1));
    if (submission != nullptr && !sameFiles(folder, *submission)) {
        return Reuse::none;
    }
    const auto present = [&](std::string_view file) { return fs::exists(fs::path(folder) / file); };
    if (status != "ok") {
        return status == "did-not-build" && present("build.log") ? Reuse::all : Reuse::none;
    }
    if (submission != nullptr && !present("vacuum-room")) {
        return Reuse::none;
    }
    // A folder graded before the rooms' data was written is evaluated afresh.
    return sameSettings && present(roomsFile) && present(replayFile) && present(roomsDataFile)
               ? Reuse::all
               : Reuse::build;
}

std::string prepareFolder(const std::string& folder, const Submission* submission, bool keepBuild,
                          std::string& refused) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return "vacuum-grade: cannot make " + folder + ": " + error.message();
    }
    for (const std::string_view file : resultFiles) {
        if (!keepBuild ||
            (file != "vacuum-room" && file != "build.log" && file != buildSecondsFile)) {
            fs::remove(fs::path(folder) / file, error);
        }
    }
    if (submission == nullptr || keepBuild) {
        return "";
    }
    const fs::path copy = fs::path(folder) / sourceFolder;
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
        int failed = to < 0 ? (error ? error.value() : errno)
                            : copyListed(submission->root.string(), file, to, why);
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

std::string saveStamp(const std::string& folder, const std::string& build,
                      const std::string& settings, std::string_view status) {
    return writeTextFile(folder + "/" + std::string(stampFile),
                         build + settings + std::string(statusPrefix) + std::string(status) + "\n");
}

std::string saveSeconds(const std::string& folder, std::string_view file, double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f\n", seconds);
    return writeTextFile(folder + "/" + std::string(file), text);
}

std::string readSeconds(const std::string& folder, std::string_view file) {
    const std::optional<std::string> text = readTextFile(folder + "/" + std::string(file));
    if (!text || text->size() < 4 || text->back() != '\n') {
        return "";
    }
    const std::string number = text->substr(0, text->size() - 1);
    const std::size_t point = number.find('.');
    const bool digits = point != std::string::npos && point > 0 && point + 2 == number.size() &&
                        std::all_of(number.begin(), number.end(),
                                    [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    return digits && number.find('.', point + 1) == std::string::npos ? number : "";
}

}  // namespace vacuum::grade
