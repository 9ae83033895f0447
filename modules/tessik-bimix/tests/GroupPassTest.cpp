#include "tessik/bimix/details/GroupPass.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::bimix::details::GroupTotals;
using tessik::bimix::details::groupPass;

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

}  // namespace
