#pragma once
// Moves the footprint from one pose toward another in small increments, stopping at
// walls, pushing it back out of a wall it entered, and sliding along a wall when the
// remaining motion has a component along it.

#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

inline constexpr int kSegmentIterationLimit = 4000;

// The poses the pose point passes through, in order; the last one is where the robot
// ends up (none when it cannot move at all). Increments are at most 1 cm and 5 degrees;
// pure turns are never blocked. After kSegmentIterationLimit increments the rest is
// dropped and a message goes to stderr.
std::vector<SimPose> simulateSegment(const SimPose& from, const SimPose& to, const DriveConfig& robot,
                                     const std::vector<WorldShape>& segments);

}  // namespace tessik::sim
