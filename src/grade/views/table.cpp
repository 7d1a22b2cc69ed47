#include "table.h"

#include <algorithm>
#include <iterator>

#include "csv.h"
#include "result.h"
#include "text_width.h"

namespace vacuum::grade {

namespace {

// Tells whether the column holds words, shown to the left.
bool wordColumn(const std::string& name) {
    return name == "name" || name == "status" || name == "vsNext" || name == "twin" ||
           name == "sourceTwin" || name == "flagged" || name == "firstError" || name == "stopped";
}

// Returns the row's CSV line: the cells of word columns as text (see
// csvTextField), the figures as they are.
std::string csvLine(const std::vector<std::string>& columns, const std::vector<std::string>& row) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        line += i > 0 ? "," : "";
        line += wordColumn(columns[i]) ? csvTextField(row[i]) : row[i];
    }
    return line + "\n";
}

// The printed table's columns: what a teacher reads at a glance. ranks is
// rankLow-rankHigh, notOk the rooms not ok by outcome, seconds the
// evaluation's wall time; every other is the board's column of that name.
constexpr std::string_view printedColumns[] = {
    "rank", "ranks", "name", "status", "meanScore", "notOk", "warnings", "seconds", "flagged"};

// Tells whether the printed column holds words, shown to the left.
bool printedWords(std::string_view column) {
    return column == "name" || column == "status" || column == "notOk" || column == "flagged";
}

// Returns the board's cell of row r under the column, or "".
const std::string& cell(const Leaderboard& board, std::size_t r, std::string_view column) {
    static const std::string none;
    const auto at = std::find(board.columns.begin(), board.columns.end(), column);
    return at == board.columns.end()
               ? none
               : board.rows[r][static_cast<std::size_t>(at - board.columns.begin())];
}

// Returns the rooms not ok of row r by outcome, "22 crashed, 3 timed-out",
// "0" when every room was ok, or "" for a row with no rooms.
std::string notOkByOutcome(const Leaderboard& board, std::size_t r) {
    if (cell(board, r, "notOk").empty()) {
        return "";
    }
    std::string text;
    for (std::size_t k = 1; k < outcomeCount; ++k) {
        const std::string& count = cell(board, r, outcomeNames[k]);
        if (!count.empty() && count != "0") {
            text += (text.empty() ? "" : ", ") + count + " " + std::string(outcomeNames[k]);
        }
    }
    return text.empty() ? "0" : text;
}

// Returns row r's cells of the printed columns, on one line each: an empty
// cell shows "-".
std::vector<std::string> printedRow(const Leaderboard& board, std::size_t r) {
    std::vector<std::string> shown;
    for (const std::string_view column : printedColumns) {
        std::string text;
        if (column == "ranks") {
            const std::string& low = cell(board, r, "rankLow");
            const std::string& high = cell(board, r, "rankHigh");
            text = low == high ? low : low + "-" + high;
        } else if (column == "notOk") {
            text = notOkByOutcome(board, r);
        } else if (column == "seconds") {
            text = cell(board, r, "evaluationSeconds");
        } else {
            text = cell(board, r, column);
        }
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        shown.push_back(text.empty() ? "-" : text);
    }
    return shown;
}

// Returns the lines under the table that the columns leave out: for each row
// that did not build, its first error; for each row stopped past its budget
// of timed-out rooms, the stop; for each row flagged as a copy, its twins.
std::string rowNotes(const Leaderboard& board) {
    std::string text;
    for (std::size_t r = 0; r < board.rows.size(); ++r) {
        const std::string& name = cell(board, r, "name");
        if (cell(board, r, "status") == notBuiltWord) {
            text += name + " did not build: " + cell(board, r, "firstError") + "\n";
        }
        if (const std::string& stopped = cell(board, r, "stopped"); !stopped.empty()) {
            text += name + " was " + stopped + "\n";
        }
        const std::string& flagged = cell(board, r, "flagged");
        if (flagged.empty()) {
            continue;
        }
        std::string twins;
        if (flagged.find("source") != std::string::npos) {
            twins = cell(board, r, "sourceShare") + "% of its source is in " +
                    cell(board, r, "sourceTwin") + "'s";
        }
        if (flagged.find("walk") != std::string::npos) {
            twins += (twins.empty() ? "" : "; ") + std::string("it walks as ") +
                     cell(board, r, "twin") + " on " + cell(board, r, "twinRooms") + " of the " +
                     std::to_string(board.walksCompared) + " rooms compared";
        }
        text += name + " is flagged as a copy: " + twins + "\n";
    }
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r'; }, ' ');
    return text;
}

}  // namespace

std::string leaderboardCsv(const Leaderboard& board) {
    std::string text;
    for (const std::string& column : board.columns) {
        text += (text.empty() ? "" : ",") + column;
    }
    text += "\n";
    for (const std::vector<std::string>& row : board.rows) {
        text += csvLine(board.columns, row);
    }
    return text;
}

std::string leaderboardTable(const Leaderboard& board) {
    std::vector<std::vector<std::string>> lines = {
        {std::begin(printedColumns), std::end(printedColumns)}};
    for (std::size_t r = 0; r < board.rows.size(); ++r) {
        lines.push_back(printedRow(board, r));
    }
    std::vector<std::size_t> widths(std::size(printedColumns));
    for (const std::vector<std::string>& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(line[i]));
        }
    }
    std::string text;
    for (const std::vector<std::string>& line : lines) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::string pad(widths[i] - displayWidth(line[i]), ' ');
            const bool last = i + 1 == line.size();
            if (printedWords(printedColumns[i])) {
                out += line[i] + (last ? "" : pad);
            } else {
                out += pad + line[i];
            }
            out += last ? "" : "  ";
        }
        text += out + "\n";
    }
    text += rowNotes(board);
    text +=
        "Walk twins compared over the first " + std::to_string(board.walksCompared) + " rooms.\n";
    text += board.sourcesCompared > 0 ? "Source twins measured by sim_c++ over the " +
                                            std::to_string(board.sourcesCompared) +
                                            " sources, the reference's included; flagged from " +
                                            std::to_string(board.copyThreshold) + "%.\n"
                                      : "Source twins not measured.\n";
    return text;
}

}  // namespace vacuum::grade
