/*
 * Turns per-room results into integer totals for each submission, ranks them, and resamples the
 * rooms to see how far each rank could move. roomValues lays the results out as parallel arrays;
 * ranks sums them once, and rankIntervals sums them again for each resample, weighting a room by
 * how often it was drawn. Both hand their totals to ranksOf, so resamples are ordered by the same
 * rule. Rooms are matched by position, so the submissions must have equally many.
 */
#include "ranking.h"

#include <algorithm>

#include "compare.h"
#include "room.h"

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

// Tells whether a ranks strictly ahead of b: a higher score, then fewer
// squares lost, then fewer moves per room ok. Over the same rooms, sums
// compare as means do.
bool ahead(const Totals& a, const Totals& b) {
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (a.squaresLost != b.squaresLost) {
        return a.squaresLost < b.squaresLost;
    }
    // With no room ok, moves and ok are both 0, so both products below would be 0 and the two
    // would look level. Comparing ok puts 3 rooms ok ahead of none and leaves 0 against 0 a tie.
    if (a.ok == 0 || b.ok == 0) {
        return a.ok > b.ok;
    }
    // a.moves / a.ok < b.moves / b.ok, without division.
    return static_cast<Wide>(a.moves) * b.ok < static_cast<Wide>(b.moves) * a.ok;
}

// Adds 1 for each submission ahead, so two level at the top both get 1 and the next gets 3.
std::vector<std::size_t> ranksOf(const std::vector<Totals>& totals) {
    std::vector<std::size_t> result(totals.size(), 1);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        for (std::size_t j = 0; j < totals.size(); ++j) {
            result[i] += ahead(totals[j], totals[i]);
        }
    }
    return result;
}

}  // namespace

RoomValues roomValues(const std::vector<RoomResult>& rooms) {
    RoomValues values;
    for (const RoomResult& room : rooms) {
        const bool ok = room.outcome == Outcome::ok;
        const Figures& f = room.figures;
        values.score.push_back(ok ? f.score() : 0);
        values.squaresLost.push_back(ok ? f.garbageMissed + f.obstaclesMissing : numrows * numcols);
        // Adding 0 both here and to ok keeps moves / ok a mean over the rooms ok alone.
        values.moves.push_back(ok ? f.totalMoves : 0);
        values.ok.push_back(ok ? 1 : 0);
    }
    return values;
}

std::vector<std::size_t> ranks(const std::vector<RoomValues>& submissions) {
    std::vector<Totals> totals(submissions.size());
    for (std::size_t s = 0; s < submissions.size(); ++s) {
        const RoomValues& values = submissions[s];
        for (std::size_t room = 0; room < values.score.size(); ++room) {
            totals[s].score += values.score[room];
            totals[s].squaresLost += values.squaresLost[room];
            totals[s].moves += values.moves[room];
            totals[s].ok += values.ok[room];
        }
    }
    return ranksOf(totals);
}

std::vector<RankInterval> rankIntervals(const std::vector<RoomValues>& submissions) {
    std::vector<RankInterval> intervals(submissions.size());
    // front() needs a submission, hence the order of the tests; the intervals returned here stay 0
    // to 0.
    if (submissions.empty() || submissions.front().score.empty()) {
        return intervals;
    }
    const std::size_t rooms = submissions.front().score.size();
    Draws draws(bootstrapSeed);
    std::vector<std::vector<std::size_t>> ranked(submissions.size());
    std::vector<std::uint32_t> drawn(rooms);
    std::vector<Totals> totals(submissions.size());
    for (std::size_t resample = 0; resample < rankResamples; ++resample) {
        std::fill(drawn.begin(), drawn.end(), 0);
        for (std::size_t draw = 0; draw < rooms; ++draw) {
            // With 4 rooms, draws 2, 0, 2, 3 make drawn {1, 0, 2, 1}. Every submission is summed
            // with these same counts, which keeps the comparison paired.
            ++drawn[draws.below(static_cast<std::uint32_t>(rooms))];
        }
        for (std::size_t s = 0; s < submissions.size(); ++s) {
            const RoomValues& values = submissions[s];
            Totals sum;
            for (std::size_t room = 0; room < rooms; ++room) {
                const std::int64_t times = drawn[room];
                sum.score += times * values.score[room];
                sum.squaresLost += times * values.squaresLost[room];
                sum.moves += times * values.moves[room];
                sum.ok += times * values.ok[room];
            }
            totals[s] = sum;
        }
        const std::vector<std::size_t> resampled = ranksOf(totals);
        for (std::size_t s = 0; s < submissions.size(); ++s) {
            ranked[s].push_back(resampled[s]);
        }
    }
    // 1000 / 40 = 25, so the ends are the sorted elements 25 and 974, with 25 ranks left out on
    // either side.
    const std::size_t tail = rankResamples / 40;
    for (std::size_t s = 0; s < submissions.size(); ++s) {
        std::sort(ranked[s].begin(), ranked[s].end());
        intervals[s] = {ranked[s][tail], ranked[s][rankResamples - 1 - tail]};
    }
    return intervals;
}
