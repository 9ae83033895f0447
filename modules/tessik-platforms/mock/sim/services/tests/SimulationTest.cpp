// A Simulation handle attaches its simulator to the mock state, is read through it, and
// leaves the state answering from its own records once detached.

#include <stdexcept>

#include <gtest/gtest.h>

#include "SimApiFixture.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/services/Simulation.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::fullAhead;

// Drives simulated robots through the shared mock state and compares what the state answers with
// what the Simulation handle reports. A test builds a config, attaches a Simulation with a virtual
// clock, sets motor commands on the state and advances the clock, which steps the simulator every
// 0.05 s. The state has one simulator slot, so attaching fills or replaces it and detaching
// empties it, while the handle stays readable. That state is process-wide; the base fixture resets
// it before and after each test.
constexpr std::uint8_t kLinePort = 3;

// A line sensor that starts on a floor line across the robot's path.
DriveConfig robotOnLine() {
    // The sensor sits 5 ahead of the pose point and the robot starts at (0, 0), so it begins on
    // the line at x = 5, where it reads 0. The key in sensors is the analog port it answers on.
    DriveConfig robot;
    robot.sensors[kLinePort] = {SensorKind::LineSensor, "middle", 5, 0};
    SimWorld world{0, 0, {{ShapeKind::Line, 5, -50, 5, 50, 2}}};
    return assembleConfig(robot, world, {0, 0, 0}, 7);
}

class SimulationTest : public tessik::sim::testing::MockStateTest {
protected:
    // Simulated time passes only in advance(), so step counts are exact and don't depend on the
    // machine. Each test gets its own clock.
    std::shared_ptr<VirtualClock> clock = VirtualClock::create();
};

TEST_F(SimulationTest, AttachedItAnswersTheStateAndDetachedTheStoredValuesReturn) {
    Simulation simulation(robotOnLine());
    simulation.attach(clock);
    EXPECT_TRUE(simulation.attached());
    EXPECT_TRUE(state.hasSimulator());
    EXPECT_EQ(state.analogValue(kLinePort), 0) << "on the line";

    fullAhead(state);
    clock->advance(1.0);
    EXPECT_GT(state.motorPosition(0), 0);
    EXPECT_EQ(state.analogValue(kLinePort), 1023) << "driven past the line";
    const SimPose reached = simulation.pose();
    EXPECT_GT(reached.x, 20.0f);

    simulation.detach();
    EXPECT_FALSE(simulation.attached());
    EXPECT_FALSE(state.hasSimulator());
    const auto stored = state.analogValue(kLinePort);
    // The stored value is the middle of the range, 1023 / 2 = 511.5, and either neighbour is
    // accepted.
    EXPECT_TRUE(stored == 511 || stored == 512) << stored;
    EXPECT_EQ(state.motorPosition(0), 0);
    EXPECT_EQ(state.simulatorYawRate(), 0.0f);

    // The handle still shows where the run ended, and nothing moves it any more.
    clock->advance(1.0);
    // Compared exactly: without a step the pose is not computed again.
    EXPECT_EQ(simulation.pose().x, reached.x);
    // 1.0 s in steps of 0.05 s gives 20 poses, all from before the detach; the second advance adds
    // none.
    EXPECT_EQ(simulation.trail().size(), 20u);
}

TEST_F(SimulationTest, AttachingAnotherReplacesItWithoutEndingIt) {
    Simulation first(robotOnLine());
    Simulation second(DriveConfig{});
    first.attach(clock);
    fullAhead(state);
    clock->advance(0.5);
    second.attach(clock);
    EXPECT_FALSE(first.attached());
    EXPECT_TRUE(second.attached());
    // 0.5 s gives 10 steps, and the replaced simulation keeps them readable.
    EXPECT_EQ(first.trail().size(), 10u);

    first.detach();  // not in the slot: no effect
    EXPECT_TRUE(second.attached());
    second.detach();
    EXPECT_FALSE(state.hasSimulator());
}

TEST_F(SimulationTest, ReportsRatesAndClearsItsTrail) {
    Simulation simulation(DriveConfig{});
    simulation.attach(clock);
    state.setMotorCommand(1, tessik::mock::MotorDirection::Forward, 400);
    clock->advance(0.5);
    ASSERT_EQ(simulation.wheelRates().size(), 2u) << "two driven wheels";
    EXPECT_EQ(simulation.wheelRates()[0], 0.0f);
    EXPECT_GT(simulation.wheelRates()[1], 0.0f);
    EXPECT_GT(simulation.yawRate(), 0.0f) << "right wheel only: turning left";
    EXPECT_EQ(simulation.yawRate(), state.simulatorYawRate());

    simulation.clearTrail();
    EXPECT_TRUE(simulation.trail().empty());
    // One step long, so exactly one pose shows that recording goes on after clearing.
    clock->advance(0.05);
    EXPECT_EQ(simulation.trail().size(), 1u);
}

TEST_F(SimulationTest, StartsAtItsStartPoseAndRefusesABadDescription) {
    DriveConfig config = assembleConfig(DriveConfig{}, {}, {30, 40, 1}, 1);
    EXPECT_FLOAT_EQ(Simulation(config).pose().x, 30.0f);
    config.leftPort = 5;
    // The check is in the constructor, so nothing is ever attached. Braces are needed: as a
    // statement, Simulation(config) would declare a new variable called config.
    EXPECT_THROW(Simulation{config}, std::invalid_argument);
}

TEST_F(SimulationTest, RealTimeClockStepsOnReads) {
    Simulation simulation(DriveConfig{});
    // Without a clock argument the simulator follows real time and is stepped by reads of the
    // state, so only a lower bound on the trail can be tested.
    simulation.attach();
    const auto before = simulation.trail().size();
    state.analogValue(0);
    state.gyroZ();
    // Real time passes between the reads, each read steps once (by at most the cap).
    EXPECT_GE(simulation.trail().size(), before + 1);
}

TEST_F(SimulationTest, ScriptedInputsAnswerTheStateOnlyWhileAttached) {
    Simulation simulation(robotOnLine());
    // Scripting works before attaching, as the times count on the simulator's own time: port 4 is
    // pressed from 1.0 s and released at 1.5 s.
    simulation.press(4, 1.0, 0.5);
    simulation.setAnalog(kLinePort, 900, std::nullopt);
    simulation.attach(clock);
    EXPECT_FALSE(state.digitalValue(4));
    // The sensor itself would read 0 here, being on the line.
    EXPECT_EQ(state.analogValue(kLinePort), 900) << "in place of the line sensor";
    clock->advance(1.0);
    EXPECT_NEAR(simulation.time(), 1.0, 1e-6) << "the sum of its steps";
    EXPECT_TRUE(state.digitalValue(4));
    clock->advance(0.5);
    EXPECT_FALSE(state.digitalValue(4));

    simulation.detach();
    simulation.setDigital(5, true, std::nullopt);
    EXPECT_FALSE(state.digitalValue(5)) << "a detached simulator answers nothing";
}

TEST_F(SimulationTest, ABumpSensorAnswersItsDigitalPortAndAScriptedValueWins) {
    DriveConfig robot;
    robot.bumpers[6] = {"front", BumpSide::Front};
    // The default footprint reaches 10 cm ahead of the pose point: the wall touches it.
    Simulation simulation(assembleConfig(robot, {0, 0, {{ShapeKind::Wall, 10, -50, 10, 50, 0}}}, {0, 0, 0}, 1));
    EXPECT_FALSE(state.digitalValue(6)) << "not attached yet";
    simulation.attach(clock);
    EXPECT_TRUE(state.digitalValue(6));
    EXPECT_FALSE(state.digitalValue(7)) << "no bump sensor there";
    // The front edge is now at -20 + 10 = -10, well short of the wall at x = 10.
    simulation.place({-20, 0, 0});
    EXPECT_FALSE(state.digitalValue(6)) << "clear of the wall";
    simulation.place({0, 0, 0});
    EXPECT_TRUE(state.digitalValue(6));
    simulation.setDigital(6, false, std::nullopt);
    EXPECT_FALSE(state.digitalValue(6)) << "the scripted value in place of the bump sensor";
    simulation.detach();
    // Contact is worked out from the robot and the world, so it can still be asked after
    // detaching, and the scripted value for port 6 doesn't change it. The points are in robot
    // coordinates: the front edge.
    EXPECT_TRUE(simulation.touchesBetween(10, -9, 10, 9));
    EXPECT_FALSE(state.digitalValue(6)) << "the state's own value once detached";
}

TEST_F(SimulationTest, AttachingRestartsTheSensorNoiseFromTheSeed) {
    state.seedNoise(42);
    const float expected = state.noiseSample();
    // Moves the noise to another sequence, so the sample below can only match if attaching seeds
    // it with the config's 42.
    state.seedNoise(1);
    Simulation simulation(assembleConfig({}, {}, {}, 42));
    simulation.attach(clock);
    EXPECT_EQ(state.noiseSample(), expected);
}

TEST_F(SimulationTest, AttachingRefusesALiveMotorCalibratedUnlikeTheWheels) {
    Simulation simulation(robotOnLine());
    state.setMotorTickSize(1, 0.01);
    EXPECT_THROW(simulation.attach(clock), std::invalid_argument);
    // A refused attach must leave the slot empty, not half set up.
    EXPECT_FALSE(state.hasSimulator());
    state.setMotorTickSize(1, DriveConfig{}.radPerTick);
    simulation.attach(clock);
    EXPECT_TRUE(simulation.attached());
    // The state outlives this test, so the motor's own tick size is taken away again.
    state.setMotorTickSize(1, std::nullopt);
}

TEST_F(SimulationTest, PlacingMovesTheRobotAndIsChecked) {
    Simulation simulation(robotOnLine());
    simulation.attach(clock);
    simulation.place({30, -4, 1});
    EXPECT_EQ(simulation.pose().x, 30.0f);
    // The odometry origin is zero after the fixture's reset, so the state reports the same heading
    // as the simulator.
    EXPECT_EQ(state.odometryPose().heading, 1.0f);
    // Headings are in radians, and 90 is refused; the check below shows that a refused call leaves
    // the robot where it was.
    EXPECT_THROW(simulation.place({0, 0, 90}), std::invalid_argument);
    EXPECT_EQ(simulation.pose().heading, 1.0f);
}

TEST_F(SimulationTest, ReadsContactsAndItsBoundedTrailUnderTheLock) {
    // The default 20 x 18 robot driving at full speed into a wall 40 cm ahead.
    Simulation simulation(assembleConfig(DriveConfig{}, {0, 0, {{ShapeKind::Wall, 50, -30, 50, 30, 0}}}, {0, 0, 0}, 1),
                          10);
    simulation.attach(clock);
    EXPECT_FALSE(simulation.touching());
    fullAhead(state);
    clock->advance(2.0);  // 40 steps
    EXPECT_TRUE(simulation.touching());
    ASSERT_EQ(simulation.contacts().size(), 1u);
    // Robot coordinates again, so the same points name the front edge wherever the robot has
    // driven.
    EXPECT_TRUE(simulation.touchesBetween(10, -9, 10, 9)) << "the front edge";
    EXPECT_FALSE(simulation.touchesBetween(-10, -9, -10, 9)) << "the back edge";
    EXPECT_EQ(simulation.contactCount(), 1u);
    ASSERT_EQ(simulation.contactEvents().size(), 1u);
    EXPECT_GT(simulation.contactEvents()[0].time, 0.0);
    EXPECT_NEAR(simulation.time(), 2.0, 1e-6);

    EXPECT_EQ(simulation.trailLimit(), 10u);
    EXPECT_LE(simulation.trail().size(), 10u);
    EXPECT_EQ(simulation.trailStride(), 4u) << "40 steps in at most 10 poses: every fourth";
    // Step 40 is itself a fourth step, so the last pose kept is the current one.
    EXPECT_EQ(simulation.trail().back().x, simulation.pose().x);
    // A picture tells how many steps its trail stands for.
    EXPECT_EQ(simulation.picture().caption.find("robot: 40 steps"), 0u);
}

}  // namespace
