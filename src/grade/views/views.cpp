/*
 * Looks up leaderboard cells by column name and decides which columns a view shows; ownColumn asks
 * privateColumn first, so a column refused there never reaches a student's own page.
 */
#include "views.h"

namespace vacuum::grade {

// The reference points into the board or at a shared empty string, and row is not range-checked.
const std::string& cellOf(const Leaderboard& board, std::size_t row, std::string_view column) {
    static const std::string none;
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
        if (board.columns[i] == column) {
            return board.rows[row][i];
        }
    }
    return none;
}

bool privateColumn(std::string_view column) {
    return column == "twin" || column == "twinRooms" || column == "sourceTwin" ||
           column == "sourceShare" || column == "flagged" || column == "firstError";
}

bool ownColumn(std::string_view column) {
    return !privateColumn(column) && column != "vsNext" && !csvOnlyColumn(column);
}

}  // namespace vacuum::grade
