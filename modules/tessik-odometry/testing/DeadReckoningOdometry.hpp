#pragma once
// Test support: an IOdometry that integrates a constant speed and turn rate, so tests can
// drive the interface from Python without hardware.

#include <cstddef>

#include "tessik/odometry/IOdometry.hpp"

namespace tessik::odometry::testing {

class DeadReckoningOdometry : public IOdometry {
public:
    // `speed` in metres per second along the heading, `turnRate` in radians per second,
    // `heading` the absolute heading at construction.
    DeadReckoningOdometry(double speed, double turnRate, double heading);
    ~DeadReckoningOdometry() override;

    DeadReckoningOdometry(const DeadReckoningOdometry&) = delete;
    DeadReckoningOdometry& operator=(const DeadReckoningOdometry&) = delete;

    // Throws std::invalid_argument for a negative or NaN `dt` (seconds).
    void update(double dt) override;
    foundation::Pose get_pose() override;
    void set_pose(const foundation::Pose& pose) override;
    double get_linear_velocity() override;
    double get_angular_velocity() override;
    double get_absolute_heading() override;
    double get_path_length() override;
    void reset() override;

    // Objects alive in the process, so tests can see when the last owner let go.
    static std::size_t liveCount();

private:
    double speed;
    double turnRate;
    double absoluteHeading;
    double pathLength = 0.0;
    double lastLinearVelocity = 0.0;
    double lastAngularVelocity = 0.0;
    foundation::Pose pose;
};

}  // namespace tessik::odometry::testing
