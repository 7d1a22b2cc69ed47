/*
 * Turns a ranked board into two texts from the same columns and rows: a CSV that keeps every
 * column, and an aligned table for reading that leaves some out. One list of word columns steers
 * both, deciding which CSV cells go through csvTextField and which table cells sit to the left.
 * The table is built in passes, since no cell can be padded until the widest in its column is
 * known.
 */
#include "table.h"

#include <algorithm>

#include "csv.h"

namespace {

// Tells whether the column holds words, shown to the left.
bool wordColumn(const std::string& name) {
    // A column missing from this list is taken for figures, so its cells reach the CSV unquoted: a
    // new column whose text may hold a comma must be added here.
    return name == "name" || name == "status" || name == "vsNext" || name == "twin" ||
           name == "sourceTwin" || name == "flagged" || name == "firstError" || name == "stopped";
}

// Returns the row's CSV line: the cells of word columns as text (see
// csvTextField), the figures as they are.
std::string csvLine(const std::vector<std::string>& columns, const std::vector<std::string>& row) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        line += i > 0 ? "," : "";
        // Cells and columns pair by position, so a row may not be longer than the column list.
        line += wordColumn(columns[i]) ? csvTextField(row[i]) : row[i];
    }
    return line + "\n";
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
    // The columns shown: all but those only the CSV holds.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
        if (!csvOnlyColumn(board.columns[i])) {
            kept.push_back(i);
        }
    }
    std::vector<std::vector<std::string>> lines;
    for (std::size_t r = 0; r <= board.rows.size(); ++r) {
        const std::vector<std::string>& row = r == 0 ? board.columns : board.rows[r - 1];
        std::vector<std::string> shown;
        for (const std::size_t i : kept) {
            std::string cell = row[i];
            std::replace_if(
                cell.begin(), cell.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
            shown.push_back(cell.empty() ? "-" : cell);
        }
        lines.push_back(std::move(shown));
    }
    std::vector<std::size_t> widths(kept.size());
    for (const std::vector<std::string>& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    std::string text;
    for (const std::vector<std::string>& line : lines) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Cannot wrap below zero, as the width is the largest size over these same lines: a
            // width of 5 and the cell "12" give 3 blanks.
            const std::string pad(widths[i] - line[i].size(), ' ');
            const bool last = i + 1 == line.size();
            // A shown position differs from the board's once a column is left out, so kept maps it
            // back.
            if (wordColumn(board.columns[kept[i]])) {
                out += line[i] + (last ? "" : pad);
            } else {
                out += pad + line[i];
            }
            out += last ? "" : "  ";
        }
        text += out + "\n";
    }
    text +=
        "Walk twins compared over the first " + std::to_string(board.walksCompared) + " rooms.\n";
    text += board.sourcesCompared > 0 ? "Source twins measured by sim_c++ over the " +
                                            std::to_string(board.sourcesCompared) +
                                            " sources, the reference's included; flagged from " +
                                            std::to_string(board.copyThreshold) + "%.\n"
                                      : "Source twins not measured.\n";
    return text;
}
