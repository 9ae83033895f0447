/*
 * Exercises the process-wide mock hardware state through its public calls, first without a
 * simulator and then with a fake one attached. The fake logs the commands and steps that reach it
 * and answers reads with settable values, so a test can check both what the state forwards and
 * what it makes of the answers. The state owns the attached fake while the test keeps a plain
 * reference to it. Stepping tests replace the clock with a local variable, which makes step
 * lengths predictable.
 */
#include "state/MockHardwareState.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::mock::ISimulator;
using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;
using tessik::sim::SimPose;

// Records what the state hands it and answers with fixed values.
struct FakeSimulator : ISimulator {
    std::vector<float> steps;
    std::vector<std::pair<int, int>> percents;
    std::vector<std::pair<int, int>> velocities;
    std::vector<int> coasting;
    SimPose currentPose{};
    float rate = 0.0f;
    // While this is empty the state falls back to its own noisy reading; a value set here comes
    // back unchanged.
    std::optional<std::uint16_t> analog;

    void step(float dt) override { steps.push_back(dt); }
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override { percents.emplace_back(port, percent); }
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity) override { velocities.emplace_back(port, velocity); }
    void coastMotor(std::uint8_t port) override { coasting.push_back(port); }
    // The port is part of the answer, so a read of the wrong port shows: port 2 gives 1002 here
    // and -9 for the BEMF.
    std::int32_t motorPosition(std::uint8_t port) override { return 1000 + port; }
    std::int32_t motorBemf(std::uint8_t port) override { return -7 - port; }
    std::optional<std::uint16_t> analogValue(std::uint8_t) override { return analog; }
    SimPose pose() const override { return currentPose; }
    float yawRate() const override { return rate; }
};

class MockStateTest : public ::testing::Test {
protected:
    MockHardwareState& state = MockHardwareState::instance();

    // The reference is taken before the move because the state owns the fake from then on. It is
    // valid until the simulator is detached, which teardown does.
    FakeSimulator& attachFake() {
        auto fake = std::make_unique<FakeSimulator>();
        auto& ref = *fake;
        state.attachSimulator(std::move(fake));
        return ref;
    }

    // The state outlives the test, so what a test attached or switched on is undone here. The
    // discarded return value destroys the fake, and the clock is replaced because a stepping
    // test's lambda refers to a local variable that no longer exists. Motor and servo records and
    // the noise sequence are not reset.
    void TearDown() override {
        state.detachSimulator();
        state.setAutoStepEnabled(false);
        state.setTimeSource(&MockHardwareState::secondsSinceStart);
        state.resetOdometryOrigin();
    }
};

TEST_F(MockStateTest, NoiseFollowsThePolarMethodForAFixedSeed) {
    // Reference values worked out from the algorithm for mt19937 seeded with 42.
    state.seedNoise(42);
    // These are scaled samples with mean 0 and standard deviation 0.01, so the first stands for a
    // standard normal of about -0.517. The polar method makes normals in pairs, so reseeding must
    // also drop a cached second half, or the sequence would start one value late.
    const float expected[] = {-0.005169643089175224f, 0.012219212017953396f, 0.007213326636701822f,
                              0.00869635958224535f};
    for (float value : expected) {
        EXPECT_FLOAT_EQ(state.noiseSample(), value);
    }
}

TEST_F(MockStateTest, AnalogReadsAreNoisyTruncatedAndLimitedToSixPorts) {
    // The shifts below are ten times the first two samples for this seed: -0.00517 becomes -0.0517
    // and 0.01222 becomes 0.122.
    state.seedNoise(42);
    // 512 - 0.0517 truncates to 511; 512 + 0.122 to 512.
    EXPECT_EQ(state.analogValue(0), 511);
    EXPECT_EQ(state.analogValue(5), 512);
    EXPECT_EQ(state.analogValue(6), 0);
    EXPECT_EQ(state.analogValue(255), 0);
    // The shift has a standard deviation of 0.1 count, so reading 510 or 513 would take a sample
    // ten deviations out.
    for (int i = 0; i < 200; ++i) {
        const auto value = state.analogValue(static_cast<std::uint8_t>(i % 6));
        EXPECT_TRUE(value == 511 || value == 512) << value;
    }
}

TEST_F(MockStateTest, DigitalInputsReadFalseAndIgnoreHighPorts) {
    EXPECT_FALSE(state.digitalValue(0));
    EXPECT_FALSE(state.digitalValue(15));
    // The inputs are the bits of one 16-bit word, so 15 is the last port and 16 the first without
    // a bit.
    EXPECT_FALSE(state.digitalValue(16));
}

TEST_F(MockStateTest, ImuChannelsJitterAroundTheirDefaults) {
    // The noise is not seeded here; a tolerance of 0.1 is ten standard deviations, wide enough for
    // whatever the sequence holds at this point.
    EXPECT_NEAR(state.accelZ(), 9.81f, 0.1f);
    EXPECT_NEAR(state.magZ(), 1.0f, 0.1f);
    EXPECT_NEAR(state.gyroZ(), 0.0f, 0.1f);
    EXPECT_NEAR(state.accelX(), 0.0f, 0.1f);
}

// The percent is what the simulator must receive: the duty of 0-400 divided by four, cut to a
// whole number and signed by the direction.
struct CommandCase {
    MotorDirection direction;
    std::uint32_t duty;
    int percent;
};

class MotorCommandTest : public MockStateTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MotorCommandTest, RecordsTheCommandAndHandsTheSignedPercentToTheSimulator) {
    auto& fake = attachFake();
    state.setMotorCommand(0, GetParam().direction, GetParam().duty);
    const auto record = state.motorRecord(0);
    EXPECT_EQ(record.direction, GetParam().direction);
    EXPECT_EQ(record.magnitude, GetParam().duty);
    // Ends the test when nothing was forwarded, since the next line reads the first element.
    ASSERT_EQ(fake.percents.size(), 1u);
    EXPECT_EQ(fake.percents[0], std::make_pair(0, GetParam().percent));
}

// Duty 399 shows the cut, as 99.75 becomes 99. The value 7 names no direction: the record keeps it
// with its duty of 400, but the simulator must get 0.
INSTANTIATE_TEST_SUITE_P(Commands, MotorCommandTest,
                         ::testing::Values(CommandCase{MotorDirection::Forward, 200, 50},
                                           CommandCase{MotorDirection::Backward, 200, -50},
                                           CommandCase{MotorDirection::Stopped, 200, 0},
                                           CommandCase{MotorDirection::Forward, 399, 99},
                                           CommandCase{static_cast<MotorDirection>(7), 400, 0}));

TEST_F(MockStateTest, VelocityCommandsStoreDirectionAndMagnitude) {
    auto& fake = attachFake();
    state.setMotorVelocity(1, -300);
    EXPECT_EQ(state.motorRecord(1).direction, MotorDirection::Backward);
    EXPECT_EQ(state.motorRecord(1).magnitude, 300u);
    state.setMotorVelocity(1, 0);
    EXPECT_EQ(state.motorRecord(1).direction, MotorDirection::Stopped);
    EXPECT_EQ(state.motorRecord(1).magnitude, 0u);
    // The magnitude of INT32_MIN does not fit a signed 32-bit integer, so it has to be formed in
    // unsigned arithmetic; negating the signed value would overflow.
    state.setMotorVelocity(1, INT32_MIN);
    EXPECT_EQ(state.motorRecord(1).magnitude, 2147483648u);
    // The zero velocity is forwarded like the others, hence three entries.
    ASSERT_EQ(fake.velocities.size(), 3u);
    EXPECT_EQ(fake.velocities[0], std::make_pair(1, -300));
}

// Power off is a stop in the record, and a coast rather than a 0 % command to the simulator.
TEST_F(MockStateTest, CoastingRecordsAStopAndLetsTheSimulatorCoast) {
    auto& fake = attachFake();
    state.setMotorCommand(2, MotorDirection::Forward, 400);
    state.coastMotor(2);
    EXPECT_EQ(state.motorRecord(2).direction, MotorDirection::Stopped);
    EXPECT_EQ(state.motorRecord(2).magnitude, 0u);
    EXPECT_EQ(fake.coasting, std::vector<int>{2});
    // The single entry is the forward command, duty 400 as 100 percent; a further {2, 0} would
    // mean that coasting had braked the wheel.
    EXPECT_EQ(fake.percents, (std::vector<std::pair<int, int>>{{2, 100}}));
}

TEST_F(MockStateTest, MotorPortsAboveThreeAreIgnored) {
    auto& fake = attachFake();
    state.setMotorCommand(4, MotorDirection::Forward, 400);
    state.setMotorVelocity(4, 100);
    state.coastMotor(4);
    EXPECT_TRUE(fake.percents.empty());
    EXPECT_TRUE(fake.velocities.empty());
    EXPECT_TRUE(fake.coasting.empty());
    // The fake would answer 1004 and -11 for port 4, so the zeros show that it was not asked.
    EXPECT_EQ(state.motorPosition(4), 0);
    EXPECT_EQ(state.motorBemf(4), 0.0f);
}

TEST_F(MockStateTest, ReadbacksComeFromTheSimulatorWhenAttachedAndAreZeroOtherwise) {
    // Even a full forward command moves nothing without a simulator, so position and BEMF stay 0.
    state.setMotorCommand(2, MotorDirection::Forward, 400);
    EXPECT_EQ(state.motorPosition(2), 0);
    EXPECT_EQ(state.motorBemf(2), 0.0f);
    attachFake();
    EXPECT_EQ(state.motorPosition(2), 1002);
    EXPECT_EQ(state.motorBemf(2), -9.0f);
}

TEST_F(MockStateTest, ServoRecordsTakeModeAndPosition) {
    state.setServo(3, 2, 90);
    EXPECT_EQ(state.servoRecord(3).mode, 2);
    EXPECT_EQ(state.servoRecord(3).position, 90);
    state.setServo(4, 0, 0);  // ignored
    // A port without a record reads as a default ServoRecord, whose mode is 1, and not as the mode
    // 0 just sent.
    EXPECT_EQ(state.servoRecord(4).mode, 1);
}

TEST_F(MockStateTest, SimulatorAnalogValueWinsUnchangedAndFallsBackWhenEmpty) {
    auto& fake = attachFake();
    fake.analog = 1000;
    EXPECT_EQ(state.analogValue(2), 1000);
    fake.analog.reset();
    const auto value = state.analogValue(2);
    EXPECT_TRUE(value == 511 || value == 512);
    EXPECT_EQ(state.analogValue(6), 0);
}

TEST_F(MockStateTest, OdometryViewIsThePoseInTheOriginFrame) {
    EXPECT_FALSE(state.hasSimulator());
    state.resetOdometryOrigin();
    const auto none = state.odometryPose();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.heading, 0.0f);
    EXPECT_EQ(state.simulatorYawRate(), 0.0f);

    auto& fake = attachFake();
    fake.currentPose = {10.0f, 20.0f, 0.5f};
    state.resetOdometryOrigin();
    // The robot moved 100 along the world's x axis while the origin is turned by 0.5 rad. Seen
    // from the origin, that is about 87.8 ahead and -47.9 sideways, with no change of heading.
    fake.currentPose = {110.0f, 20.0f, 0.5f};
    const auto p = state.odometryPose();
    EXPECT_NEAR(p.x, 100.0f * std::cos(0.5f), 1e-4);
    EXPECT_NEAR(p.y, -100.0f * std::sin(0.5f), 1e-4);
    EXPECT_EQ(p.heading, 0.0f);

    fake.currentPose = {10.0f, 20.0f, 4.0f};
    // The difference 4.0 - 0.5 = 3.5 lies beyond pi, so it is wrapped by a full turn to about
    // -2.78.
    EXPECT_FLOAT_EQ(state.odometryPose().heading, 3.5f - 6.2831855f);
    fake.rate = 0.25f;
    EXPECT_EQ(state.simulatorYawRate(), 0.25f);
}

TEST_F(MockStateTest, SteppingIsCappedAndDropsTheExcessTime) {
    auto& fake = attachFake();
    double now = 10.0;
    state.setTimeSource([&now] { return now; });
    state.advanceSimulation();
    EXPECT_TRUE(fake.steps.empty()) << "auto-stepping is off by default";

    state.setAutoStepEnabled(true);
    now = 12.0;  // a 2 s jump
    state.advanceSimulation();
    // The capped step used up the whole jump. If the remaining 1.95 s were carried over, this read
    // would step by the 0.05 s cap again and not by 0.02 s.
    now = 12.02;
    state.analogValue(0);
    now = 12.02;  // no time passed
    state.gyroZ();
    ASSERT_EQ(fake.steps.size(), 2u);
    EXPECT_FLOAT_EQ(fake.steps[0], 0.05f);
    EXPECT_FLOAT_EQ(fake.steps[1], 0.02f);

    // An empty source stops stepping even though auto-stepping is still enabled.
    state.setTimeSource({});
    state.advanceSimulation();
    EXPECT_EQ(fake.steps.size(), 2u) << "no time source, no stepping";
}

TEST_F(MockStateTest, GyroZFollowsTheSimulatorTurnRate) {
    auto& fake = attachFake();
    // The stored z rate is 0, so a reading near 2 must come from the simulator.
    fake.rate = 2.0f;
    EXPECT_NEAR(state.gyroZ(), 2.0f, 0.1f);
}

// Each read that an attached simulator answers first steps it by the time passed, so a
// program that polls any of them on the real-time clock sees the robot move.
struct AdvancingRead {
    // Becomes part of the generated test name, so it has to be unique in the list and made of
    // letters and digits.
    const char* name;
    void (*read)(MockHardwareState&);
};

class AdvancingReadTest : public MockStateTest, public ::testing::WithParamInterface<AdvancingRead> {};

TEST_P(AdvancingReadTest, StepsTheSimulatorByTheTimePassed) {
    auto& fake = attachFake();
    double now = 1.0;
    state.setTimeSource([&now] { return now; });
    // Time has to count from this clock's 1.0 once stepping is on. Counted from 0, the read below
    // would produce a capped step of 0.05 and not 0.01.
    state.setAutoStepEnabled(true);
    now = 1.01;
    GetParam().read(state);
    ASSERT_EQ(fake.steps.size(), 1u);
    EXPECT_FLOAT_EQ(fake.steps[0], 0.01f);
}

// The lambdas capture nothing, which lets them convert to the plain function pointer. A newly
// added read is covered once it has a row here.
INSTANTIATE_TEST_SUITE_P(
    Reads, AdvancingReadTest,
    ::testing::Values(AdvancingRead{"Encoder", [](MockHardwareState& s) { s.motorPosition(0); }},
                      AdvancingRead{"Bemf", [](MockHardwareState& s) { s.motorBemf(1); }},
                      AdvancingRead{"MoveDone", [](MockHardwareState& s) { s.motorMoveDone(0); }},
                      AdvancingRead{"Digital", [](MockHardwareState& s) { s.digitalValue(3); }},
                      AdvancingRead{"Analog", [](MockHardwareState& s) { s.analogValue(3); }},
                      AdvancingRead{"AccelX", [](MockHardwareState& s) { s.accelX(); }},
                      AdvancingRead{"AccelY", [](MockHardwareState& s) { s.accelY(); }},
                      AdvancingRead{"AccelZ", [](MockHardwareState& s) { s.accelZ(); }},
                      AdvancingRead{"GyroX", [](MockHardwareState& s) { s.gyroX(); }},
                      AdvancingRead{"GyroY", [](MockHardwareState& s) { s.gyroY(); }},
                      AdvancingRead{"GyroZ", [](MockHardwareState& s) { s.gyroZ(); }},
                      AdvancingRead{"MagX", [](MockHardwareState& s) { s.magX(); }},
                      AdvancingRead{"MagY", [](MockHardwareState& s) { s.magY(); }},
                      AdvancingRead{"MagZ", [](MockHardwareState& s) { s.magZ(); }},
                      AdvancingRead{"Heading", [](MockHardwareState& s) { s.imuHeading(); }},
                      AdvancingRead{"LinearAcceleration", [](MockHardwareState& s) { s.linearAcceleration(); }},
                      AdvancingRead{"IntegratedVelocity", [](MockHardwareState& s) { s.integratedVelocity(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MockStateTest, WithoutASimulatorMovesDoNothingAndTheFirmwareOutputsAreZero) {
    state.moveMotorToPosition(0, 500, 600);
    state.moveMotorRelative(1, 500, 600);
    state.resetMotorPosition(0);
    EXPECT_TRUE(state.motorMoveDone(0));
    EXPECT_TRUE(state.motorMoveDone(200));
    EXPECT_EQ(state.motorPosition(0), 0);
    EXPECT_EQ(state.motorRecord(0).direction, MotorDirection::Stopped) << "a move is no command in the record";
    EXPECT_EQ(state.simulatedRadPerTick(0), std::nullopt);
    EXPECT_EQ(state.imuHeading(), 0.0f);
    EXPECT_EQ(state.linearAcceleration(), (std::array<float, 3>{}));
    EXPECT_EQ(state.integratedVelocity(), (std::array<float, 3>{}));
    // Nothing to compare: the call just has to return with no simulator attached.
    state.resetIntegratedVelocity();
}

// A simulator with the IMU firmware and the position control, as the state sees them.
struct FirmwareSimulator : FakeSimulator {
    // Heading, linear acceleration and integrated velocity, in that order. The values are nonzero
    // so that they differ from the zeros read without a simulator.
    tessik::mock::SimulatedImu reading{1.5f, {0.5f, -0.25f, 0.0f}, {0.3f, 0.0f, 0.0f}};
    std::vector<std::int32_t> goals;
    int resets = 0;

    void moveMotorTo(std::uint8_t, std::int32_t, std::int32_t goal) override { goals.push_back(goal); }
    // Port 1 reports an unfinished move and the other ports a finished one, so both answers can be
    // told apart from the default of done.
    bool motorMoveDone(std::uint8_t port) override { return port != 1; }
    std::optional<bool> digitalValue(std::uint8_t port) override {
        return port == 2 ? std::optional<bool>(true) : std::nullopt;
    }
    tessik::mock::SimulatedImu imu() const override { return reading; }
    void resetIntegratedVelocity() override { ++resets; }
};

TEST_F(MockStateTest, AnAttachedSimulatorRunsMovesAndAnswersTheImuWithNoise) {
    auto fake = std::make_unique<FirmwareSimulator>();
    auto& sim = *fake;
    state.attachSimulator(std::move(fake));

    state.moveMotorToPosition(0, 500, 600);
    state.moveMotorRelative(1, 500, 600);  // from the reading 1001
    state.moveMotorRelative(1, 1, std::numeric_limits<std::int32_t>::max());
    state.moveMotorToPosition(4, 500, 600);  // no such port: ignored
    // A relative move arrives as an absolute goal: 1001 + 600 = 1601. Adding the largest 32-bit
    // value to 1001 must stop at that maximum and not wrap to a negative goal. The call for port 4
    // leaves no entry.
    EXPECT_EQ(sim.goals, (std::vector<std::int32_t>{600, 1601, std::numeric_limits<std::int32_t>::max()}));
    EXPECT_TRUE(state.motorMoveDone(0));
    EXPECT_FALSE(state.motorMoveDone(1));

    EXPECT_TRUE(state.digitalValue(2));
    EXPECT_FALSE(state.digitalValue(3)) << "an unscripted port reads the stored word";

    EXPECT_EQ(state.imuHeading(), 1.5f) << "the integrated heading carries its own drift, no read noise";
    EXPECT_NEAR(state.linearAcceleration()[0], 0.5f, 0.06f);
    // An exact 0.5 would mean that the noise was left out; the tolerance of 0.06 above is six
    // standard deviations.
    EXPECT_NE(state.linearAcceleration()[0], 0.5f);
    EXPECT_NEAR(state.integratedVelocity()[0], 0.3f, 0.06f);
    EXPECT_NEAR(state.accelY(), -0.25f, 0.06f) << "the accelerometer feels the motion";
    // The simulated acceleration is 0 along z, which leaves the stored gravity value, while y
    // reads 0 - 0.25.
    EXPECT_NEAR(state.accelZ(), 9.81f, 0.06f);
    state.resetIntegratedVelocity();
    EXPECT_EQ(sim.resets, 1);
}

}  // namespace
