#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "result.h"

// Ranking submissions over the same rooms: by mean score (a room not ok
// scores 0), then fewer squares lost (a room not ok loses every square), then
// fewer moves (over the rooms ok), with a paired bootstrap interval of each
// rank and the paired test between neighbours.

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

// Resamples the rank interval draws.
inline constexpr std::size_t rankResamples = 1000;

// Returns every submission's rank, from 1: one more than the submissions
// strictly ahead of it, so that those equal on score, squares lost and moves
// share a rank.
std::vector<std::size_t> ranks(const std::vector<RoomValues>& submissions);

// The lowest and highest rank of a 95% interval.
struct RankInterval {
    std::size_t low = 0;
    std::size_t high = 0;
};

// Returns each submission's 95% rank interval: the rooms resampled with
// replacement rankResamples times, from a generator of fixed seed, each
// resample ranked as ranks() ranks, and the 2.5% and 97.5% points of each
// submission's ranks.
std::vector<RankInterval> rankIntervals(const std::vector<RoomValues>& submissions);
