#pragma once
// Checks of a user's simulator description. The simulator itself never fails and has
// floors instead of errors; these refuse, with a clear message, what would break its
// invariants (a wheel port outside 0-3) or make its results meaningless (a non-finite
// number, a negative size). Every check throws std::invalid_argument.

#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

void checkPose(const SimPose& pose);
void checkShape(const WorldShape& shape);
void checkWorld(const SimWorld& world);
void checkWheels(const WheelLayout& wheels);
void checkSensor(const SensorPlacement& sensor);
void checkSensors(const std::vector<SensorPlacement>& sensors);  // each, and one sensor per port
void checkRobot(const DriveConfig& robot);                  // everything but the world and the start poses
void checkConfig(const DriveConfig& config);                // all of it
void checkTrailLimit(std::size_t limit);                    // 2 (the oldest and the newest) to Trail::kLargestLimit

}  // namespace tessik::sim
