#include "room_log.h"

#include <limits>

namespace vacuum {

void keepRequest(std::vector<MoveRequest>& kept, int row, int col, bool allowed) {
    // A full log takes nothing more, not even into its last run: the requests
    // it stands for are always the first ones.
    if (kept.size() >= maxLoggedEntries) {
        return;
    }
    if (allowed) {
        kept.push_back({row, col, true, false, 1});
        return;
    }
    // The refused runs since the last allowed move, at most maxRefusedRuns of
    // them: the entries at the end that are not allowed moves.
    std::size_t runs = 0;
    while (runs < kept.size() && runs < maxRefusedRuns && !kept[kept.size() - 1 - runs].allowed) {
        ++runs;
    }
    if (runs > 0) {
        MoveRequest& last = kept.back();
        const bool same = !last.mixed && last.row == row && last.col == col;
        if ((same || runs == maxRefusedRuns) &&
            last.count < std::numeric_limits<std::uint32_t>::max()) {
            last.mixed = last.mixed || !same;
            ++last.count;
            return;
        }
    }
    kept.push_back({row, col, false, false, 1});
}

std::uint64_t requestsKept(std::span<const MoveRequest> kept) {
    std::uint64_t requests = 0;
    for (const MoveRequest& entry : kept) {
        requests += entry.count;
    }
    return requests;
}

}  // namespace vacuum
