/*
 * Exercises the mock motor through its public interface and checks what reaches the hardware
 * state's per-port records and the captured log. The state is one shared instance, so several
 * tests first write a marker record, which makes a missing or stray write visible. The speed and
 * velocity mappings run as tables of Command rows. The remaining tests cover failed construction,
 * port claims, destruction, the static calls and the tick size match with an attached simulator.
 */
#include "motor/Motor.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.hpp"
#include "state/MockHardwareState.hpp"
#include "state/testing/NullSimulator.hpp"
#include "tessik/devio/PortRegistries.hpp"

namespace {

using tessik::devio::motor::Motor;
using tessik::devio::motor::motorPorts;
using tessik::foundation::MotorCalibration;
using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;
using tessik::testing::LogCapture;
using tessik::testing::LogLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Log lines are picked by the source file that wrote them, so the motor's own messages and the
// port warning can be checked separately.
constexpr const char* kMotorSource = "modules/tessik-platforms/mock/motor/src/Motor.cpp";
constexpr const char* kPortSource = "modules/tessik-devio/src/Motor.cpp";

LogLine info(const char* message) { return {logging::info, message}; }

class MotorTest : public ::testing::Test {
protected:
    MockHardwareState& state = MockHardwareState::instance();
    LogCapture log;

    // The port is cast to int for the failure message, because a std::uint8_t would be streamed as
    // a character.
    void expectRecord(std::uint8_t port, MotorDirection direction, std::uint32_t magnitude) {
        const auto record = state.motorRecord(port);
        EXPECT_EQ(record.direction, direction) << "port " << int(port);
        EXPECT_EQ(record.magnitude, magnitude) << "port " << int(port);
    }
};

// One row for either table. The magnitude is the duty, four times the percentage, in the speed
// table, and the velocity's absolute value in the velocity table.
struct Command {
    bool inverted;
    std::int32_t value;
    MotorDirection direction;
    std::uint32_t magnitude;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Command for failures to show a readable row.
void PrintTo(const Command& c, std::ostream* os) { *os << (c.inverted ? "inverted " : "") << c.value; }

class MotorSpeedTest : public MotorTest, public ::testing::WithParamInterface<Command> {};

TEST_P(MotorSpeedTest, RecordsDirectionAndDuty) {
    const auto [inverted, percent, direction, duty] = GetParam();
    Motor motor(0, inverted);
    // None of the rows expects Forward with 7, so a setSpeed() that wrote nothing would fail each
    // of them, the zero rows included.
    state.setMotorCommand(0, MotorDirection::Forward, 7);
    motor.setSpeed(percent);
    expectRecord(0, direction, duty);
}

// The duty is the absolute percentage times 4 and inversion flips only the direction: -30 on an
// inverted motor gives Forward with 120. Zero must stay Stopped whether inverted or not.
INSTANTIATE_TEST_SUITE_P(Commands, MotorSpeedTest,
                         ::testing::Values(Command{false, 50, MotorDirection::Forward, 200},
                                           Command{true, 50, MotorDirection::Backward, 200},
                                           Command{false, -100, MotorDirection::Backward, 400},
                                           Command{true, -30, MotorDirection::Forward, 120},
                                           Command{false, 100, MotorDirection::Forward, 400},
                                           Command{false, 0, MotorDirection::Stopped, 0},
                                           Command{true, 0, MotorDirection::Stopped, 0}));

class MotorVelocityTest : public MotorTest, public ::testing::WithParamInterface<Command> {};

// The motor hands over one signed velocity, negated when inverted, and the record must hold it as
// a direction and an unsigned magnitude.
TEST_P(MotorVelocityTest, RecordsDirectionAndMagnitude) {
    const auto [inverted, velocity, direction, magnitude] = GetParam();
    Motor motor(1, inverted);
    motor.setVelocity(velocity);
    expectRecord(1, direction, magnitude);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MotorVelocityTest,
    ::testing::Values(Command{true, 300, MotorDirection::Backward, 300},
                      Command{false, -300, MotorDirection::Backward, 300},
                      Command{false, 0, MotorDirection::Stopped, 0},
                      // The one velocity whose negation does not exist saturates.
                      Command{true, std::numeric_limits<std::int32_t>::min(), MotorDirection::Forward,
                              std::numeric_limits<std::int32_t>::max()}));

TEST_F(MotorTest, SpeedOutOfRangeSendsNoCommand) {
    Motor motor(2);
    motor.setSpeed(30);
    // These are the first values past each end of the range. setSpeed() throws before it touches
    // the state, so the record keeps the earlier command, 30 * 4 = 120.
    for (std::int32_t percent : {101, -101}) {
        EXPECT_THAT([&] { motor.setSpeed(percent); }, ThrowsMessage<std::out_of_range>(StrEq("speed -100 - 100")));
    }
    expectRecord(2, MotorDirection::Forward, 120);
}

TEST_F(MotorTest, ConstructorChecksCalibrationBeforePortAndClaimsNothingOnFailure) {
    const MotorCalibration bad{0.0, 0.5};
    // Port 9 is out of range too, so getting the calibration message proves that the calibration
    // is validated first.
    EXPECT_THAT([&] { Motor(9, false, bad); },
                ThrowsMessage<std::invalid_argument>(StrEq("MotorCalibration: ticks_to_rad must be > 0")));
    EXPECT_THAT([&] { Motor(0, false, bad); }, ThrowsMessage<std::invalid_argument>(::testing::_));
    // Validation throws before the claim is made, so the port stays free.
    EXPECT_FALSE(motorPorts.isClaimed(0));
    for (std::int32_t port : {5, -1}) {
        // The braces are needed: Motor(port); as a statement would declare a variable named port
        // instead of building a temporary.
        EXPECT_THAT([&] { Motor{port}; }, ThrowsMessage<std::out_of_range>(StrEq("Port number out of range")));
    }
    // The constructor logs only after its checks have passed, so none of the failed attempts
    // leaves a line.
    EXPECT_THAT(log.from(kMotorSource), IsEmpty());
}

TEST_F(MotorTest, ConstructorLogsAndLeavesTheRecordAlone) {
    // Construction passes on the tick size but sends no drive command, so a command already
    // recorded for the port must survive it.
    state.setMotorCommand(3, MotorDirection::Backward, 44);
    Motor motor(3, true);
    expectRecord(3, MotorDirection::Backward, 44);
    EXPECT_TRUE(motorPorts.isClaimed(3));
    EXPECT_THAT(log.from(kMotorSource), ElementsAre(info("Mock Motor ctor port=3 inverted=true")));
}

TEST_F(MotorTest, BrakeAndOffStopThePortAndSayWhich) {
    Motor motor(1);
    // Drops the constructor's line so that only the two stops are compared below.
    log.clear();
    motor.setSpeed(60);
    motor.brake();
    expectRecord(1, MotorDirection::Stopped, 0);
    // Runs the motor again, so the stop seen after off() cannot be the one left by brake().
    motor.setSpeed(-60);
    motor.off();
    expectRecord(1, MotorDirection::Stopped, 0);
    EXPECT_THAT(log.from(kMotorSource),
                ElementsAre(info("Mock Motor port=1 brake"), info("Mock Motor port=1 off")));
}

TEST_F(MotorTest, DestructorBrakesThenFreesThePort) {
    auto motor = std::make_unique<Motor>(2);
    motor->setSpeed(40);
    // From here on the log can hold only what the destructor writes, which is the brake line.
    log.clear();
    motor.reset();
    expectRecord(2, MotorDirection::Stopped, 0);
    EXPECT_FALSE(motorPorts.isClaimed(2));
    EXPECT_THAT(log.from(kMotorSource), ElementsAre(info("Mock Motor port=2 brake")));

    // A port still claimed would draw the in-use warning here, so an empty port log shows that the
    // destructor released it.
    Motor next(2);
    EXPECT_THAT(log.from(kPortSource), IsEmpty());
}

// A second claim is warned about but not refused. Both motors write the same record, so the latest
// command counts: -25 percent gives Backward with 100.
TEST_F(MotorTest, TwoMotorsOnOnePortBothWork) {
    Motor first(0);
    Motor second(0);
    EXPECT_THAT(log.from(kPortSource), ElementsAre(LogLine{logging::warn, "Motor port 0 is already in use!"}));
    second.setSpeed(-25);
    expectRecord(0, MotorDirection::Backward, 100);
}

TEST_F(MotorTest, FailedCalibrationKeepsTheOldOne) {
    Motor motor(0);
    log.clear();
    motor.setCalibration({0.1, 0.25});
    // The filter value 1.5 is outside [0, 1]. setCalibration() validates before it assigns, so the
    // old calibration stays and no second log line appears.
    EXPECT_THAT([&] { motor.setCalibration({0.2, 1.5}); },
                ThrowsMessage<std::invalid_argument>(StrEq("MotorCalibration: vel_lpf_alpha must be in [0, 1]")));
    EXPECT_EQ(motor.getCalibration(), (MotorCalibration{0.1, 0.25}));
    EXPECT_THAT(log.from(kMotorSource), ElementsAre(info("Mock Motor port=0 setCalibration ticks_to_rad=0.1")));
}

TEST_F(MotorTest, PortFourIsAcceptedButDrivesNothing) {
    // Gives each record the same marker, so a port 4 command that landed on another port would
    // show up in the final loop.
    for (std::uint8_t p = 0; p < MockHardwareState::kMotorPorts; ++p) {
        state.setMotorCommand(p, MotorDirection::Forward, 8);
    }
    Motor motor(4);
    motor.setSpeed(100);
    motor.setVelocity(-50);
    EXPECT_EQ(motor.getPosition(), 0);
    EXPECT_EQ(motor.getBemf(), 0);
    for (std::uint8_t p = 0; p < MockHardwareState::kMotorPorts; ++p) {
        expectRecord(p, MotorDirection::Forward, 8);
    }
}

TEST_F(MotorTest, DisableAllStopsPortsZeroToThreeWithoutAnyMotor) {
    for (std::uint8_t p = 0; p < MockHardwareState::kMotorPorts; ++p) {
        // Gives each port a nonzero command of its own, so the zeros found later must come from
        // disableAll(), which is static and needs no motor.
        state.setMotorCommand(p, MotorDirection::Forward, 100 + p);
    }
    Motor::disableAll();
    for (std::uint8_t p = 0; p < MockHardwareState::kMotorPorts; ++p) {
        expectRecord(p, MotorDirection::Stopped, 0);
    }
    EXPECT_THAT(log.from(kMotorSource), ElementsAre(info("Mock Motor disableAll executed")));
}

TEST_F(MotorTest, EnableAllAndHeartbeatChangeNothing) {
    state.setMotorCommand(3, MotorDirection::Forward, 12);
    Motor::enableAll();
    Motor::sendHeartbeat();
    expectRecord(3, MotorDirection::Forward, 12);
    EXPECT_THAT(log.from(kMotorSource), ElementsAre(info("Mock Motor enableAll executed (no-op on mock)")));
}

// A simulated wheel on port 0 whose encoder ticks are 0.01 rad.
struct CoarseWheel : tessik::mock::testing::NullSimulator {
    // Only port 0 has a wheel. The empty result for other ports makes the motor skip the tick size
    // comparison there.
    std::optional<float> motorRadPerTick(std::uint8_t port) override {
        return port == 0 ? std::optional<float>(0.01f) : std::nullopt;
    }
};

TEST_F(MotorTest, WithASimulatorTheCalibrationMustMatchTheWheelsTickSize) {
    state.attachSimulator(std::make_unique<CoarseWheel>());
    // The default calibration does not match the wheel's 0.01, and this is found only after the
    // port is claimed. The constructor's catch block therefore has to release the port before
    // rethrowing.
    EXPECT_THAT([] { Motor(0); },
                ThrowsMessage<std::invalid_argument>(::testing::StartsWith(
                    "Motor port 0: calibration ticks_to_rad 0.004363323129985824 rad per tick differs from the "
                    "simulated wheel's rad_per_tick 0.01 rad per tick")));
    EXPECT_FALSE(motorPorts.isClaimed(0));
    // The tick size is recorded after the comparison succeeds, so a rejected motor leaves none
    // behind.
    EXPECT_EQ(state.motorTickSize(0), std::nullopt);

    {
        // The wheel reports 0.01f while the calibration holds the double 0.01. These differ
        // slightly, yet the pair must be accepted as equal.
        Motor motor(0, false, {0.01, 0.5});
        EXPECT_EQ(state.motorTickSize(0), 0.01);
        // The comparison also runs before the assignment in setCalibration(), so a mismatch leaves
        // the current calibration in place.
        EXPECT_THROW(motor.setCalibration({0.02, 0.5}), std::invalid_argument);
        EXPECT_EQ(motor.getCalibration(), (MotorCalibration{0.01, 0.5}));
        Motor unwired(1, false, {0.02, 0.5});
        EXPECT_EQ(state.motorTickSize(1), 0.02) << "a port without a wheel takes any calibration";
    }
    EXPECT_EQ(state.motorTickSize(0), std::nullopt) << "forgotten with the motor";
    // The state outlives this test, so a simulator left attached would impose its tick size on
    // motors built by later tests.
    state.detachSimulator();
}

}  // namespace
