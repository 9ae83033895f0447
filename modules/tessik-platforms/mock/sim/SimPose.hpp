#pragma once
// The simulator's pose record and the heading wrap shared by the simulator and the
// mock state's odometry view.

namespace tessik::sim {

struct SimPose {
    float x = 0.0f;        // cm
    float y = 0.0f;        // cm
    float heading = 0.0f;  // rad, kept in [-pi, pi]
};

// Repeated subtraction and addition rather than a remainder, so exactly +-3.1415927
// is left unchanged and results match the reference arithmetic bit for bit.
inline float wrapAngle(float angle) {
    while (angle > 3.1415927f) {
        angle -= 6.2831855f;
    }
    while (angle < -3.1415927f) {
        angle += 6.2831855f;
    }
    return angle;
}

}  // namespace tessik::sim
