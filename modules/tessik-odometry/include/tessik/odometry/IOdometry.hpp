#pragma once
// Odometry as native services implement it: a pose relative to the last reset, an
// absolute heading and an odometer that both survive resets. Objects are handed out
// under shared ownership and destroyed through the virtual destructor.

#include "tessik/foundation/Pose.hpp"

namespace tessik::odometry {

// The order of the virtual operations is the layout that separately compiled
// implementations share: append new operations, never insert or reorder.
struct IOdometry {
    virtual ~IOdometry() = default;

    // One update cycle of `dt` seconds: advances the pose and the path length.
    virtual void update(double dt) = 0;
    // The pose relative to the last reset.
    virtual foundation::Pose get_pose() = 0;

    // Native-only: not bound to Python.
    // Moves the odometry frame so that the current pose reads `pose` (a correction from
    // localization); the absolute heading and the path length stay as they are.
    virtual void set_pose(const foundation::Pose& pose) = 0;
    // Velocities over the last update cycle: metres per second along the heading and
    // radians per second, counter-clockwise positive.
    virtual double get_linear_velocity() = 0;
    virtual double get_angular_velocity() = 0;

    // The absolute IMU heading in radians, counter-clockwise positive; reset leaves it alone.
    virtual double get_absolute_heading() = 0;
    // Metres travelled since construction, whatever the direction; only grows, reset leaves it alone.
    virtual double get_path_length() = 0;
    // Restarts the relative pose; the absolute heading and the path length stay as they are.
    virtual void reset() = 0;
};

}  // namespace tessik::odometry
