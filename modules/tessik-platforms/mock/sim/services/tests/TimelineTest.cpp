// The timeline an attached simulator records: samples on simulated time, what they hold,
// and how memory stays bounded on a long run.

#include <cmath>

#include <gtest/gtest.h>

#include "SimApiFixture.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/Timeline.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::fullAhead;

// A distance sensor on port 2 looking at a wall 100 cm ahead of the start.
DriveConfig robotBeforeAWall() {
    DriveConfig robot;
    robot.sensors[2] = {SensorKind::DistanceSensor, "front", 10, 0, 0, 0, 0, 150};
    robot.sensors[4] = {SensorKind::LineSensor, "under", 0, 0};
    SimWorld world{0, 0, {{ShapeKind::Wall, 120, -50, 120, 50, 0}}};
    return assembleConfig(robot, world, {10, 0, 0}, 3);
}

class TimelineTest : public tessik::sim::testing::MockStateTest {
protected:
    std::shared_ptr<VirtualClock> clock = VirtualClock::create();
};

TEST_F(TimelineTest, SamplesPoseCommandsAndReadingsOnSimulatedTime) {
    Simulation simulation(robotBeforeAWall());
    ASSERT_EQ(simulation.timeline().size(), 1u) << "the start, before any step";
    simulation.attach(clock);
    fullAhead(state);
    clock->advance(1.0);
    const std::uint16_t reading = state.analogValue(2);
    simulation.detach();
    clock->advance(1.0);  // detached: no more steps, no more samples

    const auto samples = simulation.timeline();
    ASSERT_EQ(samples.size(), 21u) << "time 0 and every 0.05 s";
    EXPECT_DOUBLE_EQ(samples.front().time, 0.0);
    // Simulated time is what the steps of 32-bit seconds add up to.
    EXPECT_NEAR(samples.back().time, 1.0, 1e-6);
    EXPECT_NEAR(samples[10].time, 0.5, 1e-6);
    EXPECT_FLOAT_EQ(samples.front().pose.x, 10.0f);
    EXPECT_FLOAT_EQ(samples.back().pose.x, simulation.pose().x);
    EXPECT_FLOAT_EQ(samples.front().motorRates[0], 0.0f);
    EXPECT_FLOAT_EQ(samples.back().motorRates[0], 20.0f) << "full speed is max_wheel_rate";
    EXPECT_FLOAT_EQ(samples.back().motorRates[2], 0.0f);

    // The ray reaches the wall from the sensor 10 cm ahead of the pose; nearer, later.
    EXPECT_TRUE(samples.front().sensors[2].mounted);
    EXPECT_NEAR(samples.front().sensors[2].reach, 100.0f, 1e-3);
    EXPECT_LT(samples.back().sensors[2].reach, 100.0f - 20.0f);
    EXPECT_EQ(samples.back().sensors[2].reading, reading);
    EXPECT_TRUE(samples.front().sensors[4].mounted);
    EXPECT_EQ(samples.front().sensors[4].reading, 1023);
    EXPECT_FALSE(samples.front().sensors[0].mounted);
}

TEST_F(TimelineTest, EndsWithTheStateNowBetweenSamples) {
    Simulation simulation(robotBeforeAWall());
    simulation.attach(clock);
    fullAhead(state);
    clock->advance(0.05);
    clock->advance(0.02);  // the next sample is due at 0.1 s
    const auto samples = simulation.timeline();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_NEAR(samples[1].time, 0.05, 1e-6);
    EXPECT_NEAR(samples[2].time, 0.07, 1e-6);
    EXPECT_FLOAT_EQ(samples[2].pose.x, simulation.pose().x);
}

// Hours of simulated time keep at most kMaxSamples, evenly spaced over the whole run.
TEST_F(TimelineTest, ALongRunIsThinnedEvenlyAndStaysBounded) {
    Simulation simulation(robotBeforeAWall());
    simulation.attach(clock);
    state.setMotorCommand(0, tessik::mock::MotorDirection::Forward, 40);
    clock->advance(3600.0);
    const auto samples = simulation.timeline();
    EXPECT_LE(samples.size(), Timeline::kMaxSamples + 1);
    EXPECT_GE(samples.size(), Timeline::kMaxSamples / 2);
    EXPECT_DOUBLE_EQ(samples.front().time, 0.0);
    EXPECT_NEAR(samples.back().time, 3600.0, 1e-3);
    const double spacing = samples[1].time - samples[0].time;
    for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
        EXPECT_NEAR(samples[i].time - samples[i - 1].time, spacing, spacing * 1e-3) << i;
    }
    EXPECT_LE(samples.back().time - samples[samples.size() - 2].time, spacing * 1.001);
}

// A position move drives the wheels with no target set: the sample shows the move's speed
// as the command in effect, the wheels turning, the encoders counting and the IMU turning.
TEST_F(TimelineTest, SamplesWhatAPositionMoveDrivesAndWhatTheRobotMeasures) {
    Simulation simulation(robotBeforeAWall());
    simulation.attach(clock);
    state.moveMotorRelative(0, 500, 2000);  // the left wheel only: the robot turns
    clock->advance(0.5);
    const auto moving = simulation.timeline().back();
    EXPECT_FLOAT_EQ(moving.motorRates[0], 0.0f) << "no target: the move drives";
    EXPECT_GT(moving.commandRates[0], 0.0f);
    EXPECT_FLOAT_EQ(moving.commandRates[1], 0.0f);
    EXPECT_GT(moving.wheelRates[0], 0.0f);
    EXPECT_EQ(moving.encoders[0], state.motorPosition(0));
    EXPECT_GT(moving.encoders[0], 0);
    EXPECT_LT(moving.imuHeading, 0.0f) << "left wheel forward turns clockwise";

    clock->advance(20.0);
    const auto done = simulation.timeline().back();
    EXPECT_FLOAT_EQ(done.commandRates[0], 0.0f) << "on the goal";
    EXPECT_NEAR(done.encoders[0], 2000, 1);
}

// A placement is a jump, not travel: the pose left and the pose put down are both sampled,
// the second marked. Before the first step it moves the start instead.
TEST_F(TimelineTest, APlacementIsSampledOnBothSidesAndBeforeAnyStepMovesTheStart) {
    Simulation simulation(robotBeforeAWall());
    simulation.place({20, 30, 1.0f});
    simulation.attach(clock);
    clock->advance(0.12);
    simulation.place({50, -20, 0});
    clock->advance(0.01);

    const auto samples = simulation.timeline();
    EXPECT_FLOAT_EQ(samples.front().pose.x, 20.0f);
    EXPECT_FLOAT_EQ(samples.front().pose.y, 30.0f);
    EXPECT_FALSE(samples.front().placed);
    std::size_t jump = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].placed) {
            ASSERT_EQ(jump, 0u) << "one placement";
            jump = i;
        }
    }
    ASSERT_GT(jump, 1u);
    EXPECT_FLOAT_EQ(samples[jump].pose.x, 50.0f);
    EXPECT_DOUBLE_EQ(samples[jump - 1].time, samples[jump].time);
    EXPECT_FLOAT_EQ(samples[jump - 1].pose.y, 30.0f) << "where it was taken from";
    EXPECT_TRUE(samples[jump - 1].event && samples[jump].event);
}

// A press between two regular samples is sampled when it happens, and such samples
// outlive the thinning of a long run.
TEST_F(TimelineTest, InputChangesAreSampledWhenTheyHappenAndSurviveThinning) {
    Simulation simulation(robotBeforeAWall());
    simulation.attach(clock);
    simulation.press(5, 3000.03, 0.2);  // between two regular samples
    clock->advance(3600.0);

    const auto samples = simulation.timeline();
    EXPECT_LE(samples.size(), Timeline::kMaxSamples + 1);
    const TimelineSample* pressed = nullptr;
    const TimelineSample* released = nullptr;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const bool was = samples[i - 1].digitalValues & (1u << 5);
        const bool is = samples[i].digitalValues & (1u << 5);
        if (!was && is) pressed = &samples[i];
        if (was && !is) released = &samples[i];
        EXPECT_EQ(samples[i].digitalKnown & ~(1u << 5), 0u) << "only the scripted port answers";
    }
    ASSERT_NE(pressed, nullptr);
    ASSERT_NE(released, nullptr);
    EXPECT_NEAR(pressed->time, 3000.03, 0.05);
    EXPECT_NEAR(released->time, 3000.23, 0.05);
    EXPECT_TRUE(pressed->event);
}

}  // namespace
