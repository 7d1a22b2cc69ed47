/*
 * Makes a page for each row of the board but the reference's, setting its figures and its worst
 * rooms beside those of the reference. writeStudentPages drives the work: it takes the file names
 * from studentPagePaths, gathers logs and folders into a StudentFiles, has studentPage build the
 * text, writes it, and at the end removes pages left from names no longer graded. The rooms that
 * worstRooms picks also select what is taken from both replay pages, so those have to be on disk
 * before. Errors travel as text, and the first one ends the run.
 */
#include "student_page.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

#include "column_legend.h"
#include "evaluation.h"
#include "file_names.h"
#include "files.h"
#include "json.h"
#include "page_template.h"
#include "replay.h"
#include "room_score.h"
#include "safe_text.h"
#include "student_assets.h"
#include "submissions.h"
#include "views.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view pageName = "student";
static_assert(pageFits(studentPageHtml, studentPageScript, pageName),
              "the page's HTML lacks a marker, or its script holds \"</\" or \"<!--\"");

// The texts of what ended rooms listed at most, the most frequent first.
constexpr std::size_t troublesShown = 20;

// The row of the board that is the reference's, or the board's size.
std::size_t referenceRow(const Leaderboard& board, const std::vector<Entry>& entries) {
    for (std::size_t k = 0; k < board.rows.size(); ++k) {
        if (entries[board.entries[k]].name == referenceName) {
            return k;
        }
    }
    return board.rows.size();
}

// Counts occurrences of the mark, not lines, so two on one line count twice. The colons belong to
// the mark, so the bare word in a message does not count.
std::size_t warningsIn(std::string_view log) {
    std::size_t count = 0;
    for (std::size_t at = log.find(": warning:"); at != std::string_view::npos;
         at = log.find(": warning:", at + 1)) {
        ++count;
    }
    return count;
}

// Appends ,"troubles":[...]: what ended the rooms not ok among the first
// `among`, by outcome and text, with how many rooms and the first of them.
void appendTroubles(std::string& out, const Entry& entry, std::size_t among) {
    // The rooms and details are indexed without a test, so the caller must not pass an among
    // beyond the end of either list.
    struct Trouble {
        std::size_t rooms = 0;
        std::uint64_t first = 0;
    };
    // The keys only view the outcome's name and the entry's detail, so the entry has to stay
    // unchanged while the map and the list made from it are in use.
    std::map<std::pair<std::string_view, std::string_view>, Trouble> troubles;
    for (std::size_t i = 0; i < among; ++i) {
        const RoomResult& room = entry.rooms[i];
        if (room.outcome == Outcome::ok) {
            continue;
        }
        Trouble& trouble = troubles[{outcomeName(room.outcome), entry.walks.details[i]}];
        // The count is still zero only at the first room of a kind, so that room's number is the
        // one kept. If rooms 4, 7 and 9 crash with the same text, the result is 3 rooms, the first
        // being 4.
        if (trouble.rooms++ == 0) {
            trouble.first = room.number;
        }
    }
    std::vector<std::pair<std::pair<std::string_view, std::string_view>, Trouble>> listed(
        troubles.begin(), troubles.end());
    // The map yields the kinds by outcome and then by detail, and the stable sort keeps that order
    // among equal counts, so the same results are listed the same way each time.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return a.second.rooms > b.second.rooms; });
    out += ",\"troubles\":[";
    for (std::size_t i = 0; i < listed.size() && i < troublesShown; ++i) {
        out += i > 0 ? ",\n{" : "\n{";
        appendKey(out, "outcome");
        appendJsonString(out, listed[i].first.first);
        appendStringMember(out, "detail", listed[i].first.second);
        appendNumberMember(out, "rooms", listed[i].second.rooms);
        appendNumberMember(out, "first", listed[i].second.first);
        out += '}';
    }
    out += "]";
    // All kinds are counted, including those past the limit: of 25 kinds, 20 are listed and this
    // says 25.
    appendNumberMember(out, "troubleKinds", listed.size());
}

// Returns the first `most` bytes of the file, or "" when it cannot be read:
// a log may be far larger than a page shows.
std::string startOf(const std::string& path, std::size_t most) {
    std::ifstream in(path, std::ios::binary);
    std::string text(most, '\0');
    // A file that ends early, or that did not open, makes the read fail, but gcount still tells
    // how many bytes arrived, and the text is cut to that: all of a short file, nothing of an
    // unreadable one.
    in.read(text.data(), static_cast<std::streamsize>(most));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

// Returns indexes into the two lists, not room numbers, with the worst room first. The lists have
// to hold the same rooms in the same order, as they are compared index by index.
std::vector<std::size_t> worstRooms(const std::vector<RoomResult>& own,
                                    const std::vector<RoomResult>& reference, std::size_t among,
                                    std::size_t count) {
    among = std::min({among, own.size(), reference.size()});
    // Tuples compare from the left, and the lowest is the worst. A score of 40 against the
    // reference's 70 gives -30 and comes before 60 against 65, which gives -5. On equal
    // differences the squares decide: 5 lost against 2 gives -3, ahead of an even 0. The index
    // comes last, so a full tie goes to the earlier room.
    std::vector<std::tuple<int, int, std::size_t>> losses;
    for (std::size_t i = 0; i < among; ++i) {
        losses.emplace_back(countedScore(own[i]) - countedScore(reference[i]),
                            squaresLost(reference[i]) - squaresLost(own[i]), i);
    }
    // The sort needs its middle inside the list, so the count is cut to the list's size. Rooms in
    // which the student did better can still be returned when there are too few worse ones.
    const std::size_t kept = std::min(count, losses.size());
    std::partial_sort(losses.begin(), losses.begin() + static_cast<std::ptrdiff_t>(kept),
                      losses.end());
    std::vector<std::size_t> rooms;
    for (std::size_t i = 0; i < kept; ++i) {
        rooms.push_back(std::get<2>(losses[i]));
    }
    return rooms;
}

// On failure this returns an empty text and leaves the reason in error. The caller has to pass
// error in empty, as any text in it after a replay is read counts as a failure.
std::string studentPage(const GradeOptions& options, const Leaderboard& board,
                        const std::vector<Entry>& entries, std::size_t row,
                        const StudentFiles& files, std::string& error) {
    const Entry& entry = entries[board.entries[row]];
    const std::size_t referenceAt = referenceRow(board, entries);
    // Null when the board has no row for the reference; its figures are then written empty and no
    // rooms are compared.
    const Entry* reference =
        referenceAt < board.rows.size() ? &entries[board.entries[referenceAt]] : nullptr;

    std::string data = "{";
    appendKey(data, "name");
    appendJsonString(data, safeText(entry.name));
    data += entry.built ? ",\"built\":true" : ",\"built\":false";
    appendStringMember(data, "rank", cellOf(board, row, "rank"));
    appendNumberMember(data, "submissions", board.rows.size() - (reference != nullptr ? 1 : 0));
    appendNumberMember(data, "rooms", options.rooms);
    appendNumberMember(data, "timeLimit", options.timeLimit);
    appendNumberMember(data, "memoryLimit", options.memoryLimit);
    appendNumberMember(data, "maxMoves", options.maxMoves);
    data += ",\n\"figures\":[";
    bool first = true;
    for (const std::string& column : board.columns) {
        // The name is skipped because it has its own member above.
        if (column == "name" || !ownColumn(column)) {
            continue;
        }
        data += first ? "\n{" : ",\n{";
        first = false;
        appendKey(data, "column");
        appendJsonString(data, column);
        appendStringMember(data, "value", cellOf(board, row, column));
        appendStringMember(data, "reference",
                           reference != nullptr ? cellOf(board, referenceAt, column) : "");
        appendStringMember(data, "meaning", columnMeaning(column));
        data += '}';
    }
    data += "]";

    // The rooms that the replay pages hold of both.
    const bool compared = entry.built && reference != nullptr;
    // Taking the least of these sizes lets worst[i] index the rooms of both and the student's
    // details without a further test. With 500 of each for the student and 480 for the reference,
    // and a higher page limit, the first 480 rooms are compared.
    const std::size_t among =
        compared ? std::min({entry.walks.fingerprints.size(), entry.walks.details.size(),
                             entry.rooms.size(), reference->walks.fingerprints.size(),
                             reference->rooms.size(), std::size_t{maxReplayRooms}})
                 : 0;
    const std::vector<std::size_t> worst =
        compared ? worstRooms(entry.rooms, reference->rooms, among, worstRoomsShown)
                 : std::vector<std::size_t>{};
    appendNumberMember(data, "worstAmong", among);
    data += ",\n\"worst\":[";
    for (std::size_t i = 0; i < worst.size(); ++i) {
        const RoomResult& own = entry.rooms[worst[i]];
        const RoomResult& theirs = reference->rooms[worst[i]];
        data += i > 0 ? ",\n{\"number\":" : "\n{\"number\":";
        data += std::to_string(own.number);
        appendNumberMember(data, "score", static_cast<std::uint64_t>(countedScore(own)));
        appendNumberMember(data, "referenceScore",
                           static_cast<std::uint64_t>(countedScore(theirs)));
        appendStringMember(data, "outcome", outcomeName(own.outcome));
        appendStringMember(data, "referenceOutcome", outcomeName(theirs.outcome));
        appendStringMember(data, "detail", entry.walks.details[worst[i]]);
        data += '}';
    }
    data += "]";
    // With zero rooms the list of troubles is written empty, as happens for an entry that did not
    // build and for one with no reference beside it.
    appendTroubles(data, entry, compared ? among : 0);

    appendStringMember(data, "firstError", safeText(entry.firstError));
    appendNumberMember(data, "warnings", warningsIn(files.buildLog));
    data += ",\n";
    appendKey(data, "buildLog");
    appendJsonString(data, safeLines(files.buildLog));
    data += ",\n";
    appendKey(data, "evaluationLog");
    // The log may arrive one byte longer than is shown, which is how a cut is recognised; that
    // extra byte is dropped here.
    appendJsonString(data,
                     safeLines(std::string_view(files.evaluationLog).substr(0, mostLogShown)));
    data += files.evaluationLog.size() > mostLogShown ? ",\"evaluationLogCut\":true"
                                                      : ",\"evaluationLogCut\":false";
    for (const auto& [key, folder] : {std::pair{"replay", files.replayFolder},
                                      std::pair{"referenceReplay", files.referenceFolder}}) {
        data += ",\n";
        appendKey(data, key);
        // Without rooms to show, the replay files are not asked for, so an entry that did not
        // build needs none.
        if (worst.empty()) {
            data += "null";
            continue;
        }
        const std::string page = pageOfRooms(folder + "/" + std::string(replayFile), worst, error);
        // Half a comparison is not returned: a failure on either replay page gives up the whole
        // page.
        if (!error.empty()) {
            return "";
        }
        appendJsonString(data, page);
    }
    data += "}";

    return filledPage(studentPageHtml, pageName, data, studentPageScript);
}

std::vector<std::string> studentPagePaths(const Leaderboard& board,
                                          const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const std::size_t i : board.entries) {
        if (entries[i].name != referenceName) {
            names.push_back(entries[i].name);
        }
    }
    const std::vector<std::string> stems = fileStems(names);
    std::vector<std::string> paths;
    std::size_t next = 0;
    // There are fewer stems than rows, as the reference has none, so next moves on only when a
    // stem is used. Rows of one student, the reference and another student take stem 0, an empty
    // path and stem 1, and the result still has one path per row.
    for (const std::size_t i : board.entries) {
        paths.push_back(entries[i].name == referenceName
                            ? ""
                            : std::string(studentsFolder) + "/" + stems[next++] +
                                  std::string(pageExtension));
    }
    return paths;
}

std::string writeStudentPages(const GradeOptions& options, const Leaderboard& board,
                              const std::vector<Entry>& entries) {
    const fs::path folder = fs::path(options.out) / studentsFolder;
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) {
        return "vacuum-grade: cannot make " + folder.string() + ": " + failed.message();
    }
    const std::vector<std::string> paths = studentPagePaths(board, entries);
    std::vector<std::string> written;
    for (std::size_t k = 0; k < board.rows.size(); ++k) {
        if (paths[k].empty()) {
            continue;
        }
        const fs::path own = fs::path(options.out) / entries[board.entries[k]].name;
        StudentFiles files;
        // A build log that cannot be read counts as empty, and the page is made all the same.
        files.buildLog = readTextFile((own / buildLogFile).string()).value_or("");
        // One byte more than the page shows is read, so studentPage can tell a log that just fits
        // from one that goes on, without loading all of a large one.
        files.evaluationLog = startOf((own / evaluationLog).string(), mostLogShown + 1);
        files.replayFolder = own.string();
        files.referenceFolder = (fs::path(options.out) / referenceName).string();
        std::string error;
        const std::string page = studentPage(options, board, entries, k, files, error);
        if (!error.empty()) {
            return error;
        }
        // Only the file's name is kept: the folder is joined on again for writing, and the
        // clearing below compares bare names.
        written.push_back(fs::path(paths[k]).filename().string());
        if (const std::string failure = writeTextFile((folder / written.back()).string(), page);
            !failure.empty()) {
            return failure;
        }
    }
    // The pages of names graded before but not now.
    for (const fs::directory_entry& file : fs::directory_iterator(folder, failed)) {
        const std::string name = file.path().filename().string();
        // Only regular files with the page's extension that this run did not write are removed;
        // anything else in the folder stays. This point is reached only after every page was
        // written, so a failed run clears nothing. Errors while clearing do not change the result.
        if (name.ends_with(pageExtension) && file.is_regular_file(failed) &&
            std::find(written.begin(), written.end(), name) == written.end()) {
            fs::remove(file.path(), failed);
        }
    }
    return "";
}

}  // namespace vacuum::grade
