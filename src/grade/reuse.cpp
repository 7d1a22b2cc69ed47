#include "reuse.h"

#include <filesystem>
#include <system_error>

#include "build.h"
#include "evaluation.h"
#include "files.h"

namespace fs = std::filesystem;

namespace {

// The files a grading leaves in a results folder.
constexpr std::string_view resultFiles[] = {"vacuum-eval", "build.log",   roomsFile, summaryFile,
                                            replayFile,    evaluationLog, stampFile};

constexpr std::string_view statusPrefix = "status ";

}  // namespace

std::string fingerprint(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    constexpr char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (std::size_t i = 16; i-- > 0; hash >>= 4) {
        text[i] = hex[hash & 0xfu];
    }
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

std::string gradingRecord(const GradeOptions& options, std::string_view identity) {
    return "rooms " + std::to_string(options.rooms) + "\nfirst-seed " +
           std::to_string(options.firstSeed) + "\ntime-limit " + std::to_string(options.timeLimit) +
           "\nmemory-limit " + std::to_string(options.memoryLimit) + "\nmax-moves " +
           std::to_string(options.maxMoves) + "\nbuild " + std::string(identity) + "\n";
}

bool unchanged(const std::string& folder, const std::string& record, const Submission* submission,
               std::string& status) {
    const std::optional<std::string> stamp = readTextFile(folder + "/" + std::string(stampFile));
    if (!stamp || !stamp->starts_with(record)) {
        return false;
    }
    std::string_view rest = std::string_view(*stamp).substr(record.size());
    if (!rest.starts_with(statusPrefix) || !rest.ends_with("\n")) {
        return false;
    }
    status = std::string(rest.substr(statusPrefix.size(), rest.size() - statusPrefix.size() - 1));
    if (submission == nullptr) {
        return true;
    }
    // The copy must hold exactly the submission's files, byte for byte.
    const fs::path copy = fs::path(folder) / sourceFolder;
    std::size_t copied = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(copy, error), end; !error && it != end;
         it.increment(error)) {
        copied += it->is_regular_file(error);
    }
    if (error || copied != submission->files.size()) {
        return false;
    }
    for (const std::string& file : submission->files) {
        const std::optional<std::string> original =
            readTextFile((submission->root / file).string());
        const std::optional<std::string> kept = readTextFile((copy / file).string());
        if (!original || !kept || *original != *kept) {
            return false;
        }
    }
    return true;
}

std::string prepareFolder(const std::string& folder, const Submission* submission) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return "vacuum-grade: cannot make " + folder + ": " + error.message();
    }
    for (const std::string_view file : resultFiles) {
        fs::remove(fs::path(folder) / file, error);
    }
    const fs::path copy = fs::path(folder) / sourceFolder;
    fs::remove_all(copy, error);
    if (submission == nullptr) {
        return "";
    }
    for (const std::string& file : submission->files) {
        const fs::path target = copy / file;
        fs::create_directories(target.parent_path(), error);
        if (!error) {
            fs::copy_file(submission->root / file, target, fs::copy_options::overwrite_existing,
                          error);
        }
        if (error) {
            return "vacuum-grade: cannot copy " + (submission->root / file).string() + " to " +
                   target.string() + ": " + error.message();
        }
    }
    return "";
}

std::string saveStamp(const std::string& folder, const std::string& record,
                      std::string_view status) {
    return writeTextFile(folder + "/" + std::string(stampFile),
                         record + std::string(statusPrefix) + std::string(status) + "\n");
}
