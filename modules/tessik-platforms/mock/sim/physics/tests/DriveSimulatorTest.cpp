#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "sim/physics/DriveSimulator.hpp"

namespace {

using namespace tessik::sim;

constexpr float kPi = std::numbers::pi_v<float>;

struct PercentCase {
    std::int32_t percent;
    float target;  // with maxWheelRate 20
};

class MotorPercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(MotorPercentTest, SetsTheTargetAsAShareOfTheMaximumRate) {
    DriveConfig robot;
    robot.maxWheelRate = 20;
    DriveSimulator sim(robot);
    sim.setMotorPercent(2, GetParam().percent);
    EXPECT_FLOAT_EQ(sim.state.targetRate[2], GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(Percents, MotorPercentTest,
                         ::testing::Values(PercentCase{50, 10}, PercentCase{-25, -5}, PercentCase{1, 0.2f},
                                           PercentCase{100, 20}, PercentCase{150, 20}, PercentCase{-150, -20},
                                           PercentCase{std::numeric_limits<std::int32_t>::min(), -20}));

TEST(MotorCommandTest, PortsAboveThreeAreIgnored) {
    DriveSimulator sim;
    sim.setMotorPercent(5, 50);
    sim.setMotorVelocity(4, 50);
    EXPECT_EQ(sim.state.targetRate, (std::array<float, 4>{}));
}

TEST(MotorCommandTest, VelocityIsScaledByTheTickScalesUpToTheMotorsFullRate) {
    DriveConfig robot;
    robot.radPerTick = 0.01f;
    robot.ticksPerSecondPerBemf = 2;
    DriveSimulator sim(robot);
    robot.maxWheelRate = 20;
    sim.setMotorVelocity(1, -300);
    EXPECT_FLOAT_EQ(sim.state.targetRate[1], -6);
    sim.setMotorVelocity(1, 100000);
    EXPECT_FLOAT_EQ(sim.state.targetRate[1], 20);
    sim.setMotorVelocity(1, -100000);
    EXPECT_FLOAT_EQ(sim.state.targetRate[1], -20);
}

class ReadbackTest : public ::testing::Test {
protected:
    ReadbackTest() {
        robot.radPerTick = 0.5f;
        robot.ticksPerSecondPerBemf = 4;  // one BEMF unit is 2 rad/s
    }
    DriveConfig robot;
};

TEST_F(ReadbackTest, TwoWheelPortsMapLeftThenRight) {
    robot.leftPort = 3;
    robot.rightPort = 3;
    DriveSimulator sim(robot);
    sim.state.wheelAngle = {1.25f, 4.0f, 0, 0};
    sim.state.wheelRate = {-7.0f, 1.0f, 0, 0};
    EXPECT_EQ(sim.motorPosition(3), 3) << "the left wheel answers; 2.5 ticks round away from zero";
    EXPECT_EQ(sim.motorBemf(3), -4) << "-3.5 rounds away from zero";
    EXPECT_EQ(sim.motorPosition(0), 0);
    EXPECT_EQ(sim.motorBemf(1), 0);
}

TEST_F(ReadbackTest, FourWheelPortsAnswerWithTheLowestWheel) {
    robot.layout = DriveLayout::FourWheel;
    robot.wheelPorts = {1, 2, 2, 0};
    DriveSimulator sim(robot);
    sim.state.wheelAngle = {10, -1.25f, 30, 40};
    EXPECT_EQ(sim.motorPosition(2), -3);
    EXPECT_EQ(sim.motorPosition(0), 80);
    EXPECT_EQ(sim.motorPosition(3), 0);
}

TEST_F(ReadbackTest, ZeroScalesAndRunawayWheelsSaturateInsteadOfWrapping) {
    robot.radPerTick = 0;
    DriveSimulator sim(robot);
    // 1e10 ticks and BEMF units: beyond 32 bits.
    sim.state.wheelAngle = {10.0f, -10.0f, 0, 0};
    sim.state.wheelRate = {10.0f, std::numeric_limits<float>::quiet_NaN(), 0, 0};
    EXPECT_EQ(sim.motorPosition(0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(sim.motorPosition(1), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(sim.motorBemf(0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(sim.motorBemf(1), 0) << "NaN reads as 0";
}

TEST_F(ReadbackTest, BemfNoiseIsReproducibleFromTheSeed) {
    robot.bemfNoiseScale = 3;
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> second;
    std::vector<std::int32_t> reseeded;
    DriveSimulator a(robot);
    DriveSimulator b(robot);
    robot.seed += 1;
    DriveSimulator c(robot);
    for (int i = 0; i < 20; ++i) {
        first.push_back(a.motorBemf(0));
        second.push_back(b.motorBemf(0));
        reseeded.push_back(c.motorBemf(0));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, reseeded);
    EXPECT_NE(first, std::vector<std::int32_t>(20, 0)) << "noise is on";
}

TEST_F(ReadbackTest, BemfNoiseMeanIsABiasScaledLikeTheSpread) {
    robot.bemfNoiseScale = 3;
    robot.bemfNoiseMean = 2;
    robot.bemfNoiseStddev = 0;
    DriveSimulator sim(robot);
    sim.state.wheelRate[0] = 20;  // 10 BEMF units
    EXPECT_EQ(sim.motorBemf(0), 16);
    sim.config.bemfNoiseScale = 0;  // off again
    EXPECT_EQ(sim.motorBemf(0), 10);
}

TEST(PlacementTest, StartsAtTheFirstStartPoseAndMovesToNamedOnes) {
    DriveConfig robot;
    robot.startPoses = {{"dock", {10, 20, 0.5f}}, {"corner", {200, 100, 4.0f}}};
    DriveSimulator sim(robot);
    EXPECT_EQ(sim.pose().x, 10.0f);
    EXPECT_EQ(sim.pose().heading, 0.5f);

    EXPECT_TRUE(sim.placeAt("corner"));
    EXPECT_EQ(sim.pose().x, 200.0f);
    EXPECT_FLOAT_EQ(sim.pose().heading, 4.0f - 6.2831855f) << "headings stay wrapped";

    EXPECT_FALSE(sim.placeAt("garage"));
    EXPECT_EQ(sim.pose().x, 200.0f);
    EXPECT_TRUE(sim.state.trail.empty()) << "placing is not a step";
}

TEST(PlacementTest, WithoutStartPosesTheRobotStartsAtTheOrigin) {
    DriveSimulator sim;
    EXPECT_EQ(sim.pose().x, 0.0f);
    EXPECT_EQ(sim.pose().y, 0.0f);
    EXPECT_EQ(sim.pose().heading, 0.0f);
}

TEST(NamedPoseTest, FindsTheFirstEntryOfAName) {
    const std::vector<NamedPose> waypoints{{"goal", {1, 1, 0}}, {"gate", {2, 2, 0}}, {"goal", {3, 3, 0}}};
    ASSERT_NE(findPose(waypoints, "goal"), nullptr);
    EXPECT_EQ(findPose(waypoints, "goal")->x, 1.0f);
    EXPECT_EQ(findPose(waypoints, "gate")->x, 2.0f);
    EXPECT_EQ(findPose(waypoints, "Goal"), nullptr);
}

TEST(StepTest, HeadingPassingPiComesBackNearMinusPi) {
    DriveConfig robot;
    robot.viscousFriction = 0;
    robot.coulombFriction = 0;
    DriveSimulator sim(robot);
    sim.placeAt(SimPose{0, 0, kPi - 0.05f});
    sim.state.wheelRate = {-5, 5, 0, 0};
    sim.state.targetRate = sim.state.wheelRate;
    sim.step(0.05f);  // turns by 0.1 rad
    EXPECT_NEAR(sim.pose().heading, -kPi + 0.05f, 1e-5);
    EXPECT_FLOAT_EQ(sim.yawRate(), 2.0f);
}

}  // namespace
