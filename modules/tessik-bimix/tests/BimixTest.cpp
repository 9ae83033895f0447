#include "tessik/bimix/Bimix.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::bimix::Bimix;
using tessik::bimix::BimixResult;

struct FitCase {
    const char* name;
    int passes;
    std::vector<double> data;
    BimixResult expected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ReturnsCentresInAscendingOrder) {
    const auto& c = GetParam();
    const BimixResult result = Bimix(c.passes).fit(c.data);
    EXPECT_EQ(result.centroid1, c.expected.centroid1);
    EXPECT_EQ(result.centroid2, c.expected.centroid2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitTest,
    ::testing::Values(FitCase{"Empty", 10, {}, {0.0, 0.0}},
                      FitCase{"OneValueRepeated", 10, {4.5, 4.5, 4.5}, {4.5, 4.5}},
                      FitCase{"NoPassGivesExtremes", 0, {3.0, -2.0, 8.0, 1.0}, {-2.0, 8.0}},
                      FitCase{"NegativeCountMakesNoPass", -3, {3.0, -2.0, 8.0, 1.0}, {-2.0, 8.0}},
                      FitCase{"HalfWayJoinsUpper", 10, {0.0, 5.0, 10.0}, {0.0, 7.5}},
                      FitCase{"HalfWayOfStartCentres", 10, {1.0, 2.0, 9.0, 10.0, 5.5}, {1.5, 49.0 / 6.0}},
                      FitCase{"TwoClearGroups", 10, {1.0, 2.0, 3.0, 10.0, 11.0, 12.0}, {2.0, 11.0}},
                      FitCase{"TwoClearGroupsOnePass", 1, {1.0, 2.0, 3.0, 10.0, 11.0, 12.0}, {2.0, 11.0}},
                      // The first pass leaves 10 half-way (upper); the second moves it down.
                      FitCase{"FirstPass", 1, {0.0, 9.0, 9.0, 9.0, 10.0, 20.0}, {6.75, 15.0}},
                      FitCase{"SecondPassMovesAValue", 2, {0.0, 9.0, 9.0, 9.0, 10.0, 20.0}, {37.0 / 5.0, 20.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// 18 copies of 0.1 sum to slightly more than 18 * 0.1, so the lower group's mean ends
// above the one value of the upper group, which lies one step above 0.1.
TEST(BimixTest, SwapsCentresThatRoundingLeftOutOfOrder) {
    const double above = std::nextafter(0.1, 1.0);
    std::vector<double> data(18, 0.1);
    data.push_back(above);
    double sum = 0.0;
    for (int i = 0; i < 18; ++i) sum += 0.1;
    ASSERT_GT(sum / 18, above);

    const BimixResult result = Bimix(1).fit(data);
    EXPECT_EQ(result.centroid1, above);
    EXPECT_EQ(result.centroid2, sum / 18);
}

}  // namespace
