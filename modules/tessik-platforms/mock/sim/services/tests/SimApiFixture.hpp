#pragma once
// Tests that attach simulators to the process-wide mock state leave it as they found it.

#include <gtest/gtest.h>

#include "sim/services/MockReset.hpp"
#include "state/MockHardwareState.hpp"

namespace tessik::sim::testing {

class MockStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetMockPlatform(); }
    void TearDown() override { resetMockPlatform(); }

    mock::MockHardwareState& state = mock::MockHardwareState::instance();
};

// A robot driving both wheels at full speed.
inline void fullAhead(mock::MockHardwareState& state) {
    state.setMotorCommand(0, mock::MotorDirection::Forward, 400);
    state.setMotorCommand(1, mock::MotorDirection::Forward, 400);
}

}  // namespace tessik::sim::testing
