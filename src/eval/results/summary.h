#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "report.h"
#include "result.h"

namespace vacuum {

// The summary over all rooms of an evaluation, from their results alone, so
// that a run and a merge of its CSV files print the same.

class Summary {
public:
    explicit Summary(Numbering numbering) : numbering_(numbering) {}

    // Takes one room into the totals. Rooms may come in any order.
    void add(const RoomResult& room);

    // Prints the summary. A room whose outcome is not ok counts as score 0;
    // the strategy's other figures are taken over the rooms that ended ok.
    // What ended a room, as its detail says, is shown made safe (safeText).
    void print(std::FILE* out) const;

private:
    // A room among the worst so far.
    struct Ranked {
        int score;
        int efficiency;  // -1 when there is none
        std::uint64_t number;
        std::uint64_t line;
        Outcome outcome;
    };
    // The least and the most of a figure, over the rooms that gave one.
    struct Extremes {
        int least = 0;
        int most = 0;
        bool any = false;  // some room gave one; until then least and most mean nothing

        void add(int value);
    };
    static constexpr std::size_t worstShown = 5;
    static constexpr std::size_t numbersShown = 5;

    Numbering numbering_;
    std::uint64_t rooms_ = 0;
    std::uint64_t firstNumber_ = 0;
    std::uint64_t lastNumber_ = 0;
    std::uint64_t scoreSum_ = 0;
    Extremes score_;
    std::uint64_t roomsOk_ = 0;
    std::uint64_t roomsWithMoves_ = 0;
    std::uint64_t efficiencySum_ = 0;
    Extremes efficiency_;
    std::uint64_t garbageSwept_ = 0;
    std::uint64_t garbageReachable_ = 0;
    std::uint64_t obstaclesRunOver_ = 0;
    std::uint64_t roomsWithObstaclesRunOver_ = 0;
    std::uint64_t roomsSweptExactly_ = 0;  // ok rooms that swept the reachable garbage, no more
    std::uint64_t movesAboveLeast_ = 0;    // their moves above leastMoves, summed
    std::uint64_t roomsAtLeast_ = 0;       // those of them that made only leastMoves moves
    std::uint64_t verdicts_[std::size(verdicts)] = {};  // rooms per verdict, best first
    std::uint64_t moves_ = 0;
    std::vector<Ranked> worst_;  // the worst rooms, worst first
    // Per outcome: rooms, the lowest numbers among them, and the first's detail,
    // made safe to show.
    struct OutcomeRooms {
        std::uint64_t rooms = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> first;  // number and line
        std::string detail;
    };
    OutcomeRooms outcomes_[outcomeCount];
};

}  // namespace vacuum
