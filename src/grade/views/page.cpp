/*
 * Turns the graded entries and their board into one JSON object and puts it, with a script, into
 * an HTML template. All of it grows in a single string that pageData starts and the append helpers
 * extend in place, so the order of calls is the order of the members. Two kinds of index meet
 * here: a board row k, and the entry it stands for, entries[board.entries[k]]. The board's rows,
 * its entries and the paths from studentPagePaths run in parallel, so one k reads all three.
 */
#include "page.h"

#include <algorithm>

#include "column_legend.h"
#include "json.h"
#include "leaderboard_assets.h"
#include "page_template.h"
#include "results_layout.h"
#include "safe_text.h"
#include "student_page.h"
#include "submissions.h"
#include "views.h"

namespace vacuum::grade {

namespace {

constexpr std::string_view pageName = "leaderboard";
static_assert(pageFits(leaderboardPageHtml, leaderboardPageScript, pageName),
              "the page's HTML lacks a marker, or its script holds \"</\" or \"<!--\"");

// Any outcome but ok gives null, which keeps a room that failed apart from one whose figures are
// zero.
void appendFigures(std::string& out, const RoomResult& room) {
    if (room.outcome != Outcome::ok) {
        out += "null";
        return;
    }
    // The efficiency is null for a walk of no moves, while the other figures are still written as
    // numbers.
    const Figures& f = room.figures;
    out += "{\"garbageSweptUp\":" + std::to_string(f.garbageSweptUp()) +
           ",\"garbageMissed\":" + std::to_string(f.garbageMissed) +
           ",\"obstaclesMissing\":" + std::to_string(f.obstaclesMissing) +
           ",\"totalMoves\":" + std::to_string(f.totalMoves) + ",\"efficiency\":" +
           (f.totalMoves > 0 ? std::to_string(f.efficiency()) : std::string("null")) +
           ",\"score\":" + std::to_string(f.score()) + "}";
}

// The walk, the result and the detail come from three separate lists of an entry, so the caller
// has to pass the same room's item of each.
void appendWalk(std::string& out, const ShownWalk& walk, const RoomResult& room,
                const std::string& detail) {
    out += "{\"moves\":";
    appendJsonString(out, walk.moves);
    appendNumberMember(out, "movesRequested", walk.movesRequested);
    out += walk.movesCut ? ",\"movesCut\":true" : ",\"movesCut\":false";
    out += ",\"outcome\":";
    appendJsonString(out, walk.outcome);
    out += ",\"detail\":";
    appendJsonString(out, detail);
    out += ",\"figures\":";
    appendFigures(out, room);
    out += '}';
}

// Returns the path of a submission's file in the results folder.
std::string inFolder(const std::string& name, std::string_view file) {
    return name + "/" + std::string(file);
}

// Appends ,"key":"path" for a file of the results folder, or ,"key":null.
void appendPathMember(std::string& out, std::string_view key, const std::string& path) {
    // The comma comes first, so this can only follow a member already written and cannot open an
    // object.
    out += ',';
    appendKey(out, key);
    // Callers pass an empty path to say that there is no such file.
    if (path.empty()) {
        out += "null";
    } else {
        appendJsonString(out, path);
    }
}

// The most of one source the page holds; past it the rest is cut, and said.
constexpr std::size_t mostSourceShown = 256 * 1024;

// Appends ,"copies":[...],"sources":[...]: each row that is flagged, with its
// source twin and its walk twin, and the sources of the rows that a source
// flag pairs, each at most mostSourceShown bytes.
void appendCopies(std::string& out, const Leaderboard& board, const std::vector<Entry>& entries) {
    // The names whose sources go into the second list. A name may be pushed twice, as when two
    // flagged rows name each other, yet its source is written once, because the loop below goes
    // through the entries and only looks names up here.
    std::vector<std::string> shown;
    out += ",\n\"copies\":[";
    bool first = true;
    for (std::size_t k = 0; k < board.rows.size(); ++k) {
        const std::string& flagged = cellOf(board, k, "flagged");
        if (flagged.empty()) {
            continue;
        }
        out += first ? "\n{" : ",\n{";
        first = false;
        const auto member = [&](std::string_view key, const std::string& value, bool comma) {
            if (comma) {
                out += ',';
            }
            appendKey(out, key);
            appendJsonString(out, value);
        };
        member("name", entries[board.entries[k]].name, false);
        member("flagged", flagged, true);
        // The flag is text, and the word source in it marks one raised on the source. Without that
        // word the source twin and share are written empty, while the walk's members are copied
        // from the board either way.
        const bool bySource = flagged.find("source") != std::string::npos;
        member("sourceTwin", bySource ? cellOf(board, k, "sourceTwin") : "", true);
        member("sourceShare", bySource ? cellOf(board, k, "sourceShare") : "", true);
        member("walkTwin", cellOf(board, k, "twin"), true);
        member("walkRooms", cellOf(board, k, "twinRooms"), true);
        out += '}';
        // Both halves of the pair are noted, so the twin's source is listed even where its own row
        // has no source flag.
        if (bySource) {
            shown.push_back(entries[board.entries[k]].name);
            shown.push_back(cellOf(board, k, "sourceTwin"));
        }
    }
    out += "],\n\"sources\":[";
    first = true;
    for (const std::size_t i : board.entries) {
        const Entry& entry = entries[i];
        // The match is on the exact name, so a twin is found only when its cell spells the name as
        // the entry does.
        if (std::find(shown.begin(), shown.end(), entry.name) == shown.end()) {
            continue;
        }
        out += first ? "\n{" : ",\n{";
        first = false;
        appendKey(out, "name");
        appendJsonString(out, entry.name);
        out += ',';
        appendKey(out, "text");
        // The limit counts bytes: a source of exactly 262144 is whole and cut is false, while one
        // of 262145 loses its last byte and cut is true.
        appendJsonString(out, std::string_view(entry.source).substr(0, mostSourceShown));
        out += entry.source.size() > mostSourceShown ? ",\"cut\":true}" : ",\"cut\":false}";
    }
    out += ']';
}

// Appends the members that the table's name, links and count need beyond
// the row: "reference" (whether it is the reference strategy's row, which
// the page's counts leave out), "page" (the page its name links to: the
// student's own, or the reference's replay page), "summary" and
// "evaluationLog" (its files, or null when it did not build).
void appendSubmissionLinks(std::string& out, const Entry& entry, const std::string& studentPage) {
    const bool reference = entry.name == referenceName;
    out += reference ? ",\"reference\":true" : ",\"reference\":false";
    // A reference that did not build falls through to studentPage, which studentPagePaths leaves
    // empty for that row, so the member becomes null.
    appendPathMember(out, "page",
                     reference && entry.built ? inFolder(entry.name, replayFile) : studentPage);
    appendPathMember(out, "summary", entry.built ? inFolder(entry.name, summaryFile) : "");
    appendPathMember(out, "evaluationLog", entry.built ? inFolder(entry.name, evaluationLog) : "");
}

// The JSON object of the page.
std::string pageData(const GradeOptions& options, const Leaderboard& board,
                     const std::vector<Entry>& entries) {
    // The first setting is written by hand, as appendNumberMember brings its own comma.
    std::string out = "{\"numbering\":\"seeds\",\n\"settings\":{\"rooms\":";
    appendInt(out, options.rooms);
    appendNumberMember(out, "firstSeed", options.firstSeed);
    appendNumberMember(out, "timeLimit", options.timeLimit);
    appendNumberMember(out, "memoryLimit", options.memoryLimit);
    appendNumberMember(out, "maxMoves", options.maxMoves);
    appendNumberMember(out, "copyThreshold", options.copyThreshold);
    out += "},\n\"columns\":";
    appendStrings(out, board.columns);
    // The full list of columns stays in step with the full rows written below, so the columns to
    // leave out are named separately instead of being removed from either.
    std::vector<std::string> csvOnly;
    for (const std::string& column : board.columns) {
        if (csvOnlyColumn(column)) {
            csvOnly.push_back(column);
        }
    }
    out += ",\n\"csvOnly\":";
    appendStrings(out, csvOnly);
    // What each column the page shows means, and the column of its files.
    out += ",\n\"meanings\":{";
    bool firstMeaning = true;
    for (const std::string& column : board.columns) {
        if (!csvOnlyColumn(column)) {
            out += firstMeaning ? "" : ",";
            firstMeaning = false;
            appendJsonString(out, column);
            out += ':';
            appendJsonString(out, columnMeaning(column));
        }
    }
    // The links are no column of the board, so their meaning is added by hand. The comma relies on
    // the loop having written at least one meaning.
    out += ",\"links\":";
    appendJsonString(out, columnMeaning("links"));
    out += '}';
    appendNumberMember(out, "walksCompared", board.walksCompared);
    appendCopies(out, board, entries);
    out += ",\n\"submissions\":[";
    const std::vector<std::string> studentPages = studentPagePaths(board, entries);
    for (std::size_t k = 0; k < board.rows.size(); ++k) {
        const Entry& entry = entries[board.entries[k]];
        out += k > 0 ? ",\n{" : "\n{";
        appendKey(out, "name");
        // The name to show is made safe first, but the paths below use the name as it is, since
        // that is what the submission's folder is called.
        appendJsonString(out, safeText(entry.name));
        out += ',';
        appendKey(out, "status");
        // The status is read by position, so it has to stay the third column of the board.
        appendJsonString(out, board.rows[k][2]);
        out += ',';
        appendKey(out, "row");
        appendStrings(out, board.rows[k]);
        appendPathMember(out, "replay", entry.built ? inFolder(entry.name, replayFile) : "");
        // Unlike the replay, the build log is linked for a submission that did not build as well;
        // only the reference goes without.
        appendPathMember(out, "buildLog",
                         entry.name != referenceName ? inFolder(entry.name, buildLogFile) : "");
        appendSubmissionLinks(out, entry, studentPages[k]);
        out += '}';
    }
    // The rooms as the first built entry, the reference if there, walked them.
    const Entry* shown = nullptr;
    for (const std::size_t i : board.entries) {
        if (entries[i].built && (shown == nullptr || entries[i].name == referenceName)) {
            shown = &entries[i];
        }
    }
    std::size_t rooms = 0;
    if (shown != nullptr) {
        // The walks below are indexed by r without a test, so no more rooms are listed than every
        // built entry has kept. With 1200, 1200 and 900 walks kept, the cap gives 1000 and the
        // loop brings it down to 900.
        rooms = std::min(shown->walks.kept.size(), maxSideBySideRooms);
        for (const std::size_t i : board.entries) {
            if (entries[i].built) {
                rooms = std::min(rooms, entries[i].walks.kept.size());
            }
        }
    }
    out += "],\n\"rooms\":[";
    for (std::size_t r = 0; r < rooms; ++r) {
        // One entry's walk supplies the room and the start for all, so the same r has to mean the
        // same room in every built entry.
        const ShownWalk& walk = shown->walks.kept[r];
        out += r > 0 ? ",\n{\"number\":" : "\n{\"number\":";
        appendInt(out, walk.number);
        out += ",\"room\":";
        appendStrings(out, {walk.room.begin(), walk.room.end()});
        out += ",\"start\":[" + std::to_string(walk.startRow) + "," +
               std::to_string(walk.startCol) + "]}";
    }
    out += "],\n\"walks\":{";
    bool first = true;
    for (const std::size_t i : board.entries) {
        const Entry& entry = entries[i];
        if (!entry.built) {
            continue;
        }
        out += first ? "\n" : ",\n";
        first = false;
        // The key is the same safe text as the name in submissions, so a row's walks can be looked
        // up by it.
        appendKey(out, safeText(entry.name));
        out += '[';
        for (std::size_t r = 0; r < rooms; ++r) {
            out += r > 0 ? ",\n" : "\n";
            // The details may be fewer than the walks, and a missing one is written as an empty
            // text. The rooms have no such test and have to reach as far as the walks kept.
            appendWalk(out, entry.walks.kept[r], entry.rooms[r],
                       r < entry.walks.details.size() ? entry.walks.details[r] : "");
        }
        out += ']';
    }
    out += "}}";
    return out;
}

}  // namespace

// The links are made from names alone; nothing here checks that the files they point to have been
// written.
std::string leaderboardPage(const GradeOptions& options, const Leaderboard& board,
                            const std::vector<Entry>& entries) {
    return filledPage(leaderboardPageHtml, pageName, pageData(options, board, entries),
                      leaderboardPageScript);
}

}  // namespace vacuum::grade
