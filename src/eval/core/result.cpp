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

}  // namespace vacuum
