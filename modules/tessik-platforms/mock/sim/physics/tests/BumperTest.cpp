// Bump sensors: where a stretch lies on the footprint's outline, and what it feels.

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>

#include "SimTestSupport.hpp"
#include "sim/physics/Bumper.hpp"
#include "sim/physics/DriveSimulator.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::boxRobot;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;

// 30 cm long, 20 cm wide; the pose point 5 cm ahead of the centre, so the outline runs
// from x = -20 to 10 and y = -10 to 10 in the robot's frame.
DriveConfig offsetRobot() {
    DriveConfig robot = boxRobot(30, 20);
    robot.pivotX = 5;
    return robot;
}

struct FitCase {
    std::string name;
    BumpMount mount;
    OutlineStretch fit;
};

class FitToOutlineTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToOutlineTest, MovesBothEndsOntoTheNearestSide) {
    const FitCase& c = GetParam();
    const OutlineStretch fit = fitToOutline(offsetRobot(), c.mount);
    EXPECT_NEAR(fit.x1, c.fit.x1, 1e-4);
    EXPECT_NEAR(fit.y1, c.fit.y1, 1e-4);
    EXPECT_NEAR(fit.x2, c.fit.x2, 1e-4);
    EXPECT_NEAR(fit.y2, c.fit.y2, 1e-4);
    EXPECT_NEAR(fit.distance, c.fit.distance, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, FitToOutlineTest,
    ::testing::Values(FitCase{"OnTheFront", {"", BumpSide::Stretch, 10, -3, 10, 3}, {10, -3, 10, 3, 0}},
                      FitCase{"NearTheRear", {"", BumpSide::Stretch, -19.8f, 5, -20.3f, -5}, {-20, 5, -20, -5, 0.3f}},
                      FitCase{"PastTheLeftEnd", {"", BumpSide::Stretch, 0, 10, 12, 10}, {0, 10, 10, 10, 2}},
                      // Across the robot: no side is near both ends, the front least far.
                      FitCase{"Across", {"", BumpSide::Stretch, 0, -10, 0, 10}, {10, -10, 10, 10, 10}}),
    [](const auto& info) { return info.param.name; });

TEST(BumperTest, NamedSidesAreWholeSidesOfTheOutline) {
    const DriveConfig robot = offsetRobot();
    const OutlineStretch rear = sideStretch(robot, BumpSide::Rear);
    EXPECT_FLOAT_EQ(rear.x1, -20);
    EXPECT_FLOAT_EQ(rear.x2, -20);
    EXPECT_FLOAT_EQ(rear.y1, -10);
    EXPECT_FLOAT_EQ(rear.y2, 10);
    const OutlineStretch left = sideStretch(robot, BumpSide::Left);
    EXPECT_FLOAT_EQ(left.y1, 10);
    EXPECT_FLOAT_EQ(left.x1, -20);
    EXPECT_FLOAT_EQ(left.x2, 10);
}

// A wall across the robot's path at x = 60, and bump sensors on the front, the rear, the
// front's left half and the right side, on digital ports 0-3.
DriveConfig bumpedRobot() {
    DriveConfig robot = offsetRobot();
    robot.world = {0, 0, {wall(60, -100, 60, 100)}};
    robot.bumpers[0] = {"front", BumpSide::Front};
    robot.bumpers[1] = {"rear", BumpSide::Rear};
    robot.bumpers[2] = {"front left", BumpSide::Stretch, 10, 0, 10, 10};
    robot.bumpers[3] = {"right", BumpSide::Right};
    return robot;
}

struct Reading {
    std::optional<bool> front, rear, frontLeft, right;
};

Reading readAll(DriveSimulator& sim) {
    return {sim.digitalValue(0), sim.digitalValue(1), sim.digitalValue(2), sim.digitalValue(3)};
}

TEST(BumperTest, EachBumperFeelsOnlyItsOwnStretch) {
    DriveSimulator sim(bumpedRobot());
    EXPECT_EQ(sim.digitalValue(4), std::nullopt) << "no bump sensor there";

    sim.placeAt(SimPose{50, 0, 0});  // the front edge at x = 60
    Reading r = readAll(sim);
    EXPECT_EQ(r.front, true);
    EXPECT_EQ(r.frontLeft, true);
    EXPECT_EQ(r.rear, false);
    EXPECT_EQ(r.right, false);

    sim.placeAt(SimPose{80, 0, 0});  // the rear edge at x = 60
    r = readAll(sim);
    EXPECT_EQ(r.front, false);
    EXPECT_EQ(r.rear, true);

    sim.placeAt(SimPose{49.9f, 0, 0});  // 1 mm short of the wall
    EXPECT_EQ(sim.digitalValue(0), false);

    // Turned left by 90 degrees, the right side faces the wall.
    sim.placeAt(SimPose{50, 0, kPi / 2});
    r = readAll(sim);
    EXPECT_EQ(r.right, true);
    EXPECT_EQ(r.front, false);
}

struct CornerCase {
    std::string name;
    float heading;  // rad; the foremost corner touches the wall at x = 60
    bool front, frontLeft, right;
};

class CornerTest : public ::testing::TestWithParam<CornerCase> {};

// A side feels the wall once it is turned more than 34 degrees from the wall's normal.
TEST_P(CornerTest, TheSidesOfTheTouchingCornerFeelItByHowTheyFaceTheWall) {
    const CornerCase& c = GetParam();
    DriveSimulator sim(bumpedRobot());
    // The pose point is 5 cm ahead of the centre: the front corners at (10, +-10).
    const float reach = 10 * std::cos(c.heading) + 10 * std::fabs(std::sin(c.heading));
    sim.placeAt(SimPose{60 - reach, 0, c.heading});
    ASSERT_TRUE(sim.touching());
    EXPECT_EQ(sim.digitalValue(0), c.front);
    EXPECT_EQ(sim.digitalValue(2), c.frontLeft);
    EXPECT_EQ(sim.digitalValue(3), c.right);
    EXPECT_EQ(sim.digitalValue(1), false);
}

INSTANTIATE_TEST_SUITE_P(
    Headings, CornerTest,
    ::testing::Values(CornerCase{"FrontLeftCorner", -0.2f, true, true, false},
                      CornerCase{"FrontRightCorner", 0.2f, true, false, false},
                      CornerCase{"FrontRightAtFortyFiveDegrees", kPi / 4, true, false, true},
                      CornerCase{"RightSideNearlyAlongTheWall", 1.2f, false, false, true}),
    [](const auto& info) { return info.param.name; });

TEST(BumperTest, DrivingIntoTheWallPressesTheFrontBumper) {
    DriveSimulator sim(bumpedRobot());
    sim.setMotorPercent(0, 60);
    sim.setMotorPercent(1, 60);
    int steps = 0;
    while (sim.digitalValue(0) == false && steps < 2000) {
        sim.step(0.01f);
        ++steps;
    }
    ASSERT_LT(steps, 2000) << "never felt the wall";
    EXPECT_NEAR(sim.pose().x, 50.0f, 0.1f) << "stopped with the front edge at the wall";
    for (int i = 0; i < 100; ++i) {
        sim.step(0.01f);
        ASSERT_EQ(sim.digitalValue(0), true) << "held against the wall, step " << i;
    }
    EXPECT_EQ(sim.digitalValue(1), false);
}

}  // namespace
