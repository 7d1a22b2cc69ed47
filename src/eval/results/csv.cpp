/*
 * Turns room results into CSV text, written straight to a stdio stream, and encodes free text as a
 * CSV field. Header and rows must be printed with the same numbering, since it decides whether a
 * line column follows the first one.
 */
#include "csv.h"

namespace vacuum {

void printCsvHeader(std::FILE* out, Numbering numbering) {
    const std::string_view first = numberingName(numbering);
    std::fwrite(first.data(), 1, first.size(), out);
    if (numbering == Numbering::file) {
        std::fprintf(out, ",%.*s", static_cast<int>(csvLineColumn.size()), csvLineColumn.data());
    }
    // Starts at 1 because csvColumns[0] is "seed", and the numbering's own name has already taken
    // its place.
    for (std::size_t i = 1; i < csvColumns.size(); ++i) {
        std::fprintf(out, ",%.*s", static_cast<int>(csvColumns[i].size()), csvColumns[i].data());
    }
    std::fputs("\n", out);
}

void printCsvRow(std::FILE* out, Numbering numbering, const RoomResult& room) {
    const Figures& f = room.figures;
    std::fprintf(out, "%llu,", static_cast<unsigned long long>(room.number));
    if (numbering == Numbering::file) {
        std::fprintf(out, "%llu,", static_cast<unsigned long long>(room.line));
    }
    std::fprintf(out, "%d,%d,", f.garbageTotal, f.obstaclesTotal);
    if (room.outcome == Outcome::ok) {
        std::fprintf(out, "%d,%d,%d,%d,", f.garbageSweptUp(), f.garbageMissed, f.obstaclesMissing,
                     f.totalMoves);
        // With no moves the cell stays empty, but its comma still follows.
        if (f.totalMoves > 0) {
            std::fprintf(out, "%d", f.efficiency());
        }
        std::fprintf(out, ",%d,", f.score());
    } else {
        // Six commas close six empty fields, garbageSweptUp to score, so garbageReachable keeps
        // its column.
        std::fputs(",,,,,,", out);
    }
    const std::string_view outcome = outcomeName(room.outcome);
    std::fprintf(out, "%d,%d,%.*s\n", room.garbageReachable, room.leastMoves,
                 static_cast<int>(outcome.size()), outcome.data());
}

std::string csvTextField(std::string_view text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
    if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    // For example, -a"b becomes "'-a""b".
    std::string quoted = formula ? "\"'" : "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace vacuum
