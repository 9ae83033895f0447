/*
 * Checks that angles are wrapped into the closed range from -pi to pi, and that a pose composed
 * with a displacement in its own frame lands where it should. Wrapping is compared exactly against
 * a table first, then tried on huge, infinite and NaN angles; the composition tests come last and
 * include a heading that has to wrap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sim/physics/SimPose.hpp"

namespace {

using namespace tessik::sim;

constexpr float kPi = std::numbers::pi_v<float>;

struct WrapCase {
    float angle;
    float wrapped;
};

class WrapAngleTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapAngleTest, BringsAnglesIntoMinusPiToPi) { EXPECT_EQ(wrapAngle(GetParam().angle), GetParam().wrapped); }

INSTANTIATE_TEST_SUITE_P(Angles, WrapAngleTest,
                         ::testing::Values(WrapCase{0.0f, 0.0f}, WrapCase{3.1415927f, 3.1415927f},
                                           WrapCase{-3.1415927f, -3.1415927f},
                                           // Repeated subtraction of the float constant, not a remainder.
                                           WrapCase{3.2f, 3.2f - 6.2831855f}, WrapCase{-3.2f, -3.2f + 6.2831855f},
                                           WrapCase{3.5f, 3.5f - 6.2831855f},
                                           WrapCase{20.0f, 20.0f - 6.2831855f - 6.2831855f - 6.2831855f}));

TEST(WrapAngleTest, RunawayAnglesFinishInRangeOrAsNaN) {
    for (float angle : {1.0e6f, -3.0e7f, 1.0e9f, 3.0e38f}) {
        const float wrapped = wrapAngle(angle);
        EXPECT_GE(wrapped, -kPi) << angle;
        EXPECT_LE(wrapped, kPi) << angle;
        // Still the same angle, in turns of the constant that the wrap subtracts (checked
        // while a double still resolves the difference).
        if (std::fabs(angle) > 1e12f) {
            continue;
        }
        EXPECT_NEAR(std::remainder(static_cast<double>(angle) - wrapped, static_cast<double>(6.2831855f)), 0.0, 1e-3)
            << angle;
    }
    // Infinity has no place in the range, so NaN is the expected answer rather than an endless
    // subtraction or a clamped bound.
    EXPECT_TRUE(std::isnan(wrapAngle(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(wrapAngle(std::numeric_limits<float>::quiet_NaN())));
}

TEST(ComposePoseTest, MovesInThePoseFrameAndWrapsTheHeading) {
    const SimPose up = composePose({1, 2, kPi / 2}, 10, 0, 0);
    // The float nearest pi / 2 has a cosine that is not quite zero, so x needs a tolerance here.
    EXPECT_NEAR(up.x, 1, 1e-5);
    EXPECT_FLOAT_EQ(up.y, 12);
    EXPECT_EQ(up.heading, kPi / 2);

    const SimPose left = composePose({1, 2, 0}, 0, 5, 0);
    EXPECT_FLOAT_EQ(left.x, 1);
    EXPECT_FLOAT_EQ(left.y, 7);

    // 3.0 + 0.5 = 3.5 lies past pi, so one turn comes off and the heading ends near -2.783.
    const SimPose turned = composePose({0, 0, 3.0f}, 0, 0, 0.5f);
    EXPECT_FLOAT_EQ(turned.heading, 3.5f - 6.2831855f);
}

}  // namespace
