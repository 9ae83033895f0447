#pragma once
// The simulator's pose record and the pose helpers shared by the simulator and the
// mock state's odometry view.

#include <cmath>

namespace tessik::sim {

struct SimPose {
    float x = 0.0f;        // cm
    float y = 0.0f;        // cm
    float heading = 0.0f;  // rad, kept in [-pi, pi]
};

// Repeated subtraction and addition of the float constants rather than a remainder, so
// exactly +-3.1415927 is left unchanged and ordinary angles wrap to the same bits
// wherever this runs.
inline float wrapAngle(float angle) {
    // Far-out angles (a runaway turn rate) would take millions of passes, or never end
    // once the float spacing exceeds a full turn, so they are reduced first.
    if (!(std::fabs(angle) < 1.0e6f)) {
        angle = std::fmod(angle, 6.2831855f);
    }
    while (angle > 3.1415927f) {
        angle -= 6.2831855f;
    }
    while (angle < -3.1415927f) {
        angle += 6.2831855f;
    }
    return angle;
}

// Moves `pose` by a displacement in its own frame (forward along the heading, lateral
// to its left) and turns it by `turn`.
inline SimPose composePose(const SimPose& pose, float forward, float lateral, float turn) {
    const float c = std::cos(pose.heading);
    const float s = std::sin(pose.heading);
    return {pose.x + c * forward - s * lateral, pose.y + s * forward + c * lateral, wrapAngle(pose.heading + turn)};
}

}  // namespace tessik::sim
