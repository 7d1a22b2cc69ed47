#include "table.h"

#include <algorithm>

#include "csv.h"

namespace {

// Tells whether the column holds words, shown to the left.
bool wordColumn(const std::string& name) {
    return name == "name" || name == "status" || name == "differsFromNext" || name == "twin" ||
           name == "firstError";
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
    std::vector<std::vector<std::string>> lines = {board.columns};
    for (const std::vector<std::string>& row : board.rows) {
        std::vector<std::string> shown = row;
        for (std::string& cell : shown) {
            std::replace_if(
                cell.begin(), cell.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
            if (cell.empty()) {
                cell = "-";
            }
        }
        lines.push_back(std::move(shown));
    }
    std::vector<std::size_t> widths(board.columns.size());
    for (const std::vector<std::string>& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    std::string text;
    for (const std::vector<std::string>& line : lines) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::string pad(widths[i] - line[i].size(), ' ');
            const bool last = i + 1 == line.size();
            if (wordColumn(board.columns[i])) {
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
    return text;
}
