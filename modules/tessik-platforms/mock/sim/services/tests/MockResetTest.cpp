// The test-suite reset puts the mock platform back to its start values and keeps the
// port claims of live devices.

#include <gtest/gtest.h>

#include "SimApiFixture.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/services/Simulation.hpp"
#include "tessik/devio/PortRegistries.hpp"
#include "tessik/devio/platform/Platform.hpp"

namespace {

using namespace tessik::sim;
using tessik::mock::MotorDirection;
namespace hc = tessik::devio::platform;

class MockResetTest : public tessik::sim::testing::MockStateTest {};

TEST_F(MockResetTest, PutsRecordsOriginSimulatorAndFailuresBack) {
    state.setMotorCommand(2, MotorDirection::Backward, 120);
    state.setMotorVelocity(3, 77);
    state.setServo(1, 2, 90);
    auto clock = VirtualClock::create();
    Simulation simulation(assembleConfig(DriveConfig{}, {}, {50, 20, 0.5f}, 1));
    simulation.attach(clock);
    state.resetOdometryOrigin();
    hc::Platform::set_mock_probe_failure(hc::Component::IMU, true);
    tessik::devio::motor::motorPorts.claim(2);

    resetMockPlatform();

    EXPECT_EQ(state.motorRecord(2).direction, MotorDirection::Stopped);
    EXPECT_EQ(state.motorRecord(2).magnitude, 0u);
    EXPECT_EQ(state.motorRecord(3).magnitude, 0u);
    EXPECT_EQ(state.servoRecord(1).mode, 1);
    EXPECT_EQ(state.servoRecord(1).position, 1500);
    EXPECT_FALSE(state.hasSimulator());
    EXPECT_FALSE(simulation.attached());
    EXPECT_FALSE(clock->inUse()) << "back on the real-time clock";
    EXPECT_TRUE(hc::Platform::probe({}).ok);
    EXPECT_TRUE(tessik::devio::motor::motorPorts.isClaimed(2)) << "claims belong to live devices";
    tessik::devio::motor::motorPorts.release(2);

    // The origin is zero again: a simulator attached at (50, 20) reads that pose as is.
    simulation.attach(clock);
    EXPECT_FLOAT_EQ(state.odometryPose().x, 50.0f);
    EXPECT_FLOAT_EQ(state.odometryPose().heading, 0.5f);
}

TEST_F(MockResetTest, StepsAreOffAfterwards) {
    Simulation simulation(DriveConfig{});
    simulation.attach();
    resetMockPlatform();
    // Attaching by hand, without switching stepping on, no read steps it.
    state.attachSimulator(std::make_unique<DriveSimulator>());
    state.analogValue(0);
    state.advanceSimulation();
    bool stepped = true;
    state.withSimulator([&](tessik::mock::ISimulator* sim) {
        stepped = !static_cast<DriveSimulator*>(sim)->state.trail.empty();
    });
    EXPECT_FALSE(stepped);
}

}  // namespace
