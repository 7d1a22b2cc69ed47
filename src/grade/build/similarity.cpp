#include "similarity.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "build_box.h"
#include "files.h"
#include "line_reader.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

// The most of sim_c++'s output read back: far more than the N(N-1) short
// lines of a class, far less than would trouble memory.
constexpr std::size_t mostOutput = 16 << 20;

// What sim_c++ may take: CPU time a little past the wall-clock timeout, and
// memory far past its 6 bytes a token.
constexpr std::uint64_t mostMemoryMiB = 2048;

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

// Runs the tester in its box over the texts' files in `texts` and returns
// its output, or "" with error set. The report is written beside the folder,
// which the box shows alone, read-only.
std::string runTester(const std::string& tester, std::size_t count, const fs::path& texts,
                      std::chrono::milliseconds timeout, std::string& error) {
    const std::string name = fs::path(tester).filename().string();
    if (::access(tester.c_str(), X_OK) != 0) {
        error = "cannot run " + tester + ": " + std::strerror(errno);
        return "";
    }
    const auto seconds =
        static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(timeout).count());
    BoxedStep step;
    step.command = {tester, "-p", "-a", "-e", "-T", "-r", std::to_string(similarityRunTokens),
                    "-t",   "1"};
    for (std::size_t i = 0; i < count; ++i) {
        step.command.push_back(std::to_string(i) + ".cpp");
    }
    step.directory = texts.string();
    step.log = (texts.parent_path() / "report.txt").string();
    step.what = name;
    step.limits.cpuSeconds = seconds + 1;
    step.limits.wallSeconds = seconds;
    step.limits.memoryMiB = mostMemoryMiB;
    step.limits.fileMiB = 1;  // it writes no file; its /tmp is as small
    step.limits.logBytes = mostOutput;
    const BoxEnd end = runBoxed(step, error);
    if (!error.empty()) {
        return "";
    }
    const std::string report = readTextFile(step.log).value_or("");
    switch (end) {
        case BoxEnd::done: break;
        case BoxEnd::wallTime:
            error = name + " did not finish within " + std::to_string(seconds) + " s";
            return "";
        case BoxEnd::failed: {
            const std::string said = firstLine(report);
            error = name + " failed" + (said.empty() ? "" : ": " + said);
            return "";
        }
        case BoxEnd::cpuTime:
        case BoxEnd::memory:
        case BoxEnd::fileSize: error = limitPassed(end, step.limits, name); return "";
    }
    // Past its limit, the log keeps its start and end and says how much it
    // left out between: longer than the limit.
    if (report.size() > mostOutput) {
        error = name + "'s report is larger than " + std::to_string(mostOutput >> 20) + " MiB";
        return "";
    }
    return report;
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
    // The texts in a folder of their own: all that the tester's box shows it.
    const fs::path shown = folder.path() / "texts";
    std::error_code made;
    fs::create_directory(shown, made);
    if (made) {
        result.error = "cannot make " + shown.string() + ": " + made.message();
        return result;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const fs::path file = shown / (std::to_string(i) + ".cpp");
        std::ofstream out(file, std::ios::binary);
        out << texts[i].text;
        if (!out.flush()) {
            result.error = "cannot write " + file.string();
            return result;
        }
    }
    const std::string report = runTester(tester, texts.size(), shown, timeout, result.error);
    if (!result.error.empty()) {
        return result;
    }
    for (const std::string_view said : linesOf(report)) {
        ShareLine line;
        if (readShareLine(said, line) && line.from < texts.size() && line.of < texts.size() &&
            line.from != line.of && line.share <= 100) {
            SourceTwin& twin = result.twins[line.from];
            const int share = static_cast<int>(line.share);
            if (share > twin.share || (share == twin.share && share > 0 && line.of < twin.twin)) {
                twin = {line.of, share};
            }
        }
    }
    return result;
}

}  // namespace vacuum::grade
