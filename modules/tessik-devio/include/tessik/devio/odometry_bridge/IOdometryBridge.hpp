#pragma once
// The channel through which odometry computed on the coprocessor reaches the host.

namespace tessik::devio::odometry_bridge {

// The robot's planar pose relative to the odometry origin, returned by value.
struct OdometryReading {
    float x = 0.0f;        // m, along the origin's forward axis
    float y = 0.0f;        // m, along the origin's left axis
    float heading = 0.0f;  // rad relative to the origin's heading, in [-pi, pi]
    float vx = 0.0f;       // m/s forward; not reported by every platform (0.0)
    float vy = 0.0f;       // m/s to the left; not reported by every platform (0.0)
    float yawRate = 0.0f;  // rad/s
};

struct IOdometryBridge {
    virtual ~IOdometryBridge() = default;

    virtual OdometryReading readOdometry() = 0;
    // Makes the current pose the origin of later readings.
    virtual void resetOrigin() = 0;
    virtual bool isConnected() = 0;
    // Asks the coprocessor for a fresh reading.
    virtual void requestUpdate() = 0;
    // Clears the coprocessor's accumulated pose; it then counts from the current pose.
    virtual void resetPose() = 0;
};

}  // namespace tessik::devio::odometry_bridge
