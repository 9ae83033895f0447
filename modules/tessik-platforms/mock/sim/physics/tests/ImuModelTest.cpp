// What the IMU's firmware makes of the simulated motion.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/ImuModel.hpp"

namespace {

using namespace tessik::sim;

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

TEST(ImuModelTest, AStraightRunReadsItsAccelerationAndSpeed) {
    ImuModel imu(1);
    // 0.5 cm per 0.01 s is 0.5 m/s, reached in one step: 50 m/s^2 forward.
    imu.update({0, 0, 0.5f}, {0.5f * std::cos(0.5f), 0.5f * std::sin(0.5f), 0.5f}, 0.01f);
    EXPECT_NEAR(imu.reading().linearAcceleration[0], 50.0f, 1e-2);
    EXPECT_NEAR(imu.reading().linearAcceleration[1], 0.0f, 1e-2);
    EXPECT_NEAR(imu.reading().integratedVelocity[0], 0.5f, 1e-4);

    imu.update({0.5f * std::cos(0.5f), 0.5f * std::sin(0.5f), 0.5f}, {std::cos(0.5f), std::sin(0.5f), 0.5f}, 0.01f);
    EXPECT_NEAR(imu.reading().linearAcceleration[0], 0.0f, 1e-2) << "steady speed";
    EXPECT_NEAR(imu.reading().integratedVelocity[0], 0.5f, 1e-4);

    imu.resetIntegratedVelocity();
    EXPECT_EQ(imu.reading().integratedVelocity, (std::array<float, 3>{}));
}

TEST(ImuModelTest, TheHeadingTurnsWithTheBodyAndIsNotWrapped) {
    ImuModel imu(1);
    SimPose pose;
    for (int i = 0; i < 100; ++i) {
        const SimPose next{0, 0, wrapAngle(pose.heading + 0.1f)};
        imu.update(pose, next, 0.05f);
        pose = next;
    }
    EXPECT_NEAR(imu.reading().heading, 10.0f, 1 * kDegree);
}

// A minute of turns both ways at the real-time clock's largest step, the heading read
// by the firmware against the simulated one.
TEST(ImuModelTest, TheIntegratedHeadingStaysWithinADegreeOverAMinuteOfTurns) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        DriveConfig robot;
        robot.seed = seed;
        DriveSimulator sim(robot);
        float worst = 0.0f;
        for (int second = 0; second < 60; ++second) {
            const std::int32_t turn = second % 7 < 4 ? 60 : -35;
            sim.setMotorPercent(0, -turn);
            sim.setMotorPercent(1, turn + second % 3 * 10);
            for (int i = 0; i < 20; ++i) {
                sim.step(0.05f);
                worst = std::max(worst, std::fabs(wrapAngle(sim.imu().heading - sim.pose().heading)));
            }
        }
        EXPECT_LT(worst, 1 * kDegree) << "seed " << seed;
    }
}

// A robot at 0.5 m/s far from the origin, stepped every microsecond as a busy loop on the
// real-time clock steps it: the steps are below the float spacing of its position.
TEST(ImuModelTest, VeryShortStepsGiveTheSameReadingsAsLongOnes) {
    ImuModel fine(1), coarse(1);
    const auto at = [](double t) { return SimPose{static_cast<float>(900.0 + 50.0 * t), 0, 0}; };
    coarse.update(at(0), at(0.01), 0.01f);
    for (int i = 0; i < 20000; ++i) {
        fine.update(at(i * 1e-6), at((i + 1) * 1e-6), 1e-6f);
    }
    EXPECT_NEAR(fine.reading().integratedVelocity[0], 0.5f, 0.01f);
    EXPECT_NEAR(fine.reading().linearAcceleration[0], 0.0f, 1.0f) << "steady after the first sample";
    EXPECT_TRUE(std::isfinite(fine.reading().heading));
    EXPECT_NEAR(coarse.reading().integratedVelocity[0], 0.5f, 0.01f);
}

TEST(ImuModelTest, TheSameSeedDriftsTheSameWay) {
    ImuModel a(3), b(3), c(4);
    for (int i = 0; i < 10; ++i) {
        a.update({}, {0, 0, 0.01f}, 0.05f);
        b.update({}, {0, 0, 0.01f}, 0.05f);
        c.update({}, {0, 0, 0.01f}, 0.05f);
    }
    EXPECT_EQ(a.reading().heading, b.reading().heading);
    EXPECT_NE(a.reading().heading, c.reading().heading);
}

}  // namespace

struct LongRun {
    std::string name;
    std::int32_t left;  // percent
    std::int32_t right;
    int minutes;
};

void PrintTo(const LongRun& run, std::ostream* os) { *os << run.name; }

class ImuLongRunTest : public ::testing::TestWithParam<LongRun> {};

// The heading the firmware integrates against the body's turn summed in double from the
// simulated yaw rate: apart only by the gyro's random walk (about 0.14 degrees over a
// minute, growing with the square root of the time), not by rounding that grows with
// every turn.
TEST_P(ImuLongRunTest, TheHeadingKeepsWithinTheGyroDrift) {
    const LongRun& run = GetParam();
    DriveConfig robot;
    robot.seed = 5;
    DriveSimulator sim(robot);
    sim.setMotorPercent(0, run.left);
    sim.setMotorPercent(1, run.right);
    constexpr float kDt = 0.05f;
    double turned = 0.0;
    for (int i = 0; i < run.minutes * 60 * 20; ++i) {
        sim.step(kDt);
        turned += static_cast<double>(sim.yawRate()) * kDt;
    }
    const double drift = 0.14 * std::sqrt(static_cast<double>(run.minutes));  // degrees, one standard deviation
    const double off = (static_cast<double>(sim.imu().heading) - turned) * 180.0 / std::numbers::pi;
    EXPECT_LT(std::fabs(off), 4.0 * drift) << "turned " << turned << " rad";
}

INSTANTIATE_TEST_SUITE_P(Runs, ImuLongRunTest,
                         ::testing::Values(LongRun{"SpinningHalfAnHour", -100, 100, 30},
                                           LongRun{"CirclingAnHour", 60, 100, 60}),
                         [](const auto& info) { return info.param.name; });
