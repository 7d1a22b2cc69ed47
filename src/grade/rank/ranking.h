#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bootstrap.h"
#include "result.h"

namespace vacuum::grade {

// Ranking submissions over the same rooms: by mean score (a room not ok
// scores 0), then fewer squares lost (a room not ok loses every square), then
// fewer moves (over the rooms ok), with a paired bootstrap interval of each
// rank and, on the same resamples, how often one submission stays ahead of
// another.

// What the ranking takes of one submission: its values per room, every
// submission's rooms in the same order.
struct RoomValues {
    std::vector<std::int64_t> score;        // 0 for a room not ok
    std::vector<std::int64_t> squaresLost;  // garbage missed plus obstacles run over
    std::vector<std::int64_t> moves;        // 0 for a room not ok
    std::vector<std::uint8_t> ok;           // 1 for a room ok
};

// Returns the values of the rooms' results.
RoomValues roomValues(const std::vector<RoomResult>& rooms);

// Returns every submission's rank, from 1: one more than the submissions
// strictly ahead of it, so that those equal on score, squares lost and moves
// share a rank.
std::vector<std::size_t> ranks(const std::vector<RoomValues>& submissions);

// The ranking's keys, in the order they decide.
enum class RankKey : std::uint8_t { score, squaresLost, moves, none };

// Returns the first key on which a and b differ over all their rooms (the
// mean score, the mean squares lost, the mean moves over the rooms ok), or
// RankKey::none when they are level on all three and share a rank.
RankKey decidingKey(const RoomValues& a, const RoomValues& b);

// Tells whether a and b differ on the key in some room (the score, the
// squares lost, or the moves and whether the room is ok).
bool differsInSomeRoom(const RoomValues& a, const RoomValues& b, RankKey key);

// The lowest and highest rank of a 95% interval.
struct RankInterval {
    std::size_t low = 0;
    std::size_t high = 0;
};

// Two submissions followed over the resamples: how often the first ranks
// ahead, and the difference first - second on a key.
struct FollowedPair {
    std::size_t first = 0;
    std::size_t second = 0;
    RankKey key = RankKey::none;  // the difference summed: score or squares lost; none else
};

// What resampling the rooms shows of the ranking.
struct Resampled {
    std::size_t resamples = 0;            // how many were drawn
    std::vector<RankInterval> intervals;  // each submission's 95% rank interval
    std::vector<Interval> scores;         // each one's 95% interval of the mean score
    std::vector<std::size_t> ahead;       // for each pair followed, the resamples where its
                                          // first submission ranks strictly ahead of its second
    std::vector<Interval> differences;    // for each pair, the 95% interval of the mean
                                          // difference on its key; 0 to 0 for none
};

// Returns the submissions' rank intervals and their mean scores' intervals,
// and for each pair followed on how many resamples its first ranks strictly
// ahead of its second and the interval of their mean difference on its key.
// The rooms are resampled as forEachResample() resamples them, the very
// resamples of every bootstrap interval over these rooms, so that the
// intervals are exactly bootstrapInterval()'s of the scores and of the
// differences, as --compare prints them. Each resample is ranked as ranks()
// ranks; a rank interval holds the ranks between the 2.5% and 97.5% points
// of a submission's ranks.
Resampled resampleRanks(const std::vector<RoomValues>& submissions,
                        const std::vector<FollowedPair>& pairs);

// Returns each submission's 95% rank interval, as resampleRanks() gives it.
std::vector<RankInterval> rankIntervals(const std::vector<RoomValues>& submissions);

// Tells whether `ahead` of `resamples` resamples show a submission ahead of
// another: it is ahead on all but at most resamples / 40 of them, the share a
// 95% interval leaves out at either end. Two submissions alone are shown
// apart exactly when their rank intervals do not overlap.
bool shownAhead(std::size_t ahead, std::size_t resamples);

}  // namespace vacuum::grade
