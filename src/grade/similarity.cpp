#include "similarity.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>

#include "files.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The most of sim_c++'s output read back: far more than the N(N-1) short
// lines of a class, far less than would trouble memory.
constexpr std::uintmax_t mostOutput = 16 << 20;

// What sim_c++ may take: CPU time a little past the wall-clock timeout, and
// memory far past its 6 bytes a token.
constexpr rlim_t mostMemory = rlim_t{2} << 30;

// The endings of the files compared.
constexpr std::array<std::string_view, 11> sourceEndings = {
    ".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".hh", ".hxx", ".inl", ".ipp", ".tpp"};

bool isSource(std::string_view file) {
    return std::any_of(sourceEndings.begin(), sourceEndings.end(),
                       [&](std::string_view ending) { return file.ends_with(ending); });
}

// Reads a whole number of decimal digits at the front of `text`, then drops
// it and `after` from the front. Returns false when either is not there.
bool take(std::string_view& text, std::size_t& number, std::string_view after) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    if (!text.starts_with(after)) {
        return false;
    }
    text.remove_prefix(after.size());
    return true;
}

// One line of sim_c++'s percentages: text `from` consists for `share` % of
// text `of`.
struct ShareLine {
    std::size_t from = 0;
    std::size_t share = 0;
    std::size_t of = 0;
};

// Reads a line "I.cpp consists for P % of J.cpp material"; false for any other.
bool readShareLine(std::string_view line, ShareLine& read) {
    return take(line, read.from, ".cpp consists for ") && take(line, read.share, " % of ") &&
           take(line, read.of, ".cpp material") && line.empty();
}

// Waits for the process to end, killing it past the deadline. Returns its
// wait status, or nothing when it was killed for taking too long.
std::optional<int> waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Returns the first line of the text, "" for none.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A temporary folder made with mkdtemp, removed with what it holds when the
// object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& under) {
        std::string pattern = (fs::path(under) / "vacuum-grade-similarity-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    fs::path path_;
    std::string error_;
};

// Runs the tester in the folder over the texts' files and returns its
// output, or "" with error set.
std::string runTester(const std::string& tester, std::size_t texts, const fs::path& folder,
                      std::chrono::milliseconds timeout, std::string& error) {
    ProgramStart start;
    start.arguments = {tester, "-p", "-a", "-e", "-T", "-r", std::to_string(similarityRunTokens),
                       "-t",   "1"};
    for (std::size_t i = 0; i < texts; ++i) {
        start.arguments.push_back(std::to_string(i) + ".cpp");
    }
    start.directory = folder.string();
    start.output = (folder / "report.txt").string();
    start.errors = (folder / "errors.txt").string();
    const pid_t pid = startProgram(start, error);
    if (pid < 0) {
        return "";
    }
    // Its CPU time and memory capped as soon as it runs (posix_spawn returns
    // once the program is executed, before it has read a file).
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout).count() + 1;
    const struct rlimit cpu = {static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
    const struct rlimit memory = {mostMemory, mostMemory};
    ::prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
    ::prlimit(pid, RLIMIT_AS, &memory, nullptr);
    const std::optional<int> status = waitUntil(pid, std::chrono::steady_clock::now() + timeout);
    const std::string name = fs::path(tester).filename().string();
    if (!status) {
        error = name + " did not finish within " +
                std::to_string(std::chrono::ceil<std::chrono::seconds>(timeout).count()) + " s";
        return "";
    }
    if (const int exit = exitStatus(*status); exit != 0) {
        const std::string said = firstLine(readTextFile(start.errors).value_or(""));
        error = name + " failed (exit status " + std::to_string(exit) + ")" +
                (said.empty() ? "" : ": " + said);
        return "";
    }
    std::error_code sized;
    if (fs::file_size(start.output, sized) > mostOutput || sized) {
        error = name + "'s report is missing or larger than " + std::to_string(mostOutput >> 20) +
                " MiB";
        return "";
    }
    return readTextFile(start.output).value_or("");
}

}  // namespace

std::string findSimilarityTester() {
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string_view folder = folders.substr(at, colon - at);
        at = colon + 1;
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = (fs::path(folder) / similarityTester).string();
        struct stat status = {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

std::string submissionSource(const Submission& submission, const std::string& copy) {
    std::string text;
    for (const std::string& file : submission.files) {
        if (!isSource(file)) {
            continue;
        }
        // Only the submission's own files: nothing reached through a link,
        // which could name any file of the grader's.
        bool linked = false;
        fs::path at = copy;
        for (const fs::path& part : fs::path(file)) {
            at /= part;
            std::error_code failed;
            linked = linked || fs::is_symlink(fs::symlink_status(at, failed)) || failed;
        }
        if (!linked) {
            text += readTextFile(at.string()).value_or("");
        }
        text += '\n';
    }
    return text;
}

Similarity compareSources(const std::string& tester, const std::vector<SourceText>& texts,
                          const std::string& scratch, std::chrono::milliseconds timeout) {
    Similarity result;
    result.twins.resize(texts.size());
    if (texts.size() < 2) {
        return result;
    }
    const ScratchFolder folder(scratch);
    if (folder.path().empty()) {
        result.error = "cannot make a temporary folder in " + scratch + ": " + folder.error();
        return result;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const fs::path file = folder.path() / (std::to_string(i) + ".cpp");
        std::ofstream out(file, std::ios::binary);
        out << texts[i].text;
        if (!out.flush()) {
            result.error = "cannot write " + file.string();
            return result;
        }
    }
    const std::string report =
        runTester(tester, texts.size(), folder.path(), timeout, result.error);
    if (!result.error.empty()) {
        return result;
    }
    std::string_view rest = report;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        ShareLine line;
        if (readShareLine(rest.substr(0, end), line) && line.from < texts.size() &&
            line.of < texts.size() && line.from != line.of && line.share <= 100) {
            SourceTwin& twin = result.twins[line.from];
            const int share = static_cast<int>(line.share);
            if (share > twin.share || (share == twin.share && share > 0 && line.of < twin.twin)) {
                twin = {line.of, share};
            }
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return result;
}
