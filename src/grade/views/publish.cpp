/*
 * Makes a reduced view of the board in a folder of its own: the private columns are dropped first,
 * and both the CSV and the page are built from what remains. publishRefusal and hiddenRoomsWarning
 * only judge the options, while publishView changes the disk. The practice option decides whether
 * the first seed and the replay pages go out too. Failures come back as text, with the empty
 * string for success, and a failed publishing stops where it is and leaves what it had already
 * written.
 */
#include "publish.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "column_legend.h"
#include "command_line.h"
#include "evaluation.h"
#include "file_names.h"
#include "files.h"
#include "json.h"
#include "page_template.h"
#include "published_assets.h"
#include "submissions.h"
#include "table.h"
#include "views.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view pageName = "published";
static_assert(pageFits(publishedPageHtml, publishedPageScript, pageName),
              "the page's HTML lacks a marker, or its script holds \"</\" or \"<!--\"");

// The stem of each board row's name, as its replay page is named.
std::vector<std::string> rowStems(const Leaderboard& board, const std::vector<Entry>& entries) {
    // The reference is named here too, so stems[k] belongs to row k. The page's links and the
    // files on disk both take their stems from this function, which keeps them in agreement.
    std::vector<std::string> names;
    for (const std::size_t i : board.entries) {
        names.push_back(entries[i].name);
    }
    return fileStems(names);
}

}  // namespace

Leaderboard publishedBoard(const Leaderboard& board) {
    // The copy keeps the list of entries, so a row of the result still stands for the same
    // submission; only the columns and cells are emptied and filled again.
    Leaderboard shown = board;
    shown.columns.clear();
    for (std::vector<std::string>& row : shown.rows) {
        row.clear();
    }
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
        if (privateColumn(board.columns[i])) {
            continue;
        }
        shown.columns.push_back(board.columns[i]);
        // Each cell is copied together with its column's name, so the two stay in step. If twin is
        // the private one of name, twin and rank, each row keeps its cells 0 and 2.
        for (std::size_t k = 0; k < board.rows.size(); ++k) {
            shown.rows[k].push_back(board.rows[k][i]);
        }
    }
    return shown;
}

std::string publishedPage(const GradeOptions& options, const Leaderboard& board,
                          const std::vector<Entry>& entries) {
    const Leaderboard shown = publishedBoard(board);
    const std::vector<std::string> stems = rowStems(board, entries);
    std::string data = "{\"practice\":";
    data += options.practice ? "true" : "false";
    appendNumberMember(data, "rooms", options.rooms);
    // For hidden rooms the member is left out altogether, so the page's data does not give the
    // seed away.
    if (options.practice) {
        appendNumberMember(data, "firstSeed", options.firstSeed);
    }
    appendNumberMember(data, "timeLimit", options.timeLimit);
    appendNumberMember(data, "memoryLimit", options.memoryLimit);
    appendNumberMember(data, "maxMoves", options.maxMoves);
    std::size_t submissions = 0;
    for (const std::size_t i : board.entries) {
        // The comparison adds 1 for a student and 0 for the reference.
        submissions += entries[i].name != referenceName;
    }
    appendNumberMember(data, "submissions", submissions);
    std::vector<std::string> columns;
    // Holds where each shown column stands in the published board, so the cells can be picked in
    // the same order as the names.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < shown.columns.size(); ++i) {
        if (!csvOnlyColumn(shown.columns[i])) {
            columns.push_back(shown.columns[i]);
            kept.push_back(i);
        }
    }
    data += ",\n\"columns\":";
    appendStrings(data, columns);
    // The meanings are a list without names: the one at i explains the column at i.
    data += ",\n\"meanings\":[";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        data += i > 0 ? "," : "";
        appendJsonString(data, columnMeaning(columns[i]));
    }
    data += "],\n\"rows\":[";
    for (std::size_t k = 0; k < shown.rows.size(); ++k) {
        std::vector<std::string> cells;
        for (const std::size_t i : kept) {
            cells.push_back(shown.rows[k][i]);
        }
        data += k > 0 ? ",\n{\"cells\":" : "\n{\"cells\":";
        appendStrings(data, cells);
        data += entries[board.entries[k]].built ? ",\"built\":true" : ",\"built\":false";
        data += ",\"replay\":";
        // These are the conditions under which publishView writes a replay page, so no link is
        // made for a page it skips.
        if (options.practice && entries[board.entries[k]].built) {
            appendJsonString(
                data, std::string(publishedReplays) + "/" + stems[k] + std::string(pageExtension));
        } else {
            data += "null";
        }
        data += '}';
    }
    data += "]}";

    return filledPage(publishedPageHtml, pageName, data, publishedPageScript);
}

std::string publishView(const GradeOptions& options, const Leaderboard& board,
                        const std::vector<Entry>& entries) {
    const fs::path folder = options.publish;
    const fs::path replays = folder / publishedReplays;
    // With an error code the calls report a failure here instead of throwing, so each one is
    // followed by a test.
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) {
        return "vacuum-grade: cannot make " + folder.string() + ": " + failed.message();
    }
    // Walks of hidden rooms never stay from a practice publishing; a
    // practice publishing keeps only this grading's pages.
    fs::remove_all(replays, failed);
    // Removing a folder that is not there is no error, so a first publishing passes.
    if (failed) {
        return "vacuum-grade: cannot remove " + replays.string() + ": " + failed.message();
    }
    if (options.practice) {
        fs::create_directories(replays, failed);
        if (failed) {
            return "vacuum-grade: cannot make " + replays.string() + ": " + failed.message();
        }
        const std::vector<std::string> stems = rowStems(board, entries);
        for (std::size_t k = 0; k < board.rows.size(); ++k) {
            const Entry& entry = entries[board.entries[k]];
            if (!entry.built) {
                continue;
            }
            // The replay page is copied from the results folder, so it has to be written there
            // before this runs.
            const std::string from = (fs::path(options.out) / entry.name / replayFile).string();
            const std::optional<std::string> page = readTextFile(from);
            if (!page) {
                return "vacuum-grade: cannot read " + from;
            }
            if (const std::string error = writeTextFile(
                    (replays / (stems[k] + std::string(pageExtension))).string(), *page);
                !error.empty()) {
                return error;
            }
        }
    }
    if (const std::string error = writeTextFile((folder / leaderboardCsvFile).string(),
                                                leaderboardCsv(publishedBoard(board)));
        !error.empty()) {
        return error;
    }
    // The index page goes last, so a failure in an earlier step does not leave a new index linking
    // to replays that were not written.
    return writeTextFile((folder / publishedPageFile).string(),
                         publishedPage(options, board, entries));
}

std::string publishRefusal(const GradeOptions& options) {
    if (options.publish.empty()) {
        return "";
    }
    std::error_code failed;
    // A name not yet taken passes, since publishView makes the folder.
    if (fs::exists(options.publish, failed) && !fs::is_directory(options.publish, failed)) {
        return "vacuum-grade: --publish " + options.publish + " is not a folder";
    }
    // Two spellings of one folder have to compare equal, so links and dots are resolved first. The
    // weak form also accepts a path whose end does not exist yet, as with a folder still to be
    // made.
    const fs::path out = fs::weakly_canonical(fs::absolute(options.out), failed);
    const fs::path published = fs::weakly_canonical(fs::absolute(options.publish), failed);
    // The inner path lies within the outer one when all parts of the outer match its beginning.
    // Whole parts are compared, not characters: /a/out holds itself and /a/out/web, but not
    // /a/output.
    const auto within = [](const fs::path& inner, const fs::path& outer) {
        const auto [end, rest] =
            std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return end == outer.end();
    };
    // Either folder may hold the other, so both directions are tested; two equal paths are caught
    // by the first.
    if (within(published, out) || within(out, published)) {
        return "vacuum-grade: --publish " + options.publish + " is not apart from --out " +
               options.out + ": the teacher's results would be published with the students' view";
    }
    return "";
}

std::string hiddenRoomsWarning(const GradeOptions& options) {
    // The seeds of vacuum-eval's default rooms, which students practise on.
    const std::uint64_t practiceFirst = defaultFirstSeed;
    const std::uint64_t practiceLast = defaultFirstSeed + defaultRooms - 1;
    const std::uint64_t last = options.firstSeed + options.rooms - 1;
    // Both ranges include their last seed, and they meet unless one ends before the other begins.
    // If the practice seeds were 1 to 100, rooms 90 to 120 would bring the warning and rooms 101
    // to 200 would not.
    if (options.practice || options.publish.empty() || options.firstSeed > practiceLast ||
        last < practiceFirst) {
        return "";
    }
    return "vacuum-grade: the rooms are published as hidden, but seeds " +
           std::to_string(options.firstSeed) + " to " + std::to_string(last) +
           " include those vacuum-eval evaluates by default (" + std::to_string(practiceFirst) +
           " to " + std::to_string(practiceLast) +
           "): grade on seeds the students have not seen, such as --first-seed 70001, or say "
           "--practice";
}

}  // namespace vacuum::grade
