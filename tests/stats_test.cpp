// The paired statistics: the signed-rank test's p-values worked out by
// hand, the bootstrap's intervals where they follow from the values, and the
// one draw of resamples that every interval and the ranking share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap.h"
#include "number_text.h"
#include "wilcoxon.h"

using namespace vacuum;

namespace {

// Signed-rank p-values worked out by hand. The exact ones enumerate the 2^n
// sign patterns of the ranks 1..n (W+ is the sum of the positive ranks):
//   {1, 2, -3, 4, 5}: W+ = 12 of at most 15; W+ >= 12 for the patterns whose
//     negative ranks sum to 3 or less: {}, {1}, {2}, {3}, {1,2}: 5 of 32, so
//     p = 2 * 5/32 = 0.3125.
//   {3, -1, 4, 6, 2, 5}: W+ = 20 of 21; negatives summing to 1 or less:
//     {}, {1}: 2 of 64, p = 0.0625.
//   {1, ..., 6} all positive: only {} : p = 2/64.
//   {1, -2, 3, -4}: W+ = 4, mean 5; W+ <= 4 for {}, {1}, {2}, {3}, {4},
//     {1,2}, {1,3}: 7 of 16, p = 14/16.
//   1..25 all positive: only {}: p = 2/2^25.
// The normal ones: z = (|W+ - n(n+1)/4| - 1/2) / sqrt(n(n+1)(2n+1)/24 -
// sum(t^3 - t)/48), p = erfc(z / sqrt 2):
//   {1, 1, 1, -1, 2, 2, 3}: ties 1 x4 (ranks 1-4, 2.5 each), 2 x2 (5.5 each),
//     3 (7): W+ = 3 * 2.5 + 2 * 5.5 + 7 = 25.5, mean 14, variance
//     35 - (60 + 6)/48 = 33.625, z = 11 / 5.79871 = 1.896975, p = 0.0578313.
//   ranks 1..10 negative, 11..30 positive: W+ = 410, mean 232.5, variance
//     2363.75, z = 177 / 48.6184 = 3.640596, p = 0.000272008.
//   1..26 all positive: W+ = 351, mean 175.5, variance 1550.25,
//     z = 175 / 39.3732 = 4.444646, p = 8.80367e-06.
struct SignedRankCase {
    std::vector<std::int64_t> differences;
    double p;
    std::string name;
};

std::vector<std::int64_t> ranks(int first, int last, int sign) {
    std::vector<std::int64_t> values;
    for (int rank = first; rank <= last; ++rank) {
        values.push_back(sign * rank);
    }
    return values;
}

std::vector<std::int64_t> joined(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const SignedRankCase signedRankCases[] = {
    {{1, 2, -3, 4, 5}, 0.3125, "ExactFive"},
    {{0, 0, 1, 2, -3, 4, 0, 5}, 0.3125, "ExactZerosDropped"},
    {{30, -10, 40, 60, 20, 50}, 0.0625, "ExactSix"},
    {{1, 2, 3, 4, 5, 6}, 2.0 / 64, "ExactAllPositive"},
    {{-1, -2, -3, -4, -5, -6}, 2.0 / 64, "ExactAllNegative"},
    {{1, -2, 3, -4}, 14.0 / 16, "ExactNearCentre"},
    {ranks(1, 25, 1), 2.0 / 33554432, "ExactAtTheLimit"},
    {{1, 1, 1, -1, 2, 2, 3}, 0.05783127734199192, "NormalWithTies"},
    {joined(ranks(1, 10, -1), ranks(11, 30, 1)), 0.00027200759312066754, "NormalThirty"},
    {ranks(1, 26, 1), 8.80366976890796e-06, "NormalPastTheLimit"},
    {{0, 0, 0}, 1, "NoDifferenceLeft"},
    {{}, 1, "Empty"},
};

class SignedRank : public testing::TestWithParam<SignedRankCase> {};

TEST_P(SignedRank, GivesTheHandWorkedP) {
    const SignedRankCase& c = GetParam();
    EXPECT_NEAR(wilcoxonSignedRankP(c.differences), c.p, c.p * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, SignedRank, testing::ValuesIn(signedRankCases),
                         [](const testing::TestParamInfo<SignedRankCase>& param) {
                             return param.param.name;
                         });

TEST(Bootstrap, GivesExactIntervalsWhereTheyFollow) {
    // Every resample of equal values has their mean.
    const Interval same = bootstrapInterval(std::vector<std::int64_t>(7, -4));
    EXPECT_EQ(same.low, -4);
    EXPECT_EQ(same.high, -4);
    // Of {0, 1}, a resample's mean is 0, 0.5 or 1 with chances 1/4, 1/2, 1/4:
    // about 2500 of 10000 resamples at either end, far more than the 250 the
    // 2.5% tails take.
    const Interval two = bootstrapInterval(std::vector<std::int64_t>{0, 1});
    EXPECT_EQ(two.low, 0);
    EXPECT_EQ(two.high, 1);
}

TEST(Bootstrap, BracketsTheMeanWithTheWidthTheoryGives) {
    // 0 and 2 alternating: mean 1, standard deviation 1, so the resampled
    // means spread as a normal of deviation 1/sqrt(1000) and the interval is
    // 1 -+ 1.96 / sqrt(1000) = [0.938, 1.062], up to the resampling's noise.
    std::vector<std::int64_t> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(i % 2 * 2);
    }
    const Interval interval = bootstrapInterval(values);
    EXPECT_NEAR(interval.low, 1 - 1.96 / std::sqrt(1000.0), 0.005);
    EXPECT_NEAR(interval.high, 1 + 1.96 / std::sqrt(1000.0), 0.005);

    // A small table of mean 1: the ends are resampled means, so lie within
    // the values and are multiples of 1/5; and the draws are fixed.
    const std::vector<std::int64_t> table = {-3, -1, 0, 2, 7};
    const Interval small = bootstrapInterval(table);
    EXPECT_LT(small.low, 1);
    EXPECT_GT(small.high, 1);
    EXPECT_GE(small.low, -3);
    EXPECT_LE(small.high, 7);
    EXPECT_EQ(small.low * 5, std::round(small.low * 5));
    EXPECT_EQ(small.high * 5, std::round(small.high * 5));
    const Interval again = bootstrapInterval(table);
    EXPECT_EQ(again.low, small.low);
    EXPECT_EQ(again.high, small.high);
}

TEST(Bootstrap, DrawsFewerResamplesOnlyForManyRooms) {
    EXPECT_EQ(bootstrapResamples(5), 10000u);
    EXPECT_EQ(bootstrapResamples(20000), 10000u);
    EXPECT_EQ(bootstrapResamples(100000), 2000u);
    EXPECT_EQ(bootstrapResamples(1000000), 1000u);
}

// The one sum over resamples that --compare's intervals and the ranking's
// share: the narrow rows' path and the wide rows' path give the sums that
// counting the draws gives, and a column's interval is bootstrapInterval's.
TEST(ResampledSum, GivesTheSumsOfTheDrawsNarrowOrWide) {
    constexpr std::size_t rooms = 37;
    std::vector<std::int32_t> rows;
    for (std::int32_t room = 0; room < static_cast<std::int32_t>(rooms); ++room) {
        rows.insert(rows.end(), {3 * room - 50, room * 7 % 11, -room});
    }
    std::vector<std::vector<std::int64_t>> counted;
    forEachResample(rooms, [&](std::span<const std::uint32_t> drawn) {
        std::vector<std::int64_t> sums(3);
        std::uint64_t draws = 0;
        for (std::size_t room = 0; room < rooms; ++room) {
            draws += drawn[room];
            for (std::size_t k = 0; k < 3; ++k) {
                sums[k] += drawn[room] * static_cast<std::int64_t>(rows[room * 3 + k]);
            }
        }
        EXPECT_EQ(draws, rooms) << "a resample draws as many rooms as there are";
        counted.push_back(sums);
    });
    ASSERT_EQ(counted.size(), bootstrapResamples(rooms));
    const auto collect = [](std::vector<std::vector<std::int64_t>>& into) {
        return [&into](std::span<const std::int64_t> sums) {
            into.emplace_back(sums.begin(), sums.end());
        };
    };
    std::vector<std::vector<std::int64_t>> narrow;
    std::vector<std::vector<std::int64_t>> wide;
    forEachResampledSum<3>(std::span<const std::int32_t>(rows), 3, collect(narrow));
    forEachResampledSum<widthWhileRunning>(std::span<const std::int32_t>(rows), 3, collect(wide));
    EXPECT_EQ(narrow, counted);
    EXPECT_EQ(wide, counted);

    std::vector<std::int64_t> column;
    std::vector<std::int64_t> sums;
    for (std::size_t room = 0; room < rooms; ++room) {
        column.push_back(rows[room * 3]);
    }
    for (const std::vector<std::int64_t>& resample : counted) {
        sums.push_back(resample[0]);
    }
    const Interval interval = percentileInterval(sums, rooms);
    const Interval direct = bootstrapInterval(column);
    EXPECT_EQ(interval.low, direct.low);
    EXPECT_EQ(interval.high, direct.high);
}

TEST(Percentile, LeavesOutTheTailAtEitherEnd) {
    // 80 values: 2 left out at either end.
    std::vector<int> values;
    for (int v = 80; v >= 1; --v) {
        values.push_back(v);
    }
    EXPECT_EQ(percentileTail(values.size()), 2u);
    EXPECT_EQ(percentileEnds(values), std::pair(3, 78));
    std::vector<int> one = {7};
    EXPECT_EQ(percentileEnds(one), std::pair(7, 7));
}

TEST(NumberText, NeverShowsMinusZeroAndCutsSmallPs) {
    EXPECT_EQ(decimalText(-0.004), "0.00");
    EXPECT_EQ(decimalText(-0.005), "-0.01");
    EXPECT_EQ(decimalText(2.5), "2.50");
    EXPECT_EQ(pValueText(0.00009), "<0.0001");
    EXPECT_EQ(pValueText(0.0001), "0.0001");
    EXPECT_EQ(pValueText(1), "1.0000");
}

}  // namespace
