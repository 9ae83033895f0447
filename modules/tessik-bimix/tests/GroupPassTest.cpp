#include "tessik/bimix/details/GroupPass.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tessik/bimix/details/ApproximatePass.hpp"

namespace {

using tessik::bimix::details::addApproximateTotals;
using tessik::bimix::details::addGroupTotals;
using tessik::bimix::details::ApproximateTotals;
using tessik::bimix::details::CentreBounds;
using tessik::bimix::details::GroupTotals;
using tessik::bimix::details::groupPass;
using tessik::bimix::details::meanBounds;
using tessik::bimix::details::Split;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pass as written out: real groups, each summed in append order from 0.0.
GroupTotals referencePass(const std::vector<double>& data, double c1, double c2) {
    std::vector<double> lower, upper;
    for (const double x : data) (std::fabs(x - c2) > std::fabs(x - c1) ? lower : upper).push_back(x);
    GroupTotals totals{0.0, 0.0, lower.size(), upper.size()};
    for (const double x : lower) totals.sum1 += x;
    for (const double x : upper) totals.sum2 += x;
    return totals;
}

// Same value, bit for bit (so -0.0 differs from 0.0); any NaN equals any NaN.
::testing::AssertionResult sameDouble(double expected, double actual) {
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (expected == actual && std::signbit(expected) == std::signbit(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

void expectSameTotals(const std::vector<double>& data, double c1, double c2) {
    const GroupTotals expected = referencePass(data, c1, c2);
    const GroupTotals actual = groupPass(data, c1, c2);
    EXPECT_TRUE(sameDouble(expected.sum1, actual.sum1)) << "lower sum, size " << data.size();
    EXPECT_TRUE(sameDouble(expected.sum2, actual.sum2)) << "upper sum, size " << data.size();
    EXPECT_EQ(expected.count1, actual.count1) << "size " << data.size();
    EXPECT_EQ(expected.count2, actual.count2) << "size " << data.size();
}

TEST(GroupPassTest, TiesAndNaNJoinTheUpperGroup) {
    const GroupTotals totals = groupPass(std::vector<double>{0.0, 5.0, 10.0, kNaN, 4.0}, 0.0, 10.0);
    EXPECT_EQ(totals.count1, 2u);  // 0 and 4
    EXPECT_EQ(totals.sum1, 4.0);
    EXPECT_EQ(totals.count2, 3u);  // 5 (half-way), 10, NaN
    EXPECT_TRUE(std::isnan(totals.sum2));
}

TEST(GroupPassTest, EmptyGroupKeepsAPositiveZeroSum) {
    const GroupTotals totals = groupPass(std::vector<double>{-0.0, -0.0, -0.0}, -1.0, 1.0);
    EXPECT_EQ(totals.count2, 3u);
    EXPECT_TRUE(sameDouble(0.0, totals.sum1));
    EXPECT_TRUE(sameDouble(0.0, totals.sum2));  // 0.0 + -0.0 is 0.0
}

// Every length up to a few lanes (so every tail), with values that lose precision when
// summed out of order, exact ties, signed zeros, infinities and NaN.
TEST(GroupPassTest, MatchesGroupsSummedInAppendOrder) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::uniform_int_distribution<int> small(-3, 3);
    const double specials[] = {-0.0, 0.0, kInf, -kInf, kNaN, 1e300, -1e300, 1e-300};
    for (std::size_t size = 0; size <= 67; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::vector<double> data(size);
            for (double& x : data) {
                const int k = kind(rng);
                x = k < 6 ? real(rng) * std::pow(10.0, small(rng) * 4) : k < 9 ? small(rng) : specials[rng() % 8];
            }
            const double c1 = data.empty() ? -1.0 : data[rng() % size];
            const double c2 = data.empty() ? 1.0 : data[rng() % size];
            expectSameTotals(data, c1, c2);
            expectSameTotals(data, -1.5, 1.5);  // many exact ties at 0
        }
    }
}

// Long runs where one group takes nearly every value, or every value, then the other: the
// pass adds each group's values in step with the other's, a block behind the reading, and
// what the larger group leaves over at each block's end. Lengths around whole blocks, with
// values whose sum depends on the order of adding.
TEST(GroupPassTest, GroupsOfVeryDifferentSizesKeepTheirOrderAcrossBlocks) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const std::size_t size : {511u, 512u, 513u, 1027u, 2561u, 9000u}) {
        for (const double lowerShare : {0.0, 0.03, 0.4, 0.97, 1.0}) {
            std::vector<double> data(size);
            for (std::size_t i = 0; i < size; ++i) {
                // Lower in the first half of the data at the share given, upper alike in the second.
                const double share = i < size / 2 ? lowerShare : 1.0 - lowerShare;
                const double magnitude = std::ldexp(1.0 + unit(rng), static_cast<int>(rng() % 40));
                data[i] = unit(rng) < share ? -magnitude : magnitude;
            }
            expectSameTotals(data, -1.0, 1.0);
        }
    }
}

// Bounds around two centres: every value that a pass from the bounds settles must go where
// every pair of centres inside them sends it, so the settled totals equal a plain pass from
// any such pair, bit for bit. Data lie on a fine grid around the centres and their
// half-way point, where groups are closest to changing, plus far outliers.
TEST(GroupPassTest, BoundsSettleOnlyWhatEveryCentreInsideAgreesOn) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int settledPasses = 0, openPasses = 0;
    for (int round = 0; round < 400; ++round) {
        const double scale = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        const double c1 = (unit(rng) - 0.5) * scale, c2 = c1 + unit(rng) * scale;
        const double width = scale * std::ldexp(1.0, -static_cast<int>(rng() % 50));
        const CentreBounds bounds{c1 - width * unit(rng), c1 + width * unit(rng), c2 - width * unit(rng),
                                  c2 + width * unit(rng), false};
        std::vector<double> data;
        std::vector<double> near = {bounds.lo1, bounds.hi1, bounds.lo2, bounds.hi2};
        if (round % 2 == 0) near.push_back((c1 + c2) / 2);  // leaves groups open unless the bounds are narrow
        for (const double around : near) {
            double x = around;
            for (int step = 0; step < 6; ++step) x = std::nextafter(x, -kInf);
            for (int step = 0; step < 12; ++step, x = std::nextafter(x, kInf)) data.push_back(x);
            data.push_back(around + (unit(rng) - 0.5) * 4 * width);
        }
        for (const double far : {1e300, -1e300, c2 - 1e18 * scale, c1 + 1e18 * scale}) data.push_back(far);
        std::shuffle(data.begin(), data.end(), rng);

        GroupTotals exact;
        addGroupTotals(data, Split(bounds), exact);
        ApproximateTotals approximate;
        addApproximateTotals(data, Split(bounds), approximate);
        ASSERT_EQ(exact.uncertain, approximate.uncertain);
        if (exact.uncertain > 0) {
            ++openPasses;
            continue;
        }
        ++settledPasses;
        EXPECT_EQ(exact.count1, approximate.count1);
        for (const auto& [a, b] : {std::pair{bounds.lo1, bounds.lo2}, std::pair{bounds.lo1, bounds.hi2},
                                   std::pair{bounds.hi1, bounds.lo2}, std::pair{bounds.hi1, bounds.hi2},
                                   std::pair{c1, c2}}) {
            const GroupTotals plain = referencePass(data, a, b);
            ASSERT_EQ(plain.count1, exact.count1) << "round " << round;
            EXPECT_TRUE(sameDouble(plain.sum1, exact.sum1)) << "round " << round;
            EXPECT_TRUE(sameDouble(plain.sum2, exact.sum2)) << "round " << round;
        }
    }
    // Both outcomes occur, or the test shows nothing.
    EXPECT_GT(settledPasses, 50);
    EXPECT_GT(openPasses, 50);
}

// The mean's bounds hold the mean of the values added in data order, however far their
// sum is from one taken in another order.
TEST(GroupPassTest, MeanBoundsHoldTheDataOrderMean) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        std::vector<double> data(1 + rng() % 3000);
        for (double& x : data) x = std::ldexp(mantissa(rng), static_cast<int>(rng() % 60) - 30);
        double inOrder = 0.0, magnitudes = 0.0;
        for (const double x : data) inOrder += x, magnitudes += std::fabs(x);
        std::vector<double> shuffled = data;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        double anyOrder = 0.0;
        for (const double x : shuffled) anyOrder += x;
        const auto mean = meanBounds(anyOrder, data.size(), magnitudes, data.size());
        const double exactMean = inOrder / static_cast<double>(data.size());
        EXPECT_LE(mean.lo, exactMean);
        EXPECT_GE(mean.hi, exactMean);
    }
}

}  // namespace
