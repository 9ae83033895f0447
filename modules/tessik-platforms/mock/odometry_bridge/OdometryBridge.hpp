#pragma once
// The mock platform's odometry bridge: answers from the drive simulator through the mock
// hardware state, and with zeros when no simulator is attached. It has no state of its
// own: the origin lives in the mock state and is shared by all bridges.

#include "tessik/devio/odometry_bridge/IOdometryBridge.hpp"

namespace tessik::devio::odometry_bridge {

class OdometryBridge : public IOdometryBridge {
public:
    OdometryReading readOdometry() override;
    void resetOrigin() override;
    bool isConnected() override;
    void requestUpdate() override;
    void resetPose() override;
};

}  // namespace tessik::devio::odometry_bridge
