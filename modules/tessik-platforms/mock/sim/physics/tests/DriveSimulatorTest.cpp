/*
 * Checks how a simulated robot turns motor commands into target wheel rates, turns wheel state
 * back into encoder ticks and BEMF units, and adds repeatable noise to its readings. Each test
 * fills a DriveConfig first and then builds a simulator from it, since the start pose and the
 * noise seed come from there. Commands are judged by state.targetRate, while readback tests write
 * state.wheelAngle and state.wheelRate directly, so no motor dynamics blur the expected numbers.
 * Time advances in the heading test at the end alone; everything before it works on a simulator
 * that has not been stepped.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

// The target is maxWheelRate * percent / 100 with the percentage held to -100..100: 50 gives 20 *
// 0.5 = 10, and 150 gives 20, not 30. The smallest 32-bit integer is among the cases because it
// has no positive counterpart, so a limit that took its absolute value would overflow.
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

// Ports index a four-element array, so 4 is the first value that would write past its end. Both
// setters have to drop such a port without touching another wheel's target.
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
    robot.maxWheelRate = 20;
    DriveSimulator sim(robot);
    // -300 * 2 ticks/s * 0.01 rad per tick is -6 rad/s. The next two commands would come to 2000
    // rad/s either way and are held to maxWheelRate with their sign kept.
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

// With both wheels on one port the left one is reported: 1.25 / 0.5 = 2.5 ticks becomes 3, where
// the right wheel would have given 8. Ports that drive no wheel read 0.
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
    // Indexed by wheel, holding the port: wheels 1 and 2 share port 2, where wheel 1 answers with
    // -1.25 / 0.5 = -2.5, rounded to -3. Port 0 belongs to wheel 3, hence 40 / 0.5 = 80, and port
    // 3 has no wheel.
    robot.wheelPorts = {1, 2, 2, 0};
    DriveSimulator sim(robot);
    sim.state.wheelAngle = {10, -1.25f, 30, 40};
    EXPECT_EQ(sim.motorPosition(2), -3);
    EXPECT_EQ(sim.motorPosition(0), 80);
    EXPECT_EQ(sim.motorPosition(3), 0);
}

// Converting a float that is NaN or beyond the integer's range is undefined in C++, so the
// readback has to limit the value before the cast. A zero radPerTick must not end in a division by
// zero either.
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
    // Changed after a and b are built, so those two share a seed and c alone gets another. The
    // wheels stand still, which leaves nothing but noise in the readings.
    robot.seed += 1;
    DriveSimulator c(robot);
    for (int i = 0; i < 20; ++i) {
        first.push_back(a.motorBemf(0));
        second.push_back(b.motorBemf(0));
        reseeded.push_back(c.motorBemf(0));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, reseeded);
    // Without this, two silent simulators would also compare equal above.
    EXPECT_NE(first, std::vector<std::int32_t>(20, 0)) << "noise is on";
}

TEST_F(ReadbackTest, BemfNoiseMeanIsABiasScaledLikeTheSpread) {
    robot.bemfNoiseScale = 3;
    robot.bemfNoiseMean = 2;
    // With no spread each reading is exact: 20 rad/s is 10 units, plus the mean of 2 times the
    // scale of 3, which makes 16. A scale of 0 therefore removes the bias along with the spread,
    // and the change to sim.config takes effect at the next reading.
    robot.bemfNoiseStddev = 0;
    DriveSimulator sim(robot);
    sim.state.wheelRate[0] = 20;  // 10 BEMF units
    EXPECT_EQ(sim.motorBemf(0), 16);
    sim.config.bemfNoiseScale = 0;  // off again
    EXPECT_EQ(sim.motorBemf(0), 10);
}

// A distance sensor 30 cm before a wall on port 2, a line sensor off any line on port 0.
DriveConfig noisyRobot(float noise, std::uint32_t seed) {
    DriveConfig robot;
    robot.seed = seed;
    robot.world.shapes.push_back({ShapeKind::Wall, 30, -50, 30, 50, 0});
    robot.sensors[2] = {SensorKind::DistanceSensor, "front"};
    robot.sensors[2].noise = noise;
    robot.sensors[0] = {SensorKind::LineSensor, "floor"};
    robot.sensors[0].noise = noise;
    return robot;
}

// Takes successive readings without stepping, so the robot stays put and differences between them
// come from noise alone. The result is dereferenced at once, so the port must have a sensor
// mounted.
std::vector<std::uint16_t> readings(DriveSimulator& sim, std::uint8_t port, int count) {
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(*sim.analogValue(port));
    }
    return values;
}

// 30 cm from the wall the curve gives 279.3; readings are truncated, so a noiseless one
// reads 279 and a noisy one averages half a count below the curve.
TEST(SensorNoiseTest, SpreadsReadingsByTheMountsNoiseAroundTheCurve) {
    DriveSimulator sim(noisyRobot(6, 1));
    const std::vector<std::uint16_t> values = readings(sim, 2, 4000);
    double sum = 0;
    double squares = 0;
    for (const std::uint16_t v : values) {
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    const double mean = sum / values.size();
    // The standard deviation as the root of the mean square less the squared mean.
    const double spread = std::sqrt(squares / values.size() - mean * mean);
    const double e = 30 * 0.0444 - 1.2222;
    // Here e is 0.1098, so the curve gives about 279.3 and the expected mean is about 278.8. Over
    // 4000 readings the mean's own standard error is 6 / sqrt(4000), about 0.1, so the tolerance
    // leaves some four of those.
    EXPECT_NEAR(mean, 307.75 - e * 279.3 + e * e * 180.9 - 0.5, 0.4);
    EXPECT_NEAR(spread, 6.0, 0.3);

    // Clamped to the reading's range: off a line reads 1023 at most.
    const std::vector<std::uint16_t> line = readings(sim, 0, 200);
    EXPECT_EQ(*std::max_element(line.begin(), line.end()), 1023);
    EXPECT_LT(*std::min_element(line.begin(), line.end()), 1023);
}

TEST(SensorNoiseTest, RepeatsFromTheSeedAndIsOffAtZero) {
    DriveSimulator a(noisyRobot(6, 1)), b(noisyRobot(6, 1)), c(noisyRobot(6, 2)), exact(noisyRobot(0, 1));
    EXPECT_EQ(readings(a, 2, 50), readings(b, 2, 50));
    EXPECT_NE(readings(a, 2, 50), readings(c, 2, 50));
    EXPECT_EQ(readings(exact, 2, 50), std::vector<std::uint16_t>(50, 279));

    // The sensors' noise draws apart from the BEMF noise: reading BEMF leaves it as it was.
    DriveConfig robot = noisyRobot(6, 1);
    robot.bemfNoiseScale = 3;
    DriveSimulator d(robot), e(robot);
    d.motorBemf(0);
    EXPECT_EQ(readings(d, 2, 50), readings(e, 2, 50));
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

    // An unknown name is reported by the return value and leaves the robot where it was.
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

// Names may repeat, and the earliest entry wins: "goal" gives x = 1, not 3. Matching is
// case-sensitive, and a miss returns a null pointer, which is why the first lookup is asserted
// before it is dereferenced.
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
    // With the target equal to the current rate and both frictions zero, nothing changes the wheel
    // speeds, so the yaw rate stays 2 rad/s through the step. The heading then reaches pi + 0.05,
    // which wraps to -pi + 0.05.
    sim.state.targetRate = sim.state.wheelRate;
    sim.step(0.05f);  // turns by 0.1 rad
    EXPECT_NEAR(sim.pose().heading, -kPi + 0.05f, 1e-5);
    EXPECT_FLOAT_EQ(sim.yawRate(), 2.0f);
}

}  // namespace
