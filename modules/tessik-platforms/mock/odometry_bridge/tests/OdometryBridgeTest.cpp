/*
 * Checks that the mock odometry bridge reads zeros without a simulator and otherwise reports the
 * pose in metres, relative to the origin last set. A stub simulator returns the pose and turn rate
 * stored in it, so expected readings follow from the test's own numbers. The simulator and the
 * origin live in the shared hardware state, so the fixture attaches a new stub and resets the
 * origin before each test, then detaches it.
 */
#include "odometry_bridge/OdometryBridge.hpp"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "state/MockHardwareState.hpp"
#include "state/testing/NullSimulator.hpp"

namespace {

using tessik::devio::odometry_bridge::OdometryBridge;
using tessik::devio::odometry_bridge::OdometryReading;
using tessik::mock::MockHardwareState;
using tessik::sim::SimPose;

// A simulator that stands wherever the test puts it.
struct PlacedSimulator : tessik::mock::testing::NullSimulator {
    SimPose where{};
    float turnRate = 0.0f;

    SimPose pose() const override { return where; }
    float yawRate() const override { return turnRate; }
};

void expectReading(const OdometryReading& r, float x, float y, float heading, float yawRate) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.heading, heading);
    // The bridge does not fill in the linear velocities, so they keep their zero defaults.
    EXPECT_EQ(r.vx, 0.0f);
    EXPECT_EQ(r.vy, 0.0f);
    EXPECT_FLOAT_EQ(r.yawRate, yawRate);
}

TEST(OdometryBridgeTest, ReadsZerosWithoutASimulator) {
    OdometryBridge bridge;
    MockHardwareState::instance().detachSimulator();
    expectReading(bridge.readOdometry(), 0, 0, 0, 0);
    bridge.resetOrigin();
    expectReading(bridge.readOdometry(), 0, 0, 0, 0);
    EXPECT_TRUE(bridge.isConnected());
}

class OdometryBridgeSimTest : public ::testing::Test {
protected:
    MockHardwareState& state = MockHardwareState::instance();
    PlacedSimulator* sim = nullptr;
    OdometryBridge bridge;

    void SetUp() override {
        auto owned = std::make_unique<PlacedSimulator>();
        // The pointer must be taken before ownership moves to the state. It is valid only while
        // the simulator stays attached.
        sim = owned.get();
        state.attachSimulator(std::move(owned));
        bridge.resetOrigin();  // the origin at the zero pose
    }

    void TearDown() override { state.detachSimulator(); }
};

TEST_F(OdometryBridgeSimTest, ConvertsCentimetresToMetres) {
    // Only the position is scaled: 150 cm reads as 1.5 m, while the heading and turn rate pass
    // through unchanged.
    sim->where = {150.0f, -20.0f, 0.5f};
    sim->turnRate = 0.25f;
    expectReading(bridge.readOdometry(), 1.5f, -0.2f, 0.5f, 0.25f);
}

TEST_F(OdometryBridgeSimTest, ResetMakesTheCurrentPoseTheOrigin) {
    sim->where = {150.0f, -20.0f, 0.5f};
    bridge.resetOrigin();
    expectReading(bridge.readOdometry(), 0, 0, 0, 0);
}

TEST_F(OdometryBridgeSimTest, ResetPoseActsLikeResetOrigin) {
    sim->where = {-40.0f, 10.0f, -1.0f};
    bridge.resetPose();
    expectReading(bridge.readOdometry(), 0, 0, 0, 0);
}

}  // namespace
