#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "room.h"

namespace vacuum {

// A room's log of move requests as it is kept for showing its walk (on the
// replay page and in the rooms' data).

// Entries of its log kept of each room (see keepRequest).
inline constexpr std::size_t maxLoggedEntries = 100'000;

// One entry of a room's log as the log keeps it: an allowed move, or a run
// of refused requests.
struct MoveRequest {
    int row = 0;  // the square asked for; for a run, by its first request
    int col = 0;
    bool allowed = false;
    bool mixed = false;       // a refused run that also asked for other squares
    std::uint32_t count = 1;  // the requests the entry stands for: 1 for an allowed move
};

// Refused runs kept one by one between two allowed moves: the last one takes
// every further refused request until the next allowed move.
inline constexpr std::size_t maxRefusedRuns = 8;

// Keeps a request of the room's walk at the end of kept, so that the log
// grows with the moves, not with the refused requests: an allowed move is an
// entry of its own; a refused request adds to the last entry when that is a
// refused run of the same square, or when the refused runs since the last
// allowed move are maxRefusedRuns already (the last one then becomes mixed);
// else it starts a run. Once kept holds maxLoggedEntries entries, nothing more
// is kept, so that the entries always stand for the first requests.
void keepRequest(std::vector<MoveRequest>& kept, int row, int col, bool allowed);

// Returns the entries of a log that the outputs show: the first
// maxLoggedEntries, which is all that keepRequest keeps.
inline std::span<const MoveRequest> shownEntries(std::span<const MoveRequest> kept) {
    return kept.first(std::min(kept.size(), maxLoggedEntries));
}

// Returns the requests that the entries stand for, in all.
std::uint64_t requestsKept(std::span<const MoveRequest> kept);

}  // namespace vacuum
