/*
 * Simulates odometry by stepping a pose at constant speed and turn rate. Each update moves the
 * relative pose, the absolute heading and the path length together, while set_pose and reset
 * replace only the pose. A process-wide counter follows construction and destruction.
 */
#include "DeadReckoningOdometry.hpp"

#include <atomic>
#include <cmath>
#include <stdexcept>

namespace tessik::odometry::testing {
namespace {

std::atomic<std::size_t> live{0};

}  // namespace

DeadReckoningOdometry::DeadReckoningOdometry(double speed, double turnRate, double heading)
    : speed(speed), turnRate(turnRate), absoluteHeading(heading) {
    ++live;
}

DeadReckoningOdometry::~DeadReckoningOdometry() { --live; }

void DeadReckoningOdometry::update(double dt) {
    // Written as a negation because every comparison with NaN is false; "dt < 0.0" would let NaN
    // through.
    if (!(dt >= 0.0)) throw std::invalid_argument("dt must be >= 0");
    const double distance = speed * dt;
    // The step uses the heading from before the turn: from heading 0 with speed 2 and dt 0.5, x
    // grows by 1 and y by 0, whatever the turn rate.
    pose.x += static_cast<float>(distance * std::cos(pose.heading));
    pose.y += static_cast<float>(distance * std::sin(pose.heading));
    pose.heading += turnRate * dt;
    absoluteHeading += turnRate * dt;
    pathLength += std::fabs(distance);
    lastLinearVelocity = speed;
    lastAngularVelocity = turnRate;
}

foundation::Pose DeadReckoningOdometry::get_pose() { return pose; }

void DeadReckoningOdometry::set_pose(const foundation::Pose& newPose) { pose = newPose; }

double DeadReckoningOdometry::get_linear_velocity() { return lastLinearVelocity; }

double DeadReckoningOdometry::get_angular_velocity() { return lastAngularVelocity; }

double DeadReckoningOdometry::get_absolute_heading() { return absoluteHeading; }

double DeadReckoningOdometry::get_path_length() { return pathLength; }

void DeadReckoningOdometry::reset() { pose = foundation::Pose{}; }

std::size_t DeadReckoningOdometry::liveCount() { return live; }

}  // namespace tessik::odometry::testing
