/*
 * Adds up room results one at a time and prints the totals as text. add() keeps sums, extremes and
 * short sorted lists, not the rooms themselves. It first takes what counts for every room, then
 * returns early unless the room ended ok, so the later sums cover ok rooms only. print() changes
 * nothing, and it leaves out or rewords a mean that has no rooms behind it.
 */
#include "summary.h"

#include <algorithm>
#include <tuple>

#include "room_score.h"
#include "safe_text.h"

namespace vacuum {

namespace {

// count must not be 0, as the quotient would be no number; print() makes sure of that before each
// call.
void printMean(std::FILE* out, std::uint64_t sum, std::uint64_t count) {
    std::fprintf(out, "%.2f", static_cast<double>(sum) / static_cast<double>(count));
}

// %llu wants unsigned long long, while std::uint64_t is unsigned long on some platforms.
unsigned long long wide(std::uint64_t value) {
    return static_cast<unsigned long long>(value);
}

}  // namespace

void Summary::Extremes::add(int value) {
    // The first value replaces both zeros: after 40 and then 70 least is 40, where a plain minimum
    // would have stayed at 0.
    least = any ? std::min(least, value) : value;
    most = any ? std::max(most, value) : value;
    any = true;
}

void Summary::add(const RoomResult& room) {
    const Figures& f = room.figures;
    const bool ok = room.outcome == Outcome::ok;
    // rooms_ is still 0 for the first room, so its increment must stay below these two lines.
    firstNumber_ = rooms_ == 0 ? room.number : std::min(firstNumber_, room.number);
    lastNumber_ = rooms_ == 0 ? room.number : std::max(lastNumber_, room.number);
    ++rooms_;

    const int score = countedScore(room);
    scoreSum_ += static_cast<std::uint64_t>(score);
    score_.add(score);
    ++verdicts_[verdictIndex(score)];
    const int efficiency = countedEfficiency(room);

    // The worst rooms: lowest score, then lowest efficiency, then lowest number.
    const Ranked ranked{score, efficiency, room.number, room.line, room.outcome};
    const auto worse = [](const Ranked& a, const Ranked& b) {
        return std::tie(a.score, a.efficiency, a.number) <
               std::tie(b.score, b.efficiency, b.number);
    };
    // The list stays sorted: the room goes in at its place, and a sixth entry then drops off the
    // end. A room better than the five held is inserted last and removed at once.
    worst_.insert(std::upper_bound(worst_.begin(), worst_.end(), ranked, worse), ranked);
    if (worst_.size() > worstShown) {
        worst_.pop_back();
    }

    OutcomeRooms& outcome = outcomes_[static_cast<std::size_t>(room.outcome)];
    ++outcome.rooms;
    // The same insert and trim, by number and then line, so the lowest numbers remain whatever
    // order the rooms come in.
    const std::pair<std::uint64_t, std::uint64_t> named{room.number, room.line};
    outcome.first.insert(std::upper_bound(outcome.first.begin(), outcome.first.end(), named),
                         named);
    if (outcome.first.size() > numbersShown) {
        outcome.first.pop_back();
    }
    // True when this room is the lowest so far: with rooms 9, 4 and 6 the detail is set by 9,
    // replaced by 4 and left alone by 6.
    if (outcome.first.front() == named) {
        outcome.detail = safeText(room.detail);
    }
    if (!ok) {
        return;
    }

    ++roomsOk_;
    // A room without a move has no efficiency, and a -1 standing for that would wrap when cast to
    // unsigned.
    if (f.totalMoves > 0) {
        ++roomsWithMoves_;
        efficiencySum_ += static_cast<std::uint64_t>(efficiency);
        efficiency_.add(efficiency);
    }
    garbageSwept_ += static_cast<std::uint64_t>(f.garbageSweptUp());
    garbageReachable_ += static_cast<std::uint64_t>(room.garbageReachable);
    obstaclesRunOver_ += static_cast<std::uint64_t>(f.obstaclesMissing);
    roomsWithObstaclesRunOver_ += f.obstaclesMissing > 0;
    if (sweptExactly(room)) {
        ++roomsSweptExactly_;
        movesAboveLeast_ += static_cast<std::uint64_t>(movesAboveLeast(room));
        roomsAtLeast_ += movesAboveLeast(room) == 0;
    }
    moves_ += static_cast<std::uint64_t>(f.totalMoves);
}

void Summary::print(std::FILE* out) const {
    const char* const kind = numbering_ == Numbering::seeds ? "seeds" : "rooms";
    std::fprintf(out, "Rooms: %llu", wide(rooms_));
    // Stopping here lets the rest rely on at least one room: the mean score divides by rooms_, and
    // score_ holds real values.
    if (rooms_ == 0) {
        std::fputs("\n", out);
        return;
    }
    std::fprintf(out, " (%s %llu to %llu)", kind, wide(firstNumber_), wide(lastNumber_));
    if (roomsOk_ < rooms_) {
        std::fprintf(out,
                     "; %llu did not end ok and score 0, the other figures are over the %llu "
                     "that did",
                     wide(rooms_ - roomsOk_), wide(roomsOk_));
    }
    std::fputs("\nScore: mean ", out);
    printMean(out, scoreSum_, rooms_);
    std::fprintf(out, ", min %d, max %d\n", score_.least, score_.most);

    // any is set together with the count roomsWithMoves_, so the mean below does not divide by 0.
    if (!efficiency_.any) {
        std::fputs("Efficiency: no room had a move\n", out);
    } else {
        std::fputs("Efficiency: mean ", out);
        printMean(out, efficiencySum_, roomsWithMoves_);
        std::fprintf(out, ", min %d, max %d", efficiency_.least, efficiency_.most);
        if (roomsWithMoves_ < roomsOk_) {
            std::fprintf(out, " (over the %llu rooms with moves)", wide(roomsWithMoves_));
        }
        std::fputs("\n", out);
    }
    std::fprintf(out, "Garbage swept: %llu of %llu reachable without running over an obstacle",
                 wide(garbageSwept_), wide(garbageReachable_));
    // Guards the division; 45 swept of 60 reachable prints 75.00%.
    if (garbageReachable_ > 0) {
        std::fprintf(
            out, " (%.2f%%)",
            100.0 * static_cast<double>(garbageSwept_) / static_cast<double>(garbageReachable_));
    }
    std::fprintf(out, "\nObstacles run over: %llu in all, in %llu rooms\n", wide(obstaclesRunOver_),
                 wide(roomsWithObstaclesRunOver_));
    if (roomsSweptExactly_ == 0) {
        std::fputs(
            "Moves above the least: no room swept exactly the reachable garbage without running "
            "over an obstacle\n",
            out);
    } else {
        std::fputs("Moves above the least: mean ", out);
        printMean(out, movesAboveLeast_, roomsSweptExactly_);
        std::fprintf(out,
                     " over the %llu rooms that swept exactly the reachable garbage and ran over "
                     "nothing; %llu of them at the least\n",
                     wide(roomsSweptExactly_), wide(roomsAtLeast_));
    }
    std::fputs("Verdicts:\n", out);
    for (std::size_t i = 0; i < std::size(verdicts); ++i) {
        // A string_view need not end in a null, so %.*s is given its length, as the int it wants.
        std::fprintf(out, "%10llu  %.*s\n", wide(verdicts_[i]),
                     static_cast<int>(verdicts[i].size()), verdicts[i].data());
    }
    if (roomsOk_ > 0) {
        std::fputs("Moves: mean ", out);
        printMean(out, moves_, roomsOk_);
        std::fputs("\n", out);
    }
    std::fputs("Worst rooms:\n", out);
    for (const Ranked& room : worst_) {
        std::fprintf(out, "  %s: ", roomName(numbering_, room.number, room.line).c_str());
        if (room.outcome != Outcome::ok) {
            const std::string_view name = outcomeName(room.outcome);
            std::fprintf(out, "%.*s\n", static_cast<int>(name.size()), name.data());
        } else if (room.efficiency < 0) {
            std::fprintf(out, "score %d, no move\n", room.score);
        } else {
            std::fprintf(out, "score %d, efficiency %d\n", room.score, room.efficiency);
        }
    }
    for (std::size_t i = 1; i < outcomeCount; ++i) {
        const OutcomeRooms& outcome = outcomes_[i];
        if (outcome.rooms == 0) {
            continue;
        }
        std::fprintf(out, "%.*s: %llu room%s, ", static_cast<int>(outcomeNames[i].size()),
                     outcomeNames[i].data(), wide(outcome.rooms), outcome.rooms == 1 ? "" : "s");
        for (std::size_t k = 0; k < outcome.first.size(); ++k) {
            std::fprintf(
                out, "%s%s", k == 0 ? "" : ", ",
                roomName(numbering_, outcome.first[k].first, outcome.first[k].second).c_str());
        }
        // first holds at most five rooms, so of 7 rooms five are named and the dots stand for the
        // other two.
        std::fputs(outcome.rooms > outcome.first.size() ? ", ..." : "", out);
        if (!outcome.detail.empty()) {
            std::fprintf(out, "; the first: %s", outcome.detail.c_str());
        }
        std::fputs("\n", out);
    }
}

}  // namespace vacuum
