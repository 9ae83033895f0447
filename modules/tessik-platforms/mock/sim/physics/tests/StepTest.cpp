/*
 * Steps the drive simulator by hand and compares wheel rates, wheel angles, pose and trail with
 * values worked out from the drive's kinematics. The early tests go through the motor model: time
 * steps that are not positive, static friction, coasting, reversal and port mapping. The later
 * ones switch friction off and hold the wheel rates, so that the body's motion can be predicted in
 * closed form, and the last drives into the arena border.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "SimTestSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/RigidWorld.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;

// Without friction a wheel whose rate equals its target keeps that rate exactly.
DriveConfig frictionless(DriveLayout layout) {
    DriveConfig robot;
    robot.layout = layout;
    robot.viscousFriction = 0;
    robot.coulombFriction = 0;
    return robot;
}

// Rate and target are set together so that the motor lag has no difference to close; with the
// target alone the wheels would still be spinning up during the first steps. The rates stay put
// only on a robot from frictionless().
void holdWheels(DriveSimulator& sim, std::array<float, 4> rates) {
    sim.state.wheelRate = rates;
    sim.state.targetRate = rates;  // ports 0-3 drive wheels 0-3 by default
}

class NonPositiveStepTest : public ::testing::TestWithParam<float> {};

TEST_P(NonPositiveStepTest, ChangesNothing) {
    DriveSimulator sim;
    sim.setMotorPercent(0, 100);
    // One real step first, so that there is a moving wheel and a recorded pose that a wrong step
    // could disturb.
    sim.step(0.05f);
    const DriveState before = sim.state;
    sim.step(GetParam());
    EXPECT_EQ(sim.state.trail.size(), before.trail.size());
    EXPECT_EQ(sim.state.wheelRate, before.wheelRate);
    EXPECT_EQ(sim.state.wheelAngle, before.wheelAngle);
    EXPECT_EQ(sim.state.pose.x, before.pose.x);
    EXPECT_EQ(sim.state.pose.heading, before.pose.heading);
    EXPECT_EQ(sim.state.yawRate, before.yawRate);
}

// NaN belongs here because it compares false with everything: a guard written as dt <= 0 would let
// it through and spread it into the state.
INSTANTIATE_TEST_SUITE_P(Steps, NonPositiveStepTest, ::testing::Values(0.0f, -0.01f, -1.0f, std::nanf("")));

struct StartCase {
    float command;  // rad/s
    bool moves;
};

class StaticFrictionTest : public ::testing::TestWithParam<StartCase> {};

// With tau = 0.1 s and dt = 0.01 s the lag drive is about 9.5 * command against a
// Coulomb friction of 1 rad/s^2.
TEST_P(StaticFrictionTest, HoldsAWheelAtRestUntilTheDriveOvercomesIt) {
    DriveConfig robot;
    robot.motorTimeConstant = 0.1f;
    robot.coulombFriction = 1.0f;
    DriveSimulator sim(robot);
    // Written straight into the target, in rad/s, so the drive against friction does not depend on
    // the maximum wheel rate that a percentage is scaled by.
    sim.state.targetRate[0] = GetParam().command;
    sim.step(0.01f);
    if (GetParam().moves) {
        EXPECT_NE(sim.state.wheelRate[0], 0.0f);
        EXPECT_EQ(std::signbit(sim.state.wheelRate[0]), std::signbit(GetParam().command));
    } else {
        EXPECT_EQ(sim.state.wheelRate[0], 0.0f);
        EXPECT_EQ(sim.state.wheelAngle[0], 0.0f);
    }
}

// 9.5 * 0.1 = 0.95 stays below the friction of 1 and the wheel holds; 9.5 * 0.2 = 1.9 exceeds it
// and the wheel starts. The negative commands check that the threshold is the same in both
// directions.
INSTANTIATE_TEST_SUITE_P(Commands, StaticFrictionTest,
                         ::testing::Values(StartCase{0.1f, false}, StartCase{-0.1f, false}, StartCase{0.2f, true},
                                           StartCase{-0.2f, true}, StartCase{0.0f, false}));

TEST(StepTest, ACoastingWheelStopsAtZeroInsteadOfReversing) {
    DriveConfig robot;
    robot.coulombFriction = 50;  // strong enough to overshoot zero within one step
    DriveSimulator sim(robot);
    sim.setMotorPercent(0, 100);
    sim.setMotorPercent(1, -100);
    for (int i = 0; i < 20; ++i) {
        sim.step(0.05f);
    }
    // Both wheels must really be turning, in opposite directions, or the sign checks below would
    // pass on wheels that never moved.
    ASSERT_GT(sim.state.wheelRate[0], 0.0f);
    ASSERT_LT(sim.state.wheelRate[1], 0.0f);
    sim.setMotorPercent(0, 0);
    sim.setMotorPercent(1, 0);
    for (int i = 0; i < 40; ++i) {
        sim.step(0.05f);
        // Checked after each step, since a wheel that overshot zero could be back at rest by the
        // end of the loop.
        ASSERT_GE(sim.state.wheelRate[0], 0.0f) << "step " << i;
        ASSERT_LE(sim.state.wheelRate[1], 0.0f) << "step " << i;
    }
    EXPECT_EQ(sim.state.wheelRate[0], 0.0f);
    EXPECT_EQ(sim.state.wheelRate[1], 0.0f);
}

TEST(StepTest, ReversedWheelsTurnAgainstTheirCommand) {
    DriveConfig robot;
    robot.leftReversed = true;
    DriveSimulator sim(robot);
    sim.setMotorPercent(0, 50);
    sim.setMotorPercent(1, 50);
    sim.step(0.05f);
    EXPECT_LT(sim.state.wheelRate[0], 0.0f);
    EXPECT_GT(sim.state.wheelRate[1], 0.0f);
    // Equal commands on both ports, so reversal must change the sign and nothing else, down to the
    // last bit.
    EXPECT_EQ(sim.state.wheelRate[0], -sim.state.wheelRate[1]);
}

TEST(StepTest, AWheelOnAPortBeyondTheMotorsGetsNoCommand) {
    DriveConfig robot;
    // There are four target rates, for ports 0 to 3, so port 9 has none to read. Wheel 0 must stay
    // at rest while wheel 1 still follows its own port.
    robot.leftPort = 9;
    DriveSimulator sim(robot);
    sim.setMotorPercent(1, 100);
    sim.step(0.05f);
    EXPECT_EQ(sim.state.wheelRate[0], 0.0f);
    EXPECT_GT(sim.state.wheelRate[1], 0.0f);
}

TEST(StepTest, TwoEqualWheelsDriveStraightAlongTheHeading) {
    DriveSimulator sim(frictionless(DriveLayout::TwoWheel));
    sim.placeAt(SimPose{10, 20, kPi / 6});
    holdWheels(sim, {5, 5, 0, 0});
    // R * w * 100 * dt = 0.03 * 5 * 100 * 0.05 = 0.75 cm per step.
    for (int i = 0; i < 8; ++i) {
        sim.step(0.05f);
    }
    // Equal rates cancel exactly in the yaw formula, so yaw rate and heading are compared without
    // a tolerance.
    EXPECT_EQ(sim.state.yawRate, 0.0f);
    EXPECT_EQ(sim.state.pose.heading, kPi / 6);
    // Eight steps of 0.75 cm make 6 cm along the heading.
    EXPECT_NEAR(sim.state.pose.x, 10 + 6 * std::cos(kPi / 6), 1e-4);
    EXPECT_NEAR(sim.state.pose.y, 20 + 6 * std::sin(kPi / 6), 1e-4);
    ASSERT_EQ(sim.state.trail.size(), 8u);
    // The trail takes the pose reached by a step, so its first entry is already 0.75 cm along and
    // the starting pose is not in it.
    EXPECT_NEAR(sim.state.trail[0].x, 10 + 0.75f * std::cos(kPi / 6), 1e-5);
    EXPECT_EQ(sim.state.trail.back().x, sim.state.pose.x);
    // 5 rad/s over 8 * 0.05 = 0.4 s is 2 rad.
    EXPECT_NEAR(sim.state.wheelAngle[0], 2.0f, 1e-5);
}

struct KinematicsCase {
    std::string name;
    DriveLayout layout;
    std::array<float, 4> wheelRates;  // rad/s, held
    float yawRate;                    // rad/s
    SimPose after;                    // from the origin, one step of 0.1 s
};

class KinematicsTest : public ::testing::TestWithParam<KinematicsCase> {};

// R = 0.03 m, track and base 0.15 m.
TEST_P(KinematicsTest, TurnsWheelRatesIntoBodyMotion) {
    const auto& c = GetParam();
    DriveSimulator sim(frictionless(c.layout));
    holdWheels(sim, c.wheelRates);
    sim.step(0.1f);
    EXPECT_NEAR(sim.state.yawRate, c.yawRate, 1e-6);
    EXPECT_NEAR(sim.state.pose.x, c.after.x, 1e-6);
    EXPECT_NEAR(sim.state.pose.y, c.after.y, 1e-6);
    EXPECT_NEAR(sim.state.pose.heading, c.after.heading, 1e-7);
}

// For TwoWheelSpin, 0.03 / 0.15 * 10 gives 2 rad/s, or 0.2 rad in 0.1 s. For FourWheelSideways,
// 0.03 * 16 / 4 gives 0.12 m/s, or 1.2 cm to the left.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KinematicsTest,
    ::testing::Values(
        // Forward R * (w0 + w1) / 2; yaw R / track * (w1 - w0).
        KinematicsCase{"TwoWheelStraight", DriveLayout::TwoWheel, {5, 5, 0, 0}, 0, {1.5f, 0, 0}},
        KinematicsCase{"TwoWheelSpin", DriveLayout::TwoWheel, {-5, 5, 0, 0}, 2, {0, 0, 0.2f}},
        KinematicsCase{"UnknownLayoutIsTwoWheel", static_cast<DriveLayout>(5), {5, 5, 0, 0}, 0, {1.5f, 0, 0}},
        // Forward R * sum / 4; lateral R * (w0 - w1 - w2 + w3) / 4;
        // yaw R * (w1 - w0 - w2 + w3) / ((base + track) / 2 * 4).
        KinematicsCase{"FourWheelStraight", DriveLayout::FourWheel, {3, 3, 3, 3}, 0, {0.9f, 0, 0}},
        KinematicsCase{"FourWheelSideways", DriveLayout::FourWheel, {4, -4, -4, 4}, 0, {0, 1.2f, 0}},
        KinematicsCase{"FourWheelSpin", DriveLayout::FourWheel, {-2, 2, -2, 2}, 0.4f, {0, 0, 0.04f}}),
    [](const auto& info) { return info.param.name; });

TEST(StepTest, DrivingIntoTheArenaWallStopsAtIt) {
    DriveConfig robot = frictionless(DriveLayout::TwoWheel);
    robot.footprintLength = 20;
    // No shapes are listed, so the wall it meets is the arena's own border at x = 100. With half
    // the footprint's length ahead of the pose point, the robot should stop at x = 90.
    robot.world = {100, 60, {}};
    DriveSimulator sim(robot);
    sim.placeAt(SimPose{50, 30, 0});
    holdWheels(sim, {20, 20, 0, 0});  // 3 cm per step
    // Unhindered, 40 steps would cover 120 cm, but the wall is 40 cm away and is reached in the
    // 14th step. The remaining steps keep pushing, which would show any creep into the wall.
    for (int i = 0; i < 40; ++i) {
        sim.step(0.05f);
    }
    // Flush, to the engine's contact skin.
    EXPECT_NEAR(sim.state.pose.x, 90, kSkin);
    // The front edge meets the wall squarely, so the contact must not turn the robot.
    EXPECT_NEAR(sim.state.pose.heading, 0.0f, 1e-5);
    // Blocked steps are recorded too: the trail counts steps, not distance moved.
    EXPECT_EQ(sim.state.trail.size(), 40u);
}

}  // namespace
