#include "replay.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "file_copy.h"
#include "replay_assets.h"
#include "safe_text.h"
#include "shared_page_assets.h"

namespace vacuum {

namespace {

// The template's lines that the writer replaces by the data and the script.
constexpr std::string_view dataMarker = "<!-- vacuum-replay data -->";
constexpr std::string_view scriptMarker = "<!-- vacuum-replay script -->";
constexpr std::string_view dataOpen = R"(<script type="application/json" id="vacuum-replay">)";
constexpr std::string_view scriptOpen = "<script>";
constexpr std::string_view scriptClose = "</script>";

static_assert(pageHolds(replayPageHtml, dataMarker), "the page's HTML lacks the data marker");
static_assert(pageHolds(replayPageHtml, scriptMarker), "the page's HTML lacks the script marker");
// Inside a script element either would end the script or confuse the parser.
static_assert(!pageHolds(replayPageScript, "</"), "the page's script must not hold \"</\"");
static_assert(!pageHolds(replayPageScript, "<!--"), "the page's script must not hold \"<!--\"");
static_assert(pageHolds(replayPageHtml, sharedStyleMarker),
              "the page's HTML lacks the shared style's marker");
static_assert(pageHolds(replayPageHtml, sharedScriptMarker),
              "the page's HTML lacks the shared script's marker");
static_assert(!pageHolds(sharedPageStyle, "</"), "the shared style must not hold \"</\"");
static_assert(!pageHolds(sharedPageScript, "</"), "the shared script must not hold \"</\"");
static_assert(!pageHolds(sharedPageScript, "<!--"), "the shared script must not hold \"<!--\"");

// Output is collected in a buffer and written once it holds this much.
constexpr std::size_t flushSize = 1 << 16;
// Names tried beside the target, to replace it by a rename, before giving up.
constexpr int temporaryTries = 100;

void appendKey(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendFigures(std::string& out, const RoomResult& result) {
    const Figures& f = result.figures;
    const bool ok = result.outcome == Outcome::ok;
    const auto appendFigure = [&](std::string_view key, int value, bool known) {
        appendKey(out, key);
        if (known) {
            appendInt(out, value);
        } else {
            out += "null";
        }
        out += ',';
    };
    out += '{';
    appendFigure("garbageTotal", f.garbageTotal, true);
    appendFigure("obstaclesTotal", f.obstaclesTotal, true);
    appendFigure("garbageSweptUp", f.garbageSweptUp(), ok);
    appendFigure("garbageMissed", f.garbageMissed, ok);
    appendFigure("obstaclesMissing", f.obstaclesMissing, ok);
    appendFigure("totalMoves", f.totalMoves, ok);
    appendFigure("efficiency", f.efficiency(), ok && f.totalMoves > 0);
    appendFigure("score", f.score(), ok);
    appendFigure("garbageReachable", result.garbageReachable, true);
    appendKey(out, "leastMoves");
    appendInt(out, result.leastMoves);
    out += '}';
}

// Appends the template from `from` up to `to`, with the script marker, if it
// lies there, replaced by the script.
void appendTemplate(std::string& out, std::size_t from, std::size_t to) {
    const std::string_view part = replayPageHtml.substr(from, to - from);
    const std::size_t marker = part.find(scriptMarker);
    if (marker == std::string_view::npos) {
        appendWithSharedParts(out, part);
        return;
    }
    appendWithSharedParts(out, part.substr(0, marker));
    out += scriptOpen;
    out += replayPageScript;
    out += scriptClose;
    appendWithSharedParts(out, part.substr(marker + scriptMarker.size()));
}

std::string errorText(const std::string& path, int error) {
    return "vacuum-eval: cannot write " + path + ": " + std::strerror(error);
}

// Returns the folder that holds the file at path.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns 0 if a file can be made in the folder, or the error number that
// says why not.
int whyNoFileIn(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Blocks every signal that can be blocked while it lives, so that no signal
// ends the program between two steps that must both be taken.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

}  // namespace

void appendWithSharedParts(std::string& out, std::string_view part) {
    for (;;) {
        const std::size_t style = part.find(sharedStyleMarker);
        const std::size_t script = part.find(sharedScriptMarker);
        const std::size_t marker = std::min(style, script);
        if (marker == std::string_view::npos) {
            out += part;
            return;
        }
        out += part.substr(0, marker);
        if (marker == style) {
            out += "<style>";
            out += sharedPageStyle;
            out += "</style>";
            part.remove_prefix(marker + sharedStyleMarker.size());
        } else {
            out += scriptOpen;
            out += sharedPageScript;
            out += scriptClose;
            part.remove_prefix(marker + sharedScriptMarker.size());
        }
    }
}

ReplayWriter::ReplayWriter(std::string path, Numbering numbering, std::string_view roomFile,
                           std::string_view strategyName)
    : path_(std::move(path)), numbering_(numbering) {
    // The page takes the place of a file of that name by a rename, which
    // would also replace a device, a FIFO or an empty folder.
    struct stat target {};
    if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        error_ = "vacuum-eval: cannot write " + path_ +
                 ": not a regular file (a page replaces only a regular file)";
        return;
    }
    // A file without a name in the target's folder: it vanishes with the
    // program, however that ends, until place() names it through /proc.
    const std::string folder = folderOf(path_);
    const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
    int descriptor = nameable ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (!nameable ||
        (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
        // Without /proc, or where the file system (or the kernel) keeps no
        // such file, the page is kept in memory and copied beside the target
        // once whole. The folder is checked now, so that a page that cannot
        // be written is refused before any room runs.
        if (const int error = whyNoFileIn(folder); error != 0) {
            error_ = errorText(path_, error);
            return;
        }
        descriptor = ::memfd_create("vacuum-eval replay page", MFD_CLOEXEC);
        inMemory_ = true;
    }
    if (descriptor < 0) {
        error_ = errorText(path_, errno);
        return;
    }
    file_ = ::fdopen(descriptor, "w");
    if (file_ == nullptr) {
        error_ = errorText(path_, errno);
        ::close(descriptor);
        return;
    }
    // The writer collects large pieces itself.
    std::setvbuf(file_, nullptr, _IONBF, 0);

    const std::size_t marker = replayPageHtml.find(dataMarker);
    appendTemplate(buffer_, 0, marker);
    buffer_ += dataOpen;
    buffer_ += "{\"source\":";
    if (numbering == Numbering::file) {
        buffer_ += "\"file\",\"file\":";
        appendJsonString(buffer_, roomFile);
    } else {
        buffer_ += "\"seeds\"";
    }
    if (!strategyName.empty()) {
        buffer_ += ",\"name\":";
        appendJsonString(buffer_, safeText(strategyName));
    }
    buffer_ += ",\"refusedRunsKept\":";
    appendInt(buffer_, maxRefusedRuns);
    buffer_ += ",\"rooms\":[\n";
    write(false);
}

ReplayWriter::~ReplayWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void ReplayWriter::add(const RoomRecord& room) {
    if (file_ == nullptr || !error_.empty() || rooms_ >= maxReplayRooms) {
        return;
    }
    const RoomResult& result = room.result;
    if (rooms_ > 0) {
        buffer_ += ",\n";
    }
    ++rooms_;
    buffer_ += '{';
    appendKey(buffer_, "seed");
    appendInt(buffer_, result.number);
    if (numbering_ == Numbering::file) {
        buffer_ += ',';
        appendKey(buffer_, "line");
        appendInt(buffer_, result.line);
    }
    buffer_ += ',';
    appendKey(buffer_, "start");
    buffer_ += '[';
    appendInt(buffer_, room.startRow);
    buffer_ += ',';
    appendInt(buffer_, room.startCol);
    buffer_ += "],";
    appendKey(buffer_, "room");
    appendSquares(buffer_, room.room);
    buffer_ += ',';
    appendKey(buffer_, "moves");
    const std::span<const MoveRequest> logged = shownEntries(room.moves);
    appendLog(buffer_, logged);
    buffer_ += ',';
    const std::uint64_t kept = requestsKept(logged);
    const std::uint64_t requested = std::max<std::uint64_t>(room.movesRequested, kept);
    appendKey(buffer_, "movesRequested");
    appendInt(buffer_, requested);
    buffer_ += ',';
    appendKey(buffer_, "movesCut");
    buffer_ += requested > kept ? "true," : "false,";
    appendKey(buffer_, "outcome");
    appendJsonString(buffer_, outcomeName(result.outcome));
    buffer_ += ',';
    appendKey(buffer_, "detail");
    appendJsonString(buffer_, safeText(result.detail));
    buffer_ += ',';
    appendKey(buffer_, "figures");
    appendFigures(buffer_, result);
    buffer_ += '}';
    if (buffer_.size() >= flushSize) {
        write(false);
    }
}

bool ReplayWriter::finish() {
    if (file_ == nullptr) {
        return false;
    }
    buffer_ += "\n]}";
    buffer_ += scriptClose;
    const std::size_t marker = replayPageHtml.find(dataMarker) + dataMarker.size();
    appendTemplate(buffer_, marker, replayPageHtml.size());
    write(true);
    if (std::fflush(file_) != 0 && error_.empty()) {
        error_ = errorText(path_, errno);
    }
    const bool placed = error_.empty() && place();
    // Closing the file frees it unless place() gave it a name.
    if (std::fclose(file_) != 0 && error_.empty()) {
        error_ = errorText(path_, errno);
    }
    file_ = nullptr;
    return placed && error_.empty();
}

bool ReplayWriter::place() {
    // Between a name beside the target and the rename onto it, no signal may
    // end the program and leave that name behind.
    const SignalsHeld held;
    // A page in memory is copied under a name of its own first, so that the
    // target never holds part of it.
    int error = inMemory_ ? EEXIST : name(path_);
    if (error != EEXIST) {
        if (error != 0) {
            error_ = errorText(path_, error);
        }
        return error == 0;
    }
    // The target exists: the page gets a name of its own beside it, then
    // takes the target's place in one rename, so the old page stays whole
    // until then.
    std::string temporary;
    for (int attempt = 0; attempt < temporaryTries && error == EEXIST; ++attempt) {
        temporary = path_ + ".tmp";
        if (attempt > 0) {
            appendInt(temporary, attempt);
        }
        error = name(temporary);
    }
    if (error == 0 && std::rename(temporary.c_str(), path_.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
    }
    if (error != 0) {
        error_ = errorText(path_, error);
    }
    return error == 0;
}

int ReplayWriter::name(const std::string& name) {
    const int descriptor = ::fileno(file_);
    if (inMemory_) {
        const int named = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (named < 0) {
            return errno;
        }
        int error = ::lseek(descriptor, 0, SEEK_SET) == 0 ? copyToEnd(descriptor, named) : errno;
        if (::close(named) != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(name.c_str());
        }
        return error;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

void ReplayWriter::write(bool all) {
    if (!error_.empty()) {
        buffer_.clear();
        return;
    }
    if (!all && buffer_.size() < flushSize) {
        return;
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        error_ = errorText(path_, errno);
    }
    buffer_.clear();
}

}  // namespace vacuum
