#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/Contact.hpp"
#include "sim/physics/SegmentMotion.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::boxRobot;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// A wall along x = 50.
const std::vector<WorldShape> kWallAtFifty{wall(50, -100, 50, 100)};

TEST(SimulateSegmentTest, DrivingStraightAtAWallStopsTheFootprintAtTheWallLine) {
    const auto path = simulateSegment({0, 0, 0}, {60, 0, 0}, boxRobot(30, 20), kWallAtFifty);
    ASSERT_FALSE(path.empty());
    EXPECT_FLOAT_EQ(path.back().x, 35);
    EXPECT_FLOAT_EQ(path.back().y, 0);
    EXPECT_EQ(path.back().heading, 0.0f);
    EXPECT_EQ(path.size(), 35u) << "one pose per free centimetre, none once blocked";
}

TEST(SimulateSegmentTest, AStepIntoAWallIsPushedOutWithItsTurnAndTheRestDropped) {
    // The first increment turns by 5 degrees and enters the wall; the push-out places
    // the turned footprint against it.
    const auto path = simulateSegment({34.6f, 0, 0}, {60, 0, 0.5f}, boxRobot(30, 20), kWallAtFifty);
    ASSERT_EQ(path.size(), 1u);
    const float reach = std::cos(5 * kDegree) * 15 + std::sin(5 * kDegree) * 10;
    EXPECT_NEAR(path[0].x, 50 - reach, 1e-5);
    EXPECT_NEAR(path[0].heading, 5 * kDegree, 1e-6);
}

struct SlideCase {
    std::string name;
    SimPose from;
    SimPose to;
    float endY;
    float endHeading;
};

class SlideTest : public ::testing::TestWithParam<SlideCase> {};

TEST_P(SlideTest, ADiagonalApproachSlidesAlongTheWallFacingTheWayItSlides) {
    const auto& c = GetParam();
    const auto path = simulateSegment(c.from, c.to, boxRobot(20, 20), kWallAtFifty);
    ASSERT_FALSE(path.empty());
    // Pushed out while still diagonal, then turned along the wall.
    EXPECT_NEAR(path.back().x, 50 - 10 * std::numbers::sqrt2_v<float>, 1e-4);
    EXPECT_NEAR(path.back().y, c.endY, 1e-3) << "the motion along the wall is kept";
    EXPECT_NEAR(path.back().heading, c.endHeading, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Directions, SlideTest,
                         ::testing::Values(SlideCase{"Up", {30, 0, kPi / 4}, {60, 30, kPi / 4}, 30, kPi / 2},
                                           SlideCase{"Down", {30, 0, -kPi / 4}, {60, -30, -kPi / 4}, -30, -kPi / 2}),
                         [](const auto& info) { return info.param.name; });

TEST(SimulateSegmentTest, APureTurnStopsWhereTheFootprintMeetsTheWall) {
    // Turning a 30 cm long footprint from along the wall toward facing it: its front
    // corner reaches the wall after some 4 degrees, and the turn ends there.
    const auto path = simulateSegment({44, 0, kPi / 2}, {44, 0, 0}, boxRobot(30, 10), kWallAtFifty);
    ASSERT_FALSE(path.empty());
    for (const SimPose& pose : path) {
        EXPECT_EQ(pose.x, 44.0f);
        EXPECT_EQ(pose.y, 0.0f);
    }
    const float heading = path.back().heading;
    EXPECT_GT(heading, kPi / 2 - 5 * kDegree);
    const float reach = 44 + 15 * std::cos(heading) + 5 * std::sin(heading);
    EXPECT_NEAR(reach, 50, 0.01) << "the corner ends at the wall, not in it";
    EXPECT_LE(reach, 50 + kOverlapSlack);
}

TEST(SimulateSegmentTest, AFootprintTurningIntoAWallEndIsStoppedByTheEnd) {
    // The end of a thin wall pointing at the robot's side: only the footprint's own axes
    // separate them, which the segment's two directions alone would miss.
    const std::vector<WorldShape> pin{wall(0, 12, 0, 40)};
    const auto path = simulateSegment({0, 0, 0}, {0, 0, kPi / 2}, boxRobot(30, 20), pin);
    ASSERT_FALSE(path.empty());
    const float heading = path.back().heading;
    EXPECT_GT(heading, 0.0f);
    EXPECT_LT(heading, kPi / 2);
    // The wall's end (0, 12) ends on the left edge, 10 cm from the centre line: not
    // inside, and close enough to count as touching.
    EXPECT_GE(12 * std::cos(heading), 10 - kOverlapSlack);
    EXPECT_LE(12 * std::cos(heading), 10 + kContactTolerance);
}

TEST(SimulateSegmentTest, ARobotThatTurnedIntoAWallCanDriveAway) {
    const DriveConfig robot = boxRobot(30, 10);
    // Facing away from the wall with its back 5 cm inside it.
    const auto path = simulateSegment({40, 0, kPi}, {30, 0, kPi}, robot, kWallAtFifty);
    ASSERT_EQ(path.size(), 10u);
    EXPECT_FLOAT_EQ(path.back().x, 30);
}

TEST(SimulateSegmentTest, TurnsInFiveDegreeIncrementsAfterTheTranslation) {
    const auto path = simulateSegment({0, 0, 0}, {0.5f, 0, 20 * kDegree}, boxRobot(20, 20), kWallAtFifty);
    ASSERT_EQ(path.size(), 4u);
    for (std::size_t i = 0; i < path.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(path[i].x, 0.5f);
        EXPECT_NEAR(path[i].heading, static_cast<float>(i + 1) * 5 * kDegree, 1e-6);
    }
}

TEST(SimulateSegmentTest, OnEqualDepthTheEarlierSegmentDecides) {
    // Into a corner, exactly diagonally: both walls are entered equally deep, and the
    // one listed first sets the slide and so the final heading.
    const WorldShape upright = wall(50, 0, 50, 100);
    const WorldShape across = wall(0, 50, 100, 50);
    const DriveConfig robot = boxRobot(20, 20);
    const SimPose from{39.5f, 39.5f, 0};
    const SimPose to{45, 45, 0};
    EXPECT_NEAR(simulateSegment(from, to, robot, {upright, across}).back().heading, kPi / 2, 1e-6);
    EXPECT_NEAR(simulateSegment(from, to, robot, {across, upright}).back().heading, 0, 1e-6);
}

struct LimitCase {
    float distance;
    std::size_t poses;
    std::string message;
};

class IterationLimitTest : public ::testing::TestWithParam<LimitCase> {};

// The limit counts iterations started, so the one that only finds the motion complete
// counts too.
TEST_P(IterationLimitTest, StopsAtTheFourThousandthIterationAndSaysWhere) {
    const auto& c = GetParam();
    ::testing::internal::CaptureStderr();
    const auto path = simulateSegment({0, 0, 0}, {c.distance, 0, 0}, boxRobot(20, 20), {wall(-100, -100, -100, 100)});
    const std::string message = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(path.size(), c.poses);
    EXPECT_EQ(path.back().x, static_cast<float>(c.poses));
    EXPECT_EQ(message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, IterationLimitTest,
    ::testing::Values(
        LimitCase{3998, 3998, ""},
        LimitCase{3999, 3999,
                  "[ostrel-sim] simulateSegment: hit iteration limit (4000); physics truncated at (3999.0, 0.0)\n"},
        LimitCase{5000, 4000,
                  "[ostrel-sim] simulateSegment: hit iteration limit (4000); physics truncated at (4000.0, 0.0)\n"}));

}  // namespace
