/*
 * Converts between a result's values and the words the outputs use; roomName takes its noun from
 * numberingName, so the two agree.
 */
#include "result.h"

namespace vacuum {

std::optional<Outcome> outcomeNamed(std::string_view name) {
    for (std::size_t i = 0; i < outcomeCount; ++i) {
        if (outcomeNames[i] == name) {
            // The index is the value only while outcomeNames keeps the order of Outcome.
            return static_cast<Outcome>(i);
        }
    }
    return std::nullopt;
}

std::string_view numberingName(Numbering numbering) {
    return numbering == Numbering::seeds ? "seed" : "room";
}

std::string roomName(Numbering numbering, std::uint64_t number, std::uint64_t line) {
    std::string name = std::string(numberingName(numbering)) + " " + std::to_string(number);
    if (numbering == Numbering::file && line > 0) {
        name += " (line " + std::to_string(line) + ")";
    }
    return name;
}

}  // namespace vacuum
