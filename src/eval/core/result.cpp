#include "result.h"

namespace vacuum {

std::optional<Outcome> outcomeNamed(std::string_view name) {
    for (std::size_t i = 0; i < outcomeCount; ++i) {
        if (outcomeNames[i] == name) {
            return static_cast<Outcome>(i);
        }
    }
    return std::nullopt;
}

std::string roomName(Numbering numbering, std::uint64_t number, std::uint64_t line) {
    if (numbering == Numbering::seeds) {
        return "seed " + std::to_string(number);
    }
    std::string name = "room " + std::to_string(number);
    if (line > 0) {
        name += " (line " + std::to_string(line) + ")";
    }
    return name;
}

}  // namespace vacuum
