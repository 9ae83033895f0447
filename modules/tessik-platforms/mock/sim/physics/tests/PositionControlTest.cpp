// The coprocessor's position control on the simulated wheels: moves reach their goal at
// the given speed and settle on it, and a later command ends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "sim/physics/DriveSimulator.hpp"

namespace {

using namespace tessik::sim;

struct MoveCase {
    std::string name;
    float timeConstant;  // s
    float maxWheelRate;  // rad/s
    float dt;            // s per step
    std::int32_t velocity;
    std::int32_t goal;
};

class PositionMoveTest : public ::testing::TestWithParam<MoveCase> {};

// Steps until the move is done (or a minute has passed) and returns the steps taken.
int runUntilDone(DriveSimulator& sim, std::uint8_t port, float dt) {
    int steps = 0;
    while (!sim.motorMoveDone(port) && steps * dt < 60.0f) {
        sim.step(dt);
        ++steps;
    }
    return steps;
}

TEST_P(PositionMoveTest, ReachesTheGoalAtTheGivenSpeedAndStaysThere) {
    const MoveCase& c = GetParam();
    DriveConfig robot;
    robot.motorTimeConstant = c.timeConstant;
    robot.maxWheelRate = c.maxWheelRate;
    DriveSimulator sim(robot);
    sim.moveMotorTo(0, c.velocity, c.goal);
    EXPECT_FALSE(sim.motorMoveDone(0));

    const int steps = runUntilDone(sim, 0, c.dt);
    ASSERT_TRUE(sim.motorMoveDone(0)) << "not done after a minute, at " << sim.motorPosition(0);
    EXPECT_NEAR(sim.motorPosition(0), c.goal, 2) << "settles within a couple of ticks";

    // No faster than the speed asked for: the time is at least distance / speed, less the
    // half tick within which the goal counts as reached.
    const float speed = std::fabs(static_cast<float>(c.velocity)) * robot.radPerTick * robot.ticksPerSecondPerBemf;
    const float shortest = (std::fabs(static_cast<float>(c.goal)) - 0.5f) * robot.radPerTick / speed;
    EXPECT_GE(steps * c.dt, shortest - c.dt);
    // ... and not much slower: speeding up and braking at full drive add about speed /
    // acceleration, which the steps round up.
    const float acceleration = robot.maxWheelRate / std::max(robot.motorTimeConstant, 1e-4f);
    EXPECT_LE(steps * c.dt, shortest + 2 * speed / acceleration + 4 * c.dt);

    for (int i = 0; i < 40; ++i) {
        sim.step(c.dt);
    }
    EXPECT_NEAR(sim.motorPosition(0), c.goal, 2) << "holds after the move";
    EXPECT_EQ(sim.state.wheelRate[0], 0.0f);
    EXPECT_EQ(sim.motorPosition(1), 0) << "the other wheel never moved";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PositionMoveTest,
    ::testing::Values(MoveCase{"Default", 0.1f, 20, 0.05f, 500, 600}, MoveCase{"Backwards", 0.1f, 20, 0.05f, 500, -600},
                      MoveCase{"NegativeVelocityStillASpeed", 0.1f, 20, 0.05f, -500, 600},
                      MoveCase{"FineSteps", 0.1f, 20, 0.001f, 800, 1440},
                      MoveCase{"SlowMotor", 2.0f, 20, 0.05f, 1000, 3000},
                      MoveCase{"WeakMotor", 0.1f, 2, 0.05f, 300, 700}, MoveCase{"OneTick", 0.1f, 20, 0.05f, 500, 1},
                      MoveCase{"Crawl", 0.1f, 20, 0.05f, 5, 20}, MoveCase{"InstantMotor", 0.0f, 20, 0.05f, 2000, 5000}),
    [](const auto& info) { return info.param.name; });

TEST(PositionMoveTest, EveryLaterCommandOnThePortEndsTheMove) {
    for (int command = 0; command < 2; ++command) {
        DriveSimulator sim;
        sim.moveMotorTo(0, 500, 5000);
        sim.step(0.05f);
        command == 0 ? sim.setMotorPercent(0, 0) : sim.setMotorVelocity(0, -100);
        EXPECT_TRUE(sim.motorMoveDone(0));
        for (int i = 0; i < 40; ++i) {
            sim.step(0.05f);
        }
        EXPECT_LT(sim.motorPosition(0), 1000) << "the wheel follows the new command, not the old goal";
    }
}

TEST(PositionMoveTest, ACommandOnAnotherPortLeavesTheMoveRunning) {
    DriveSimulator sim;
    sim.moveMotorTo(0, 500, 600);
    sim.setMotorPercent(1, 50);
    EXPECT_FALSE(sim.motorMoveDone(0));
}

TEST(PositionMoveTest, APortThatDrivesNoWheelIsDoneAtOnce) {
    DriveSimulator sim;
    sim.moveMotorTo(2, 500, 600);
    sim.moveMotorTo(7, 500, 600);
    EXPECT_TRUE(sim.motorMoveDone(2));
    EXPECT_TRUE(sim.motorMoveDone(7));
    EXPECT_EQ(sim.motorRadPerTick(2), std::nullopt);
    EXPECT_EQ(sim.motorRadPerTick(0), DriveConfig{}.radPerTick);
}

TEST(PositionMoveTest, GoalsCountFromTheLastReset) {
    DriveSimulator sim;
    sim.setMotorPercent(0, 50);
    sim.setMotorPercent(1, 50);
    for (int i = 0; i < 20; ++i) {
        sim.step(0.05f);
    }
    ASSERT_GT(sim.motorPosition(0), 100);
    sim.resetMotorPosition(0);
    EXPECT_EQ(sim.motorPosition(0), 0);
    EXPECT_GT(sim.motorPosition(1), 0) << "only the port's own wheels are reset";

    sim.moveMotorTo(0, 500, 300);
    runUntilDone(sim, 0, 0.05f);
    EXPECT_NEAR(sim.motorPosition(0), 300, 2);
}

}  // namespace
