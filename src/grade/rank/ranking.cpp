#include "ranking.h"

#include <algorithm>

#include "bootstrap.h"
#include "room_score.h"

namespace vacuum::grade {

namespace {

// Wide enough for a sum of moves times a count of rooms.
__extension__ using Wide = __int128;

// A submission's totals over some rooms, each room counted as often as drawn.
struct Totals {
    std::int64_t score = 0;
    std::int64_t squaresLost = 0;
    std::int64_t moves = 0;
    std::int64_t ok = 0;
};

// Returns the first key on which a and b differ, or RankKey::none. Over the
// same rooms, sums compare as means do.
RankKey firstDifference(const Totals& a, const Totals& b) {
    if (a.score != b.score) {
        return RankKey::score;
    }
    if (a.squaresLost != b.squaresLost) {
        return RankKey::squaresLost;
    }
    if (a.ok == 0 || b.ok == 0) {
        return a.ok != b.ok ? RankKey::moves : RankKey::none;
    }
    // a.moves / a.ok != b.moves / b.ok, without division.
    return static_cast<Wide>(a.moves) * b.ok != static_cast<Wide>(b.moves) * a.ok ? RankKey::moves
                                                                                  : RankKey::none;
}

// Tells whether a ranks strictly ahead of b: a higher score, then fewer
// squares lost, then fewer moves per room ok (and some room ok before none).
bool ahead(const Totals& a, const Totals& b) {
    switch (firstDifference(a, b)) {
        case RankKey::score: return a.score > b.score;
        case RankKey::squaresLost: return a.squaresLost < b.squaresLost;
        case RankKey::moves:
            if (a.ok == 0 || b.ok == 0) {
                return a.ok > b.ok;
            }
            return static_cast<Wide>(a.moves) * b.ok < static_cast<Wide>(b.moves) * a.ok;
        case RankKey::none: break;
    }
    return false;
}

std::vector<std::size_t> ranksOf(const std::vector<Totals>& totals) {
    std::vector<std::size_t> result(totals.size(), 1);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        for (std::size_t j = 0; j < totals.size(); ++j) {
            result[i] += ahead(totals[j], totals[i]);
        }
    }
    return result;
}

Totals totalsOf(const RoomValues& values) {
    Totals totals;
    for (std::size_t room = 0; room < values.score.size(); ++room) {
        totals.score += values.score[room];
        totals.squaresLost += values.squaresLost[room];
        totals.moves += values.moves[room];
        totals.ok += values.ok[room];
    }
    return totals;
}

}  // namespace

RoomValues roomValues(const std::vector<RoomResult>& rooms) {
    RoomValues values;
    for (const RoomResult& room : rooms) {
        const bool ok = room.outcome == Outcome::ok;
        values.score.push_back(countedScore(room));
        values.squaresLost.push_back(squaresLost(room));
        values.moves.push_back(ok ? room.figures.totalMoves : 0);
        values.ok.push_back(ok ? 1 : 0);
    }
    return values;
}

std::vector<std::size_t> ranks(const std::vector<RoomValues>& submissions) {
    std::vector<Totals> totals;
    for (const RoomValues& values : submissions) {
        totals.push_back(totalsOf(values));
    }
    return ranksOf(totals);
}

RankKey decidingKey(const RoomValues& a, const RoomValues& b) {
    return firstDifference(totalsOf(a), totalsOf(b));
}

bool differsInSomeRoom(const RoomValues& a, const RoomValues& b, RankKey key) {
    switch (key) {
        case RankKey::score: return a.score != b.score;
        case RankKey::squaresLost: return a.squaresLost != b.squaresLost;
        case RankKey::moves: return a.moves != b.moves || a.ok != b.ok;
        case RankKey::none: break;
    }
    return false;
}

Resampled resampleRanks(const std::vector<RoomValues>& submissions,
                        const std::vector<FollowedPair>& pairs) {
    Resampled result;
    result.intervals.resize(submissions.size());
    result.scores.resize(submissions.size());
    result.ahead.resize(pairs.size());
    result.differences.resize(pairs.size());
    if (submissions.empty() || submissions.front().score.empty()) {
        return result;
    }
    const std::size_t rooms = submissions.front().score.size();
    // Each room's values of every submission side by side: score, squares
    // lost, moves, ok; summed room by room, skipping the rooms not drawn.
    constexpr std::size_t fields = 4;
    const std::size_t width = submissions.size() * fields;
    std::vector<std::int32_t> table(rooms * width);
    for (std::size_t s = 0; s < submissions.size(); ++s) {
        const RoomValues& values = submissions[s];
        for (std::size_t room = 0; room < rooms; ++room) {
            std::int32_t* at = table.data() + room * width + s * fields;
            at[0] = static_cast<std::int32_t>(values.score[room]);
            at[1] = static_cast<std::int32_t>(values.squaresLost[room]);
            at[2] = static_cast<std::int32_t>(values.moves[room]);
            at[3] = values.ok[room];
        }
    }
    std::vector<std::vector<std::size_t>> ranked(submissions.size());
    std::vector<std::vector<std::int64_t>> scoreSums(submissions.size());
    std::vector<std::vector<std::int64_t>> differenceSums(pairs.size());
    std::vector<Totals> totals(submissions.size());
    forEachResampledSum<widthWhileRunning>(
        std::span<const std::int32_t>(table), width, [&](std::span<const std::int64_t> sums) {
            for (std::size_t s = 0; s < submissions.size(); ++s) {
                const std::int64_t* sum = sums.data() + s * fields;
                totals[s] = {sum[0], sum[1], sum[2], sum[3]};
                scoreSums[s].push_back(sum[0]);
            }
            const std::vector<std::size_t> resampled = ranksOf(totals);
            for (std::size_t s = 0; s < submissions.size(); ++s) {
                ranked[s].push_back(resampled[s]);
            }
            for (std::size_t p = 0; p < pairs.size(); ++p) {
                const Totals& a = totals[pairs[p].first];
                const Totals& b = totals[pairs[p].second];
                result.ahead[p] += ahead(a, b);
                if (pairs[p].key == RankKey::score) {
                    differenceSums[p].push_back(a.score - b.score);
                } else if (pairs[p].key == RankKey::squaresLost) {
                    differenceSums[p].push_back(a.squaresLost - b.squaresLost);
                }
            }
        });
    result.resamples = ranked.front().size();
    for (std::size_t s = 0; s < submissions.size(); ++s) {
        const auto [low, high] = percentileEnds(ranked[s]);
        result.intervals[s] = {low, high};
        result.scores[s] = percentileInterval(scoreSums[s], rooms);
    }
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (!differenceSums[p].empty()) {
            result.differences[p] = percentileInterval(differenceSums[p], rooms);
        }
    }
    return result;
}

std::vector<RankInterval> rankIntervals(const std::vector<RoomValues>& submissions) {
    return resampleRanks(submissions, {}).intervals;
}

bool shownAhead(std::size_t ahead, std::size_t resamples) {
    return resamples > 0 && resamples - ahead <= percentileTail(resamples);
}

}  // namespace vacuum::grade
