/*
 * Writes a CSV with one line per submission, sorted by name rather than by rank and without the
 * reference strategy's own row. Ranks and figures are copied from the board's cells; the one
 * figure worked out here is a submission's total score as a percentage of the reference's. Board
 * row k belongs to the entry numbered board.entries[k], so the sort moves row numbers and leaves
 * both inputs as they are.
 */
#include "grades.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "csv.h"
#include "number_text.h"
#include "result.h"
#include "room_score.h"
#include "submissions.h"
#include "views.h"

namespace vacuum::grade {

namespace {

// The columns taken from the board as they are, after rank.
constexpr std::string_view boardFigures[] = {"rankLow", "rankHigh", "rooms", "meanScore"};
// The header and the cells both run through these lists, so a name added here extends both alike.
constexpr std::string_view laterFigures[] = {"squaresLost", "meanMoves", "movesAboveLeast"};

// The sum of the scores, a room not ok scoring 0.
std::int64_t scoreSum(const Entry& entry) {
    std::int64_t sum = 0;
    for (const RoomResult& room : entry.rooms) {
        sum += countedScore(room);
    }
    return sum;
}

}  // namespace

std::string gradesCsv(const Leaderboard& board, const std::vector<Entry>& entries) {
    std::vector<std::string_view> columns = {"name", "built", "rank"};
    columns.insert(columns.end(), std::begin(boardFigures), std::end(boardFigures));
    columns.emplace_back("percentOfReference");
    columns.insert(columns.end(), std::begin(laterFigures), std::end(laterFigures));
    columns.insert(columns.end(), std::begin(outcomeNames), std::end(outcomeNames));
    std::string text;
    for (const std::string_view column : columns) {
        text += (text.empty() ? "" : ",") + std::string(column);
    }
    text += "\n";

    const Entry* reference = nullptr;
    for (const Entry& entry : entries) {
        if (entry.name == referenceName && entry.built) {
            reference = &entry;
        }
    }
    // Zero, for no built reference or one whose scores sum to nothing, leaves the percentage blank
    // in every row.
    const std::int64_t referenceSum = reference != nullptr ? scoreSum(*reference) : 0;

    std::vector<std::size_t> rows;
    for (std::size_t k = 0; k < board.rows.size(); ++k) {
        if (entries[board.entries[k]].name != referenceName) {
            rows.push_back(k);
        }
    }
    std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        return entries[board.entries[a]].name < entries[board.entries[b]].name;
    });
    for (const std::size_t k : rows) {
        const Entry& entry = entries[board.entries[k]];
        std::vector<std::string> cells = {csvTextField(cellOf(board, k, "name")),
                                          entry.built ? "yes" : "no", cellOf(board, k, "rank")};
        // A submission that did not build still gets a cell for each figure, left empty, so that
        // later cells stay under their headers.
        const auto figure = [&](std::string_view column) {
            cells.push_back(entry.built ? cellOf(board, k, column) : "");
        };
        std::for_each(std::begin(boardFigures), std::end(boardFigures), figure);
        // Over the same rooms, the ratio of the means is that of the sums.
        const bool comparable =
            entry.built && referenceSum > 0 && entry.rooms.size() == reference->rooms.size();
        // A positive referenceSum implies that reference is not null, so the test above reads its
        // rooms only after that check. A sum of 450 against 600 gives 75.
        cells.push_back(comparable ? decimalText(100.0 * static_cast<double>(scoreSum(entry)) /
                                                 static_cast<double>(referenceSum))
                                   : "");
        std::for_each(std::begin(laterFigures), std::end(laterFigures), figure);
        std::for_each(std::begin(outcomeNames), std::end(outcomeNames), figure);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text += (i > 0 ? "," : "") + cells[i];
        }
        text += "\n";
    }
    return text;
}

}  // namespace vacuum::grade
