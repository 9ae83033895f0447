#include "odometry_bridge/OdometryBridge.hpp"

#include "state/MockHardwareState.hpp"

namespace tessik::devio::odometry_bridge {

namespace {

mock::MockHardwareState& hardware() { return mock::MockHardwareState::instance(); }

constexpr float kMetresPerCentimetre = 0.01f;

}  // namespace

// Each state call takes the simulator lock by itself, so a step on another thread may
// fall between the pose and the turn rate.
OdometryReading OdometryBridge::readOdometry() {
    auto& state = hardware();
    if (!state.hasSimulator()) {
        return {};
    }
    state.advanceSimulation();
    const auto pose = state.odometryPose();
    OdometryReading reading;
    reading.x = pose.x * kMetresPerCentimetre;
    reading.y = pose.y * kMetresPerCentimetre;
    reading.heading = pose.heading;
    reading.yawRate = state.simulatorYawRate();
    return reading;
}

void OdometryBridge::resetOrigin() { hardware().resetOdometryOrigin(); }

bool OdometryBridge::isConnected() { return true; }

// The simulator is always current; there is nothing to request.
void OdometryBridge::requestUpdate() {}

void OdometryBridge::resetPose() { resetOrigin(); }

}  // namespace tessik::devio::odometry_bridge
