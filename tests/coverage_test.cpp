// The reference strategy in strategies/coverage.cpp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bounds.h"
#include "report.h"
#include "room.h"
#include "support.h"
#include "sweep.h"

namespace {

int penalty(const Figures& figures) {
    return figures.garbageMissed + figures.obstaclesMissing;
}

// Sweeps the fixture room from (0, 0) and returns what it printed.
std::string sweepFixture(const RoomPicture& picture) {
    loadRoom(picture);
    CoutCapture capture;
    sweepGrid();
    return capture.text();
}

struct Fixture {
    RoomPicture room;
    int garbageMissed;
    int obstaclesMissing;
    std::string name;
};

void PrintTo(const Fixture& c, std::ostream* os) {
    *os << c.name;
}

RoomPicture withRows(std::vector<std::pair<std::size_t, std::string>> rows) {
    RoomPicture picture = cleanPicture();
    for (auto& [index, row] : rows) {
        picture[index] = row;
    }
    return picture;
}

const Fixture fixtures[] = {
    {cleanPicture(), 0, 0, "OpenRoom"},
    {withRows({{0, ".*.................."}, {1, "**.................."}}), 0, 1, "BoxedInStart"},
    {withRows({{0, "**.................."}, {1, "**.................."}}), 0, 1,
     "BoxedInOnAnObstacle"},
    {withRows({{18, "..................**"}, {19, "..................*."}}), 1, 0,
     "PocketOfOneIsLeft"},
    {withRows({{18, ".................***"}, {19, ".................*.."}}), 0, 1,
     "PocketOfTwoIsOpened"},
    {withRows({{0, ".*.................."},
               {1, "**.................."},
               {18, ".................***"},
               {19, ".................*.."}}),
     0, 2, "BoxedInStartAndAPocket"},
};

class CoverageFixture : public testing::TestWithParam<Fixture> {};

TEST_P(CoverageFixture, SweepsWhatTheBestPlanSweeps) {
    EXPECT_EQ(sweepFixture(GetParam().room), "") << "prints nothing, no move is refused";
    const Figures figures = countFigures();
    EXPECT_EQ(figures.garbageMissed, GetParam().garbageMissed);
    EXPECT_EQ(figures.obstaclesMissing, GetParam().obstaclesMissing);
}

INSTANTIATE_TEST_SUITE_P(Rooms, CoverageFixture, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<Fixture>& tested) {
                             return tested.param.name;
                         });

TEST(Coverage, WastesNoMoveInAnOpenRoom) {
    sweepFixture(cleanPicture());
    EXPECT_EQ(totalMoves, 400);
}

// Marks in `region` the squares of original reachable from (row, col) over
// squares that are neither obstacles nor already in `blocked`.
void flood(std::vector<bool>& region, const std::vector<bool>& blocked, int row, int col) {
    std::vector<int> pending = {row * numcols + col};
    region[static_cast<std::size_t>(pending[0])] = true;
    while (!pending.empty()) {
        const int square = pending.back();
        pending.pop_back();
        for (int r = square / numcols - 1; r <= square / numcols + 1; ++r) {
            for (int c = square % numcols - 1; c <= square % numcols + 1; ++c) {
                const auto next = static_cast<std::size_t>(r * numcols + c);
                if (r < 0 || r >= numrows || c < 0 || c >= numcols || region[next] ||
                    blocked[next] || original[r][c] == '*') {
                    continue;
                }
                region[next] = true;
                pending.push_back(r * numcols + c);
            }
        }
    }
}

int garbageIn(const std::vector<bool>& region) {
    int count = 0;
    for (int square = 0; square < numrows * numcols; ++square) {
        count += region[static_cast<std::size_t>(square)] &&
                 original[square / numcols][square % numcols] == '.';
    }
    return count;
}

// The fewest points lost by any plan from (0, 0) that runs over at most one
// obstacle: sweep all that is reachable, plus what one obstacle next to it
// opens up, at the cost of that obstacle.
int bestOneObstaclePenalty() {
    const std::vector<bool> none(400, false);
    std::vector<bool> reach(400, false);
    flood(reach, none, 0, 0);
    const int garbageTotal = countFigures().garbageTotal;
    const int left = garbageTotal - garbageIn(reach);
    int best = left;
    for (int r = 0; r < numrows; ++r) {
        for (int c = 0; c < numcols; ++c) {
            if (original[r][c] != '*' || reach[static_cast<std::size_t>(r * numcols + c)]) {
                continue;
            }
            bool nextToReach = false;
            for (int nr = std::max(r - 1, 0); nr <= std::min(r + 1, numrows - 1); ++nr) {
                for (int nc = std::max(c - 1, 0); nc <= std::min(c + 1, numcols - 1); ++nc) {
                    nextToReach = nextToReach || reach[static_cast<std::size_t>(nr * numcols + nc)];
                }
            }
            if (!nextToReach) {
                continue;
            }
            std::vector<bool> opened(400, false);
            flood(opened, reach, r, c);
            best = std::min(best, left - garbageIn(opened) + 1);
        }
    }
    return best;
}

TEST(Coverage, BeatsEveryOneObstaclePlanOnSeedsOneToAThousand) {
    long efficiencySum = 0;
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        std::srand(seed);
        initGrid();
        resetRobot();
        const int reachable = reachableGarbage(original, 0, 0);
        {
            CoutCapture quiet;
            sweepGrid();
        }
        const Figures figures = countFigures();
        ASSERT_LE(penalty(figures), bestOneObstaclePenalty()) << "seed " << seed;
        ASSERT_GE(figures.garbageSweptUp(), reachable) << "seed " << seed;
        efficiencySum += figures.efficiency();
    }
    EXPECT_GE(efficiencySum, 97 * 1000) << "mean efficiency of at least 97";
}

}  // namespace
