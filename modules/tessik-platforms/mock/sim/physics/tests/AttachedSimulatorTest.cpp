// A real simulator in the mock hardware state's slot, driven and read through the state.

#include <gtest/gtest.h>

#include <memory>

#include "SimTestSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "state/MockHardwareState.hpp"

namespace {

using namespace tessik::sim;
using tessik::mock::ISimulator;
using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;
using tessik::sim::testing::wall;

constexpr std::uint8_t kDistancePort = 2;

class AttachedSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        DriveConfig robot;
        robot.world.shapes.push_back(wall(33, -50, 33, 50));  // 30 cm ahead of the sensor
        robot.sensors[kDistancePort] = {SensorKind::DistanceSensor, "front", 3, 0, 0, 0, 0, 100};
        state.attachSimulator(std::make_unique<DriveSimulator>(robot));
        state.setTimeSource([this] { return now; });
        state.setAutoStepEnabled(true);
    }

    void TearDown() override {
        state.detachSimulator();
        state.setAutoStepEnabled(false);
        state.setTimeSource(&MockHardwareState::secondsSinceStart);
        state.resetOdometryOrigin();
    }

    DriveSimulator& simulator() {
        DriveSimulator* attached = nullptr;
        state.withSimulator([&attached](ISimulator* sim) { attached = dynamic_cast<DriveSimulator*>(sim); });
        return *attached;
    }

    MockHardwareState& state = MockHardwareState::instance();
    double now = 100.0;
};

TEST_F(AttachedSimulatorTest, MotorCommandsDriveItAndSensorReadsAreAnsweredFromIt) {
    EXPECT_EQ(state.analogValue(kDistancePort), 279) << "wall 30 cm away, no time passed";

    state.setMotorCommand(0, MotorDirection::Forward, 400);
    state.setMotorCommand(1, MotorDirection::Forward, 400);
    EXPECT_EQ(simulator().state.targetRate[0], simulator().config.maxWheelRate);

    for (int i = 0; i < 10; ++i) {
        now += 0.05;
        state.advanceSimulation();
    }
    const SimPose moved = state.odometryPose();
    EXPECT_GT(moved.x, 5.0f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-4);
    EXPECT_GT(state.motorPosition(0), 0);
    EXPECT_GT(state.motorBemf(1), 0.0f);

    // Closer to the wall the sensor reads higher, with no noise added.
    const auto near = state.analogValue(kDistancePort);
    EXPECT_GT(near, 279);
    EXPECT_EQ(state.analogValue(kDistancePort), near);

    // Ports without a mounted sensor fall back to the state's own noisy value.
    const auto unmounted = state.analogValue(0);
    EXPECT_TRUE(unmounted == 511 || unmounted == 512) << unmounted;
}

}  // namespace
