/*
 * Checks the mode and whole-number position that each servo call leaves in the shared mock
 * hardware state, next to the float the servo itself keeps. Further tests cover the limits of the
 * 16-bit record, the port range and the claim's lifetime.
 */
#include "tessik/devio/servo/Servo.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "state/MockHardwareState.hpp"
#include "tessik/devio/PortRegistries.hpp"

namespace {

using tessik::devio::servo::Servo;
using tessik::devio::servo::ServoMode;
using tessik::devio::servo::servoPorts;
using tessik::mock::MockHardwareState;

class ServoTest : public ::testing::Test {
protected:
    MockHardwareState& state = MockHardwareState::instance();

    void expectRecord(std::uint8_t port, ServoMode mode, std::int16_t position) {
        const auto record = state.servoRecord(port);
        EXPECT_EQ(record.mode, static_cast<std::uint8_t>(mode)) << "port " << int(port);
        EXPECT_EQ(record.position, position) << "port " << int(port);
    }
};

TEST_F(ServoTest, SetPositionStoresTheFloatAndCommandsItTruncated) {
    Servo servo(1);
    EXPECT_EQ(servo.getPosition(), 0.0f);
    servo.setPosition(90.7f);
    EXPECT_EQ(servo.getPosition(), 90.7f);
    expectRecord(1, ServoMode::Enabled, 90);
    // Truncation goes toward zero, so -12.9 is recorded as -12, where rounding down would give
    // -13.
    servo.setPosition(-12.9f);
    expectRecord(1, ServoMode::Enabled, -12);
}

TEST_F(ServoTest, EnableAndDisableKeepThePosition) {
    Servo servo(2);
    servo.setPosition(30.0f);
    servo.disable();
    expectRecord(2, ServoMode::Disabled, 30);
    servo.enable();
    expectRecord(2, ServoMode::Enabled, 30);
}

TEST_F(ServoTest, SmoothPositionMovesAtOnce) {
    Servo servo(3);
    // Starts from disabled to show that a smooth move also enables the servo. The speed and easing
    // arguments have no effect.
    servo.disable();
    servo.setSmoothPosition(45.0f, 10.0f, 3);
    EXPECT_EQ(servo.getPosition(), 45.0f);
    expectRecord(3, ServoMode::Enabled, 45);
}

// Positions the 16-bit record cannot hold saturate instead of wrapping.
TEST_F(ServoTest, PositionsBeyondSixteenBitsSaturate) {
    Servo servo(0);
    servo.setPosition(1e6f);
    expectRecord(0, ServoMode::Enabled, 32767);
    servo.setPosition(-1e6f);
    expectRecord(0, ServoMode::Enabled, -32768);
    // NaN has no nearest 16-bit value and is recorded as 0.
    servo.setPosition(std::numeric_limits<float>::quiet_NaN());
    expectRecord(0, ServoMode::Enabled, 0);
}

TEST_F(ServoTest, FullyDisableAllNeedsNoServoAndKeepsStoredPositions) {
    Servo servo(1);
    servo.setPosition(12.0f);
    Servo::fullyDisableAll();
    // The records drop to 0, also on ports without a servo object, while the servo's own float
    // stays at 12.
    for (std::uint8_t p = 0; p < MockHardwareState::kServoPorts; ++p) {
        expectRecord(p, ServoMode::FullyDisabled, 0);
    }
    EXPECT_EQ(servo.getPosition(), 12.0f);
}

TEST_F(ServoTest, PortRangeAndClaim) {
    for (std::int32_t port : {5, -1}) {
        // Braces build a temporary here; with parentheses the statement would declare a variable
        // named port.
        EXPECT_THAT([&] { Servo{port}; },
                    ::testing::ThrowsMessage<std::out_of_range>(::testing::StrEq("Port number out of range")));
        EXPECT_FALSE(servoPorts.isClaimed(port));
    }
    auto servo = std::make_unique<Servo>(4);
    EXPECT_TRUE(servoPorts.isClaimed(4));
    servo.reset();
    EXPECT_FALSE(servoPorts.isClaimed(4));
}

TEST_F(ServoTest, PortFourMovesNothing) {
    // Puts the records into a known state first, so a port 4 command that reached another port
    // would be seen.
    Servo::fullyDisableAll();
    Servo servo(4);
    servo.setPosition(80.0f);
    for (std::uint8_t p = 0; p < MockHardwareState::kServoPorts; ++p) {
        expectRecord(p, ServoMode::FullyDisabled, 0);
    }
}

}  // namespace
