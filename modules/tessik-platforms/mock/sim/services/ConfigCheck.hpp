#pragma once
// Checks of a user's simulator description. The simulator itself never fails and has
// floors instead of errors; these refuse, with a clear message, what would break its
// invariants (a wheel port outside 0-3), make its results meaningless (a non-finite
// number, a negative size) or is no plausible robot (a 3 m wheel, a sensor turned by
// 90 rad). Within the ranges below no step can overflow a float, whatever the motors
// are commanded. Every check throws std::invalid_argument naming the parameter as users
// write it, its unit and its range.

#include <string_view>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/World.hpp"
#include "sim/services/RobotParts.hpp"

namespace tessik::sim {

// The accepted values of one parameter: `low` to `high`, both included.
struct Range {
    std::string_view name;  // as the Python keyword argument
    std::string_view unit;  // "" for a plain number
    float low;
    float high;
};

struct RangedNumber {
    const Range& range;
    float value;
};

// Every number of a robot description with its range, in the keyword order of sim.Robot.
std::vector<RangedNumber> robotNumbers(const DriveConfig& robot);
// Every number of an object with its range, in the keyword order of sim.Box or sim.Cylinder.
std::vector<RangedNumber> objectNumbers(const WorldObject& object);

void checkPose(const SimPose& pose);
void checkShape(const WorldShape& shape);
// Its numbers (see objectNumbers) and every point of its path (cm, -100000 to 100000).
void checkObject(const WorldObject& object);
void checkWorld(const SimWorld& world);  // the arena, every shape and every object
void checkWheels(const WheelLayout& wheels);
void checkSensor(const SensorPlacement& sensor);
void checkSensors(const std::vector<SensorPlacement>& sensors);  // each, and one sensor per port
// A bump sensor alone: its port (0-15), side and ends (cm, -500 to 500).
void checkBumper(const BumpPlacement& bumper);
// Each, one bump sensor per digital port, and every stretch on one side of the robot's
// footprint (its ends within kOutlineTolerance of it).
void checkBumpers(const DriveConfig& robot, const std::vector<BumpPlacement>& bumpers);
void checkRobot(const DriveConfig& robot);                  // everything but the world and the start poses
void checkConfig(const DriveConfig& config);                // all of it
void checkTrailLimit(std::size_t limit);                    // 2 (the oldest and the newest) to Trail::kLargestLimit

}  // namespace tessik::sim
