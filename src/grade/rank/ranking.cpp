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

// A room's values of one submission, side by side: score, squares lost,
// moves, ok.
constexpr std::size_t fields = 4;

// Returns each room's values of every submission side by side, room after
// room: the rows that forEachResampledSum sums, so that a resample's sums are
// every submission's totals over the rooms it drew.
std::vector<std::int32_t> sideBySide(const std::vector<RoomValues>& submissions) {
    const std::size_t rooms = submissions.front().score.size();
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
    return table;
}

// What the resamples drawn so far show, one value per resample.
class Tally {
public:
    Tally(std::size_t submissions, std::size_t pairs)
        : ranked_(submissions), scoreSums_(submissions), differenceSums_(pairs), ahead_(pairs) {}

    // Counts one resample, of which totals holds every submission's totals.
    void add(const std::vector<Totals>& totals, const std::vector<FollowedPair>& pairs) {
        const std::vector<std::size_t> ranked = ranksOf(totals);
        for (std::size_t s = 0; s < totals.size(); ++s) {
            ranked_[s].push_back(ranked[s]);
            scoreSums_[s].push_back(totals[s].score);
        }
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const Totals& a = totals[pairs[p].first];
            const Totals& b = totals[pairs[p].second];
            ahead_[p] += ahead(a, b);
            if (pairs[p].key == RankKey::score) {
                differenceSums_[p].push_back(a.score - b.score);
            } else if (pairs[p].key == RankKey::squaresLost) {
                differenceSums_[p].push_back(a.squaresLost - b.squaresLost);
            }
        }
    }

    // Returns the intervals of the resamples counted, each of `rooms` rooms;
    // some must have been. Sorts what it has counted.
    Resampled resampled(std::size_t rooms) {
        Resampled result;
        result.resamples = ranked_.front().size();
        for (std::size_t s = 0; s < ranked_.size(); ++s) {
            const auto [low, high] = percentileEnds(ranked_[s]);
            result.intervals.push_back({low, high});
            result.scores.push_back(percentileInterval(scoreSums_[s], rooms));
        }
        result.ahead = ahead_;
        result.differences.resize(differenceSums_.size());
        for (std::size_t p = 0; p < differenceSums_.size(); ++p) {
            if (!differenceSums_[p].empty()) {
                result.differences[p] = percentileInterval(differenceSums_[p], rooms);
            }
        }
        return result;
    }

private:
    std::vector<std::vector<std::size_t>> ranked_;           // per submission, its ranks
    std::vector<std::vector<std::int64_t>> scoreSums_;       // per submission, its score's sums
    std::vector<std::vector<std::int64_t>> differenceSums_;  // per pair on score or squares
                                                             // lost, the difference's sums
    std::vector<std::size_t> ahead_;  // per pair, the resamples where its first ranks ahead
};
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
    if (submissions.empty() || submissions.front().score.empty()) {
        Resampled empty;
        empty.intervals.resize(submissions.size());
        empty.scores.resize(submissions.size());
        empty.ahead.resize(pairs.size());
        empty.differences.resize(pairs.size());
        return empty;
    }
    const std::size_t rooms = submissions.front().score.size();
    const std::size_t width = submissions.size() * fields;
    const std::vector<std::int32_t> table = sideBySide(submissions);
    Tally tally(submissions.size(), pairs.size());
    std::vector<Totals> totals(submissions.size());
    forEachResampledSum<widthWhileRunning>(
        std::span<const std::int32_t>(table), width, [&](std::span<const std::int64_t> sums) {
            for (std::size_t s = 0; s < submissions.size(); ++s) {
                const std::int64_t* sum = sums.data() + s * fields;
                totals[s] = {sum[0], sum[1], sum[2], sum[3]};
            }
            tally.add(totals, pairs);
        });
    return tally.resampled(rooms);
}

std::vector<RankInterval> rankIntervals(const std::vector<RoomValues>& submissions) {
    return resampleRanks(submissions, {}).intervals;
}

bool shownAhead(std::size_t ahead, std::size_t resamples) {
    return resamples > 0 && resamples - ahead <= percentileTail(resamples);
}

}  // namespace vacuum::grade
