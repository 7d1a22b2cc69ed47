/*
 * Streams the replay page to disk as rooms finish, so memory holds little more than one buffer of
 * it. The constructor writes the template up to the data marker and opens the JSON object, add
 * appends one room per line, and finish closes the object, writes the rest of the template and
 * puts the file in place. Text gathers in buffer_ and goes out in blocks of at least 64 KiB until
 * finish. The first failure is kept in error_, after which add does nothing and later text is
 * dropped.
 */
#include "replay.h"

#include <algorithm>
#include <utility>

#include "json.h"
#include "page_template.h"
#include "replay_assets.h"
#include "room_log.h"
#include "safe_text.h"

namespace vacuum {

namespace {

constexpr std::string_view pageName = "replay";
static_assert(pageFits(replayPageHtml, replayPageScript, pageName),
              "the page's HTML lacks a marker, or its script holds \"</\" or \"<!--\"");
// The template's lines that the writer replaces by the data and the script.
const PageMarkers markers = pageMarkers(pageName);

// Output is collected in a buffer and written once it holds this much.
constexpr std::size_t flushSize = 1 << 16;

// Figures that depend on a completed run are written as null unless the outcome is ok, so a reader
// can tell unknown from zero. Efficiency also needs a move: an ok run with totalMoves 0 gives
// "efficiency":null but still a numeric score.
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
    // Written without appendFigure, which ends each entry with a comma that JSON forbids after the
    // last one.
    appendKey(out, "leastMoves");
    appendInt(out, result.leastMoves);
    out += '}';
}

// Appends the template from `from` up to `to`, with the script marker, if it
// lies there, replaced by the script.
void appendTemplate(std::string& out, std::size_t from, std::size_t to) {
    // The script marker is found only if it lies wholly within this piece. The two calls cut the
    // template at the data marker, so the script may stand on either side of it.
    const std::string_view part = replayPageHtml.substr(from, to - from);
    const std::size_t marker = part.find(markers.script);
    if (marker == std::string_view::npos) {
        appendWithSharedParts(out, part);
        return;
    }
    appendWithSharedParts(out, part.substr(0, marker));
    out += scriptOpen;
    out += replayPageScript;
    out += scriptClose;
    appendWithSharedParts(out, part.substr(marker + markers.script.size()));
}

}  // namespace

ReplayWriter::ReplayWriter(std::string path, Numbering numbering, std::string_view roomFile,
                           std::string_view strategyName)
    : path_(std::move(path)), file_(std::make_unique<AtomicFile>(path_)), numbering_(numbering) {
    // failed() reads the reason from file_, so it must run before the pointer is dropped. A null
    // file_ then turns add and finish into no-ops.
    if (!file_->failure().empty()) {
        failed();
        file_ = nullptr;
        return;
    }
    const std::size_t marker = replayPageHtml.find(markers.data);
    appendTemplate(buffer_, 0, marker);
    buffer_ += markers.dataOpen;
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
    buffer_ += ',';
    buffer_ += replayRoomsOpen;
    buffer_ += '\n';
    write(false);
}

ReplayWriter::~ReplayWriter() = default;

void ReplayWriter::add(const RoomRecord& room) {
    if (file_ == nullptr || !error_.empty() || rooms_ >= maxReplayRooms) {
        return;
    }
    const RoomResult& result = room.result;
    if (rooms_ > 0) {
        // The separator goes before each room but the first, so no comma trails the last one,
        // whichever room that proves to be.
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
    // The total is never reported below what the log holds. With 10 requests kept, a count of 12
    // gives 12 and movesCut true, while a count of 0 gives 10 and movesCut false.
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
    // Also the answer to a second call, since the first one drops file_ even when it succeeds.
    if (file_ == nullptr) {
        return false;
    }
    buffer_ += '\n';
    buffer_ += replayRoomsClose;
    // Resumes just past the data marker, where the constructor stopped; replayRoomsClose has
    // already closed the data's script element.
    const std::size_t marker = replayPageHtml.find(markers.data) + markers.data.size();
    appendTemplate(buffer_, marker, replayPageHtml.size());
    write(true);
    // A page whose writes failed is not placed, and vanishes.
    if (!file_->place()) {
        failed();
    }
    file_ = nullptr;
    return error_.empty();
}

// Keeps the first reason, as later failures are mostly its consequences. It needs file_ to be
// non-null.
void ReplayWriter::failed() {
    if (!error_.empty()) {
        return;
    }
    error_ = "vacuum-eval: cannot write " + path_ + ": " + file_->failure();
    if (file_->failure() == notARegularFile) {
        error_ += " (a page replaces only a regular file)";
    }
}

void ReplayWriter::write(bool all) {
    if (!error_.empty()) {
        // Dropping the text keeps the buffer from growing once nothing more can be written.
        buffer_.clear();
        return;
    }
    if (!all && buffer_.size() < flushSize) {
        return;
    }
    if (!file_->write(buffer_)) {
        failed();
    }
    buffer_.clear();
}

}  // namespace vacuum
